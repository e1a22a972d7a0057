/*
 * Runs the club's storage against a real database: the schema, the sending of passes, the queue
 * that verifiers share and the board read back. Submit queues a pass, VerifyAll settles the
 * waiting ones with the scripted checker, and Board reads the ranking, which holds accepted passes
 * only. Taking a job needs two connections: its lock lives on the first and goes when that closes,
 * while the count of attempts outlasts it.
 */
#include "club_db.h"
#include "scripted_checker.h"

#include "club/club_store.h"
#include "club/players.h"
#include "club/schema.h"
#include "club/verifier.h"

#include "platform/server/postgres.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pads the number with zeros to the 64 digits a key needs: player 12 gets 62 zeros and then "12".
// Different players therefore have different keys.
std::string KeyOf(int player)
{
    std::string key(64, '0');
    const std::string digits = std::to_string(player);
    key.replace(64 - digits.size(), digits.size(), digits);
    return key;
}

// The text gives a verdict word, car, steps, time and trap speed, as in "pass hatch 700 12.5 180";
// a text that starts with "edited" is refused later. The claim is read from the same text, so the
// two agree.
club::Submission Pass(int player, const std::string& name, const std::string& text)
{
    club::Submission pass;
    pass.keyDigest = club::KeyDigest(KeyOf(player));
    pass.name = name;
    pass.body = text;
    clubtest::ScriptedChecker checker;
    pass.claimed = checker.Read(text).claimed;
    return pass;
}

// Takes a job, waiting a little for the server to see a dropped connection go (its locks go
// with it, but not at the very moment the client closes).
club::TakeOutcome TakeSoon(platform::PgConnection& db, platform::PgConnection& side, club::Job& job)
{
    club::TakeOutcome outcome = club::TakeOutcome::None;
    // Gives up after 200 tries 10 ms apart, about two seconds. Any outcome but None ends the wait
    // at once, a failure included.
    for (int i = 0; i < 200 && outcome == club::TakeOutcome::None; ++i) {
        outcome = club::TakeJob(db, side, job);
        if (outcome == club::TakeOutcome::None)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return outcome;
}

class ClubStore : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_db.Url().empty()) << m_db.Problem();
        m_main = m_db.Connect();
        m_side = m_db.Connect();
        ASSERT_TRUE(m_main && m_side);
        std::string error;
        ASSERT_TRUE(club::Migrate(*m_main, error)) << error;
    }

    std::int64_t Submit(int player, const std::string& name, const std::string& text)
    {
        std::int64_t id = 0;
        std::string error;
        EXPECT_EQ(club::SubmitPass(*m_main, Pass(player, name, text), id, error),
                  club::SubmitOutcome::Queued)
            << error;
        return id;
    }

    // Verifies every waiting pass.
    void VerifyAll()
    {
        // Stops at the first outcome other than Taken, so an empty queue and a failure both end
        // the loop.
        while (club::VerifyOne(*m_main, *m_side, m_checker, 1.0) == club::TakeOutcome::Taken) {
        }
    }

    std::vector<club::BoardEntry> Board(const std::string& car)
    {
        std::vector<club::BoardEntry> board;
        EXPECT_TRUE(club::ReadBoard(*m_main, car, 100, board));
        return board;
    }

    // Declared before the connections so that it is destroyed after them, when they are already
    // closed.
    clubtest::TestDatabase m_db;
    std::unique_ptr<platform::PgConnection> m_main;
    std::unique_ptr<platform::PgConnection> m_side;
    clubtest::ScriptedChecker m_checker;
};

TEST_F(ClubStore, MigratingAgainChangesNothingAndANewerSchemaIsRefused)
{
    std::string error;
    EXPECT_TRUE(club::Migrate(*m_main, error)) << error;
    EXPECT_EQ(m_main->Exec("SELECT version FROM club_schema").Int(0, 0), club::SchemaVersion());
    EXPECT_EQ(m_main->Exec("SELECT count(*) FROM club_schema").Int(0, 0), 1);
    // Makes the database look one version ahead of what this code knows.
    m_main->Exec("UPDATE club_schema SET version = version + 1");
    EXPECT_FALSE(club::Migrate(*m_main, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(ClubStore, ServersStartingTogetherMigrateOnce)
{
    clubtest::TestDatabase fresh;
    ASSERT_FALSE(fresh.Url().empty()) << fresh.Problem();
    std::vector<std::thread> servers;
    // Ints rather than bools: a vector of bool packs its elements into shared words, and threads
    // writing neighbouring ones would race.
    std::vector<int> ok(6, 0);
    for (std::size_t i = 0; i < ok.size(); ++i)
        servers.emplace_back([&, i] {
            auto db = fresh.Connect();
            std::string error;
            ok[i] = db && club::Migrate(*db, error);
        });
    for (std::thread& server : servers)
        server.join();
    for (int each : ok)
        EXPECT_TRUE(each);
    auto db = fresh.Connect();
    EXPECT_EQ(db->Exec("SELECT version FROM club_schema").Int(0, 0), club::SchemaVersion());
}

TEST_F(ClubStore, TheBoardRanksEachPlayersBestByTheReplaysTimeAndLeavesOutRefusedPasses)
{
    // Ana's best is 11.5, ahead of Bo and Ed at 11.9. Cy's pass is refused and Di's belongs to the
    // coupe's board, which leaves three entries for the hatch.
    Submit(1, "Ana", "pass hatch 700 12.5 180");
    Submit(1, "Ana", "pass hatch 650 11.5 190");
    Submit(1, "Ana", "pass hatch 720 13.0 170");
    Submit(2, "Bo", "pass hatch 660 11.9 185");
    Submit(3, "Cy", "edited hatch 500 9.0 250");
    Submit(4, "Di", "pass coupe 600 10.0 200");
    Submit(5, "Ed", "pass hatch 660 11.9 186");
    VerifyAll();
    const auto board = Board("hatch");
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].name, "Ana");
    EXPECT_DOUBLE_EQ(board[0].time, 11.5);
    EXPECT_DOUBLE_EQ(board[0].trap, 190.0);
    EXPECT_EQ(board[0].rank, 1);
    // Equal times share a rank; the earlier pass stands first.
    EXPECT_EQ(board[1].name, "Bo");
    EXPECT_EQ(board[1].rank, 2);
    EXPECT_EQ(board[2].name, "Ed");
    EXPECT_EQ(board[2].rank, 2);
    EXPECT_EQ(Board("coupe").size(), 1u);
    // With 11.5, 11.9 and 11.9 on the board, a time of 11.7 has one quicker ahead of it and takes
    // place 2; 11.0 has none and takes place 1.
    EXPECT_EQ(club::PlaceOf(*m_main, "hatch", 11.7, 2), 2);
    EXPECT_EQ(club::PlaceOf(*m_main, "hatch", 11.0, 1), 1);
    // Starts as true so that the check below proves a successful read clears it.
    bool failed = true;
    const auto mine = club::PlayerBest(*m_main, club::KeyDigest(KeyOf(2)), "hatch", failed);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(failed);
    EXPECT_EQ(mine->rank, 2);
    // This player's only pass was refused, so there is no best to return.
    EXPECT_FALSE(club::PlayerBest(*m_main, club::KeyDigest(KeyOf(3)), "hatch", failed));
}

TEST_F(ClubStore, ANameIsOnePlayersAndOnlyItsKeyRenamesIt)
{
    const std::int64_t first = Submit(1, "Ana", "pass hatch 700 12.5 180");
    std::int64_t id = 0;
    std::string error;
    // Another key may not race under the name, in any case of its letters.
    EXPECT_EQ(club::SubmitPass(*m_main, Pass(2, "ana", "pass hatch 600 10.0 200"), id, error),
              club::SubmitOutcome::NameTaken);
    // A taken name leaves nothing behind: no id is given, and the one row is Ana's first pass.
    // That pass is still unverified, so a name is held from the moment of sending.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(m_main->Exec("SELECT count(*) FROM passes").Int(0, 0), 1);
    // The key's owner renames itself; its entries follow.
    Submit(1, "Ana B", "pass hatch 710 12.6 180");
    VerifyAll();
    const auto board = Board("hatch");
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].name, "Ana B");
    // The entry is the pass sent under the old name, since 12.5 beats the later 12.6; the board
    // shows the player's present name beside it.
    EXPECT_EQ(board[0].id, first);
    // The old name is free again.
    Submit(2, "Ana", "pass hatch 600 10.0 200");
    VerifyAll();
    EXPECT_EQ(Board("hatch").front().name, "Ana");
    EXPECT_EQ(Board("hatch").back().name, "Ana B");
}

TEST_F(ClubStore, VerifiersShareTheJobsAndAKilledVerifiersJobGoesToAnother)
{
    const std::int64_t a = Submit(1, "Ana", "pass hatch 700 12.5 180");
    const std::int64_t b = Submit(2, "Bo", "pass hatch 690 12.4 181");
    auto otherMain = m_db.Connect();
    auto otherSide = m_db.Connect();
    club::Job first;
    club::Job second;
    // The job stays locked on this connection until it is finished or the connection goes.
    ASSERT_EQ(club::TakeJob(*m_main, *m_side, first), club::TakeOutcome::Taken);
    // The second verifier skips the locked row and takes the next one.
    ASSERT_EQ(club::TakeJob(*otherMain, *otherSide, second), club::TakeOutcome::Taken);
    EXPECT_EQ(first.id, a);
    EXPECT_EQ(second.id, b);
    club::Job none;
    auto third = m_db.Connect();
    auto thirdSide = m_db.Connect();
    // With both rows locked, taking a job returns None at once and does not wait for a lock.
    EXPECT_EQ(club::TakeJob(*third, *thirdSide, none), club::TakeOutcome::None);
    // The first verifier dies in its replay: its connection goes, its lock with it.
    m_main.reset();
    ASSERT_EQ(TakeSoon(*third, *thirdSide, none), club::TakeOutcome::Taken);
    EXPECT_EQ(none.id, a);
    // The first attempt still counts although the connection that took the job is gone.
    EXPECT_EQ(none.attempts, 2);
    club::PassVerdict verdict;
    verdict.accepted = true;
    verdict.computed = {"hatch", 700, 12.5, 180.0};
    EXPECT_TRUE(club::FinishJob(*third, none, verdict));
    // A verdict is a refusal unless accepted is set, so the reason alone is enough here.
    club::PassVerdict refused;
    refused.reason = "the replay finished at another step";
    EXPECT_TRUE(club::FinishJob(*otherMain, second, refused));
    club::PassRecord record;
    ASSERT_TRUE(club::ReadPass(*third, a, record));
    EXPECT_EQ(record.state, club::PassRecord::State::Accepted);
    ASSERT_TRUE(club::ReadPass(*third, b, record));
    EXPECT_EQ(record.state, club::PassRecord::State::Refused);
    EXPECT_EQ(record.reason, "the replay finished at another step");
    // Settling a pass, accepted or refused, removes its count of attempts.
    EXPECT_EQ(third->Exec("SELECT count(*) FROM attempts").Int(0, 0), 0);
}

TEST_F(ClubStore, APassThatStopsEveryVerifierIsRefusedInTheEnd)
{
    const std::int64_t id = Submit(1, "Ana", "pass hatch 700 12.5 180");
    for (int i = 0; i < club::kMostAttempts; ++i) {
        // Closes at the end of each round with the job unfinished, as if the verifier had died.
        // The side connection stays open throughout, so it does not hold the lock.
        auto db = m_db.Connect();
        club::Job job;
        ASSERT_EQ(TakeSoon(*db, *m_side, job), club::TakeOutcome::Taken);
        EXPECT_EQ(job.attempts, i + 1);
    }
    club::Job last;
    ASSERT_EQ(TakeSoon(*m_main, *m_side, last), club::TakeOutcome::Taken);
    // Frees the job without settling it. The verifier then refuses it for its attempts, though the
    // checker would accept this text.
    m_main->Exec("ROLLBACK");
    VerifyAll();
    club::PassRecord record;
    ASSERT_TRUE(club::ReadPass(*m_main, id, record));
    EXPECT_EQ(record.state, club::PassRecord::State::Refused);
    EXPECT_TRUE(Board("hatch").empty());
}

TEST_F(ClubStore, HostileTextIsOnlyEverAValue)
{
    const std::string name = "'); DROP TABLE x;--";
    const std::int64_t id = Submit(1, name, "pass hatch 700 12.5 180");
    VerifyAll();
    ASSERT_EQ(Board("hatch").size(), 1u);
    EXPECT_EQ(Board("hatch")[0].name, name);
    // Were the car's name pasted into the query, this condition would hold for every row and
    // return the pass.
    EXPECT_TRUE(Board("hatch' OR '1'='1").empty());
    bool failed = false;
    EXPECT_EQ(club::AcceptedBody(*m_main, id, failed), "pass hatch 700 12.5 180");
}

}
