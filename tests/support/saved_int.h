#pragma once

// Reads a profile file with SQLite itself, as the tests check what the game wrote to the disk.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

/// The int committed under `key` in the profile file at `file`, a path or a "file:" URI
/// ("file:...?immutable=1" sees only what has been checkpointed into the file itself); nothing
/// when the file or the key is not there.
inline std::optional<std::int64_t> SavedInt(const std::string& file, const char* key)
{
    sqlite3* db = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM profile_keys WHERE key = ?1", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

/// The int under `key` in the profile file at `file` itself, not counting its write-ahead log:
/// what a flush has made durable.
inline std::optional<std::int64_t> SavedIntInFile(const std::filesystem::path& file,
                                                  const char* key)
{
    return SavedInt("file:" + file.string() + "?immutable=1", key);
}

}
