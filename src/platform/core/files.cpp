#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

}
