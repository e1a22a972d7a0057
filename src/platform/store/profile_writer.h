#pragma once

// The profile's writer thread: it commits the frames' batches, checkpoints the log, and saves
// again once a place that refused the profile takes it. Only the profile store's files include
// this.

#include "platform/store/profile_lock.h"
#include "platform/store/profile_sqlite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::store_detail {

using Clock = std::chrono::steady_clock;

// A location that refused the profile is tried again after this long (and at every Flush).
constexpr auto kRetryInterval = std::chrono::seconds(5);

// `readProfile`: the game plays from the profile it could read there.
std::string OutageText(const fs::path& path, const std::string& problem, bool readProfile = false);

struct Report
{
    bool warning;
    std::string text;
};

// The writer thread and its mailbox. The game thread only ever holds the mailbox lock for a
// swap, so it never waits for the disk; every SQLite call after opening happens here.
class Writer
{
public:
    // `file` may be null (the location refused the profile); `state` is every key the game
    // starts with; `startedFromNothing` says that no profile could be read at all; `lock` is
    // this copy's hold on the profile, or none yet where the place allowed no lock file.
    Writer(fs::path path, std::unique_ptr<ProfileFile> file, KeyMap state, bool startedFromNothing,
           std::unique_ptr<OwnerLock> lock)
        : m_path(std::move(path)), m_lock(std::move(lock)), m_file(std::move(file)),
          m_state(std::move(state)), m_outage(m_file == nullptr),
          m_startedFromNothing(startedFromNothing), m_thread([this] { Run(); })
    {}

    ~Writer();

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Game thread: hands over the changes of a frame and leaves `changes` empty. Merges them
    // into the batch still waiting, if the writer has not taken it yet.
    void Submit(KeyMap& changes);

    // Game thread: blocks until everything handed over is committed and checkpointed.
    void Flush();

    void RequestCheckpoint();

    // Game thread: saves what is left and ends the thread.
    void Stop();

    // Any thread: how many commits and checkpoints have changed the files so far.
    std::uint64_t FileChanges() const { return m_fileChanges.load(std::memory_order_acquire); }

    // Game thread: the writer's reports since the last call, to go to the log.
    std::vector<Report> TakeReports();

private:
    void Run();

    std::optional<Clock::time_point> NextDeadline() const;

    // Commits `batch`; while the file is lost, keeps it among the unsaved changes and tries the
    // location again when a retry is due or `now` is set.
    void Save(KeyMap& batch, bool now, std::vector<Report>& reports);

    // Opens the location again and writes what the file lacks: the changes this session could
    // not save (never a key it did not change, which another program may have changed in the
    // meantime), or every key the session holds when the file was deleted.
    void Retry(std::vector<Report>& reports);

    // Makes sure this copy still holds the profile before it writes: a place that allowed no
    // lock file at start may allow one now, and a deleted folder took the lock file with it.
    bool HoldLock(std::vector<Report>& reports);

    // The file now holds this session's progress.
    void Committed();

    void Refused(const std::string& problem, std::vector<Report>& reports);

    void Checkpoint(bool flush, bool wanted, std::vector<Report>& reports);

    const fs::path m_path;

    // Writer thread only.
    std::unique_ptr<OwnerLock> m_lock;
    std::unique_ptr<ProfileFile> m_file; // null while the location refuses the profile
    KeyMap m_state;                      // every key as the game sees it
    KeyMap m_unsaved;                    // changes the file lacks, while it is lost
    bool m_rewriteAll = false;           // the file was deleted: it lacks the whole state
    bool m_outage;                       // the player has been told saving does not work
    bool m_startedFromNothing;
    bool m_gaveUp = false;
    bool m_uncheckpointed = false;
    Clock::time_point m_checkpointDue;
    Clock::time_point m_nextRetry;

    // The mailbox, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    KeyMap m_pending;
    bool m_stop = false;
    bool m_checkpointWanted = false;
    std::uint64_t m_flushWanted = 0;
    std::uint64_t m_flushDone = 0;
    std::vector<Report> m_reports;
    std::atomic<bool> m_hasReports = false;
    std::atomic<std::uint64_t> m_fileChanges = 0;

    std::thread m_thread; // last: starts once every member above exists
};

}
