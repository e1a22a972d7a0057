#include "platform/store/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

// The lock file beside the profile, and the lock on the profile file itself.

namespace platform::store_detail {

namespace {

// The file a profile path names: links followed (the last part too, even when it points to a
// file not made yet), and the folders made absolute and free of "." and "..", so that every
// spelling of one profile names the same file.
fs::path RealFile(const fs::path& profile)
{
    std::error_code ec;
    fs::path path = fs::absolute(profile, ec);
    if (ec)
        path = profile;
    // As many links as the system itself follows before it gives up.
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++links) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const fs::path real = fs::weakly_canonical(path, ec);
    return ec ? path : real;
}

// The process holding an advisory lock of the whole file `held` (from the system's list of
// locks), or "" when that is not known.
std::string FileLockHolder(const struct stat& held)
{
    char device[16];
    std::snprintf(device, sizeof device, "%02x:%02x:", major(held.st_dev), minor(held.st_dev));
    const std::string file = device + std::to_string(held.st_ino);
    std::string holder;
    // The list is read while other processes take and let go of locks, and a line can slip
    // past a read that runs beside them: a few reads find the holder all the same.
    for (int read = 0; read < 3 && holder.empty(); ++read) {
        std::FILE* locks = std::fopen("/proc/locks", "re");
        if (locks == nullptr)
            return "";
        char line[256];
        while (holder.empty() && std::fgets(line, sizeof line, locks) != nullptr) {
            // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131073 0 EOF"
            char kind[16] = {};
            char pid[16] = {};
            char where[64] = {};
            if (std::sscanf(line, "%*s %15s %*s %*s %15s %63s", kind, pid, where) == 3 &&
                std::string_view(kind) == "FLOCK" && where == file)
                holder = pid;
        }
        std::fclose(locks);
    }
    return holder;
}

}

OwnerLock::Result OwnerLock::Acquire(const fs::path& profile, std::string& detail)
{
    Release();
    m_file = RealFile(profile);
    m_path = m_file;
    m_path += ".lock";
    std::error_code ec;
    if (m_file.has_parent_path())
        fs::create_directories(m_file.parent_path(), ec);
    // The lock file may have been swapped between opening and locking it: try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool writable = true;
        int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int why = errno;
            // A read-only place still lets a copy lock the file an earlier copy left there.
            fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            writable = false;
            if (fd < 0) {
                detail = "cannot create " + m_path.string() + ": " + std::strerror(why);
                return Result::Unavailable;
            }
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            const std::string holder = ReadHolder(fd);
            close(fd);
            if (why != EWOULDBLOCK) {
                detail = "cannot lock " + m_path.string() + ": " + std::strerror(why);
                return Result::Unavailable;
            }
            detail = holder.empty() ? "" : "process " + holder;
            return Result::Taken;
        }
        m_fd = fd;
        if (!SameFile(fd, m_path)) {
            Release();
            continue;
        }
        if (!LockFile(detail)) {
            Release();
            return Result::Taken;
        }
        if (writable) {
            // Only a note for the next copy's message: the lock holds without it.
            const std::string pid = std::to_string(getpid()) + "\n";
            const bool noted = ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) ==
                                                            static_cast<ssize_t>(pid.size());
            static_cast<void>(noted);
        }
        return Result::Held;
    }
    detail = "the lock file " + m_path.string() + " keeps changing";
    return Result::Unavailable;
}

bool OwnerLock::Lost() const
{
    std::error_code ec;
    return m_fd < 0 || !SameFile(m_fd, m_path) ||
           (m_fileFd >= 0 ? !SameFile(m_fileFd, m_file) : fs::exists(m_file, ec));
}

void OwnerLock::GuardNewFile()
{
    if (m_fd < 0 || m_fileFd >= 0)
        return;
    const int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    static_cast<void>(flock(fd, LOCK_EX | LOCK_NB));
    m_fileFd = fd;
}

std::string OwnerLock::ReadHolder(int fd)
{
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
        holder.pop_back();
    const bool digits =
        !holder.empty() && holder.find_first_not_of("0123456789") == std::string::npos;
    return digits ? holder : "";
}

bool OwnerLock::SameFile(int fd, const fs::path& path)
{
    struct stat held = {};
    struct stat now = {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
           held.st_dev == now.st_dev;
}

bool OwnerLock::LockFile(std::string& detail)
{
    const int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info = {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Nothing to lock yet (the lock file guards a profile not made yet), or nothing
        // this lock could guard.
        if (fd >= 0)
            close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fileFd = fd;
        return true;
    }
    if (errno != EWOULDBLOCK) {
        close(fd);
        return true; // a file system without such locks: the lock file alone guards it
    }
    const std::string holder = FileLockHolder(info);
    close(fd);
    detail = holder.empty() ? "" : "process " + holder;
    return false;
}

void OwnerLock::Release()
{
    // Closing the files lets go of the locks; the lock file stays for the next copy.
    if (m_fileFd >= 0)
        close(m_fileFd);
    m_fileFd = -1;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

}
