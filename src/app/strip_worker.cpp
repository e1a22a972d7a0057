/*
 * Times quarter-mile runs in the background, so that asking for a time does not block on a run.
 * Time answers from m_times or queues the set-up, and the first ask starts the thread. Work wires
 * its own services, takes set-ups off the queue and stores each result. m_mutex guards the queue,
 * the times and the flags; m_wake brings work or the stop to the worker, and m_ran tells Settle
 * that a run ended.
 */
#include "app/strip_worker.h"

#include "app/services.h"
#include "app/strip.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace app {
namespace {

constexpr const char* kStripScene = "strip";
// Every run starts from the same random state, as a `dragrace --strip` run without --seed.
constexpr std::uint64_t kStripSeed = 1;
// The time a set-up reads as when its run could not be made at all.
constexpr float kNoTime = -1.0f;

}

StripWorker::StripWorker(std::vector<std::filesystem::path> contentRoots,
                         std::vector<std::string> settingsDefaults, std::string sceneList,
                         const platform::ComponentRegistry& registry, platform::Log& log)
    : m_contentRoots(std::move(contentRoots)), m_settingsDefaults(std::move(settingsDefaults)),
      m_sceneList(std::move(sceneList)), m_registry(registry), m_log(log)
{}

StripWorker::~StripWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Work tests m_stop before the queue, so set-ups still queued are dropped.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<float> StripWorker::Time(const profile::DriveSetUp& setUp)
{
    std::lock_guard lock(m_mutex);
    // An empty answer means the run is still to come; a stored kNoTime is a final answer, so a
    // set-up that could not be run is not queued again.
    if (auto it = m_times.find(setUp); it != m_times.end())
        return it->second;
    if (std::find(m_queue.begin(), m_queue.end(), setUp) == m_queue.end()) {
        m_queue.push_back(setUp);
        // A game that never asks (a race, a script on the strip) never wires the worker's world.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Work(); });
        m_wake.notify_one();
    }
    return std::nullopt;
}

int StripWorker::Known() const
{
    std::lock_guard lock(m_mutex);
    return m_known;
}

bool StripWorker::Settle(double seconds)
{
    std::unique_lock lock(m_mutex);
    // Returns the condition's value, so it is true at once when nothing was asked for.
    return m_ran.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return m_queue.empty() && !m_running; });
}

void StripWorker::ExpectLater(std::vector<platform::LateFile> files)
{
    std::lock_guard lock(m_mutex);
    m_late = std::move(files);
}

void StripWorker::Work()
{
    ServiceConfig config;
    config.contentRoots = m_contentRoots;
    config.seed = kStripSeed;
    config.settingsDefaults = m_settingsDefaults;
    config.headless = true;
    config.network = false;
    std::unique_ptr<GameServices> services = WireServices(config, m_registry, m_log);
    if (services) {
        std::lock_guard lock(m_mutex);
        services->Loader().ExpectLater(m_late);
    }
    platform::ContentProblems problems;
    const bool ready = services && services->Scenes().LoadList(m_sceneList, problems);
    for (const std::string& line : problems.lines)
        m_log.Warn("quarter-mile times: " + line);

    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        const profile::DriveSetUp setUp = std::move(m_queue.back());
        m_queue.pop_back();
        // Set under the same lock as the removal from the queue, so Settle cannot find the queue
        // empty and take a run about to start for a finished one.
        m_running = true;
        // The run goes on without the lock, so Time and Known stay quick on the game thread.
        lock.unlock();

        float time = kNoTime;
        if (ready) {
            platform::ContentProblems loading;
            if (services->Scenes().LoadNow(kStripScene, loading)) {
                platform::World& world = services->World();
                world.GetRandom().Seed(kStripSeed);
                StripResult result;
                std::string error;
                if (RunStrip(world, services->Loader(), setUp, result, error))
                    time = result.quarterMile;
                else
                    m_log.Warn("quarter-mile times: " + error);
            }
            for (const std::string& line : loading.lines)
                m_log.Warn("quarter-mile times: " + line);
        }

        lock.lock();
        // Stored even when the run failed or the world never became ready, so the asker gets
        // kNoTime and does not wait forever.
        m_times[setUp] = time;
        ++m_known;
        m_running = false;
        m_ran.notify_all();
    }
}

}
