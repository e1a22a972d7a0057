// The club's benchmarks, against a dragrace-club process on loopback, each bounded in count
// and time:
//  - throughput: as many passes as the server verifies with one verifier a core, from 32
//    players at once, and the time from sending each to its 201 (p50, p99);
//  - steady load: 100 passes a second, sent on a schedule whatever the answers do, p50 and p99;
//  - the leaderboard with a million stored passes (made in SQL): p99 of GET
//    /v1/leaderboard/<car>?limit=100, and of its query alone;
//  - two server processes on one database: both give the same leaderboard.
//
// Usage: club_bench [--seconds S] [--rate R]   (the database from DRAGRACE_CLUB_DB_STATE;
// tools/club/bench.sh starts a throwaway one and runs this)

#include "../club/club_db.h"
#include "../club/pass_maker.h"
#include "club_process.h"

#include "club/club_store.h"
#include "club/replay_checker.h"

#include "platform/server/http_client.h"
#include "platform/server/postgres.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fraction of a millisecond, so an answer after 250 microseconds counts as 0.25 and not
// as 0.
double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The headers that stand for one bench player. The number's digits overwrite the end of 64 zeros,
// so 1003 becomes sixty zeros and then 1003: the key keeps its length, and the same number gives
// the same key and name again.
std::vector<std::pair<std::string, std::string>> Player(int n)
{
    std::string key(64, '0');
    const std::string digits = std::to_string(n);
    key.replace(64 - digits.size(), digits.size(), digits);
    return {{"Authorization", "Bearer " + key}, {"X-Club-Name", "Bench" + std::to_string(n)}};
}

// What the sender threads of one run share. Add takes the mutex; the printing code reads the
// fields without it, which holds because the senders have been joined by then.
struct Latencies
{
    std::mutex mutex;
    std::vector<double> millis;
    int other = 0;
    std::string others;
    void Add(int status, double ms)
    {
        const std::lock_guard lock(mutex);
        // Only 201 answers enter the latencies, so a quick refusal cannot pull the percentiles
        // down. Other statuses are counted apart and listed in the printed line.
        if (status == 201) {
            millis.push_back(ms);
        } else {
            ++other;
            if (others.find(std::to_string(status)) == std::string::npos)
                others += " " + std::to_string(status);
        }
    }
};

// Sends passes from `players` threads, each as fast as its answers come, for `seconds`.
void Throughput(int port, const std::vector<std::string>& passes, int players, double seconds,
                int firstPlayer)
{
    Latencies out;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (int p = 0; p < players; ++p)
        threads.emplace_back([&, p] {
            platform::HttpClient client("127.0.0.1", port, 30.0);
            const auto headers = Player(firstPlayer + p);
            // A closed loop: each thread has one pass in flight and starts at its own offset, so
            // thread 3 sends passes 3, 4, 5 and so on, modulo the size of the list. The flag is
            // looked at between requests, so a request under way at the stop is still finished and
            // counted.
            for (std::size_t n = static_cast<std::size_t>(p); !stop; ++n) {
                const Clock::time_point sent = Clock::now();
                const platform::HttpReply reply =
                    client.Post("/v1/passes", passes[n % passes.size()], headers);
                out.Add(reply.status, Millis(Clock::now() - sent));
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // Measured after the joins, because the last answers arrive after the stop: 1300 passes from
    // 10 s of sending and 0.4 s of draining make 1300 / 10.4 = 125 a second.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("club_bench: throughput: %zu passes verified in %.1f s = %.0f passes/s "
                "(%d players, %u cores); submission to 201 p50 %.1f ms, p99 %.1f ms; "
                "%d other answers%s\n",
                out.millis.size(), elapsed, static_cast<double>(out.millis.size()) / elapsed,
                players, std::thread::hardware_concurrency(), Percentile(out.millis, 0.5),
                Percentile(out.millis, 0.99), out.other, out.others.c_str());
}

// Sends `rate` passes a second on a fixed schedule for `seconds` (an open loop: a slow answer
// does not delay the next pass).
void SteadyLoad(int port, const std::vector<std::string>& passes, double rate, double seconds,
                int firstPlayer)
{
    Latencies out;
    const int total = static_cast<int>(rate * seconds);
    // The schedule holds while fewer than 48 requests are open at once: at 100 a second that
    // allows answers of up to about 0.48 s. Beyond that passes go out late.
    const int senders = 48;
    std::atomic<int> next{0};
    // The start lies 100 ms ahead, which gives the threads time to come up before the first pass
    // is due.
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            platform::HttpClient client("127.0.0.1", port, 30.0);
            // The shared counter gives each pass number to one sender, whichever is free first. A
            // sender ends when it draws a number of total or more, so the counter finishes beyond
            // total.
            for (int n = next++; n < total; n = next++) {
                // Due times come from the pass number and not from the previous send, so delays do
                // not add up: at 100 a second pass 250 is due 2.5 s after the start, however late
                // pass 249 went.
                const Clock::time_point due =
                    start + std::chrono::microseconds(static_cast<long long>(n * 1e6 / rate));
                std::this_thread::sleep_until(due);
                // The passes go round 200 players, so at 100 a second each player sends one every
                // 2 s.
                const platform::HttpReply reply =
                    client.Post("/v1/passes", passes[static_cast<std::size_t>(n) % passes.size()],
                                Player(firstPlayer + n % 200));
                // From when it was due: a sender that fell behind counts its lateness too.
                out.Add(reply.status, Millis(Clock::now() - due));
            }
            (void)s;
        });
    for (std::thread& t : threads)
        t.join();
    std::printf("club_bench: steady load: %zu passes at %.0f a second; submission to 201 "
                "p50 %.1f ms, p99 %.1f ms; %d other answers%s\n",
                out.millis.size(), rate, Percentile(out.millis, 0.5), Percentile(out.millis, 0.99),
                out.other, out.others.c_str());
}

// A million stored passes: 200 000 players with five accepted passes each, over the five cars,
// each player's best on every car's board.
bool FillMillion(platform::PgConnection& db)
{
    // The order matters: passes are made from the players and bests from the passes. The values
    // are spread by arithmetic on player id and car number: id 1 with car 1 gets step 600 + 20 =
    // 620, time 9.0 + 12648 / 10000 = 10.2648 and trap 151. DISTINCT ON with its ORDER BY keeps
    // the quickest pass per player and car, the lower id on a tie, and ON CONFLICT DO NOTHING
    // leaves bests stored by the earlier runs as they are.
    const char* statements[] = {
        "INSERT INTO players (key_digest, name, folded_name) "
        "SELECT 'bench' || g, 'Racer' || g, 'racer' || g FROM generate_series(1, 200000) g",
        "INSERT INTO passes (player_id, car, body, claimed_step, state, finish_step, time, trap, "
        "verified) SELECT p.id, (ARRAY['hatch','coupe','muscle','gt','super'])[c], '{}', "
        "600 + (p.id * 7 + c * 13) % 400, 'accepted', 600 + (p.id * 7 + c * 13) % 400, "
        "9.0 + ((p.id * 7919 + c * 104729) % 100000) / 10000.0, 150.0 + (p.id % 100), now() "
        "FROM players p CROSS JOIN generate_series(1, 5) c WHERE p.key_digest LIKE 'bench%'",
        "INSERT INTO bests (player_id, car, pass_id, time, trap) SELECT DISTINCT ON "
        "(player_id, car) player_id, car, id, time, trap FROM passes WHERE state = 'accepted' "
        "ORDER BY player_id, car, time, id ON CONFLICT DO NOTHING",
        "VACUUM ANALYZE bests",
        "ANALYZE",
    };
    // One Exec for each statement, because VACUUM cannot run inside a transaction block. The first
    // failure ends the fill, as the later statements build on the earlier ones.
    for (const char* sql : statements) {
        const platform::SqlResult result = db.Exec(sql);
        if (!result.ok) {
            std::fprintf(stderr, "club_bench: %s\n", result.error.c_str());
            return false;
        }
    }
    return true;
}

void BoardLatency(int port, platform::PgConnection& db)
{
    // Counted rather than assumed, since the table also holds the passes that the earlier runs
    // sent.
    const std::int64_t stored = db.Exec("SELECT count(*) FROM passes").Int(0, 0);
    std::vector<double> http;
    std::vector<double> query;
    platform::HttpClient client("127.0.0.1", port, 10.0);
    const char* cars[] = {"hatch", "coupe", "muscle", "gt", "super"};
    // Each round times a GET and then the bare query for the same car, so both lists cover the
    // same boards. 2000 rounds give 400 for each car, and the p99 has the 20 slowest above it.
    for (int i = 0; i < 2000; ++i) {
        const std::string car = cars[i % 5];
        Clock::time_point t = Clock::now();
        const platform::HttpReply reply = client.Get("/v1/leaderboard/" + car + "?limit=100");
        http.push_back(Millis(Clock::now() - t));
        if (reply.status != 200)
            std::fprintf(stderr, "club_bench: the board answered %d\n", reply.status);
        t = Clock::now();
        std::vector<club::BoardEntry> board;
        club::ReadBoard(db, car, 100, board);
        query.push_back(Millis(Clock::now() - t));
    }
    std::printf("club_bench: leaderboard of 100 with %lld stored passes: GET p50 %.2f ms, "
                "p99 %.2f ms; its query alone p50 %.2f ms, p99 %.2f ms\n",
                static_cast<long long>(stored), Percentile(http, 0.5), Percentile(http, 0.99),
                Percentile(query, 0.5), Percentile(query, 0.99));
}

}

int main(int argc, char** argv)
{
    double seconds = 10.0;
    double rate = 100.0;
    // Options are read in pairs: an unknown name is skipped with its value, and a last name
    // without a value is ignored. The caps keep a run bounded, so --seconds 600 runs for 60.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds")
            seconds = std::min(60.0, std::stod(argv[i + 1]));
        else if (arg == "--rate")
            rate = std::min(1000.0, std::stod(argv[i + 1]));
    }
    // Declared before the server processes, so it is destroyed after them, also on an early
    // return: their destructors stop them while this object still exists.
    clubtest::TestDatabase db;
    if (db.Url().empty()) {
        std::fprintf(stderr, "club_bench: %s\n", db.Problem().c_str());
        return 1;
    }
    // Ten passes, recorded before any timing so that the recording is not measured. The two-server
    // run below picks them with % 10, so the two numbers have to change together.
    std::vector<std::string> passes;
    for (int n = 0; n < 10; ++n) {
        std::string error;
        passes.push_back(clubtest::RecordPass(clubtest::Variety(n), error));
        if (passes.back().empty()) {
            std::fprintf(stderr, "club_bench: %s\n", error.c_str());
            return 1;
        }
    }
    {
        // Replays each pass once before a server sees it. That gives the cost of one replay and
        // ends the run early on a pass that the checker does not accept.
        club::ReplayChecker checker;
        double cpu = 0.0;
        double race = 0.0;
        const Clock::time_point start = Clock::now();
        for (const std::string& pass : passes) {
            const club::PassVerdict verdict = checker.Replay(pass, 10.0);
            if (!verdict.accepted) {
                std::fprintf(stderr, "club_bench: a pass was refused: %s\n",
                             verdict.reason.c_str());
                return 1;
            }
            race += verdict.computed.time;
        }
        // Wall time for each replay, in milliseconds. The last figure printed sets race time
        // against it: races of 12 s on average, replayed in 60 ms each, give 12 * 1000 / 60 = 200
        // times real time.
        cpu = Millis(Clock::now() - start) / static_cast<double>(passes.size());
        std::printf("club_bench: one replay takes %.1f ms on one core (races of %.1f s on "
                    "average: %.0f times real time)\n",
                    cpu, race / static_cast<double>(passes.size()),
                    race / static_cast<double>(passes.size()) * 1000.0 / cpu);
    }
    // The replays alone on several threads, one checker each, as a server's verifiers run them.
    for (const unsigned threads : {1u, 4u, std::thread::hardware_concurrency()}) {
        std::atomic<int> done{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                club::ReplayChecker checker;
                for (std::size_t n = t; !stop; ++n)
                    if (checker.Replay(passes[n % passes.size()], 10.0).accepted)
                        ++done;
            });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        stop = true;
        for (std::thread& w : workers)
            w.join();
        // Read after the joins, so that the CPU time includes the workers' last replays;
        // RUSAGE_SELF sums the threads of the process.
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
        // User and system time spent between the two readings: 12 CPU seconds over the 3 s window
        // print as 4.0 cores busy.
        const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) -
                           seconds(before.ru_utime) - seconds(before.ru_stime);
        std::printf("club_bench: replays alone on %u threads: %.0f a second, %.1f cores busy\n",
                    threads, done / 3.0, cpu / 3.0);
    }
    // The same replays in processes of one thread each, as `--verify-only` processes run them:
    // each process has Box2D's statistics counters to itself, which every collision query
    // writes, where threads of one process pass those cache lines from core to core.
    {
        const unsigned processes = std::thread::hardware_concurrency();
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        std::vector<std::pair<pid_t, int>> children;
        for (unsigned c = 0; c < processes; ++c) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0)
                return 1;
            // The workers of the block above are joined and no server runs yet. That order
            // matters, as a forked child has only the calling thread, and a lock held by another
            // thread would stay locked in the child.
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeEnds[0]);
                club::ReplayChecker checker;
                int count = 0;
                const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
                for (std::size_t n = c; Clock::now() < end; ++n)
                    if (checker.Replay(passes[n % passes.size()], 10.0).accepted)
                        ++count;
                const bool written = write(pipeEnds[1], &count, sizeof count) == sizeof count;
                // _exit and not a return: the child has copies of db and of any output not yet
                // flushed, and returning from main would destroy the one and print the other a
                // second time.
                _exit(written ? 0 : 1);
            }
            // The parent drops its write end at once. A child that dies without writing then gives
            // end of file in the read below instead of an endless wait, and children forked later
            // do not inherit this end.
            close(pipeEnds[1]);
            children.emplace_back(pid, pipeEnds[0]);
        }
        int done = 0;
        for (const auto& [pid, from] : children) {
            int count = 0;
            if (read(from, &count, sizeof count) == sizeof count)
                done += count;
            close(from);
            waitpid(pid, nullptr, 0);
        }
        // RUSAGE_CHILDREN covers children that have ended and been waited for, so this reading has
        // to follow the waitpid calls. Subtracting the first reading leaves out children reaped
        // earlier.
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
        const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) -
                           seconds(before.ru_utime) - seconds(before.ru_stime);
        std::printf("club_bench: replays alone in %u processes of one thread: %.0f a second, "
                    "%.1f cores busy\n",
                    processes, done / 3.0, cpu / 3.0);
    }
    // Named by process id, so runs side by side keep their logs apart. A full run removes the
    // folder at its end, while an early return leaves it for reading.
    const std::filesystem::path logs =
        std::filesystem::temp_directory_path() / ("club_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(logs);
    const int port = clubtest::FreePort();
    const int port2 = clubtest::FreePort();
    // Both servers get the same options. The 96 workers are twice the 48 senders of SteadyLoad,
    // the largest number of clients at once in this program.
    const std::vector<std::string> open = {"--rate",         "0", "--pass-rate", "0",
                                           "--http-workers", "96"};
    std::vector<std::string> first = {"--listen", "127.0.0.1:" + std::to_string(port)};
    first.insert(first.end(), open.begin(), open.end());
    clubtest::ClubProcess server(DRAGRACE_CLUB_BIN, db.Url(), first,
                                 (logs / "server.log").string());
    if (!server.Start() || !server.WaitServing(port, 30)) {
        std::fprintf(stderr, "club_bench: the server did not start (%s)\n", logs.c_str());
        return 1;
    }
    // The runs use separate player numbers, 1 to 32 here, 1000 to 1199 in the steady load and 5000
    // to 5724 with two servers, so no player carries passes over from one run to the next.
    Throughput(port, passes, 32, seconds, 1);
    SteadyLoad(port, passes, rate, seconds, 1000);

    // Two servers, one database: a second process (its own verifiers) beside the first, passes
    // sent to both, and the boards compared.
    std::vector<std::string> second = {"--listen", "127.0.0.1:" + std::to_string(port2)};
    second.insert(second.end(), open.begin(), open.end());
    clubtest::ClubProcess other(DRAGRACE_CLUB_BIN, db.Url(), second,
                                (logs / "server2.log").string());
    if (!other.Start() || !other.WaitServing(port2, 30)) {
        std::fprintf(stderr, "club_bench: the second server did not start\n");
        return 1;
    }
    {
        std::vector<std::thread> senders;
        for (int s = 0; s < 8; ++s)
            senders.emplace_back([&, s] {
                // Odd senders use the second server and even ones the first: 8 senders of 25
                // passes make 200, half to each server, each pass from a player of its own.
                platform::HttpClient client("127.0.0.1", s % 2 ? port2 : port, 30.0);
                for (int n = 0; n < 25; ++n)
                    client.Post("/v1/passes", passes[static_cast<std::size_t>(n + s) % 10],
                                Player(5000 + s * 100 + n));
            });
        for (std::thread& s : senders)
            s.join();
        platform::HttpClient a("127.0.0.1", port, 10.0);
        platform::HttpClient b("127.0.0.1", port2, 10.0);
        bool same = true;
        std::size_t entries = 0;
        for (const char* car : {"hatch", "coupe", "muscle", "gt", "super"}) {
            const std::string path = std::string("/v1/leaderboard/") + car + "?limit=100";
            const std::string one = a.Get(path).body;
            // Whole bodies are compared, so order, values and formatting must all match. The
            // senders are joined by now, so none of them adds a pass between the two GETs. After a
            // first difference the second server is not asked again.
            same = same && one == b.Get(path).body;
            entries += nlohmann::json::parse(one, nullptr, false)
                           .value("entries", nlohmann::json::array())
                           .size();
        }
        std::printf("club_bench: two servers on one database: %s leaderboards (%zu entries)\n",
                    same ? "the same" : "DIFFERENT", entries);
        if (!same)
            return 1;
    }
    // One server is enough from here on. The fill comes last, so that its million rows do not
    // weigh on the runs above.
    other.Stop();

    auto direct = db.Connect();
    const Clock::time_point filling = Clock::now();
    if (!FillMillion(*direct))
        return 1;
    std::printf("club_bench: a million passes stored in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - filling).count());
    // The first server has to be running still: BoardLatency sends it the GETs and uses the direct
    // connection for the bare query.
    BoardLatency(port, *direct);
    server.Stop();
    std::filesystem::remove_all(logs);
    return 0;
}
