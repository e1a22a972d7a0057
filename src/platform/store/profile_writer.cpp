/*
 * Saves key changes on a thread of its own. The game thread leaves changes, flush tickets and
 * requests in a mailbox under m_mutex; Run takes them out, unlocks, saves, then checkpoints, and
 * locks again to publish reports and the finished ticket. With a file open, a batch is committed
 * directly; without one, changes gather in m_unsaved until a retry reopens the location. Once
 * m_gaveUp is set, the session lives on in memory and the location is not tried again.
 */
#include "platform/store/profile_writer.h"

#include "platform/store/profile_opening.h"

#include <utility>

// The writer thread.

namespace platform::store_detail {

namespace {

// The writer checkpoints once it has committed nothing for this long.
constexpr auto kIdleCheckpointDelay = std::chrono::seconds(2);
// A write-ahead log of this many pages (4 KiB each) is checkpointed even while the game keeps
// writing, so that a long decal drag cannot grow it without end.
constexpr int kBusyCheckpointPages = 1000;

}

std::string OutageText(const fs::path& path, const std::string& problem, bool readProfile)
{
    return "cannot save the profile at " + path.string() + " (" + problem + "): the game " +
           (readProfile ? "plays from the profile it read there" : "goes on") +
           " and keeps this session's progress in memory, and tries to save it again every " +
           std::to_string(std::chrono::seconds(kRetryInterval).count()) + " s";
}

Writer::~Writer()
{
    // After an explicit Stop the thread is no longer joinable, and joining it a second time would
    // throw.
    if (m_thread.joinable())
        Stop();
}

void Writer::Submit(KeyMap& changes)
{
    if (changes.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        MergeInto(m_pending, changes);
    }
    m_wake.notify_one();
}

void Writer::Flush()
{
    std::unique_lock lock(m_mutex);
    // If the writer is busy with ticket 4, this call takes 5 and waits through a further pass,
    // which picks up everything submitted before it. Run marks a ticket done after a refused save
    // too, so an outage cannot block the caller forever.
    const std::uint64_t ticket = ++m_flushWanted;
    m_wake.notify_one();
    m_flushed.wait(lock, [&] { return m_flushDone >= ticket; });
}

void Writer::RequestCheckpoint()
{
    {
        std::lock_guard lock(m_mutex);
        m_checkpointWanted = true;
    }
    m_wake.notify_one();
}

void Writer::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // Joined without the mutex, which Run must take again to finish its last pass.
    m_thread.join();
}

std::vector<Report> Writer::TakeReports()
{
    std::vector<Report> reports;
    // The flag spares a call with nothing to fetch the mutex. Both stores to it happen under
    // m_mutex, so the relaxed one below is enough.
    if (!m_hasReports.load(std::memory_order_acquire))
        return reports;
    std::lock_guard lock(m_mutex);
    reports.swap(m_reports);
    m_hasReports.store(false, std::memory_order_relaxed);
    return reports;
}

void Writer::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto due = [&] {
            return !m_pending.empty() || m_stop || m_flushWanted > m_flushDone ||
                   m_checkpointWanted;
        };
        // When the deadline passes with nothing due, the loop goes on with an empty batch: that is
        // how retries and idle checkpoints get their turn.
        if (const auto deadline = NextDeadline())
            m_wake.wait_until(lock, *deadline, due);
        else
            m_wake.wait(lock, due);
        KeyMap batch;
        batch.swap(m_pending);
        // Stop and the ticket are copied together with the batch. A request that arrives during
        // the disk work is not counted as served by this pass and causes another.
        const bool stop = m_stop;
        const std::uint64_t flushTicket = m_flushWanted;
        const bool flush = stop || flushTicket > m_flushDone;
        const bool checkpointWanted = std::exchange(m_checkpointWanted, false);
        lock.unlock();

        std::vector<Report> reports;
        Save(batch, flush, reports);
        Checkpoint(flush, checkpointWanted, reports);

        lock.lock();
        if (!reports.empty()) {
            for (Report& report : reports)
                m_reports.push_back(std::move(report));
            m_hasReports.store(true, std::memory_order_release);
        }
        m_flushDone = flushTicket;
        m_flushed.notify_all();
        if (stop)
            return;
    }
}

std::optional<Clock::time_point> Writer::NextDeadline() const
{
    if (m_file && m_uncheckpointed)
        return m_checkpointDue;
    if (!m_file && (!m_unsaved.empty() || m_rewriteAll) && !m_gaveUp)
        return m_nextRetry;
    return std::nullopt;
}

void Writer::Save(KeyMap& batch, bool now, std::vector<Report>& reports)
{
    // The file gets its own copy because the batch also goes into m_state, which must stay
    // complete even while nothing can be saved.
    KeyMap changes = batch;
    MergeInto(m_state, batch);
    if (m_file && (!changes.empty() || now) && m_file->Moved()) {
        // Deleted during play: nothing of the session is on the disk any more.
        m_file.reset();
        m_rewriteAll = true;
        reports.push_back({true, "the profile at " + m_path.string() +
                                     " was deleted or moved while the game ran: it is "
                                     "written again with everything this session holds"});
    }
    if (m_file) {
        if (changes.empty())
            return;
        std::string error;
        if (m_file->Commit(changes, error)) {
            Committed();
            return;
        }
        MergeInto(m_unsaved, changes);
        m_file.reset();
        Refused(error, reports);
        return;
    }
    MergeInto(m_unsaved, changes);
    // A flush skips the waiting time but not m_gaveUp. After a refusal at 10 s, a batch at 12 s is
    // only kept, while a flush at 12 s tries at once.
    if ((m_unsaved.empty() && !m_rewriteAll) || m_gaveUp || (!now && Clock::now() < m_nextRetry))
        return;
    Retry(reports);
}

void Writer::Retry(std::vector<Report>& reports)
{
    if (!HoldLock(reports))
        return;
    if (!m_file) {
        FileOpening opening = OpenProfileFile(m_path, false);
        for (std::string& line : opening.movedAside)
            reports.push_back({true, std::move(line)});
        if (!opening.newer.empty()) {
            m_gaveUp = true;
            reports.push_back({true, opening.newer + ", and this session's progress stays in "
                                                     "memory"});
            return;
        }
        if (!opening.file) {
            Refused(opening.problem, reports);
            return;
        }
        m_lock->GuardNewFile();
        if ((m_startedFromNothing || m_rewriteAll) && !opening.keys.empty()) {
            // Writing this session over it would replace a player's progress with another.
            m_gaveUp = true;
            reports.push_back({true, m_path.string() +
                                         " now holds a profile that this session did not "
                                         "start from: it is left as it is, and this "
                                         "session's progress stays in memory"});
            return;
        }
        // Taken over only after the checks above, since Save commits to a non-null m_file without
        // repeating them.
        m_file = std::move(opening.file);
    }
    std::string error;
    // m_state already includes the unsaved changes, so it can stand in for them after a deletion.
    // Neither is cleared before the commit succeeds, so a failure loses nothing.
    if (!m_file->Commit(m_rewriteAll ? m_state : m_unsaved, error)) {
        m_file.reset();
        Refused(error, reports);
        return;
    }
    m_unsaved.clear();
    m_rewriteAll = false;
    Committed();
    if (m_outage) {
        m_outage = false;
        reports.push_back({false, "the profile is saved again at " + m_path.string()});
    }
}

bool Writer::HoldLock(std::vector<Report>& reports)
{
    if (m_lock->Held() && !m_lock->Lost())
        return true;
    std::string detail;
    switch (m_lock->Acquire(m_path, detail)) {
    case OwnerLock::Result::Held:
        return true;
    case OwnerLock::Result::Taken:
        // Final, unlike Unavailable below, which goes through Refused and is tried again later.
        m_gaveUp = true;
        reports.push_back({true, m_path.string() + " is now played by another copy of the game" +
                                     (detail.empty() ? "" : " (" + detail + ")") +
                                     ": it is left to that one, and this session's progress "
                                     "stays in memory"});
        return false;
    case OwnerLock::Result::Unavailable:
        Refused(detail, reports);
        return false;
    }
    return false;
}

void Writer::Committed()
{
    m_fileChanges.fetch_add(1, std::memory_order_release);
    // Each commit pushes the checkpoint back: commits at 0 s and 1.5 s make it due at 3.5 s.
    m_checkpointDue = Clock::now() + kIdleCheckpointDelay;
    m_uncheckpointed = true;
    // From here on, keys found at the path no longer count as a stranger's when Retry reopens it
    // after an outage.
    m_startedFromNothing = false;
}

void Writer::Refused(const std::string& problem, std::vector<Report>& reports)
{
    m_nextRetry = Clock::now() + kRetryInterval;
    // Failures at 0, 5 and 10 s give one warning, at 0 s; Retry clears m_outage when a commit
    // succeeds.
    if (m_outage)
        return;
    m_outage = true;
    reports.push_back({true, OutageText(m_path, problem)});
}

void Writer::Checkpoint(bool flush, bool wanted, std::vector<Report>& reports)
{
    if (!m_file)
        return;
    std::string error;
    if (flush) {
        // TRUNCATE syncs the log, copies it into the file, syncs the file and empties the log.
        if (m_file->Checkpoint(SQLITE_CHECKPOINT_TRUNCATE, error)) {
            m_uncheckpointed = false;
            m_fileChanges.fetch_add(1, std::memory_order_release);
        } else {
            reports.push_back(
                {true, "cannot checkpoint the profile at " + m_path.string() + ": " + error});
        }
        return;
    }
    if (!m_uncheckpointed)
        return;
    if (wanted || Clock::now() >= m_checkpointDue || m_file->WalPages() >= kBusyCheckpointPages) {
        if (m_file->Checkpoint(SQLITE_CHECKPOINT_PASSIVE, error)) {
            m_uncheckpointed = false;
            m_fileChanges.fetch_add(1, std::memory_order_release);
        } else {
            // Without a new due time the old one would stay in the past, and Run would loop
            // without sleeping.
            m_checkpointDue = Clock::now() + kIdleCheckpointDelay;
        }
    }
}

}
