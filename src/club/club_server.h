#pragma once

#include "club/club_service.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class HttpServer;
class Log;
class PgPool;
}

namespace club {

class PassChecker;
class Verifier;

/// Makes a checker for one verifier (or for the HTTP side's reading of passes).
using CheckerMaker = std::function<std::unique_ptr<PassChecker>()>;

/// A whole club server: the schema brought up to date, the verifier threads and, unless it
/// only verifies, the HTTP API with the verdict waiter. Several servers may run against one
/// database, on one machine or many.
class ClubServer
{
public:
    ClubServer(ClubOptions options, CheckerMaker makeChecker, platform::Log& log);
    ~ClubServer();
    ClubServer(const ClubServer&) = delete;
    ClubServer& operator=(const ClubServer&) = delete;

    /// Migrates the database, starts the verifiers and binds the HTTP port, serving on a
    /// thread of its own; false with `error` set when the database or the port cannot be had.
    bool Start(std::string& error);
    /// The HTTP port (the one bound when the options asked for port 0); 0 when verify-only.
    int Port() const;
    /// Stops serving and verifying; the passes in hand are finished or left to another.
    void Stop();

private:
    ClubOptions m_options;
    CheckerMaker m_makeChecker;
    platform::Log& m_log;
    std::unique_ptr<PassChecker> m_reader;
    std::unique_ptr<platform::PgPool> m_pool;
    std::unique_ptr<VerdictWaiter> m_waiter;
    std::unique_ptr<ClubService> m_service;
    std::unique_ptr<platform::HttpServer> m_http;
    std::thread m_serving;
    std::vector<std::unique_ptr<Verifier>> m_verifiers;
};

}
