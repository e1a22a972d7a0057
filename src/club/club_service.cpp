/*
 * Answers the club's HTTP requests and lets a POST wait for the verdict on its pass. Each route
 * goes through the address limit to its handler, which checks the request before it takes a
 * database connection from the pool. PostPass queues the pass and then blocks in
 * VerdictWaiter::Await, where the waiter's thread, listening on a connection of its own, wakes it
 * when a notification names its pass. The verdict itself is always read from the database; a
 * notification only says when to look.
 */
#include "club/club_service.h"

#include "club/pass_check.h"
#include "club/players.h"
#include "club/requests.h"

#include "platform/core/log.h"
#include "platform/server/http_server.h"
#include "platform/server/json_out.h"
#include "platform/server/postgres.h"

#include <chrono>

namespace club {

namespace {

platform::HttpResponse Json(int status, const platform::JsonOut& body)
{
    platform::HttpResponse response;
    response.status = status;
    response.body = body.Text();
    return response;
}

// Failures answer with a JSON object whose "error" member holds the reason, the same member a
// refused pass uses.
platform::HttpResponse Error(int status, const std::string& reason)
{
    return Json(status, platform::JsonOut::Object().Set("error", reason));
}

// Used for a failed query as well as for a connection that could not be had; the client gets one
// fixed text, without the database's own message.
platform::HttpResponse Unreachable()
{
    return Error(503, "the club's database cannot be reached; try again later");
}

platform::JsonOut EntryJson(const BoardEntry& entry)
{
    return platform::JsonOut::Object()
        .Set("rank", entry.rank)
        .Set("name", entry.name)
        .Set("time", entry.time)
        .Set("trap", entry.trap)
        .Set("id", entry.id);
}

const char* StateName(PassRecord::State state)
{
    switch (state) {
    case PassRecord::State::Waiting:
        return "waiting";
    case PassRecord::State::Accepted:
        return "accepted";
    case PassRecord::State::Refused:
        return "refused";
    // Leaves the switch to share the return below, which also gives the function a result for a
    // value outside the enumeration.
    case PassRecord::State::Missing:
        break;
    }
    return "missing";
}

}

VerdictWaiter::VerdictWaiter(std::string url, platform::Log& log)
    : m_url(std::move(url)), m_log(log)
{}

VerdictWaiter::~VerdictWaiter()
{
    Stop();
}

void VerdictWaiter::Start()
{
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void VerdictWaiter::Stop()
{
    // The thread sees this after its current wait for notifications (250 ms) or its pause between
    // connection attempts (500 ms), so the join below is normally short.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Keeps one listening connection open and opens it again when it is lost. Each round takes the
// notifications that came in and marks those passes in m_watched that some Await has registered;
// ids nobody here waits for are skipped, as other servers may share the database.
void VerdictWaiter::Run()
{
    std::unique_ptr<platform::PgConnection> db;
    bool warned = false;
    while (!m_stop) {
        if (!db || !db->Alive()) {
            std::string error;
            db = platform::PgConnection::Open(m_url, error);
            if (!db || !db->Listen(kVerdictsChannel)) {
                // One warning for each outage: the flag is cleared once listening works again, so
                // the retries in between do not fill the log.
                if (!warned)
                    m_log.Warn("club: verdicts cannot be heard: " + error);
                warned = true;
                db.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            warned = false;
            // Verdicts given while nothing listened are found by the waiters' own reads.
            m_heard.notify_all();
        }
        // Waits without holding m_mutex, so that Await can register and remove passes meanwhile.
        const auto heard = db->WaitNotifications(std::chrono::milliseconds(250));
        if (heard.empty())
            continue;
        const std::lock_guard lock(m_mutex);
        bool any = false;
        for (const platform::SqlNotification& note : heard) {
            std::int64_t id = 0;
            if (!ReadPassId(note.payload, id))
                continue;
            if (auto it = m_watched.find(id); it != m_watched.end()) {
                it->second = true;
                any = true;
            }
        }
        // All waiters share one condition variable, so all are woken; each then tests the flag of
        // its own pass and the others go back to sleep.
        if (any)
            m_heard.notify_all();
    }
}

// Reads the pass until it has left the Waiting state or the time is up. False means that a read
// failed; running out of time gives true with the record still Waiting, so the caller has to look
// at the state too.
bool VerdictWaiter::Await(platform::PgPool& pool, std::int64_t id, double seconds,
                          PassRecord& record)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    {
        const std::lock_guard lock(m_mutex);
        // Registered before the first read: a verdict given between that read and the wait then
        // sets the flag, and the wait returns at once.
        m_watched[id] = false;
    }
    bool ok = true;
    for (;;) {
        {
            // The lease ends with this block, so a waiting request holds no connection from the
            // pool while it sleeps.
            std::string error;
            platform::PgPool::Lease db = pool.Take(error);
            ok = db && ReadPass(*db, id, record);
        }
        // The deadline is tested after the read, so even a wait of 0 seconds reads once, and a
        // verdict that comes in at the last moment is still found.
        if (!ok || record.state != PassRecord::State::Waiting || Clock::now() >= deadline)
            break;
        std::unique_lock lock(m_mutex);
        // Sleeps at most a second, so a verdict whose notification was lost is found by the next
        // read. With 30 seconds to wait and nothing heard, that makes about 30 reads.
        m_heard.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::seconds(1)),
                           [&] { return m_watched[id]; });
        // Cleared before the next read, not after it, so a notification that comes during the read
        // is kept for the next wait.
        m_watched[id] = false;
    }
    const std::lock_guard lock(m_mutex);
    m_watched.erase(id);
    return ok;
}

// Two separate limits: one counts requests by remote address on every route, the other counts
// submitted passes by the digest of the player's key.
ClubService::ClubService(const ClubOptions& options, platform::PgPool& pool,
                         const PassChecker& checker, VerdictWaiter& waiter)
    : m_options(options), m_pool(pool), m_checker(checker), m_waiter(waiter),
      m_byAddress(options.addressRate, options.addressBurst),
      m_byKey(options.keyRate, options.keyBurst)
{}

void ClubService::AddRoutes(platform::HttpServer& server)
{
    // Wraps a handler so that the address limit comes first; a throttled request never reaches the
    // handler. The bracketed group in a pattern is what the handlers read as pathParts[0].
    const auto route = [&](const char* method, const char* pattern, auto member) {
        server.Route(method, pattern, [this, member](const platform::HttpRequest& request) {
            platform::HttpResponse response;
            if (Throttled(request, response))
                return response;
            return (this->*member)(request);
        });
    };
    route("POST", "/v1/passes", &ClubService::PostPass);
    route("GET", "/v1/passes/([^/]+)", &ClubService::GetPass);
    route("GET", "/v1/passes/([^/]+)/verdict", &ClubService::GetVerdict);
    route("GET", "/v1/leaderboard/([^/]+)", &ClubService::GetBoard);
    route("GET", "/v1/leaderboard/([^/]+)/mine", &ClubService::GetOwnBest);
    route("GET", "/v1/health", &ClubService::GetHealth);
}

bool ClubService::Throttled(const platform::HttpRequest& request, platform::HttpResponse& response)
{
    int retryAfter = 0;
    // Take returns true when the request may go on, and otherwise fills in the seconds to wait,
    // which are sent both in the text and in the Retry-After header.
    if (m_byAddress.Take(request.remoteAddress, RateLimit::Clock::now(), retryAfter))
        return false;
    response = Error(429, "too many requests; try again in " + std::to_string(retryAfter) + " s");
    response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return true;
}

// Runs in a fixed order: read and check the submission, apply the player's limit, queue the pass,
// wait for the verdict, answer. The answer is 201 for an accepted pass, 422 for a refused one and
// 202 when no verdict could be read in time.
platform::HttpResponse ClubService::PostPass(const platform::HttpRequest& request)
{
    Submission submission;
    if (const RequestProblem problem = ReadSubmission(request, m_checker, submission))
        return Error(problem.status, problem.reason);
    int retryAfter = 0;
    // Comes after the submission is read, since the key's digest is known only then; a malformed
    // submission does not count against the player.
    if (!m_byKey.Take(submission.keyDigest, RateLimit::Clock::now(), retryAfter)) {
        platform::HttpResponse response =
            Error(429, "too many passes from this player; try again in " +
                           std::to_string(retryAfter) + " s");
        response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
        return response;
    }
    // This block gives the connection back before the wait, which can last the whole of
    // answerSeconds.
    std::int64_t id = 0;
    {
        std::string error;
        platform::PgPool::Lease db = m_pool.Take(error);
        if (!db)
            return Unreachable();
        switch (SubmitPass(*db, submission, id, error)) {
        case SubmitOutcome::NameTaken:
            return Error(422, "the name " + submission.name +
                                  " is another player's; choose another name");
        case SubmitOutcome::Failed:
            return Unreachable();
        case SubmitOutcome::Queued:
            break;
        }
    }
    PassRecord record;
    // The pass is already queued, so a failed read here is not reported as an error: the client
    // gets the id and can ask for the verdict later.
    if (!m_waiter.Await(m_pool, id, m_options.answerSeconds, record))
        return Json(202, platform::JsonOut::Object().Set("id", id).Set("state", "waiting"));
    switch (record.state) {
    case PassRecord::State::Accepted: {
        // Stays 0 when no connection can be had for the ranking; the pass is accepted all the
        // same, so the answer is still 201.
        std::int64_t rank = 0;
        {
            std::string error;
            platform::PgPool::Lease db = m_pool.Take(error);
            if (db)
                rank = PlaceOf(*db, record.car, record.time, record.playerId);
        }
        return Json(201, platform::JsonOut::Object()
                             .Set("id", id)
                             .Set("car", record.car)
                             .Set("time", record.time)
                             .Set("trap", record.trap)
                             .Set("rank", rank));
    }
    case PassRecord::State::Refused:
        return Json(422, platform::JsonOut::Object().Set("error", record.reason).Set("id", id));
    case PassRecord::State::Waiting:
    case PassRecord::State::Missing:
        break;
    }
    return Json(202, platform::JsonOut::Object().Set("id", id).Set("state", "waiting"));
}

// Checks the car name and the limit before touching the pool, so a bad request costs no
// connection. The entries keep the order in which ReadBoard gave them.
platform::HttpResponse ClubService::GetBoard(const platform::HttpRequest& request)
{
    const std::string car = request.pathParts.empty() ? "" : request.pathParts[0];
    if (!IsCarName(car))
        return Error(400, "not a car name");
    int limit = 0;
    if (const RequestProblem problem = ReadBoardLimit(request, limit))
        return Error(problem.status, problem.reason);
    std::vector<BoardEntry> board;
    {
        std::string error;
        platform::PgPool::Lease db = m_pool.Take(error);
        if (!db || !ReadBoard(*db, car, limit, board))
            return Unreachable();
    }
    platform::JsonOut entries = platform::JsonOut::Array();
    for (const BoardEntry& entry : board)
        entries.Append(EntryJson(entry));
    return Json(200, platform::JsonOut::Object().Set("car", car).Set("entries", entries));
}

platform::HttpResponse ClubService::GetOwnBest(const platform::HttpRequest& request)
{
    const std::string car = request.pathParts.empty() ? "" : request.pathParts[0];
    if (!IsCarName(car))
        return Error(400, "not a car name");
    const std::string key = BearerKey(request.Header("Authorization"));
    if (!IsPlayerKey(key))
        return Error(400, "the request has no player key (Authorization: Bearer and 64 hex "
                          "digits)");
    bool failed = false;
    std::optional<BoardEntry> best;
    {
        std::string error;
        platform::PgPool::Lease db = m_pool.Take(error);
        if (!db)
            return Unreachable();
        // The key is looked up by its digest, not as sent. `failed` tells a query that went wrong
        // (503) from a player without an accepted pass (404), as both leave `best` empty.
        best = PlayerBest(*db, KeyDigest(key), car, failed);
    }
    if (failed)
        return Unreachable();
    if (!best)
        return Error(404, "you have no accepted pass with this car");
    return Json(200, EntryJson(*best));
}

// Gives back the stored body of an accepted pass. A pass that is waiting or refused gets the same
// 404 as an id that does not exist; GetVerdict tells them apart.
platform::HttpResponse ClubService::GetPass(const platform::HttpRequest& request)
{
    std::int64_t id = 0;
    if (request.pathParts.empty() || !ReadPassId(request.pathParts[0], id))
        return Error(400, "not a pass id");
    bool failed = false;
    std::optional<std::string> body;
    {
        std::string error;
        platform::PgPool::Lease db = m_pool.Take(error);
        if (!db)
            return Unreachable();
        body = AcceptedBody(*db, id, failed);
    }
    if (failed)
        return Unreachable();
    if (!body)
        return Error(404, "there is no accepted pass " + std::to_string(id));
    platform::HttpResponse response;
    // Sent as stored, without going through JsonOut.
    response.body = std::move(*body);
    return response;
}

// Reads the pass once and does not wait, so a client that got a 202 from PostPass can ask here
// again with the id.
platform::HttpResponse ClubService::GetVerdict(const platform::HttpRequest& request)
{
    std::int64_t id = 0;
    if (request.pathParts.empty() || !ReadPassId(request.pathParts[0], id))
        return Error(400, "not a pass id");
    PassRecord record;
    {
        std::string error;
        platform::PgPool::Lease db = m_pool.Take(error);
        if (!db || !ReadPass(*db, id, record))
            return Unreachable();
    }
    if (record.state == PassRecord::State::Missing)
        return Error(404, "there is no pass " + std::to_string(id));
    platform::JsonOut out = platform::JsonOut::Object()
                                .Set("id", id)
                                .Set("state", StateName(record.state))
                                .Set("car", record.car)
                                .Set("name", record.name);
    // The time and trap speed are given only for an accepted pass and the reason only for a
    // refused one, so a waiting pass shows just its id, state, car and name.
    if (record.state == PassRecord::State::Accepted)
        out.Set("time", record.time).Set("trap", record.trap);
    if (record.state == PassRecord::State::Refused)
        out.Set("error", record.reason);
    return Json(200, out);
}

platform::HttpResponse ClubService::GetHealth(const platform::HttpRequest&)
{
    std::string error;
    platform::PgPool::Lease db = m_pool.Take(error);
    // A real query through the pool, so the answer covers the database and not just the HTTP side.
    // It passes the address limit like the other routes, so a frequent probe can get a 429.
    if (!db || !db->Exec("SELECT 1").ok)
        return Unreachable();
    return Json(200, platform::JsonOut::Object().Set("state", "ok"));
}

}
