// The club's durability run: a club server (HTTP and two verifier threads) and a verifier
// process (--verify-only) on one database, under a steady load of passes from several players,
// each killed with SIGKILL at random moments and started again. Then a verifier alone finishes
// what is left. It holds when every pass answered 201 is stored as accepted, no pass is left
// waiting, and each player's best on the board is the quickest of the player's accepted passes.
//
// Usage: club_durability [--rounds N] [--seed S]   (the database from DRAGRACE_CLUB_DB_STATE)

#include "../club/club_db.h"
#include "../club/pass_maker.h"
#include "club_process.h"

#include "platform/server/http_client.h"
#include "platform/server/postgres.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the player threads report, under the mutex. Each id in accepted is in answered as well.
// After joining the threads main reads the fields without the lock.
struct Tally
{
    std::mutex mutex;
    std::set<std::int64_t> accepted;
    std::set<std::int64_t> answered;
    int sent = 0;
    int unanswered = 0;
    int refused = 0;
};

// One player's loop: sends a pass, waits for the answer and files it by status, until stop is set.
// A request under way at that moment is finished first, so its answer is checked too.
void Load(int port, int player, const std::vector<std::string>& passes, std::atomic<bool>& stop,
          Tally& tally)
{
    std::string key(64, '0');
    const std::string digits = std::to_string(player + 1);
    key.replace(64 - digits.size(), digits.size(), digits);
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Authorization", "Bearer " + key}, {"X-Club-Name", "Load" + std::to_string(player)}};
    std::size_t next = static_cast<std::size_t>(player);
    while (!stop) {
        // A new client for each request: a kill breaks the connections to the old process, and the
        // next request has to reach the one started after it.
        platform::HttpClient client("127.0.0.1", port, 10.0);
        const platform::HttpReply reply =
            client.Post("/v1/passes", passes[next++ % passes.size()], headers);
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        const std::lock_guard lock(tally.mutex);
        ++tally.sent;
        // Either status with an id means that the pass must be found in the database at the end; a
        // 201 means that it must be found accepted.
        if (reply.status == 201 || reply.status == 202) {
            const std::int64_t id = body.value("id", std::int64_t{0});
            tally.answered.insert(id);
            if (reply.status == 201)
                tally.accepted.insert(id);
        } else if (reply.status == 422) {
            ++tally.refused;
        } else {
            // The server was killed under the request, or had not started again yet.
            ++tally.unanswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

}

int main(int argc, char** argv)
{
    int rounds = 20;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds")
            rounds = std::stoi(argv[i + 1]);
        else if (arg == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
    }
    // Printed first so that a run can be repeated with --seed. The seed fixes the pauses and the
    // choice of process to kill, but not how the work of the processes falls between them.
    std::printf("club_durability: %d rounds, seed %u\n", rounds, seed);
    clubtest::TestDatabase db;
    if (db.Url().empty()) {
        std::fprintf(stderr, "club_durability: %s\n", db.Problem().c_str());
        return 1;
    }
    std::vector<std::string> passes;
    for (int n = 0; n < 4; ++n) {
        std::string error;
        passes.push_back(clubtest::RecordPass(clubtest::Variety(n * 6), error));
        if (passes.back().empty()) {
            std::fprintf(stderr, "club_durability: %s\n", error.c_str());
            return 1;
        }
    }
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("club_durability_" + std::to_string(getpid()));
    std::filesystem::create_directories(logs);
    const int port = clubtest::FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    clubtest::ClubProcess server(DRAGRACE_CLUB_BIN, db.Url(),
                                 {"--listen", listen, "--verifiers", "2", "--rate", "0",
                                  "--pass-rate", "0", "--answer-wait", "5"},
                                 (logs / "server.log").string());
    clubtest::ClubProcess verifier(DRAGRACE_CLUB_BIN, db.Url(),
                                   {"--verify-only", "--verifiers", "2"},
                                   (logs / "verifier.log").string());
    // The verifier has no port to poll, so a successful Start is all that is asked of it.
    if (!server.Start() || !server.WaitServing(port, 30) || !verifier.Start()) {
        std::fprintf(stderr, "club_durability: the club did not start (logs in %s)\n",
                     logs.c_str());
        return 1;
    }
    Tally tally;
    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    for (int p = 0; p < 6; ++p)
        players.emplace_back([&, p] { Load(port, p, passes, stop, tally); });
    std::mt19937 random(seed);
    int serverKills = 0;
    int verifierKills = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round draws twice, first a pause of 50 to 449 ms, then the process to kill: an odd
        // number takes the server, an even one the verifier. Adding or reordering draws changes
        // what a given seed does.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        if (random() % 2) {
            server.Kill();
            ++serverKills;
            server.Start();
            // Waiting here makes the next pause begin with a server that answers, so kills land on
            // passes in progress and not just on a process starting up.
            server.WaitServing(port, 30);
        } else {
            verifier.Kill();
            ++verifierKills;
            verifier.Start();
        }
    }
    // The order matters: the senders end first, so no further pass comes in, then the server with
    // its own verifier threads, which leaves the queue to the verifier process.
    stop = true;
    for (std::thread& player : players)
        player.join();
    server.Stop();
    // A verifier alone finishes what the kills left waiting.
    auto check = db.Connect();
    // Starts at -1, which is also the fallback given to Int, so a count not yet read does not pass
    // for an empty queue. 600 tries at 100 ms give the verifier about a minute.
    int waiting = -1;
    for (int i = 0; i < 600 && waiting != 0; ++i) {
        waiting = static_cast<int>(
            check->Exec("SELECT count(*) FROM passes WHERE state = 'waiting'").Int(0, 0, -1));
        if (waiting != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    verifier.Stop();
    int failures = 0;
    // Prints and counts a failure without ending the run, so that one run shows everything that
    // went wrong.
    const auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "club_durability: %s\n", what.c_str());
        ++failures;
    };
    if (waiting != 0)
        fail(std::to_string(waiting) + " passes still waiting after a verifier ran alone");
    // No row for an answered id means a lost pass. For a 202 it is enough that the row exists,
    // since its replay may still have refused it.
    for (const std::int64_t id : tally.answered) {
        const std::string state =
            check->Exec("SELECT state FROM passes WHERE id = $1", {std::to_string(id)}).Text(0, 0);
        if (state.empty())
            fail("pass " + std::to_string(id) + " was answered and is gone");
        else if (tally.accepted.count(id) && state != "accepted")
            fail("pass " + std::to_string(id) + " was answered 201 and is " + state);
    }
    // The FULL JOIN keeps rows found on one side only, so a missing best and a best without an
    // accepted pass both count. IS DISTINCT FROM is needed for them, as <> against NULL would drop
    // the row. With accepted times of 10.2 and 9.8, a best of 10.2 counts as one wrong.
    const platform::SqlResult wrongBests = check->Exec(
        "SELECT count(*) FROM (SELECT player_id, car, min(time) AS best FROM passes "
        "WHERE state = 'accepted' GROUP BY player_id, car) a "
        "FULL JOIN bests b USING (player_id, car) WHERE b.time IS DISTINCT FROM a.best");
    if (!wrongBests.ok || wrongBests.Int(0, 0) != 0)
        fail("the board's bests are not the quickest accepted passes: " + wrongBests.Text(0, 0) +
             wrongBests.error);
    // This can exceed the number of 201 answers: a pass may be accepted after a 202, or have its
    // answer lost to a kill.
    const std::int64_t accepted =
        check->Exec("SELECT count(*) FROM passes WHERE state = 'accepted'").Int(0, 0);
    const std::int64_t refused =
        check->Exec("SELECT count(*) FROM passes WHERE state = 'refused'").Int(0, 0);
    std::printf("club_durability: %d requests, %zu answered 201, %d unanswered under kills; "
                "%d server and %d verifier kills; stored %lld accepted, %lld refused\n",
                tally.sent, tally.accepted.size(), tally.unanswered, serverKills, verifierKills,
                static_cast<long long>(accepted), static_cast<long long>(refused));
    // Without a single 201 the checks above could hold with nothing to check.
    if (tally.accepted.empty())
        fail("no pass was ever accepted");
    if (failures == 0)
        std::filesystem::remove_all(logs);
    else
        std::fprintf(stderr, "club_durability: the processes' logs are in %s\n", logs.c_str());
    return failures == 0 ? 0 : 1;
}
