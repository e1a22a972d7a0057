#include "platform/core/files.h"

#include <algorithm>
#include <fstream>

namespace platform {

bool ReadFile(const std::filesystem::path& path, std::string& text, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!in || ec)
        return false;
    text.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

}
