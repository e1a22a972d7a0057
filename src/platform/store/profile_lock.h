#pragma once

// The lock of one copy of the game on the profile it plays. Only the profile store's files
// include this.

#include "platform/store/profile_sqlite.h"

#include <filesystem>
#include <string>

namespace platform::store_detail {

// A profile is played by one copy of the game at a time. The copy that plays it holds an
// advisory lock on "<profile>.lock" beside the file the path names after its links (RealFile),
// which the system lets go when the process ends, however it ends; that file holds the process
// id of the holder, for the message of the next copy. It also holds a lock on the profile file
// itself, for a copy that reaches the same file by another hard link. SQLite's own locks are of
// another kind, which this one does not meet; but closing any descriptor of the file lets go of
// every SQLite lock the process holds on it, so the lock's descriptor is only ever closed while
// no connection to the file is open.
class OwnerLock
{
public:
    enum class Result
    {
        Held,       // this copy holds the lock
        Taken,      // another copy holds it
        Unavailable // the place allows no lock file: it allows no saving either
    };

    OwnerLock() = default;
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;
    ~OwnerLock() { Release(); }

    // Takes the lock for the profile at `profile`, creating its folder when missing. `detail`
    // says who holds it (Taken) or what refused the lock file (Unavailable).
    Result Acquire(const fs::path& profile, std::string& detail);

    bool Held() const { return m_fd >= 0; }

    // The lock file is no longer the one this copy locked (its folder was deleted, say): another
    // copy could take the new one.
    bool Lost() const;

    // Called once a connection has made the profile file this lock guards: locks it too, for a
    // copy that comes through a hard link later. Its descriptor stays open even should another
    // copy have taken the file's lock in between (the lock file keeps that copy out anyway):
    // closing it would let go of the connection's own locks.
    void GuardNewFile();

private:
    static std::string ReadHolder(int fd);

    static bool SameFile(int fd, const fs::path& path);

    // Locks the profile file itself, when there is one; false, with who holds it in `detail`,
    // when another copy holds it through another name.
    bool LockFile(std::string& detail);

    void Release();

    fs::path m_file; // the profile file as RealFile names it
    fs::path m_path; // its lock file
    int m_fd = -1;
    int m_fileFd = -1; // the profile file itself, once there is one
};

}
