#pragma once

#include "garage/quarter_mile.h"
#include "platform/content/content.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class ComponentRegistry;
class Log;
}

namespace app {

/// The garage's quarter-mile times, run on a thread of their own in a headless world of their
/// own: the game's services wired without a display, sound or network, a fresh profile in
/// memory, and the strip scene loaded afresh for each run, in which the car drives the set-up
/// asked for (vehicle::car::DriveWith), so that a set-up's time is the one `dragrace --strip`
/// gives its car on a profile holding that set-up (the same seed, the steps counted from the
/// scene's load). The player's cars and the ladders' rivals are run alike. Times are kept for
/// the session.
///
/// Time and Known are for the game thread; the worker's world touches nothing of the game's
/// but the registry (read only) and the log (which takes lines from any thread). The browser
/// build has threads too (the profile's writer is one).
class StripWorker final : public garage::QuarterMileTimes
{
public:
    /// The thread starts at the first ask: it wires its world over `contentRoots` with the
    /// shipped settings `settingsDefaults`, reads `sceneList` and then runs the set-ups asked
    /// for. `registry` and `log` must outlive the worker.
    StripWorker(std::vector<std::filesystem::path> contentRoots,
                std::vector<std::string> settingsDefaults, std::string sceneList,
                const platform::ComponentRegistry& registry, platform::Log& log);
    /// Stops after the run under way, if any (a tenth of a second or so).
    ~StripWorker() override;
    StripWorker(const StripWorker&) = delete;
    StripWorker& operator=(const StripWorker&) = delete;

    std::optional<float> Time(const profile::DriveSetUp& setUp) override;
    int Known() const override;
    /// Waits until every set-up asked for has its time, at most `seconds` of wall time; false
    /// when some are still to come (scripts use it before they read a figure).
    bool Settle(double seconds);
    /// Files that reach the game after it starts (ContentLoader::ExpectLater): its world
    /// plays none of the sounds and draws nothing, so it runs without them, with the images'
    /// listed sizes. Before the first ask.
    void ExpectLater(std::vector<platform::LateFile> files);

private:
    void Work();

    const std::vector<std::filesystem::path> m_contentRoots;
    const std::vector<std::string> m_settingsDefaults;
    const std::string m_sceneList;
    std::vector<platform::LateFile> m_late;
    const platform::ComponentRegistry& m_registry;
    platform::Log& m_log;

    mutable std::mutex m_mutex;
    /// Work queued, or the worker asked to stop.
    std::condition_variable m_wake;
    /// A run ended.
    std::condition_variable m_ran;
    std::map<profile::DriveSetUp, float> m_times;
    /// Set-ups asked for and not yet run, the newest ask last: it runs first.
    std::vector<profile::DriveSetUp> m_queue;
    /// A run is under way.
    bool m_running = false;
    bool m_stop = false;
    int m_known = 0;
    std::thread m_thread;
};

}
