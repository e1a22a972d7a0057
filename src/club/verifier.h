#pragma once

#include "club/club_store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace platform {
class Log;
class PgConnection;
}

namespace club {

class PassChecker;

/// Takes one waiting pass, re-simulates it with `checker` within `cpuSeconds` of processor
/// time and records the verdict. A pass that kMostAttempts verifiers took without finishing
/// is refused unreplayed. Taken when a pass was verified; None when none was waiting; Failed
/// when the database failed (the pass, if one was taken, waits for the next verifier).
TakeOutcome VerifyOne(platform::PgConnection& db, platform::PgConnection& side,
                      PassChecker& checker, double cpuSeconds);

/// One verifier: a thread with its own two connections and its own checker that verifies
/// waiting passes one after another, sleeps on the jobs channel while there are none, and
/// connects again after losing the database.
class Verifier
{
public:
    Verifier(std::string url, std::unique_ptr<PassChecker> checker, double cpuSeconds,
             platform::Log& log);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    void Start();
    /// Asks the thread to stop after its job in hand and waits for it.
    void Stop();
    /// Passes this verifier gave a verdict on.
    std::int64_t Verified() const { return m_verified; }

private:
    void Run();

    std::string m_url;
    std::unique_ptr<PassChecker> m_checker;
    double m_cpuSeconds;
    platform::Log& m_log;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_verified{0};
    std::thread m_thread;
};

}
