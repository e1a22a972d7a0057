#include "platform/store/profile_sqlite.h"

#include "platform/core/math.h"
#include "platform/core/text.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

// The profile's SQLite helpers: reading its rows, committing batches on one connection.

namespace platform::store_detail {

namespace {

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

}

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

bool ProfileFile::Commit(const KeyMap& changes, std::string& error)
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

bool ProfileFile::Checkpoint(int mode, std::string& error)
{
    const int rc = sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, mode, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    error = sqlite3_errmsg(m_db.get());
    return false;
}

bool ProfileFile::Moved() const
{
    int moved = 0;
    return sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

bool ProfileFile::Step(sqlite3_stmt* statement, std::string& error)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    error = sqlite3_errmsg(m_db.get());
    return false;
}

bool ProfileFile::RollBack()
{
    if (!sqlite3_get_autocommit(m_db.get())) {
        sqlite3_step(m_rollback.get());
        sqlite3_reset(m_rollback.get());
    }
    return false;
}

int ProfileFile::OnWalCommit(void* pages, sqlite3*, const char*, int walPages)
{
    *static_cast<int*>(pages) = walPages;
    return SQLITE_OK;
}

}
