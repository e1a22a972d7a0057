/*
 * Works through waiting passes on a background thread. Run keeps both connections open and calls
 * VerifyOne in a loop, and the outcome decides whether it goes straight on, pauses after a failure
 * or waits for an announcement. The stop flag and the counter are atomic because other threads use
 * them while Run does.
 */
#include "club/verifier.h"

#include "club/pass_check.h"

#include "platform/core/log.h"
#include "platform/server/postgres.h"

#include <chrono>

namespace club {

TakeOutcome VerifyOne(platform::PgConnection& db, platform::PgConnection& side,
                      PassChecker& checker, double cpuSeconds)
{
    Job job;
    const TakeOutcome taken = TakeJob(db, side, job);
    if (taken != TakeOutcome::Taken)
        return taken;
    PassVerdict verdict;
    // A pass that brings down its verifier would otherwise be taken again without end; the refusal
    // goes through FinishJob like any other verdict.
    if (job.attempts > kMostAttempts) {
        verdict.reason = "the pass stopped every verifier that replayed it";
    } else {
        verdict = checker.Replay(job.body, cpuSeconds);
        // computed.car comes from the pass's text and job.car from the job, so the two have to be
        // compared.
        if (verdict.accepted && verdict.computed.car != job.car) {
            verdict.accepted = false;
            verdict.reason = "the replay raced another car than the pass names";
        }
    }
    return FinishJob(db, job, verdict) ? TakeOutcome::Taken : TakeOutcome::Failed;
}

Verifier::Verifier(std::string url, std::unique_ptr<PassChecker> checker, double cpuSeconds,
                   platform::Log& log)
    : m_url(std::move(url)), m_checker(std::move(checker)), m_cpuSeconds(cpuSeconds), m_log(log)
{}

Verifier::~Verifier()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
}

void Verifier::Start()
{
    // Clearing the flag lets Start follow a Stop. A second Start without a Stop between would
    // assign over a running std::thread, which terminates the program.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void Verifier::Stop()
{
    // Run reads the flag only between rounds, so the join can last as long as a replay.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void Verifier::Run()
{
    std::unique_ptr<platform::PgConnection> db;
    std::unique_ptr<platform::PgConnection> side;
    bool warned = false;
    while (!m_stop) {
        if (!db || !side || !db->Alive() || !side->Alive()) {
            std::string error;
            db = platform::PgConnection::Open(m_url, error);
            side = db ? platform::PgConnection::Open(m_url, error) : nullptr;
            if (!db || !side || !db->Listen(kJobsChannel)) {
                if (!warned)
                    m_log.Warn("verifier: the database cannot be reached: " + error);
                // Keeps an outage to one warning, however many attempts it takes.
                warned = true;
                // Dropping db forces a full reconnect next round, even when only the second
                // connection or Listen failed.
                db.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            if (warned)
                m_log.Info("verifier: the database is back");
            warned = false;
        }
        const TakeOutcome outcome = VerifyOne(*db, *side, *m_checker, m_cpuSeconds);
        // Goes on without waiting, so a backlog is emptied before the thread sleeps.
        if (outcome == TakeOutcome::Taken) {
            ++m_verified;
            continue;
        }
        if (outcome == TakeOutcome::Failed && db->Alive()) {
            // A statement failed on a live connection (the database restarting, a full disk):
            // wait a little rather than spin on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        // No job: sleep until one is announced. The timeout finds jobs whose announcement a
        // lost connection missed, and lets Stop be heard.
        db->WaitNotifications(std::chrono::milliseconds(250));
    }
}

}
