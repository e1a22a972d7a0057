#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

std::string SystemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Reads at most `limit` bytes of the regular file at `path`; with `wholeOnly`, a longer file is
// refused. One open, the size from the open file, and the bytes: content is read by the hundred
// at start-up, and a stream would add a buffer and a second look-up of the path to each.
// Something else at the path (a device, a FIFO, which would hold the open until something
// writes to it) is never opened, and the open does not wait should one take the file's place.
bool ReadRegular(const std::filesystem::path& path, std::string& text, std::size_t limit,
                 bool wholeOnly, std::string& problem)
{
    struct stat named
    {};
    if (::stat(path.c_str(), &named) != 0) {
        problem = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        problem = "it is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem = SystemReason(errno);
        return false;
    }
    struct stat info
    {};
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = SystemReason(errno);
    else if (!S_ISREG(info.st_mode))
        why = "it is not a regular file";
    else if (wholeOnly && static_cast<std::uintmax_t>(info.st_size) > limit)
        why = "it is larger than " + SizeText(limit);
    bool ok = why.empty();
    if (ok) {
        text.resize(static_cast<std::size_t>(
            std::min<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), limit)));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                if (!ok)
                    why = SystemReason(errno);
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        text.resize(done);
    }
    ::close(fd);
    if (!ok)
        problem = why;
    return ok;
}

}

bool ReadFile(const std::filesystem::path& path, std::string& text, std::size_t maxBytes,
              std::string& problem)
{
    return ReadRegular(path, text, maxBytes, true, problem);
}

bool ReadFileHead(const std::filesystem::path& path, std::string& text, std::size_t bytes)
{
    std::string problem;
    return ReadRegular(path, text, bytes, false, problem);
}

std::string SizeText(std::size_t bytes)
{
    constexpr std::size_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0)
        return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::filesystem::path DocumentsFolder()
{
#ifdef __EMSCRIPTEN__
    return {};
#else
    const char* homeText = std::getenv("HOME");
    if (!homeText || homeText[0] != '/')
        return {};
    const std::filesystem::path home = homeText;
    // A folder of the XDG user dirs: an absolute path or one under "$HOME/"; a relative one is
    // to be ignored, and one that is the home folder itself means no folder of its own.
    const auto userDir = [&home](std::string_view value) -> std::filesystem::path {
        constexpr std::string_view kHome = "$HOME";
        if (value.starts_with(kHome) &&
            (value.size() == kHome.size() || value[kHome.size()] == '/'))
            return home / std::filesystem::path(value.substr(kHome.size())).relative_path();
        if (value.starts_with("/"))
            return std::filesystem::path(value);
        return {};
    };
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && dir[0])
        if (std::filesystem::path found = userDir(dir); !found.empty())
            return found;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path configFolder =
        config && config[0] == '/' ? std::filesystem::path(config) : home / ".config";
    std::string text;
    std::string problem;
    if (ReadFile(configFolder / "user-dirs.dirs", text, kMaxListFileBytes, problem)) {
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string_view line = std::string_view(text).substr(at, end - at);
            at = end + 1;
            if (!line.starts_with(kKey) || !line.ends_with('"') || line.size() <= kKey.size())
                continue;
            std::filesystem::path found =
                userDir(line.substr(kKey.size(), line.size() - kKey.size() - 1));
            std::error_code ec;
            if (!found.empty() && found.lexically_normal() != home.lexically_normal() &&
                std::filesystem::is_directory(found, ec))
                return found;
        }
    }
    std::error_code ec;
    if (std::filesystem::is_directory(home / "Documents", ec))
        return home / "Documents";
    return home;
#endif
}

}
