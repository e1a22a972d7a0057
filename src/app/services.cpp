#include "app/services.h"

#include "app/replay.h"
#include "app/strip_worker.h"
#include "platform/ads/adverts.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_components.h"
#include "platform/content/advert_cards.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/http/http_fetcher.h"
#include "platform/net/transport.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"
#include "race/club.h"
#include "race/net_messages.h"
#include "race/pass_ghost.h"
#include "race/pass_recorder.h"
#include "race/shared_passes.h"

#include <map>
#include <utility>

namespace app {
namespace {

// Makes a ghost's track by replaying its pass on a replayer of its own, wired at the first
// ghost over the game's own content.
class ReplayingGhostMaker final : public race::GhostMaker
{
public:
    explicit ReplayingGhostMaker(const platform::ContentLoader& loader) : m_loader(loader) {}
    bool Track(const platform::PassData& pass, race::GhostTrack& track) override
    {
        // The game's own content, and the sounds it still expects (a page's songs).
        if (!m_replayer)
            m_replayer = std::make_unique<Replayer>(m_loader.Roots(), m_loader.ExpectedLater());
        track.poses.clear();
        const ReplayResult result = m_replayer->Replay(pass, nullptr, &track);
        return result.Usable() && result.finished;
    }

private:
    const platform::ContentLoader& m_loader;
    std::unique_ptr<Replayer> m_replayer;
};

constexpr const char* kAdvertCards = "ads/cards.json";
constexpr const char* kAdvertClose = "art/ui/button_round.svg";

// The shipped settings: the first file with every key, each later one over it. Nothing, with
// every problem in the log, when one is missing or broken.
std::optional<platform::SettingsValues> ReadShippedSettings(const std::vector<std::string>& files,
                                                            platform::ContentLoader& loader,
                                                            platform::Log& log)
{
    platform::ContentProblems problems;
    std::optional<platform::SettingsValues> values;
    for (const std::string& name : files) {
        const std::filesystem::path file = loader.Find(name);
        if (file.empty()) {
            problems.lines.push_back("content/" + name + ": file not found");
            values.reset();
            break;
        }
        values = values ? platform::Settings::ReadOver(*values, file, "content/" + name, problems)
                        : platform::Settings::ReadDefaults(file, "content/" + name, problems);
        if (!values)
            break;
    }
    if (files.empty())
        problems.lines.push_back("no shipped settings file was named");
    for (const std::string& line : problems.lines)
        log.Error(line);
    return problems.Empty() ? values : std::nullopt;
}

}

GameServices::~GameServices()
{
    // The worker stops first: it has a world of its own, and the registry and log it uses
    // outlive the services. Objects go before the systems and services they use; the store
    // saves what is pending last.
    m_quarterMiles.reset();
    m_scenes.reset();
    m_world.reset();
    m_club.reset();
    m_http.reset();
    m_passes.reset();
    m_sharedPasses.reset();
    m_traces.reset();
    m_ghosts.reset();
    m_adverts.reset();
    m_ui.reset();
    m_draw.reset();
    m_audioSystem.reset();
    m_physics.reset();
    m_audio.reset();
    if (m_store)
        m_store->Flush();
    if (m_settings)
        m_settings->Save();
    // Closing removes SQLite's logs: the file is whole once the services are gone.
    m_store.reset();
}

void GameServices::CloseLasting()
{
    // As the destructor does, in its order, leaving out what the system frees.
    m_quarterMiles.reset();
    m_scenes.reset();
    m_world.reset();
    m_club.reset();
    m_http.reset();
    m_passes.reset();
    m_sharedPasses.reset();
    m_store->Flush();
    m_settings->Save();
    m_store.reset();
    m_transport.reset();
}

std::unique_ptr<GameServices> WireServices(const ServiceConfig& config,
                                           const platform::ComponentRegistry& registry,
                                           platform::Log& log, WiringFailure* failure)
{
    const auto fail = [failure](WiringFailure why) {
        if (failure)
            *failure = why;
        return nullptr;
    };
    if (failure)
        *failure = WiringFailure::None;
    std::unique_ptr<GameServices> s(new GameServices);
    s->m_world = std::make_unique<platform::World>(log, config.seed);
    platform::World& world = *s->m_world;

    s->m_store = config.profile ? platform::ProfileStore::Open(*config.profile, log)
                                : platform::ProfileStore::OpenInMemory(log);
    if (!s->m_store)
        return fail(WiringFailure::Store); // the store has said why, in one line
    s->m_store->JoinWorld(world);

    s->m_loader = std::make_unique<platform::ContentLoader>(registry, config.contentRoots);
    std::optional<platform::SettingsValues> defaults =
        ReadShippedSettings(config.settingsDefaults, *s->m_loader, log);
    if (!defaults)
        return fail(WiringFailure::Settings);
    s->m_settings = std::make_unique<platform::Settings>(*defaults, config.settingsFile, log);
    world.SetService(s->m_settings.get());

    if (config.display) {
        platform::DisplayConfig display = *config.display;
        if (config.windowFromSettings) {
            const platform::SettingsValues& values = s->m_settings->Values();
            display.width = values.windowWidth;
            display.height = values.windowHeight;
            display.fullscreen = values.fullscreen;
        }
        s->m_display = platform::Display::Create(display, log);
        if (!s->m_display)
            return fail(WiringFailure::Display); // the display has said why, in one line
        world.SetService(s->m_display.get());
    }
    // A headless run must not start a browser: it only notes the addresses. A window tells the
    // player on the screen when no browser opened a page.
    if (config.headless) {
        s->m_urlOpener = std::make_unique<platform::NotingUrlOpener>();
        world.SetService<platform::UrlOpener>(s->m_urlOpener.get());
    } else {
        s->m_urlOpener = std::make_unique<platform::SystemUrlOpener>();
        s->m_tellingUrlOpener = std::make_unique<platform::TellingUrlOpener>(*s->m_urlOpener, log);
        world.SetService<platform::UrlOpener>(s->m_tellingUrlOpener.get());
    }
    world.SetService(&s->m_input);

    s->m_transport =
        config.network ? platform::CreateNetworkTransport(log) : platform::CreateOfflineTransport();
    s->m_transport->SetIdentity(race::kNetProtocol, DRAGRACE_VERSION);
    // A headless run (a test, a script) races on this machine only, and hosts on a free port
    // unless told one, so that runs side by side never meet.
    s->m_transport->SetThisMachineOnly(config.headless);
    if (config.racePort)
        s->m_transport->SetRacePort(*config.racePort);
    else if (config.headless)
        s->m_transport->SetRacePort(0);
    s->m_transport->JoinWorld(world);

    s->m_physics = std::make_unique<platform::PhysicsSystem>(log);
    world.AddSystem(*s->m_physics);
    world.SetService(s->m_physics.get());
    s->m_audio = platform::CreateAudioService(
        config.headless ? platform::AudioMode::Null : platform::AudioMode::Device, log);
    s->m_audioSystem = std::make_unique<platform::AudioSystem>(world, *s->m_audio);
    // The UI is drawn as the draw system's overlay, so the draw system comes first.
    s->m_draw = std::make_unique<platform::DrawSystem>(world);
    s->m_ui = std::make_unique<platform::UISystem>(world);

    platform::ContentProblems problems;
    platform::HouseAdvertConfig house;
    house.cards = platform::ReadAdvertCards(*s->m_loader, kAdvertCards, problems);
    // A world with adverts that need no cards (a page, a test) does not miss them.
    if (defaults->advertProvider == platform::kHouseAdverts)
        for (const std::string& line : problems.lines)
            log.Warn(line);
    house.closeImage = s->m_loader->Find(kAdvertClose);
    house.gameTime = [&world] { return world.GetClock().Seconds(); };
    house.racesFinished = [store = s->m_store.get()] { return store->GetInt(profile::kRaces); };
    if (s->m_display)
        house.output = s->m_display->OutputSize();
    house.seed = config.seed;
    const platform::SettingsValues& values = s->m_settings->Values();
    s->m_adverts =
        platform::CreateAdvertService(values.advertProvider, values.adverts, std::move(house), log);
    world.SetService<platform::AdvertService>(s->m_adverts.get());
    // The advert is drawn over everything, the UI included, and a window's line about a page
    // over that.
    s->m_draw->AddOverlay(
        [adverts = s->m_adverts.get()](platform::Display& display) { adverts->Draw(display); });
    if (platform::TellingUrlOpener* telling = s->m_tellingUrlOpener.get())
        s->m_draw->AddOverlay([telling](platform::Display& display) { telling->Draw(display); });

    s->m_scenes = std::make_unique<platform::SceneManager>(world, *s->m_loader);
    world.SetService(s->m_scenes.get());
    s->m_scenes->OnLoaded(
        [physics = s->m_physics.get(), draw = s->m_draw.get()](const platform::SceneDef& def) {
            physics->Configure(def.physics);
            draw->SetSceneBackground(def.background);
        });

    const std::filesystem::path passes =
        config.profile ? race::PassesFolderBeside(*config.profile) : std::filesystem::path{};
    auto contentVersion =
        [loader = s->m_loader.get(),
         versions = std::map<std::string, std::string>{}](const std::string& scene) mutable {
            auto it = versions.find(scene);
            if (it == versions.end())
                it = versions.emplace(scene, PassContentVersion(*loader, scene)).first;
            return it->second;
        };
    s->m_passes =
        std::make_unique<race::PassRecorder>(world, DRAGRACE_VERSION, contentVersion, passes);
    s->m_passes->JoinWorld();
    s->m_sharedPasses = std::make_unique<race::SharedPasses>(world, contentVersion, passes);
    s->m_sharedPasses->JoinWorld();
    s->m_http = platform::CreateHttpFetcher(log);
    s->m_http->JoinWorld(world);
    s->m_club = std::make_unique<race::Club>(*s->m_http, *s->m_settings, *s->m_store,
                                             *s->m_sharedPasses, *s->m_passes, log);
    world.SetService(s->m_club.get());
    s->m_passes->OnPass(
        [club = s->m_club.get()](const platform::PassData& pass) { club->Completed(pass); });
    s->m_traces = std::make_unique<ReplayTraces>(config.contentRoots);
    world.SetService<race::PassTraces>(s->m_traces.get());
    if (!config.quarterMileScenes.empty()) {
        s->m_quarterMiles = std::make_unique<StripWorker>(
            config.contentRoots, config.settingsDefaults, config.quarterMileScenes, registry, log);
        world.SetService<garage::QuarterMileTimes>(s->m_quarterMiles.get());
        world.SetService(s->m_quarterMiles.get());
    }
    s->m_ghosts = std::make_unique<ReplayingGhostMaker>(*s->m_loader);
    world.SetService<race::GhostMaker>(s->m_ghosts.get());
    return s;
}

}
