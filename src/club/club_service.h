#pragma once

#include "club/club_store.h"
#include "club/rate_limit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace platform {
class HttpServer;
class Log;
class PgPool;
struct HttpRequest;
struct HttpResponse;
}

namespace club {

class PassChecker;

/// How a club server runs; the command line fills it (docs/club.md).
struct ClubOptions
{
    /// The database's connection URL.
    std::string db;
    std::string host = "127.0.0.1";
    int port = 8787;
    /// Verifier threads; negative: one per processor core.
    int verifiers = -1;
    /// Only verify: no HTTP server.
    bool verifyOnly = false;
    /// Threads answering requests (each waiting answer holds one).
    int httpWorkers = 64;
    /// Requests a second (and at once) one address may send; 0: no limit.
    double addressRate = 20.0;
    double addressBurst = 40.0;
    /// Passes a second (and at once) one player key may send; 0: no limit.
    double keyRate = 2.0;
    double keyBurst = 10.0;
    /// Seconds a POST waits for its verdict before it answers 202 (still waiting).
    double answerSeconds = 30.0;
    /// Processor seconds one replay may take.
    double cpuSeconds = 2.0;
};

/// Hears the verdicts announced on the database (by any verifier, in any process) and wakes
/// the requests waiting for them.
class VerdictWaiter
{
public:
    VerdictWaiter(std::string url, platform::Log& log);
    ~VerdictWaiter();
    VerdictWaiter(const VerdictWaiter&) = delete;
    VerdictWaiter& operator=(const VerdictWaiter&) = delete;

    void Start();
    void Stop();

    /// Waits until pass `id` has a verdict or `seconds` have passed, reading its state from
    /// `pool` when a verdict on it is heard (and once a second, so that one missed during a
    /// lost connection is found). False when the database failed.
    bool Await(platform::PgPool& pool, std::int64_t id, double seconds, PassRecord& record);

private:
    void Run();

    std::string m_url;
    platform::Log& m_log;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_heard;
    // The passes requests wait for, and whether a verdict on each was heard.
    std::unordered_map<std::int64_t, bool> m_watched;
};

/// The club's HTTP API (docs/club.md) over the database.
class ClubService
{
public:
    ClubService(const ClubOptions& options, platform::PgPool& pool, const PassChecker& checker,
                VerdictWaiter& waiter);

    /// Adds the /v1 routes.
    void AddRoutes(platform::HttpServer& server);

    platform::HttpResponse PostPass(const platform::HttpRequest& request);
    platform::HttpResponse GetBoard(const platform::HttpRequest& request);
    platform::HttpResponse GetOwnBest(const platform::HttpRequest& request);
    platform::HttpResponse GetPass(const platform::HttpRequest& request);
    platform::HttpResponse GetVerdict(const platform::HttpRequest& request);
    platform::HttpResponse GetHealth(const platform::HttpRequest& request);

private:
    // True, with a 429 in `response`, when the request's address has sent too fast.
    bool Throttled(const platform::HttpRequest& request, platform::HttpResponse& response);

    ClubOptions m_options;
    platform::PgPool& m_pool;
    const PassChecker& m_checker;
    VerdictWaiter& m_waiter;
    RateLimit m_byAddress;
    RateLimit m_byKey;
};

}
