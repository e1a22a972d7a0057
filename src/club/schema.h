#pragma once

#include <string>

namespace platform {
class PgConnection;
}

namespace club {

/// The schema version this server builds and reads.
int SchemaVersion();

/// Brings the database to SchemaVersion(): creates the tables on an empty database and runs
/// each migration it has not had, all in one transaction under an advisory lock, so that
/// servers starting together migrate once and a failed migration leaves the old schema whole. False
/// with `error` set when a statement fails or the database is from a newer server (whose schema
/// this one cannot read).
bool Migrate(platform::PgConnection& db, std::string& error);

}
