/*
 * Moves a pass through PostgreSQL on connections the caller lends, with the table rows as the only
 * shared state. SubmitPass inserts it as waiting, TakeJob locks it, and FinishJob turns it into
 * accepted or refused and may replace the player's best for that car; the remaining queries serve
 * readers. TakeJob returns with its transaction open on `db`, so FinishJob has to run on that same
 * connection, or the row lock would belong to someone else. Failures come back as return values,
 * and the writing functions roll back before reporting one.
 */
#include "club/club_store.h"

#include "club/players.h"

#include "platform/server/postgres.h"

#include <charconv>
#include <cmath>

namespace club {

namespace {

// SQLSTATE of a unique index refusing a row.
constexpr const char* kUniqueViolation = "23505";

// Any text but the two tested here reads as Refused, so a state added to the table has to be added
// here as well.
PassRecord::State StateFrom(const std::string& text)
{
    if (text == "waiting")
        return PassRecord::State::Waiting;
    if (text == "accepted")
        return PassRecord::State::Accepted;
    return PassRecord::State::Refused;
}

// The rollback's own result is ignored, since the outcome is already decided. `why` may be the
// same string as `error`, as when PlayerFor has filled it in; assigning a string to itself leaves
// it unchanged.
SubmitOutcome Abandon(platform::PgConnection& db, SubmitOutcome outcome, std::string& error,
                      const std::string& why)
{
    db.Exec("ROLLBACK");
    error = why;
    return outcome;
}

// The player's id for the submission's key: the player made on its first pass, renamed when
// the name changed. 0 when the name is another player's; -1 when the database failed.
std::int64_t PlayerFor(platform::PgConnection& db, const Submission& pass, std::string& error)
{
    const std::string folded = FoldedName(pass.name);
    // Two rounds are enough. If two first passes with one key race, the loser's INSERT waits for
    // the winner to commit and then makes nothing, and its second SELECT finds the winner's row.
    // If the key is still unknown after that, the conflict was over the name, and the loop ends in
    // 0.
    for (int round = 0; round < 2; ++round) {
        const platform::SqlResult found =
            db.Exec("SELECT id, name FROM players WHERE key_digest = $1", {pass.keyDigest});
        if (!found.ok) {
            error = found.error;
            return -1;
        }
        if (!found.rows.empty()) {
            const std::int64_t id = found.Int(0, 0);
            // The exact spelling is compared, so going from "Ace" to "ace" is a rename too, though
            // the folded name stays the same.
            if (found.Text(0, 1) == pass.name)
                return id;
            const platform::SqlResult renamed =
                db.Exec("UPDATE players SET name = $2, folded_name = $3 WHERE id = $1",
                        {std::to_string(id), pass.name, folded});
            if (renamed.ok)
                return id;
            error = renamed.error;
            // The UPDATE leaves the key digest alone, so a refused unique index points to the
            // name. The failed statement also aborts the transaction in PostgreSQL, which is why
            // the caller must roll back before using the connection again.
            return renamed.state == kUniqueViolation ? 0 : -1;
        }
        // A first pass: the row is made unless the key or the name came meanwhile or is taken.
        const platform::SqlResult made =
            db.Exec("INSERT INTO players (key_digest, name, folded_name) VALUES ($1, $2, $3) "
                    "ON CONFLICT DO NOTHING RETURNING id",
                    {pass.keyDigest, pass.name, folded});
        if (!made.ok) {
            error = made.error;
            return -1;
        }
        if (!made.rows.empty())
            return made.Int(0, 0);
        // Nothing made: the same key came from another request at once (the next round finds
        // it), or the name is another player's.
    }
    return 0;
}

}

std::string SqlReal(double value)
{
    // NaN and the infinities are written as 0, so the text is a finite number whatever comes in.
    if (!std::isfinite(value))
        return "0";
    char text[64];
    // Without a format or precision, to_chars writes the shortest text that reads back to the same
    // double, such as "0.1" for 0.1, and ignores the locale, so the decimal sign stays a point.
    // That text takes far fewer than 64 characters.
    const auto [end, code] = std::to_chars(text, text + sizeof(text), value);
    return code == std::errc() ? std::string(text, end) : "0";
}

// The player's row and the pass share one transaction: when the pass cannot be inserted, a player
// just made or renamed by PlayerFor is undone with it.
SubmitOutcome SubmitPass(platform::PgConnection& db, const Submission& pass, std::int64_t& id,
                         std::string& error)
{
    id = 0;
    if (!db.Exec("BEGIN").ok)
        return Abandon(db, SubmitOutcome::Failed, error, "the database cannot be reached");
    const std::int64_t player = PlayerFor(db, pass, error);
    if (player == 0)
        return Abandon(db, SubmitOutcome::NameTaken, error, "the name is taken");
    if (player < 0)
        return Abandon(db, SubmitOutcome::Failed, error, error);
    const platform::SqlResult queued =
        db.Exec("INSERT INTO passes (player_id, car, body, claimed_step) VALUES ($1, $2, $3, $4) "
                "RETURNING id",
                {std::to_string(player), pass.claimed.car, pass.body,
                 std::to_string(pass.claimed.finishStep)});
    if (!queued.ok || queued.rows.empty())
        return Abandon(db, SubmitOutcome::Failed, error, queued.error);
    id = queued.Int(0, 0);
    // PostgreSQL delivers a notification only when its transaction commits, so a verifier woken by
    // this one can already see the new row.
    if (!db.Exec("SELECT pg_notify($1, '')", {kJobsChannel}).ok || !db.Exec("COMMIT").ok) {
        // The id was set from the insert above; it is cleared so that a failed submission hands
        // out no pass number.
        id = 0;
        return Abandon(db, SubmitOutcome::Failed, error, "the pass could not be stored");
    }
    return SubmitOutcome::Queued;
}

bool ReadPass(platform::PgConnection& db, std::int64_t id, PassRecord& record)
{
    // Clearing the record first sets its state to Missing. An unknown id therefore returns true
    // with Missing, while false is kept for a failed query.
    record = {};
    const platform::SqlResult found =
        db.Exec("SELECT p.state, p.reason, p.player_id, p.car, pl.name, p.finish_step, p.time, "
                "p.trap FROM passes p JOIN players pl ON pl.id = p.player_id WHERE p.id = $1",
                {std::to_string(id)});
    if (!found.ok)
        return false;
    if (found.rows.empty())
        return true;
    record.state = StateFrom(found.Text(0, 0));
    record.reason = found.Text(0, 1);
    record.playerId = found.Int(0, 2);
    record.car = found.Text(0, 3);
    record.name = found.Text(0, 4);
    record.finishStep = found.Int(0, 5);
    record.time = found.Real(0, 6);
    record.trap = found.Real(0, 7);
    return true;
}

std::int64_t PlaceOf(platform::PgConnection& db, const std::string& car, double time,
                     std::int64_t playerId)
{
    // Only strictly faster times count, so a tie shares the place: against others' bests of 11.9,
    // 12.1 and 12.1, a time of 12.1 gets 1 + 1 = 2. Leaving out the player's own row keeps an
    // older, faster best of theirs from pushing this time down.
    const platform::SqlResult counted =
        db.Exec("SELECT count(*) + 1 FROM bests WHERE car = $1 AND time < $2::double precision "
                "AND player_id <> $3",
                {car, SqlReal(time), std::to_string(playerId)});
    // A real place is at least 1 because of the added one, which leaves 0 free to mean failure.
    return counted.ok ? counted.Int(0, 0) : 0;
}

bool ReadBoard(platform::PgConnection& db, const std::string& car, int limit,
               std::vector<BoardEntry>& board)
{
    board.clear();
    // The inner query cuts the list to the fastest rows, with ties broken by pass id so that the
    // cut is stable. Ranking after the cut gives the same numbers as ranking the whole table,
    // because the rows dropped are never faster than those kept. Times of 11.9, 12.1, 12.1 and
    // 12.4 get ranks 1, 2, 2 and 4.
    const platform::SqlResult rows =
        db.Exec("SELECT rank() OVER (ORDER BY b.time), pl.name, b.time, b.trap, b.pass_id "
                "FROM (SELECT player_id, pass_id, time, trap FROM bests WHERE car = $1 "
                "ORDER BY time, pass_id LIMIT $2) b "
                "JOIN players pl ON pl.id = b.player_id ORDER BY b.time, b.pass_id",
                {car, std::to_string(limit)});
    if (!rows.ok)
        return false;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        board.push_back(
            {rows.Int(r, 0), rows.Text(r, 1), rows.Real(r, 2), rows.Real(r, 3), rows.Int(r, 4)});
    return true;
}

std::optional<BoardEntry> PlayerBest(platform::PgConnection& db, const std::string& keyDigest,
                                     const std::string& car, bool& failed)
{
    // The subquery counts strictly faster bests for the car and adds one, which is how rank()
    // numbers ties in ReadBoard, so a player sees the same rank in both places.
    const platform::SqlResult row =
        db.Exec("SELECT (SELECT count(*) + 1 FROM bests o WHERE o.car = b.car AND o.time < b.time),"
                " pl.name, b.time, b.trap, b.pass_id FROM bests b "
                "JOIN players pl ON pl.id = b.player_id "
                "WHERE pl.key_digest = $1 AND b.car = $2",
                {keyDigest, car});
    failed = !row.ok;
    if (!row.ok || row.rows.empty())
        return std::nullopt;
    return BoardEntry{row.Int(0, 0), row.Text(0, 1), row.Real(0, 2), row.Real(0, 3), row.Int(0, 4)};
}

std::optional<std::string> AcceptedBody(platform::PgConnection& db, std::int64_t id, bool& failed)
{
    // The state is part of the condition, so a waiting or refused pass looks the same to the
    // caller as an id that does not exist.
    const platform::SqlResult row = db.Exec(
        "SELECT body FROM passes WHERE id = $1 AND state = 'accepted'", {std::to_string(id)});
    failed = !row.ok;
    if (!row.ok || row.rows.empty())
        return std::nullopt;
    return row.Text(0, 0);
}

TakeOutcome TakeJob(platform::PgConnection& db, platform::PgConnection& side, Job& job)
{
    job = {};
    if (!db.Exec("BEGIN").ok)
        return TakeOutcome::Failed;
    // The row lock is what makes the job this verifier's own. With passes 7 and 8 waiting, the
    // first verifier gets 7 and a second one skips it and gets 8 without blocking.
    const platform::SqlResult taken =
        db.Exec("SELECT id, player_id, car, claimed_step, body FROM passes "
                "WHERE state = 'waiting' ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED");
    if (!taken.ok) {
        db.Exec("ROLLBACK");
        return TakeOutcome::Failed;
    }
    if (taken.rows.empty()) {
        // Ending the transaction here keeps an idle verifier from holding one open while it waits
        // for work.
        db.Exec("ROLLBACK");
        return TakeOutcome::None;
    }
    job.id = taken.Int(0, 0);
    job.playerId = taken.Int(0, 1);
    job.car = taken.Text(0, 2);
    job.claimedStep = taken.Int(0, 3);
    job.body = taken.Text(0, 4);
    // This runs after the lock is held, so only the job's holder counts an attempt, and before the
    // replay, so a crash during it is already counted. The first take inserts 1 and a second take
    // raises it to 2. On `db` the count would vanish with the rollback.
    const platform::SqlResult counted =
        side.Exec("INSERT INTO attempts (pass_id, count) VALUES ($1, 1) ON CONFLICT (pass_id) "
                  "DO UPDATE SET count = attempts.count + 1 RETURNING count",
                  {std::to_string(job.id)});
    if (!counted.ok) {
        db.Exec("ROLLBACK");
        return TakeOutcome::Failed;
    }
    // The number is only reported; kMostAttempts is not applied here, so the caller has to compare
    // the two before replaying.
    job.attempts = static_cast<int>(counted.Int(0, 0, 1));
    return TakeOutcome::Taken;
}

bool FinishJob(platform::PgConnection& db, const Job& job, const PassVerdict& verdict)
{
    const std::string id = std::to_string(job.id);
    const auto fail = [&] {
        db.Exec("ROLLBACK");
        return false;
    };
    platform::SqlResult marked;
    if (verdict.accepted) {
        // The stored step, time and trap are the computed ones, not those the player claimed.
        marked = db.Exec("UPDATE passes SET state = 'accepted', reason = NULL, finish_step = $2, "
                         "time = $3::double precision, trap = $4::double precision, "
                         "verified = now() WHERE id = $1 AND state = 'waiting'",
                         {id, std::to_string(verdict.computed.finishStep),
                          SqlReal(verdict.computed.time), SqlReal(verdict.computed.trap)});
    } else {
        marked = db.Exec("UPDATE passes SET state = 'refused', reason = $2, verified = now() "
                         "WHERE id = $1 AND state = 'waiting'",
                         {id, verdict.reason});
    }
    // No row changes when the pass is no longer waiting. Treating that as a failure keeps a second
    // verdict from overwriting the first or touching the bests.
    if (!marked.ok || marked.affected != 1)
        return fail();
    if (verdict.accepted) {
        // The player's best for the car: this pass when there is none yet or it is faster (an
        // equal time keeps the earlier pass).
        const platform::SqlResult best =
            db.Exec("INSERT INTO bests (player_id, car, pass_id, time, trap) "
                    "VALUES ($1, $2, $3, $4::double precision, $5::double precision) "
                    "ON CONFLICT (player_id, car) DO UPDATE SET pass_id = EXCLUDED.pass_id, "
                    "time = EXCLUDED.time, trap = EXCLUDED.trap WHERE EXCLUDED.time < bests.time",
                    {std::to_string(job.playerId), job.car, id, SqlReal(verdict.computed.time),
                     SqlReal(verdict.computed.trap)});
        // A slower or equal time changes no row and is still a success, so only `ok` is tested
        // here, not the number of rows affected.
        if (!best.ok)
            return fail();
    }
    // Both statements belong to the verdict's transaction. A rollback keeps the attempt count for
    // the next verifier, and the announcement goes out only once the verdict can be read.
    if (!db.Exec("DELETE FROM attempts WHERE pass_id = $1", {id}).ok ||
        !db.Exec("SELECT pg_notify($1, $2)", {kVerdictsChannel, id}).ok)
        return fail();
    return db.Exec("COMMIT").ok;
}

}
