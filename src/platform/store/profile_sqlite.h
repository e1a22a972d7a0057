#pragma once

// The profile's SQLite file: the keys as the game holds them, the statements, reading a
// profile's rows, and one open connection that commits batches. Only the profile store's files
// include this.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform::store_detail {

namespace fs = std::filesystem;

// "DRAG" in the SQLite header marks a file as a profile of this game.
constexpr std::int32_t kApplicationId = 0x44524147;
// The layout of the keys table. There is no migration: a file with another layout is not read.
constexpr int kLayoutVersion = 1;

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
void MergeInto(KeyMap& into, KeyMap& from);

const char* KindName(std::size_t kind);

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

Statement Prepare(sqlite3* db, const char* sql, int& rc);

// A damaged or foreign file, as opposed to a location that cannot be opened or written.
bool IsDamage(int rc);

// Runs a statement that answers one integer (a pragma, a count).
int QueryInt(sqlite3* db, const char* sql, std::int64_t& value);

int Exec(sqlite3* db, const char* sql);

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

// Reads the keys of the profile the connection `db` holds into `keys`, with a line in `notes`
// for each value that reads otherwise than stored.
ReadResult ReadProfile(sqlite3* db, KeyMap& keys, std::vector<std::string>& notes);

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
    bool Commit(const KeyMap& changes, std::string& error);

    bool Checkpoint(int mode, std::string& error);

    // Pages in the write-ahead log after the last commit.
    int WalPages() const { return m_walPages; }

    // The file was deleted or renamed since it was opened: commits now go to a file that no one
    // will ever read again.
    bool Moved() const;

private:
    bool Step(sqlite3_stmt* statement, std::string& error);

    bool RollBack();

    static int OnWalCommit(void* pages, sqlite3*, const char*, int walPages);

    Database m_db;
    Statement m_begin;
    Statement m_upsert;
    Statement m_commit;
    Statement m_rollback;
    int m_walPages = 0;
};

}
