#pragma once

#include "club/pass_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PgConnection;
}

namespace club {

/// The notification channel a new job is announced on (the verifiers listen).
inline constexpr const char* kJobsChannel = "club_jobs";
/// The channel a verdict is announced on, with the pass id as payload (the servers listen).
inline constexpr const char* kVerdictsChannel = "club_verified";
/// After this many verifiers took a job and none finished it (each crashed or was killed in
/// its replay), the next one refuses the pass instead of replaying it again.
inline constexpr int kMostAttempts = 5;

/// A pass sent to the club, checked and ready to be queued.
struct Submission
{
    std::string keyDigest;
    std::string name;
    PassFacts claimed;
    std::string body;
};

enum class SubmitOutcome
{
    Queued,
    /// Another player races under that name.
    NameTaken,
    /// The database failed.
    Failed,
};

/// Where a pass stands.
struct PassRecord
{
    enum class State
    {
        Missing,
        Waiting,
        Accepted,
        Refused,
    };
    State state = State::Missing;
    std::string reason;
    std::int64_t playerId = 0;
    std::string car;
    std::string name;
    /// The re-simulation's, for an accepted pass.
    std::int64_t finishStep = 0;
    double time = 0.0;
    double trap = 0.0;
};

/// One line of a leaderboard.
struct BoardEntry
{
    std::int64_t rank = 0;
    std::string name;
    double time = 0.0;
    double trap = 0.0;
    std::int64_t id = 0;
};

/// A verifier's job: a waiting pass, locked by the verifier's open transaction.
struct Job
{
    std::int64_t id = 0;
    std::int64_t playerId = 0;
    std::string car;
    std::int64_t claimedStep = 0;
    std::string body;
    /// Verifiers that took it so far, this one included.
    int attempts = 0;
};

enum class TakeOutcome
{
    Taken,
    /// No pass is waiting that another verifier has not taken.
    None,
    Failed,
};

/// Queues a pass as a job in one transaction: the player (made on its key's first pass, or
/// renamed) and the waiting pass, announced to the verifiers on commit. `id` is the pass's.
SubmitOutcome SubmitPass(platform::PgConnection& db, const Submission& pass, std::int64_t& id,
                         std::string& error);

/// Reads where pass `id` stands; false when the database failed.
bool ReadPass(platform::PgConnection& db, std::int64_t id, PassRecord& record);

/// The place a time would take on `car`'s leaderboard against every other player's best:
/// one more than the players (other than `playerId`) who are faster. 0 when the database
/// failed.
std::int64_t PlaceOf(platform::PgConnection& db, const std::string& car, double time,
                     std::int64_t playerId);

/// The `limit` fastest players' bests for `car`, fastest first (equal times share a rank, the
/// earlier pass first); false when the database failed.
bool ReadBoard(platform::PgConnection& db, const std::string& car, int limit,
               std::vector<BoardEntry>& board);

/// The player's own best for `car` with its rank; nullopt when the player has none (or is
/// unknown). `failed` tells a database failure apart.
std::optional<BoardEntry> PlayerBest(platform::PgConnection& db, const std::string& keyDigest,
                                     const std::string& car, bool& failed);

/// The body of accepted pass `id`; nullopt when there is no such accepted pass. `failed`
/// tells a database failure apart.
std::optional<std::string> AcceptedBody(platform::PgConnection& db, std::int64_t id, bool& failed);

/// Opens a transaction on `db` and locks the oldest waiting pass that no other verifier holds
/// (FOR UPDATE SKIP LOCKED). Counts the attempt on `side`, a second connection outside the
/// transaction, so that the count survives this verifier's crash. On Taken the transaction
/// stays open until `FinishJob` (or a rollback, or the connection's loss, which hands the job
/// to the next verifier).
TakeOutcome TakeJob(platform::PgConnection& db, platform::PgConnection& side, Job& job);

/// Records the verdict on a taken job (on acceptance the player's best for the car when it
/// is faster), announces it and commits. False (the transaction rolled back) when the database
/// failed: the job waits for another verifier.
bool FinishJob(platform::PgConnection& db, const Job& job, const PassVerdict& verdict);

/// A double in the text PostgreSQL reads back to the same value.
std::string SqlReal(double value);

}
