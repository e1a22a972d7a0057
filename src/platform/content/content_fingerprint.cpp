#include "platform/content/content_fingerprint.h"

#include "platform/core/files.h"
#include "platform/core/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kRecordHeader = "dragrace content check 1\n";
// A record of the shipped content is some 25 KiB.
constexpr std::size_t kMaxRecordBytes = std::size_t{4} << 20;
// Deeper than any content folder: a folder linked into itself ends the listing there.
constexpr int kMaxDepth = 16;

// The system's word on a file: what changes whenever its bytes do (for a folder, its names).
std::string Stamp(const struct stat& info)
{
    return std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec) + ' ' + std::to_string(info.st_ino);
}

// A line for every file and folder under the open folder `folder` (names relative to the
// root, in name order), through linked folders as the loader would read them; false when a
// folder cannot be listed or something at a name cannot be told.
bool ListFolder(int folder, const std::string& prefix, int depth, std::string& text)
{
    DIR* listing = depth <= kMaxDepth ? ::fdopendir(folder) : nullptr;
    if (!listing) {
        ::close(folder);
        return false;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    bool ok = errno == 0;
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; ok && i < names.size(); ++i) {
        struct stat info
        {};
        if (::fstatat(::dirfd(listing), names[i].c_str(), &info, 0) != 0) {
            ok = false;
            break;
        }
        const bool isFolder = S_ISDIR(info.st_mode);
        const std::string relative = prefix + names[i] + (isFolder ? "/" : "");
        text += Quoted(relative) + ' ' + Stamp(info) + '\n';
        if (isFolder) {
            const int inner =
                ::openat(::dirfd(listing), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = inner >= 0 && ListFolder(inner, relative, depth + 1, text);
        }
    }
    ::closedir(listing);
    return ok;
}
}

std::string ContentFingerprint(const std::vector<std::filesystem::path>& roots)
{
    // The checks are the program's own: another build may check more, or less.
    struct stat program
    {};
    if (::stat("/proc/self/exe", &program) != 0)
        return {};
    std::string text = std::string(kRecordHeader) + "program " + Stamp(program) + "\n";
    for (const std::filesystem::path& root : roots) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
        struct stat info
        {};
        if (ec || ::stat(absolute.c_str(), &info) != 0)
            return {};
        text += "root " + Quoted(absolute.string()) + ' ' + Stamp(info) + "\n";
        const int folder = ::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || !ListFolder(folder, "", 0, text))
            return {};
    }
    return text;
}

bool ContentCheckRecord::Holds(const std::string& fingerprint) const
{
    std::string text;
    std::string problem;
    return !fingerprint.empty() && ReadFile(m_file, text, kMaxRecordBytes, problem) &&
           text == fingerprint;
}

bool ContentCheckRecord::Keep(const std::string& fingerprint) const
{
    if (fingerprint.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    // A name of this process's own: two games keeping their records at once do not write into
    // one file.
    std::filesystem::path temporary = m_file;
    temporary += "." + std::to_string(::getpid()) + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < fingerprint.size()) {
        const ssize_t wrote = ::write(fd, fingerprint.data() + done, fingerprint.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    // Not synced: a record torn by a crash of the machine reads as none.
    const bool written = ::close(fd) == 0 && done == fingerprint.size();
    if (written && ::rename(temporary.c_str(), m_file.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::filesystem::path UserCacheFolder()
{
#ifdef __EMSCRIPTEN__
    return {};
#else
    // The XDG base directories: a relative setting is to be ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::filesystem::path(cache) / "dragrace";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "dragrace";
    return {};
#endif
}

}
