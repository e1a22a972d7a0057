#pragma once

#include "platform/draw/render.h"
#include "platform/input/input.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AdvertSwitch;
class AudioService;
class AudioSystem;
class ComponentRegistry;
class ContentLoader;
class DrawSystem;
class Log;
class PhysicsSystem;
class ProfileStore;
class SceneManager;
class Settings;
class HttpFetcher;
class Transport;
class UISystem;
class World;
}

namespace race {
class GhostMaker;
class Club;
class PassRecorder;
class SharedPasses;
}

namespace app {

class ReplayTraces;
class StripWorker;

/// What a run of the game is wired with. The program fills it from its command line
/// (App::Start); the tests and the benchmarks fill it for a game of their own.
struct ServiceConfig
{
    /// The folders the content loader reads, in order.
    std::vector<std::filesystem::path> contentRoots;
    /// Seeds the world's random source and the adverts.
    std::uint64_t seed = 1;
    /// The profile file; none keeps the profile in memory only.
    std::optional<std::filesystem::path> profile;
    /// The shipped settings: content files read over each other in order, the first with every
    /// key (settings.json, then a platform's own, such as the web page's).
    std::vector<std::string> settingsDefaults{"settings.json"};
    /// The player's settings file; empty keeps the settings in memory only.
    std::filesystem::path settingsFile;
    /// Where the game draws: a window or an offscreen target; none for a world that is never
    /// drawn (the UI lays out for 1280 × 720 then).
    std::optional<platform::DisplayConfig> display;
    /// The window opens at the size the settings keep, filling the screen when they say so.
    bool windowFromSettings = false;
    /// A headless run: silent audio, pages only noted, races on this machine only (on a free
    /// port unless racePort says one). Otherwise sound from the device, pages in the system's
    /// browser with a line on the screen when none opened.
    bool headless = true;
    /// Races over the network (where the build has one); otherwise the offline transport, whose
    /// connection events a test raises by hand.
    bool network = true;
    std::optional<std::uint16_t> racePort;
    /// The garage's quarter-mile times (garage::QuarterMileTimes), run on a worker of their own
    /// over the same content with this scene list; empty: a world without them.
    std::string quarterMileScenes;
};

/// Why WireServices gave no services.
enum class WiringFailure
{
    None,
    /// The profile could not be opened (another copy plays it, a newer game's layout).
    Store,
    /// The shipped settings are missing or broken.
    Settings,
    /// No display could be opened.
    Display,
};

/// The services of one game and the world that hands them out: the profile store, the content
/// loader, the settings, the display, the pages' opener, the input, the network transport,
/// physics, audio, drawing, UI, the adverts and the scene manager, each set as the world's
/// service and joined to its frame. Freed in the order that lets everything go before what it
/// uses: the scenes' objects first, the profile (flushed) and the settings (saved) last.
class GameServices
{
public:
    ~GameServices();
    GameServices(const GameServices&) = delete;
    /// Closes what outlasts the process, for a program about to exit without freeing the rest:
    /// the scenes' objects (a race left is told as at any close), the quarter-mile worker, the
    /// pass recorder, the profile (flushed, its file whole and closed), the settings (saved)
    /// and the network link (the other player told). The window, the sound device, the
    /// textures and the memory are left to the system.
    void CloseLasting();
    GameServices& operator=(const GameServices&) = delete;

    platform::World& World() const { return *m_world; }
    platform::ProfileStore& Store() const { return *m_store; }
    platform::ContentLoader& Loader() const { return *m_loader; }
    platform::Settings& GetSettings() const { return *m_settings; }
    /// Null in a world that is never drawn.
    platform::Display* GetDisplay() const { return m_display.get(); }
    /// The window's opener: says on the screen when no browser opened a page (null headless).
    platform::TellingUrlOpener* TellingOpener() const { return m_tellingUrlOpener.get(); }
    platform::Input& GetInput() { return m_input; }
    platform::Transport& GetTransport() const { return *m_transport; }
    platform::PhysicsSystem& Physics() const { return *m_physics; }
    platform::AudioSystem& Audio() const { return *m_audioSystem; }
    platform::DrawSystem& Draw() const { return *m_draw; }
    platform::UISystem& UI() const { return *m_ui; }
    platform::AdvertSwitch& Adverts() const { return *m_adverts; }
    platform::SceneManager& Scenes() const { return *m_scenes; }
    /// The recorder of the player's passes, in the passes folder beside the profile file (in
    /// memory for a profile in memory).
    race::PassRecorder& Passes() const { return *m_passes; }
    race::SharedPasses& Shared() const { return *m_sharedPasses; }
    /// The requests of the drag club, off the game's thread.
    platform::HttpFetcher& Http() const { return *m_http; }
    race::Club& GetClub() const { return *m_club; }
    /// The best passes' telemetry for the race's telemetry page, replayed when first asked for.
    ReplayTraces& Traces() const { return *m_traces; }
    /// Null in a world without quarter-mile times.
    StripWorker* QuarterMiles() const { return m_quarterMiles.get(); }

private:
    friend std::unique_ptr<GameServices> WireServices(const ServiceConfig&,
                                                      const platform::ComponentRegistry&,
                                                      platform::Log&, WiringFailure*);
    GameServices() = default;

    std::unique_ptr<platform::ProfileStore> m_store;
    std::unique_ptr<platform::Settings> m_settings;
    std::unique_ptr<platform::Display> m_display;
    std::unique_ptr<platform::UrlOpener> m_urlOpener;
    std::unique_ptr<platform::TellingUrlOpener> m_tellingUrlOpener;
    std::unique_ptr<platform::AdvertSwitch> m_adverts;
    std::unique_ptr<platform::Transport> m_transport;
    std::unique_ptr<platform::AudioService> m_audio;
    std::unique_ptr<platform::PhysicsSystem> m_physics;
    std::unique_ptr<platform::AudioSystem> m_audioSystem;
    std::unique_ptr<platform::DrawSystem> m_draw;
    std::unique_ptr<platform::UISystem> m_ui;
    platform::Input m_input;
    std::unique_ptr<platform::ContentLoader> m_loader;
    std::unique_ptr<platform::World> m_world;
    std::unique_ptr<platform::SceneManager> m_scenes;
    std::unique_ptr<race::PassRecorder> m_passes;
    std::unique_ptr<race::SharedPasses> m_sharedPasses;
    std::unique_ptr<platform::HttpFetcher> m_http;
    std::unique_ptr<race::Club> m_club;
    std::unique_ptr<ReplayTraces> m_traces;
    std::unique_ptr<StripWorker> m_quarterMiles;
    std::unique_ptr<race::GhostMaker> m_ghosts;
};

/// Wires the game's services for `config` over the components of `registry`; its lines go to
/// `log`. Both must outlive the services. Null, with the reason in the log (and in `failure`),
/// when the profile, the shipped settings or the display cannot be opened. No scene is loaded
/// yet: the scene manager has no list.
std::unique_ptr<GameServices> WireServices(const ServiceConfig& config,
                                           const platform::ComponentRegistry& registry,
                                           platform::Log& log, WiringFailure* failure = nullptr);

}
