#include "platform/store/profile_store.h"

#include "platform/core/math.h"
#include "platform/core/std_compat.h"
#include "platform/core/text.h"

#include <SDL.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "DRAG" in the SQLite header marks a file as a profile of this game.
constexpr std::int32_t kApplicationId = 0x44524147;
// The layout of the keys table. There is no migration: a file with another layout is not read.
constexpr int kLayoutVersion = 1;
// The writer checkpoints once it has committed nothing for this long.
constexpr auto kIdleCheckpointDelay = std::chrono::seconds(2);
// A write-ahead log of this many pages (4 KiB each) is checkpointed even while the game keeps
// writing, so that a long decal drag cannot grow it without end.
constexpr int kBusyCheckpointPages = 1000;
// A location that refused the profile is tried again after this long (and at every Flush).
constexpr auto kRetryInterval = std::chrono::seconds(5);
// How long the writer waits for another program holding the file's lock, in milliseconds.
constexpr int kBusyTimeoutMs = 1000;

// The alternatives are in the order of the "kind" column on disk: 0 int, 1 float, 2 string.
using Value = std::variant<int, float, std::string>;

struct KeyHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept
    {
        return std::hash<std::string_view>{}(key);
    }
};
using KeyMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

// Moves every entry of `from` into `into`; an entry of `from` replaces one of `into` with the
// same key. Leaves `from` empty.
void MergeInto(KeyMap& into, KeyMap& from)
{
    if (into.empty()) {
        into.swap(from);
        return;
    }
    while (!from.empty()) {
        auto node = from.extract(from.begin());
        auto result = into.insert(std::move(node));
        if (!result.inserted)
            result.position->second = std::move(result.node.mapped());
    }
}

const char* KindName(std::size_t kind)
{
    constexpr const char* kNames[] = {"an int", "a float", "a string"};
    return kNames[kind];
}

struct DatabaseClose
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;

struct StatementFinalize
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Statement Prepare(sqlite3* db, const char* sql, int& rc)
{
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

// A damaged or foreign file, as opposed to a location that cannot be opened or written.
bool IsDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs a statement that answers one integer (a pragma, a count).
int QueryInt(sqlite3* db, const char* sql, std::int64_t& value)
{
    int rc = SQLITE_OK;
    Statement statement = Prepare(db, sql, rc);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    value = sqlite3_column_int64(statement.get(), 0);
    return SQLITE_OK;
}

int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

enum class Reading
{
    Fresh,      // an empty database: ready to become a profile
    Profile,    // a profile of this game, keys loaded
    Unreadable, // not a readable profile of this game: to be moved aside
    Newer,      // a profile of a newer version of the game: to be left as it is
    Refused     // the location did not let us read it
};

struct ReadResult
{
    Reading reading;
    std::string why;
};

// Reads one row of the keys table into `keys`. A row whose value does not fit its kind (a
// hand edit that typed the cash as text) is left out: its key reads as never written until the
// game writes it, with a line in `notes`, and every other key still reads. An int beyond 32
// bits is kept at the nearest int limit, with a line in `notes`.
void ReadRow(sqlite3_stmt* row, KeyMap& keys, std::vector<std::string>& notes)
{
    // The type first: reading the text would make it text.
    const bool textKey = sqlite3_column_type(row, 0) == SQLITE_TEXT;
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    if (!textKey) {
        notes.push_back("the profile has a row whose key " + Quoted(key) +
                        " is not text: it is left out");
        return;
    }
    const std::int64_t kind = sqlite3_column_int64(row, 1);
    const int type = sqlite3_column_type(row, 2);
    if (kind == 0 && type == SQLITE_INTEGER) {
        const std::int64_t value = sqlite3_column_int64(row, 2);
        const int kept = SaturateToInt(value);
        if (kept != value)
            notes.push_back("profile key " + Quoted(key) + " holds " + std::to_string(value) +
                            ", beyond an int: it reads as " + std::to_string(kept));
        keys.insert_or_assign(std::move(key), Value(kept));
        return;
    }
    if (kind == 1 && (type == SQLITE_FLOAT || type == SQLITE_NULL)) {
        // SQLite stores a NaN as NULL. A value that is no finite float would turn whatever the
        // game computes from it into NaN: it reads as never written.
        const float value = type == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                : static_cast<float>(sqlite3_column_double(row, 2));
        if (!std::isfinite(value)) {
            notes.push_back("profile key " + Quoted(key) +
                            " holds a float that is not a finite number: it reads as never "
                            "written");
            return;
        }
        keys.insert_or_assign(std::move(key), Value(value));
        return;
    }
    if (kind == 2 && type == SQLITE_TEXT) {
        std::string value(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)),
                          static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
        keys.insert_or_assign(std::move(key), Value(std::move(value)));
        return;
    }
    constexpr const char* kStored[] = {"", "an int", "a float", "text", "bytes", "nothing"};
    const std::string says = kind >= 0 && kind <= 2
                                 ? "says " + std::string(KindName(static_cast<std::size_t>(kind)))
                                 : "has the unknown kind " + std::to_string(kind);
    notes.push_back("profile key " + Quoted(key) + " " + says + " but holds " +
                    kStored[type >= 1 && type <= 5 ? type : 0] +
                    ": it reads as never written until the game writes it");
}

ReadResult ReadProfile(sqlite3* db, KeyMap& keys, std::vector<std::string>& notes)
{
    auto failed = [db](int rc) {
        return ReadResult{IsDamage(rc) ? Reading::Unreadable : Reading::Refused,
                          sqlite3_errmsg(db)};
    };
    std::int64_t applicationId = 0;
    if (int rc = QueryInt(db, "PRAGMA application_id", applicationId); rc != SQLITE_OK)
        return failed(rc);
    std::int64_t tables = 0;
    if (int rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables); rc != SQLITE_OK)
        return failed(rc);
    if (applicationId == 0 && tables == 0)
        return {Reading::Fresh, {}};
    if (applicationId != kApplicationId)
        return {Reading::Unreadable, "it is the database of another program"};
    std::int64_t layout = 0;
    if (int rc = QueryInt(db, "PRAGMA user_version", layout); rc != SQLITE_OK)
        return failed(rc);
    const std::string layouts = "its layout is version " + std::to_string(layout) +
                                ", this game reads version " + std::to_string(kLayoutVersion);
    if (layout > kLayoutVersion)
        return {Reading::Newer, layouts};
    if (layout != kLayoutVersion)
        return {Reading::Unreadable, layouts};

    int rc = SQLITE_OK;
    Statement check = Prepare(db, "PRAGMA quick_check(1)", rc);
    if (rc != SQLITE_OK)
        return failed(rc);
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW)
        return failed(rc);
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (verdict == nullptr || std::string_view(verdict) != "ok")
        return {Reading::Unreadable, "it is damaged: " + std::string(verdict ? verdict : "")};
    check.reset();

    Statement rows = Prepare(db, "SELECT key, kind, value FROM profile_keys", rc);
    if ((rc & 0xff) == SQLITE_ERROR)
        return {Reading::Unreadable, "it has no table of keys"};
    if (rc != SQLITE_OK)
        return failed(rc);
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW)
        ReadRow(rows.get(), keys, notes);
    if (rc != SQLITE_DONE)
        return failed(rc);
    return {Reading::Profile, {}};
}

bool Taken(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Renames the profile and its log files to the first free "<name>.unreadable-<n>", never
// replacing an existing file. Returns the new name of the profile, or "" with `error` set.
fs::path MoveAside(const fs::path& path, std::string& error)
{
    fs::path aside;
    for (int n = 1; aside.empty(); ++n) {
        fs::path candidate = path;
        candidate += ".unreadable-" + std::to_string(n);
        if (!Taken(candidate) && !Taken(fs::path(candidate) += "-wal") &&
            !Taken(fs::path(candidate) += "-shm"))
            aside = candidate;
    }
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    // The log files belong to the moved file: SQLite would reset them under the fresh profile.
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path log = fs::path(path) += suffix;
        if (!Taken(log))
            continue;
        fs::rename(log, fs::path(aside) += suffix, ec);
        if (ec) {
            error = "moved it to " + aside.string() + " but not its " + suffix +
                    " file: " + ec.message();
            return {};
        }
    }
    return aside;
}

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
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return "";
    char device[16];
    std::snprintf(device, sizeof device, "%02x:%02x:", major(held.st_dev), minor(held.st_dev));
    const std::string file = device + std::to_string(held.st_ino);
    std::string holder;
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
    return holder;
}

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
    Result Acquire(const fs::path& profile, std::string& detail)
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

    bool Held() const { return m_fd >= 0; }

    // The lock file is no longer the one this copy locked (its folder was deleted, say): another
    // copy could take the new one.
    bool Lost() const
    {
        std::error_code ec;
        return m_fd < 0 || !SameFile(m_fd, m_path) ||
               (m_fileFd >= 0 ? !SameFile(m_fileFd, m_file) : fs::exists(m_file, ec));
    }

    // Called once a connection has made the profile file this lock guards: locks it too, for a
    // copy that comes through a hard link later. Its descriptor stays open even should another
    // copy have taken the file's lock in between (the lock file keeps that copy out anyway):
    // closing it would let go of the connection's own locks.
    void GuardNewFile()
    {
        if (m_fd < 0 || m_fileFd >= 0)
            return;
        const int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return;
        static_cast<void>(flock(fd, LOCK_EX | LOCK_NB));
        m_fileFd = fd;
    }

private:
    static std::string ReadHolder(int fd)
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

    static bool SameFile(int fd, const fs::path& path)
    {
        struct stat held = {};
        struct stat now = {};
        return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 &&
               held.st_ino == now.st_ino && held.st_dev == now.st_dev;
    }

    // Locks the profile file itself, when there is one; false, with who holds it in `detail`,
    // when another copy holds it through another name.
    bool LockFile(std::string& detail)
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

    void Release()
    {
        // Closing the files lets go of the locks; the lock file stays for the next copy.
        if (m_fileFd >= 0)
            close(m_fileFd);
        m_fileFd = -1;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    fs::path m_file; // the profile file as RealFile names it
    fs::path m_path; // its lock file
    int m_fd = -1;
    int m_fileFd = -1; // the profile file itself, once there is one
};

// An open profile file: one connection, used by one thread at a time.
class ProfileFile
{
public:
    ProfileFile(Database db, Statement begin, Statement upsert, Statement commit,
                Statement rollback)
        : m_db(std::move(db)), m_begin(std::move(begin)), m_upsert(std::move(upsert)),
          m_commit(std::move(commit)), m_rollback(std::move(rollback))
    {
        sqlite3_wal_hook(m_db.get(), &ProfileFile::OnWalCommit, &m_walPages);
    }

    // Writes every entry of `changes` in one transaction: all of them or none.
    bool Commit(const KeyMap& changes, std::string& error)
    {
        if (!Step(m_begin.get(), error))
            return false;
        for (const auto& [key, value] : changes) {
            sqlite3_stmt* upsert = m_upsert.get();
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, static_cast<int>(value.index()));
            if (const int* i = std::get_if<int>(&value)) {
                sqlite3_bind_int(upsert, 3, *i);
            } else if (const float* f = std::get_if<float>(&value)) {
                sqlite3_bind_double(upsert, 3, static_cast<double>(*f));
            } else {
                const std::string& s = std::get<std::string>(value);
                sqlite3_bind_text(upsert, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
            if (!Step(upsert, error))
                return RollBack();
        }
        if (!Step(m_commit.get(), error))
            return RollBack();
        return true;
    }

    bool Checkpoint(int mode, std::string& error)
    {
        const int rc = sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, mode, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return true;
        error = sqlite3_errmsg(m_db.get());
        return false;
    }

    // Pages in the write-ahead log after the last commit.
    int WalPages() const { return m_walPages; }

    // The file was deleted or renamed since it was opened: commits now go to a file that no one
    // will ever read again.
    bool Moved() const
    {
        int moved = 0;
        return sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
                   SQLITE_OK &&
               moved != 0;
    }

private:
    bool Step(sqlite3_stmt* statement, std::string& error)
    {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        error = sqlite3_errmsg(m_db.get());
        return false;
    }

    bool RollBack()
    {
        if (!sqlite3_get_autocommit(m_db.get())) {
            sqlite3_step(m_rollback.get());
            sqlite3_reset(m_rollback.get());
        }
        return false;
    }

    static int OnWalCommit(void* pages, sqlite3*, const char*, int walPages)
    {
        *static_cast<int*>(pages) = walPages;
        return SQLITE_OK;
    }

    Database m_db;
    Statement m_begin;
    Statement m_upsert;
    Statement m_commit;
    Statement m_rollback;
    int m_walPages = 0;
};

struct FileOpening
{
    std::unique_ptr<ProfileFile> file; // null when the location refused the profile
    KeyMap keys;                       // the keys of the profile that was read
    bool readProfile = false;          // `keys` come from an existing profile
    std::string problem;               // why `file` is null
    std::vector<std::string> movedAside;
    std::vector<std::string> notes; // values of the file that read otherwise than stored
    std::string newer; // a newer version's profile, left as it is: why (and `file` is null)
};

// The one line for a profile a newer version of the game wrote: it is neither read nor written.
std::string NewerText(const fs::path& path, const std::string& why)
{
    return "the profile " + path.string() + " was saved by a newer version of the game (" + why +
           "): it is left as it is; play it with that version";
}

// The SQLite URI of a file path: "?", "#" and "%" in it would otherwise start the URI's parts.
std::string FileUri(const fs::path& path, const char* parameters)
{
    std::string uri = "file:";
    for (const char c : path.string()) {
        if (c == '?' || c == '#' || c == '%') {
            constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + "?" + parameters;
}

// Reads the profile at `path` without writing anything next to it, for a place that refuses
// writes: first as any reader would, then, where even that needs a write (a profile's
// write-ahead log needs a shared-memory file beside it) or another program's lock is in the way,
// straight from the file itself.
ReadResult ReadReadOnly(const fs::path& path, KeyMap& keys, std::vector<std::string>& notes)
{
    ReadResult last{Reading::Refused, "it cannot be read"};
    for (const char* parameters : {"mode=ro", "immutable=1"}) {
        sqlite3* raw = nullptr;
        const int rc =
            sqlite3_open_v2(FileUri(path, parameters).c_str(), &raw,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        Database db(raw);
        if (rc != SQLITE_OK)
            continue;
        // No waiting on a lock here: the writable open has waited for it already.
        sqlite3_extended_result_codes(raw, 1);
        KeyMap read;
        std::vector<std::string> readNotes;
        last = ReadProfile(raw, read, readNotes);
        if (last.reading == Reading::Newer)
            return last;
        if (last.reading == Reading::Profile || last.reading == Reading::Fresh) {
            keys = std::move(read);
            notes = std::move(readNotes);
            return last;
        }
    }
    return last;
}

// Sets up the connection for the writer: write-ahead log, no automatic checkpoints (the writer
// runs them itself, so that no commit ever carries one), and the table when the file is new.
std::unique_ptr<ProfileFile> Configure(Database db, bool fresh, std::string& problem)
{
    sqlite3* raw = db.get();
    auto fail = [&](const char* what) {
        problem = std::string(what) + ": " + sqlite3_errmsg(raw);
        return nullptr;
    };
    int rc = SQLITE_OK;
    Statement journal = Prepare(raw, "PRAGMA journal_mode=WAL", rc);
    if (rc != SQLITE_OK || sqlite3_step(journal.get()) != SQLITE_ROW)
        return fail("cannot use a write-ahead log");
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(journal.get(), 0));
    if (mode == nullptr || std::string_view(mode) != "wal") {
        problem = "the file system does not allow a write-ahead log";
        return nullptr;
    }
    journal.reset();
    if (Exec(raw, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; "
                  "PRAGMA journal_size_limit=4194304") != SQLITE_OK)
        return fail("cannot set up the file");
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    if (fresh) {
        const std::string create =
            "BEGIN IMMEDIATE;"
            "CREATE TABLE profile_keys(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
            " value) WITHOUT ROWID;"
            "PRAGMA application_id=" +
            std::to_string(kApplicationId) +
            ";PRAGMA user_version=" + std::to_string(kLayoutVersion) + ";COMMIT;";
        if (Exec(raw, create.c_str()) != SQLITE_OK) {
            fail("cannot create the profile");
            Exec(raw, "ROLLBACK");
            return nullptr;
        }
    }
    Statement begin = Prepare(raw, "BEGIN IMMEDIATE", rc);
    Statement upsert = Prepare(
        raw, "INSERT OR REPLACE INTO profile_keys(key, kind, value) VALUES(?1, ?2, ?3)", rc);
    Statement commit = Prepare(raw, "COMMIT", rc);
    Statement rollback = Prepare(raw, "ROLLBACK", rc);
    if (!begin || !upsert || !commit || !rollback)
        return fail("cannot prepare the profile's statements");
    return std::make_unique<ProfileFile>(std::move(db), std::move(begin), std::move(upsert),
                                         std::move(commit), std::move(rollback));
}

// The place refused what `result` needed for saving: plays from the profile it holds, if it can
// be read at all.
void ReadPlayable(const fs::path& path, FileOpening& result)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return;
    KeyMap keys;
    std::vector<std::string> notes;
    const ReadResult read = ReadReadOnly(path, keys, notes);
    if (read.reading == Reading::Newer)
        result.newer = NewerText(path, read.why);
    if (read.reading != Reading::Profile)
        return;
    result.keys = std::move(keys);
    result.notes = std::move(notes);
    result.readProfile = true;
}

// Opens the profile at `path` for writing and reads its keys. Where the place refuses writes,
// `readUnwritable` still reads the keys without writing.
FileOpening OpenProfileFile(const fs::path& path, bool readUnwritable)
{
    FileOpening result;
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            result.problem =
                "cannot create the folder " + path.parent_path().string() + ": " + ec.message();
            return result;
        }
    }
    // A second round opens the fresh file that replaces a file moved aside.
    for (int round = 0; round < 2; ++round) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(
            path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        Database db(raw);
        if (rc != SQLITE_OK) {
            result.problem = std::string("cannot open the file: ") +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
            db.reset();
            if (readUnwritable)
                ReadPlayable(path, result);
            return result;
        }
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        KeyMap keys;
        std::vector<std::string> notes;
        const ReadResult read = ReadProfile(raw, keys, notes);
        if (read.reading == Reading::Refused) {
            result.problem = "cannot read the file: " + read.why;
            db.reset();
            if (readUnwritable)
                ReadPlayable(path, result);
            return result;
        }
        if (read.reading == Reading::Newer) {
            // Closing would otherwise copy the newer game's write-ahead log into the file.
            sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            result.newer = NewerText(path, read.why);
            return result;
        }
        if (read.reading == Reading::Unreadable) {
            db.reset();
            std::string error;
            const fs::path aside = MoveAside(path, error);
            if (aside.empty()) {
                result.problem = "it is not a readable profile of this game (" + read.why +
                                 ") and cannot be moved aside: " + error;
                return result;
            }
            result.movedAside.push_back(
                path.string() + " is not a readable profile of this game (" + read.why +
                "): moved it to " + aside.string() + " and started a fresh profile");
            continue;
        }
        result.keys = std::move(keys);
        result.notes = std::move(notes);
        result.readProfile = read.reading == Reading::Profile;
        if (sqlite3_db_readonly(raw, "main") == 1) {
            result.problem = "the file is read-only";
            return result;
        }
        result.file = Configure(std::move(db), read.reading == Reading::Fresh, result.problem);
        return result;
    }
    result.problem = "the fresh profile that replaced an unreadable one is unreadable too";
    return result;
}

// `readProfile`: the game plays from the profile it could read there.
std::string OutageText(const fs::path& path, const std::string& problem, bool readProfile = false)
{
    return "cannot save the profile at " + path.string() + " (" + problem + "): the game " +
           (readProfile ? "plays from the profile it read there" : "goes on") +
           " and keeps this session's progress in memory, and tries to save it again every " +
           std::to_string(std::chrono::seconds(kRetryInterval).count()) + " s";
}

struct Report
{
    bool warning;
    std::string text;
};

// The writer thread and its mailbox. The game thread only ever holds the mailbox lock for a
// swap, so it never waits for the disk; every SQLite call after opening happens here.
class Writer
{
public:
    // `file` may be null (the location refused the profile); `state` is every key the game
    // starts with; `startedFromNothing` says that no profile could be read at all; `lock` is
    // this copy's hold on the profile, or none yet where the place allowed no lock file.
    Writer(fs::path path, std::unique_ptr<ProfileFile> file, KeyMap state, bool startedFromNothing,
           std::unique_ptr<OwnerLock> lock)
        : m_path(std::move(path)), m_lock(std::move(lock)), m_file(std::move(file)),
          m_state(std::move(state)), m_outage(m_file == nullptr),
          m_startedFromNothing(startedFromNothing), m_thread([this] { Run(); })
    {}

    ~Writer()
    {
        if (m_thread.joinable())
            Stop();
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Game thread: hands over the changes of a frame and leaves `changes` empty. Merges them
    // into the batch still waiting, if the writer has not taken it yet.
    void Submit(KeyMap& changes)
    {
        if (changes.empty())
            return;
        {
            std::lock_guard lock(m_mutex);
            MergeInto(m_pending, changes);
        }
        m_wake.notify_one();
    }

    // Game thread: blocks until everything handed over is committed and checkpointed.
    void Flush()
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t ticket = ++m_flushWanted;
        m_wake.notify_one();
        m_flushed.wait(lock, [&] { return m_flushDone >= ticket; });
    }

    void RequestCheckpoint()
    {
        {
            std::lock_guard lock(m_mutex);
            m_checkpointWanted = true;
        }
        m_wake.notify_one();
    }

    // Game thread: saves what is left and ends the thread.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Any thread: how many commits and checkpoints have changed the files so far.
    std::uint64_t FileChanges() const { return m_fileChanges.load(std::memory_order_acquire); }

    // Game thread: the writer's reports since the last call, to go to the log.
    std::vector<Report> TakeReports()
    {
        std::vector<Report> reports;
        if (!m_hasReports.load(std::memory_order_acquire))
            return reports;
        std::lock_guard lock(m_mutex);
        reports.swap(m_reports);
        m_hasReports.store(false, std::memory_order_relaxed);
        return reports;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto due = [&] {
                return !m_pending.empty() || m_stop || m_flushWanted > m_flushDone ||
                       m_checkpointWanted;
            };
            if (const auto deadline = NextDeadline())
                m_wake.wait_until(lock, *deadline, due);
            else
                m_wake.wait(lock, due);
            KeyMap batch;
            batch.swap(m_pending);
            const bool stop = m_stop;
            const std::uint64_t flushTicket = m_flushWanted;
            const bool flush = stop || flushTicket > m_flushDone;
            const bool checkpointWanted = std::exchange(m_checkpointWanted, false);
            lock.unlock();

            std::vector<Report> reports;
            Save(batch, flush, reports);
            Checkpoint(flush, checkpointWanted, reports);

            lock.lock();
            if (!reports.empty()) {
                for (Report& report : reports)
                    m_reports.push_back(std::move(report));
                m_hasReports.store(true, std::memory_order_release);
            }
            m_flushDone = flushTicket;
            m_flushed.notify_all();
            if (stop)
                return;
        }
    }

    std::optional<Clock::time_point> NextDeadline() const
    {
        if (m_file && m_uncheckpointed)
            return m_checkpointDue;
        if (!m_file && (!m_unsaved.empty() || m_rewriteAll) && !m_gaveUp)
            return m_nextRetry;
        return std::nullopt;
    }

    // Commits `batch`; while the file is lost, keeps it among the unsaved changes and tries the
    // location again when a retry is due or `now` is set.
    void Save(KeyMap& batch, bool now, std::vector<Report>& reports)
    {
        KeyMap changes = batch;
        MergeInto(m_state, batch);
        if (m_file && (!changes.empty() || now) && m_file->Moved()) {
            // Deleted during play: nothing of the session is on the disk any more.
            m_file.reset();
            m_rewriteAll = true;
            reports.push_back({true, "the profile at " + m_path.string() +
                                         " was deleted or moved while the game ran: it is "
                                         "written again with everything this session holds"});
        }
        if (m_file) {
            if (changes.empty())
                return;
            std::string error;
            if (m_file->Commit(changes, error)) {
                Committed();
                return;
            }
            MergeInto(m_unsaved, changes);
            m_file.reset();
            Refused(error, reports);
            return;
        }
        MergeInto(m_unsaved, changes);
        if ((m_unsaved.empty() && !m_rewriteAll) || m_gaveUp ||
            (!now && Clock::now() < m_nextRetry))
            return;
        Retry(reports);
    }

    // Opens the location again and writes what the file lacks: the changes this session could
    // not save (never a key it did not change, which another program may have changed in the
    // meantime), or every key the session holds when the file was deleted.
    void Retry(std::vector<Report>& reports)
    {
        if (!HoldLock(reports))
            return;
        if (!m_file) {
            FileOpening opening = OpenProfileFile(m_path, false);
            for (std::string& line : opening.movedAside)
                reports.push_back({true, std::move(line)});
            if (!opening.newer.empty()) {
                m_gaveUp = true;
                reports.push_back({true, opening.newer + ", and this session's progress stays in "
                                                         "memory"});
                return;
            }
            if (!opening.file) {
                Refused(opening.problem, reports);
                return;
            }
            m_lock->GuardNewFile();
            if ((m_startedFromNothing || m_rewriteAll) && !opening.keys.empty()) {
                // Writing this session over it would replace a player's progress with another.
                m_gaveUp = true;
                reports.push_back({true, m_path.string() +
                                             " now holds a profile that this session did not "
                                             "start from: it is left as it is, and this "
                                             "session's progress stays in memory"});
                return;
            }
            m_file = std::move(opening.file);
        }
        std::string error;
        if (!m_file->Commit(m_rewriteAll ? m_state : m_unsaved, error)) {
            m_file.reset();
            Refused(error, reports);
            return;
        }
        m_unsaved.clear();
        m_rewriteAll = false;
        Committed();
        if (m_outage) {
            m_outage = false;
            reports.push_back({false, "the profile is saved again at " + m_path.string()});
        }
    }

    // Makes sure this copy still holds the profile before it writes: a place that allowed no
    // lock file at start may allow one now, and a deleted folder took the lock file with it.
    bool HoldLock(std::vector<Report>& reports)
    {
        if (m_lock->Held() && !m_lock->Lost())
            return true;
        std::string detail;
        switch (m_lock->Acquire(m_path, detail)) {
        case OwnerLock::Result::Held:
            return true;
        case OwnerLock::Result::Taken:
            m_gaveUp = true;
            reports.push_back({true, m_path.string() +
                                         " is now played by another copy of the game" +
                                         (detail.empty() ? "" : " (" + detail + ")") +
                                         ": it is left to that one, and this session's progress "
                                         "stays in memory"});
            return false;
        case OwnerLock::Result::Unavailable:
            Refused(detail, reports);
            return false;
        }
        return false;
    }

    // The file now holds this session's progress.
    void Committed()
    {
        m_fileChanges.fetch_add(1, std::memory_order_release);
        m_checkpointDue = Clock::now() + kIdleCheckpointDelay;
        m_uncheckpointed = true;
        m_startedFromNothing = false;
    }

    void Refused(const std::string& problem, std::vector<Report>& reports)
    {
        m_nextRetry = Clock::now() + kRetryInterval;
        if (m_outage)
            return;
        m_outage = true;
        reports.push_back({true, OutageText(m_path, problem)});
    }

    void Checkpoint(bool flush, bool wanted, std::vector<Report>& reports)
    {
        if (!m_file)
            return;
        std::string error;
        if (flush) {
            // TRUNCATE syncs the log, copies it into the file, syncs the file and empties the log.
            if (m_file->Checkpoint(SQLITE_CHECKPOINT_TRUNCATE, error)) {
                m_uncheckpointed = false;
                m_fileChanges.fetch_add(1, std::memory_order_release);
            } else {
                reports.push_back(
                    {true, "cannot checkpoint the profile at " + m_path.string() + ": " + error});
            }
            return;
        }
        if (!m_uncheckpointed)
            return;
        if (wanted || Clock::now() >= m_checkpointDue ||
            m_file->WalPages() >= kBusyCheckpointPages) {
            if (m_file->Checkpoint(SQLITE_CHECKPOINT_PASSIVE, error)) {
                m_uncheckpointed = false;
                m_fileChanges.fetch_add(1, std::memory_order_release);
            } else {
                m_checkpointDue = Clock::now() + kIdleCheckpointDelay;
            }
        }
    }

    const fs::path m_path;

    // Writer thread only.
    std::unique_ptr<OwnerLock> m_lock;
    std::unique_ptr<ProfileFile> m_file; // null while the location refuses the profile
    KeyMap m_state;                      // every key as the game sees it
    KeyMap m_unsaved;                    // changes the file lacks, while it is lost
    bool m_rewriteAll = false;           // the file was deleted: it lacks the whole state
    bool m_outage;                       // the player has been told saving does not work
    bool m_startedFromNothing;
    bool m_gaveUp = false;
    bool m_uncheckpointed = false;
    Clock::time_point m_checkpointDue;
    Clock::time_point m_nextRetry;

    // The mailbox, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    KeyMap m_pending;
    bool m_stop = false;
    bool m_checkpointWanted = false;
    std::uint64_t m_flushWanted = 0;
    std::uint64_t m_flushDone = 0;
    std::vector<Report> m_reports;
    std::atomic<bool> m_hasReports = false;
    std::atomic<std::uint64_t> m_fileChanges = 0;

    std::thread m_thread; // last: starts once every member above exists
};

template <typename T> std::size_t KindOf()
{
    if constexpr (std::is_same_v<T, int>)
        return 0;
    else if constexpr (std::is_same_v<T, float>)
        return 1;
    else
        return 2;
}

template <typename T> bool SameValue(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, float>)
        return BitCast<std::uint32_t>(a) == BitCast<std::uint32_t>(b);
    else
        return a == b;
}

}

struct ProfileStore::Impl
{
    explicit Impl(Log& log) : log(log) {}

    template <typename T> const T* Find(std::string_view key) const
    {
        const auto it = values.find(key);
        if (it == values.end())
            return nullptr;
        if (const T* value = std::get_if<T>(&it->second))
            return value;
        if (fromFile.contains(key))
            Outlandish(it->first, it->second.index(), KindOf<T>());
        else
            Misuse(it->first, it->second.index(), KindOf<T>());
        return nullptr;
    }

    template <typename T> void Set(std::string_view key, T value)
    {
        auto it = values.find(key);
        if (it == values.end()) {
            it = values.emplace(std::string(key), Value(std::move(value))).first;
        } else if (T* held = std::get_if<T>(&it->second)) {
            if (SameValue(*held, value)) {
                fromFile.erase(it->first);
                return;
            }
            *held = std::move(value);
        } else if (fromFile.contains(key)) {
            // The file's kind was not the game's: the game's write puts the key right.
            it->second = Value(std::move(value));
        } else {
            Misuse(it->first, it->second.index(), KindOf<T>());
            return;
        }
        fromFile.erase(it->first);
        dirty.insert_or_assign(it->first, it->second);
    }

    // The game's own mistake: it used a key with two kinds in this session.
    void Misuse(const std::string& key, std::size_t held, std::size_t used) const
    {
        assert(false && "a profile key is used with another kind than the one it holds");
        if (!misused.insert(key).second)
            return;
        log.Warn("profile key " + Quoted(key) + " holds " + KindName(held) + " but is used as " +
                 KindName(used) + ": such reads give the default and such writes are refused");
    }

    // A key the file gave another kind than the game uses (a hand-edited or damaged file).
    void Outlandish(const std::string& key, std::size_t held, std::size_t used) const
    {
        if (!misused.insert(key).second)
            return;
        log.Warn("profile key " + Quoted(key) + " holds " + KindName(held) +
                 " in the file but the game keeps " + KindName(used) +
                 " there: it reads as never written until the game writes it");
    }

    void Forward()
    {
        if (writer) {
            writer->Submit(dirty);
            TakeReports();
        } else {
            dirty.clear();
        }
    }

    void TakeReports()
    {
        for (const Report& report : writer->TakeReports()) {
            if (report.warning)
                log.Warn(report.text);
            else
                log.Info(report.text);
        }
    }

    Log& log;
    KeyMap values;
    // Keys as the file gave them, not yet written by this session: a kind the game does not
    // expect there is the file's fault, not the game's.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> fromFile;
    KeyMap dirty; // the keys changed in this frame, with their new values
    mutable std::unordered_set<std::string, KeyHash, std::equal_to<>> misused;
    std::unique_ptr<Writer> writer; // null for a store in memory only
};

ProfileStore::ProfileStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ProfileStore::~ProfileStore()
{
    if (!m_impl->writer)
        return;
    m_impl->writer->Submit(m_impl->dirty);
    m_impl->writer->Stop();
    m_impl->TakeReports();
}

std::unique_ptr<ProfileStore> ProfileStore::Open(const std::filesystem::path& file, Log& log)
{
    auto lock = std::make_unique<OwnerLock>();
    std::string holder;
    if (lock->Acquire(file, holder) == OwnerLock::Result::Taken) {
        log.Error("the profile " + file.string() + " is being played by another copy of the game" +
                  (holder.empty() ? "" : " (" + holder + ")") + ": close that one first");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(log);
    FileOpening opening = OpenProfileFile(file, true);
    if (!opening.newer.empty()) {
        log.Error(opening.newer);
        return nullptr;
    }
    if (opening.file)
        lock->GuardNewFile();
    for (const std::string& line : opening.movedAside)
        log.Warn(line);
    for (const std::string& line : opening.notes)
        log.Warn(line);
    if (!opening.file)
        log.Warn(OutageText(file, opening.problem, opening.readProfile));
    impl->values = opening.keys;
    for (const auto& [key, value] : impl->values)
        impl->fromFile.insert(key);
    try {
        const bool startedFromNothing = !opening.file && !opening.readProfile;
        impl->writer =
            std::make_unique<Writer>(file, std::move(opening.file), std::move(opening.keys),
                                     startedFromNothing, std::move(lock));
    } catch (const std::system_error& error) {
        log.Warn(std::string("cannot start the profile writer (") + error.what() +
                 "): this session's progress is kept in memory only");
    }
    return std::unique_ptr<ProfileStore>(new ProfileStore(std::move(impl)));
}

std::unique_ptr<ProfileStore> ProfileStore::OpenInMemory(Log& log)
{
    return std::unique_ptr<ProfileStore>(new ProfileStore(std::make_unique<Impl>(log)));
}

std::filesystem::path ProfileStore::DefaultPath()
{
    char* folder = SDL_GetPrefPath("dragrace", "dragrace");
    if (folder == nullptr)
        return "profile.db";
    std::filesystem::path path = std::filesystem::path(folder) / "profile.db";
    SDL_free(folder);
    return path;
}

int ProfileStore::GetInt(std::string_view key) const
{
    const int* value = m_impl->Find<int>(key);
    return value ? *value : 0;
}

float ProfileStore::GetFloat(std::string_view key) const
{
    const float* value = m_impl->Find<float>(key);
    return value ? *value : 0.0f;
}

std::string ProfileStore::GetString(std::string_view key) const
{
    const std::string* value = m_impl->Find<std::string>(key);
    return value ? *value : std::string();
}

void ProfileStore::SetInt(std::string_view key, int value)
{
    m_impl->Set(key, value);
}

void ProfileStore::SetFloat(std::string_view key, float value)
{
    m_impl->Set(key, value);
}

void ProfileStore::SetString(std::string_view key, std::string_view value)
{
    m_impl->Set(key, std::string(value));
}

void ProfileStore::JoinWorld(World& world)
{
    world.SetService(this);
    world.AddSystem(*this);
}

void ProfileStore::EndFrame()
{
    m_impl->Forward();
}

void ProfileStore::Flush()
{
    if (!m_impl->writer)
        return;
    m_impl->writer->Submit(m_impl->dirty);
    m_impl->writer->Flush();
    m_impl->TakeReports();
}

std::uint64_t ProfileStore::FileChanges() const
{
    return m_impl->writer ? m_impl->writer->FileChanges() : 0;
}

void ProfileStore::RequestCheckpoint()
{
    if (m_impl->writer)
        m_impl->writer->RequestCheckpoint();
}

}
