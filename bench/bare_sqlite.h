#pragma once

// What the benchmarks of the profile store and of the decal drag compare with: the same keys
// committed the plain way, and a folder of the benchmark's own.

#include <sqlite3.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

namespace bench {

namespace fs = std::filesystem;

// A folder of the benchmark's own, removed with everything in it.
class BenchFolder
{
public:
    BenchFolder()
    {
        char name[] = "/tmp/dragrace_bench.XXXXXX";
        if (mkdtemp(name) != nullptr)
            m_dir = name;
    }
    ~BenchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// Two float keys committed the plain way: one transaction per frame on the calling thread
// (WAL, synchronous=NORMAL).
class BareSqlite
{
public:
    BareSqlite(const fs::path& file, std::string keyX, std::string keyY)
        : m_keyX(std::move(keyX)), m_keyY(std::move(keyY))
    {
        sqlite3_open(file.c_str(), &m_db);
        sqlite3_exec(m_db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE profile_keys(key TEXT PRIMARY KEY NOT NULL,"
                     " kind INTEGER NOT NULL, value) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO profile_keys VALUES(?1, 1, ?2)", -1,
                           &m_upsert, nullptr);
    }
    ~BareSqlite()
    {
        sqlite3_finalize(m_upsert);
        sqlite3_close(m_db);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;

    void Frame(float x, float y)
    {
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        Write(m_keyX, x);
        Write(m_keyY, y);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    void Write(const std::string& key, float value)
    {
        sqlite3_bind_text(m_upsert, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(m_upsert, 2, static_cast<double>(value));
        sqlite3_step(m_upsert);
        sqlite3_reset(m_upsert);
    }

    std::string m_keyX;
    std::string m_keyY;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

}
