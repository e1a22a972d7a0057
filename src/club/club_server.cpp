/*
 * Puts the club server together and takes it apart. Start brings the schema up to date, builds the
 * verifiers and, unless the server only verifies, the HTTP side, and sets threads going only once
 * the port is bound. Stop ends the HTTP side first, then the verifiers, then the verdict waiter.
 */
#include "club/club_server.h"

#include "club/pass_check.h"
#include "club/requests.h"
#include "club/schema.h"
#include "club/verifier.h"

#include "platform/core/log.h"
#include "platform/server/http_server.h"
#include "platform/server/postgres.h"

#include <algorithm>

namespace club {

ClubServer::ClubServer(ClubOptions options, CheckerMaker makeChecker, platform::Log& log)
    : m_options(std::move(options)), m_makeChecker(std::move(makeChecker)), m_log(log)
{}

ClubServer::~ClubServer()
{
    Stop();
}

bool ClubServer::Start(std::string& error)
{
    std::unique_ptr<platform::PgConnection> db = platform::PgConnection::Open(m_options.db, error);
    if (!db) {
        error = "cannot reach the database: " + error;
        return false;
    }
    if (!Migrate(*db, error)) {
        error = "cannot bring the database's schema up to date: " + error;
        return false;
    }
    // The connection served only the migration; the verifiers, the pool and the waiter are given
    // the URL to connect for themselves.
    db.reset();
    int verifiers = m_options.verifiers;
    // hardware_concurrency may return 0 when the count is unknown, so at least one verifier is
    // made.
    if (verifiers < 0)
        verifiers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (int i = 0; i < verifiers; ++i)
        m_verifiers.push_back(
            std::make_unique<Verifier>(m_options.db, m_makeChecker(), m_options.cpuSeconds, m_log));
    if (!m_options.verifyOnly) {
        m_reader = m_makeChecker();
        m_pool = std::make_unique<platform::PgPool>(m_options.db, m_options.httpWorkers);
        m_waiter = std::make_unique<VerdictWaiter>(m_options.db, m_log);
        m_service = std::make_unique<ClubService>(m_options, *m_pool, *m_reader, *m_waiter);
        m_http = std::make_unique<platform::HttpServer>();
        m_http->SetWorkers(m_options.httpWorkers);
        m_http->SetBodyLimit(kBodyLimit);
        m_http->SetTimeouts(10, 10);
        m_service->AddRoutes(*m_http);
        if (!m_http->Bind(m_options.host, m_options.port, error)) {
            // The verifiers are built but not yet started, so dropping them is enough to undo
            // them.
            m_verifiers.clear();
            return false;
        }
        // Listening begins before serving, ahead of the first POST that waits for a verdict.
        m_waiter->Start();
        m_serving = std::thread([this] { m_http->Serve(); });
    }
    for (auto& verifier : m_verifiers)
        verifier->Start();
    return true;
}

int ClubServer::Port() const
{
    return m_http ? m_http->Port() : 0;
}

void ClubServer::Stop()
{
    if (m_http)
        m_http->Stop();
    if (m_serving.joinable())
        m_serving.join();
    // All are told to stop before the vector destroys them.
    for (auto& verifier : m_verifiers)
        verifier->Stop();
    m_verifiers.clear();
    if (m_waiter)
        m_waiter->Stop();
}

}
