#include "club/schema.h"

#include "platform/server/postgres.h"

#include <span>
#include <vector>

namespace club {

namespace {

// The advisory lock the migrations take: any number the club alone uses.
constexpr const char* kMigrationLock = "7254101";

// Each migration is a list of statements; migration i takes the schema from version i to i + 1.
// A migration once shipped is never edited: a change is a new migration at the end.
const std::vector<std::vector<const char*>>& Migrations()
{
    static const std::vector<std::vector<const char*>> kMigrations = {
        {
            // A player is a key's digest and the name shown on the boards.
            R"(CREATE TABLE players (
                id bigserial PRIMARY KEY,
                key_digest text NOT NULL UNIQUE,
                name text NOT NULL,
                folded_name text NOT NULL UNIQUE,
                joined timestamptz NOT NULL DEFAULT now()))",
            // Every pass sent, from its arrival (waiting: a verifier's job) to its verdict. The
            // times are the re-simulation's, never the pass's own claim.
            R"(CREATE TABLE passes (
                id bigserial PRIMARY KEY,
                player_id bigint NOT NULL REFERENCES players (id),
                car text NOT NULL,
                body text NOT NULL,
                claimed_step integer NOT NULL,
                state text NOT NULL DEFAULT 'waiting'
                    CHECK (state IN ('waiting', 'accepted', 'refused')),
                reason text,
                finish_step integer,
                time double precision,
                trap double precision,
                submitted timestamptz NOT NULL DEFAULT now(),
                verified timestamptz))",
            "CREATE INDEX passes_waiting ON passes (id) WHERE state = 'waiting'",
            // How often verifiers took a job without finishing it; written outside the job's
            // transaction (and with no reference to the locked row) so a crash keeps the count.
            R"(CREATE TABLE attempts (
                pass_id bigint PRIMARY KEY,
                count integer NOT NULL))",
            // Each player's fastest accepted pass for each car: the leaderboard. The board's
            // index holds all a board shows but the name, so a board reads no pass.
            R"(CREATE TABLE bests (
                player_id bigint NOT NULL REFERENCES players (id),
                car text NOT NULL,
                pass_id bigint NOT NULL REFERENCES passes (id),
                time double precision NOT NULL,
                trap double precision NOT NULL,
                PRIMARY KEY (player_id, car)))",
            "CREATE INDEX bests_board ON bests (car, time, pass_id) INCLUDE (player_id, trap)",
        },
    };
    return kMigrations;
}

bool Run(platform::PgConnection& db, const char* sql, std::string& error)
{
    const platform::SqlResult result = db.Exec(sql);
    if (!result.ok)
        error = result.error;
    return result.ok;
}

}

int SchemaVersion()
{
    return static_cast<int>(Migrations().size());
}

bool Migrate(platform::PgConnection& db, std::string& error)
{
    if (!Run(db, "BEGIN", error))
        return false;
    const auto fail = [&] {
        db.Exec("ROLLBACK");
        return false;
    };
    if (!db.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kMigrationLock}).ok) {
        error = "cannot take the migration lock";
        return fail();
    }
    if (!Run(db, "CREATE TABLE IF NOT EXISTS club_schema (version integer NOT NULL)", error))
        return fail();
    platform::SqlResult current = db.Exec("SELECT version FROM club_schema");
    if (!current.ok) {
        error = current.error;
        return fail();
    }
    if (current.rows.empty()) {
        if (!Run(db, "INSERT INTO club_schema (version) VALUES (0)", error))
            return fail();
    }
    const int version = current.rows.empty() ? 0 : static_cast<int>(current.Int(0, 0));
    if (version > SchemaVersion()) {
        error = "the database has schema version " + std::to_string(version) +
                ", newer than this server's " + std::to_string(SchemaVersion());
        return fail();
    }
    for (int v = version; v < SchemaVersion(); ++v) {
        for (const char* statement : Migrations()[static_cast<std::size_t>(v)]) {
            if (!Run(db, statement, error)) {
                error = "migration to version " + std::to_string(v + 1) + ": " + error;
                return fail();
            }
        }
        if (!db.Exec("UPDATE club_schema SET version = $1", {std::to_string(v + 1)}).ok) {
            error = "cannot record the schema version";
            return fail();
        }
    }
    return Run(db, "COMMIT", error);
}

}
