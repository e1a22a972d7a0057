#include "platform/store/profile_opening.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

// Opening the profile, and recovering from a file that is no readable profile.

namespace platform::store_detail {

namespace {

// How long the writer waits for another program holding the file's lock, in milliseconds.
constexpr int kBusyTimeoutMs = 1000;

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

}
