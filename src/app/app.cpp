#include "app/app.h"

#include "app/components.h"
#include "app/content_location.h"
#include "app/interrupt.h"
#include "platform/ads/adverts.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_components.h"
#include "platform/content/advert_cards.h"
#include "platform/content/program_folder.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"
#include "race/net_messages.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace app {
namespace {

std::int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The window's title bar and the name the window system shows for the game.
constexpr const char* kTitle = "Drag Race";
constexpr const char* kIcon = "art/ui/app_icon.svg";
constexpr const char* kSettingsDefaults = "settings.json";
#ifdef __EMSCRIPTEN__
// What a web page changes of the shipped defaults.
constexpr const char* kWebSettingsDefaults = "settings_web.json";
#endif
constexpr const char* kAdvertCards = "ads/cards.json";
constexpr const char* kAdvertClose = "art/ui/button_round.svg";

// The folders the loader reads: the content folder, then the sounds made at build time, which
// an install puts in "generated" beside its content and a build tree keeps in its own folder.
std::vector<std::filesystem::path> ContentRoots(const std::filesystem::path& content)
{
    std::vector<std::filesystem::path> roots{content};
    std::error_code ec;
    const std::filesystem::path installed = content.parent_path() / "generated";
    if (std::filesystem::is_directory(installed, ec))
        roots.push_back(installed);
    else if (std::filesystem::is_directory(DRAGRACE_GENERATED_DIR, ec))
        roots.emplace_back(DRAGRACE_GENERATED_DIR);
    return roots;
}

// A button the player can press: shown, interactable, and the control a press on it reaches.
bool AnyPressableButton(const platform::Object& object, const platform::UISystem& ui)
{
    if (!object.Active())
        return false;
    const auto* button = object.Get<platform::Button>();
    const auto* rect = object.Get<platform::UIRect>();
    if (button && button->interactable && rect && rect->Placed() &&
        ui.ControlAt(rect->ScreenPivot()) == button)
        return true;
    for (const platform::Object* child : object.Children())
        if (AnyPressableButton(*child, ui))
            return true;
    return false;
}

}

App::App(const Options& options) : m_options(options)
{
    RegisterComponents(m_registry);
}

App::~App()
{
    // Objects go before the systems and services they use; the store saves what is pending last.
    m_scenes.reset();
    m_world.reset();
    m_adverts.reset();
#ifdef __EMSCRIPTEN__
    m_storageSync.reset();
#endif
    m_ui.reset();
    m_draw.reset();
    m_audioSystem.reset();
    m_physics.reset();
    m_audio.reset();
    if (m_store)
        m_store->Flush();
    if (m_settings)
        m_settings->Save();
#ifdef __EMSCRIPTEN__
    // The page keeps the closed file: closing removes SQLite's logs, which a copy taken now
    // would miss.
    m_store.reset();
    platform::browser::SyncStorage();
#endif
}

bool App::OpenSettings()
{
    platform::ContentProblems problems;
    const std::filesystem::path defaultsFile = m_loader->Find(kSettingsDefaults);
    std::optional<platform::SettingsValues> defaults;
    if (defaultsFile.empty())
        problems.lines.push_back(std::string("content/") + kSettingsDefaults + ": file not found");
    else
        defaults = platform::Settings::ReadDefaults(
            defaultsFile, std::string("content/") + kSettingsDefaults, problems);
#ifdef __EMSCRIPTEN__
    // A page has no advert network, and the house cards would cover the page: no adverts.
    const std::filesystem::path webFile = m_loader->Find(kWebSettingsDefaults);
    if (defaults && webFile.empty()) {
        problems.lines.push_back(std::string("content/") + kWebSettingsDefaults +
                                 ": file not found");
        defaults.reset();
    }
    if (defaults)
        defaults = platform::Settings::ReadOver(
            *defaults, webFile, std::string("content/") + kWebSettingsDefaults, problems);
#endif
    if (!defaults) {
        for (const std::string& line : problems.lines)
            m_log.Error(line);
        return false;
    }
    // A scripted run never touches the player's own settings unless it is asked to.
    std::filesystem::path file = m_options.settings;
    if (file.empty() && m_options.scenario.empty() && m_options.strip.empty())
        file = platform::ProfileStore::DefaultPath().parent_path() / "settings.json";
    m_settings = std::make_unique<platform::Settings>(*defaults, file, m_log);
    return true;
}

bool TellsStartFailureInABox(const Options& options)
{
    return !options.headless && options.scenario.empty() && options.strip.empty();
}

void App::TellStartFailure()
{
    if (!TellsStartFailureInABox(m_options))
        return;
    const std::vector<std::string> lines = m_log.Lines();
    if (lines.empty())
        return;
    constexpr std::string_view kErrorPrefix = "error: ";
    std::string message = lines.back();
    if (message.starts_with(kErrorPrefix))
        message.erase(0, kErrorPrefix.size());
    if (!message.empty())
        message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
    platform::ShowErrorBox(kTitle, message + ".");
}

void App::OpenAdverts(std::uint64_t seed)
{
    platform::ContentProblems problems;
    platform::HouseAdvertConfig house;
    house.cards = platform::ReadAdvertCards(*m_loader, kAdvertCards, problems);
    for (const std::string& line : problems.lines)
        m_log.Warn(line);
    house.closeImage = m_loader->Find(kAdvertClose);
    house.gameTime = [world = m_world.get()] { return world->GetClock().Seconds(); };
    house.racesFinished = [store = m_store.get()] { return store->GetInt(profile::kRaces); };
    house.output = m_display->OutputSize();
    house.seed = seed;
    const platform::SettingsValues& values = m_settings->Values();
    m_adverts = platform::CreateAdvertService(values.advertProvider, values.adverts,
                                              std::move(house), m_log);
    m_world->SetService<platform::AdvertService>(m_adverts.get());
    // The advert is drawn over everything, the UI included.
    m_draw->AddOverlay([this](platform::Display& display) { m_adverts->Draw(display); });
}

void App::ApplyVolumes()
{
    const platform::SettingsValues& values = m_settings->Values();
    // A covering advert silences the paused game, as a phone's advert does.
    m_audioSystem->SetMasterVolume(m_covered ? 0.0f : values.masterVolume);
    m_audioSystem->SetGroupVolumes(values.musicVolume, values.effectsVolume);
}

void App::ApplySettings(const platform::SettingsValues& values)
{
    ApplyVolumes();
    m_adverts->SetOn(values.adverts);
    if (!m_options.headless && m_display->Fullscreen() != values.fullscreen &&
        !m_display->SetFullscreen(values.fullscreen))
        m_log.Warn(m_display->LastError());
}

bool App::Start()
{
    const ContentLocation content = LocateContent(m_options.content, std::getenv(kContentVariable),
                                                  ContentCandidates(platform::ProgramFolder()));
    if (content.folder.empty()) {
        m_log.Error(content.problem);
        return false;
    }
    const auto timeSeed = static_cast<std::uint64_t>(NowNs());
    m_world = std::make_unique<platform::World>(m_log, SeedFor(m_options, timeSeed));

    // A scripted run never touches the player's own save unless it is asked to.
    if (m_options.profile.empty() && (!m_options.scenario.empty() || !m_options.strip.empty()))
        m_store = platform::ProfileStore::OpenInMemory(m_log);
    else if (m_options.profile.empty())
        m_store = platform::ProfileStore::Open(platform::ProfileStore::DefaultPath(), m_log);
    else
        m_store = platform::ProfileStore::Open(m_options.profile, m_log);
    if (!m_store) {
        TellStartFailure(); // the store has said why, in one line
        return false;
    }
    m_store->JoinWorld(*m_world);

    m_loader = std::make_unique<platform::ContentLoader>(m_registry, ContentRoots(content.folder));
#ifdef __EMSCRIPTEN__
    // The page loads the songs once the first screen answers.
    m_loader->ExpectLater(platform::browser::LateFiles());
    platform::browser::OnFileArrived([this](const std::string& path) {
        platform::ContentProblems problems;
        if (!m_loader->SoundArrived(path, problems))
            for (const std::string& line : problems.lines)
                m_log.Error(line);
    });
#endif
    if (!OpenSettings())
        return false;
    m_world->SetService(m_settings.get());

    const platform::SettingsValues& values = m_settings->Values();
    platform::DisplayConfig config;
    config.title = kTitle;
    config.mode = Windowed() ? platform::DisplayMode::Window : platform::DisplayMode::Offscreen;
    // A scripted run in a window runs its frames one after the other, as headless.
    config.vsync = !m_options.headless;
    if (!m_options.headless) {
        config.width = values.windowWidth;
        config.height = values.windowHeight;
        config.fullscreen = values.fullscreen;
    }
    m_display = platform::Display::Create(config, m_log);
    if (!m_display)
        return false; // the display has said why, in one line
    if (!m_options.headless && !m_display->SetIcon(m_loader->Find(kIcon)))
        m_log.Warn(m_display->LastError());
    m_world->SetService(m_display.get());
    // A scripted or headless run must not start a browser: it only notes the addresses. A
    // window tells the player on the screen when no browser opened a page.
    if (m_options.headless) {
        m_urlOpener = std::make_unique<platform::NotingUrlOpener>();
        m_world->SetService<platform::UrlOpener>(m_urlOpener.get());
    } else {
        m_urlOpener = std::make_unique<platform::SystemUrlOpener>();
        m_tellingUrlOpener = std::make_unique<platform::TellingUrlOpener>(*m_urlOpener, m_log);
        m_world->SetService<platform::UrlOpener>(m_tellingUrlOpener.get());
    }
    m_world->SetService(&m_input);
#ifdef __EMSCRIPTEN__
    // A phone's browser: the game is played with the fingers, and no keyboard is explained.
    m_input.SetTouchDevice(platform::browser::TouchScreen());
#endif
    m_transport = platform::CreateNetworkTransport(m_log);
    m_transport->SetIdentity(race::kNetProtocol, DRAGRACE_VERSION);
    // A headless run (a test, a script) races on this machine only, and hosts on a free port
    // unless told one, so that runs side by side never meet.
    m_transport->SetThisMachineOnly(m_options.headless);
    if (m_options.racePort)
        m_transport->SetRacePort(*m_options.racePort);
    else if (m_options.headless)
        m_transport->SetRacePort(0);
    m_transport->JoinWorld(*m_world);

    m_physics = std::make_unique<platform::PhysicsSystem>(m_log);
    m_world->AddSystem(*m_physics);
    m_world->SetService(m_physics.get());
    m_audio = platform::CreateAudioService(
        m_options.headless ? platform::AudioMode::Null : platform::AudioMode::Device, m_log);
    m_audioSystem = std::make_unique<platform::AudioSystem>(*m_world, *m_audio);
#ifdef __EMSCRIPTEN__
    platform::browser::ResumeSoundOnFirstTap();
    m_storageSync = std::make_unique<platform::browser::StorageSync>(*m_store);
    m_world->AddSystem(*m_storageSync);
#endif
    // The UI is drawn as the draw system's overlay, so the draw system comes first.
    m_draw = std::make_unique<platform::DrawSystem>(*m_world);
    m_ui = std::make_unique<platform::UISystem>(*m_world);
    OpenAdverts(SeedFor(m_options, timeSeed));
    if (m_tellingUrlOpener)
        m_draw->AddOverlay(
            [this](platform::Display& display) { m_tellingUrlOpener->Draw(display); });
    ApplyVolumes();
    m_settings->OnChanged([this](const platform::SettingsValues& v) { ApplySettings(v); });

    m_scenes = std::make_unique<platform::SceneManager>(*m_world, *m_loader);
    m_world->SetService(m_scenes.get());
    m_scenes->OnLoaded([this](const platform::SceneDef& def) {
        m_physics->Configure(def.physics);
        m_draw->SetSceneBackground(def.background);
    });

    // Every scene and everything it uses is checked before the game shows anything.
    platform::ContentProblems problems;
    if (m_scenes->LoadList("scenes/scenes.json", problems))
        m_scenes->CheckAll(problems);
    if (!problems.Empty()) {
        for (const std::string& line : problems.lines)
            m_log.Error(line);
        return false;
    }
    const std::string first = m_options.scene.empty() ? m_scenes->List().front() : m_options.scene;
    if (!m_scenes->LoadNow(first, problems)) {
        for (const std::string& line : problems.lines)
            m_log.Error(line);
        if (problems.Empty())
            m_log.Error("there is no scene \"" + first + "\"");
        return false;
    }
    m_lastFrameNs = NowNs();
    return true;
}

void App::HandleEvents(double seconds)
{
    std::vector<platform::InputEvent> events;
    m_display->PollEvents(events);
    for (const platform::InputEvent& e : events) {
        if (std::holds_alternative<platform::QuitEvent>(e))
            m_quit = true;
        // Input later in this frame maps through the new size.
        if (std::holds_alternative<platform::WindowResizedEvent>(e)) {
            m_draw->SetViewport(m_display->OutputSize());
            if (!m_options.headless && !m_display->Fullscreen()) {
                const platform::PixelSize size = m_display->WindowSize();
                m_settings->Change([size](platform::SettingsValues& v) {
                    v.windowWidth = size.width;
                    v.windowHeight = size.height;
                });
            }
        }
        // The platform may stop the game at any moment once it is in the background.
        if (std::holds_alternative<platform::AppBackgroundEvent>(e) ||
            std::holds_alternative<platform::AppTerminatingEvent>(e))
            SaveAll();
        const auto* key = std::get_if<platform::KeyEvent>(&e);
        if (key && key->key == platform::Key::F11 && key->down && !key->repeat &&
            !m_options.headless)
            m_settings->Change([](platform::SettingsValues& v) { v.fullscreen = !v.fullscreen; });
#ifdef __EMSCRIPTEN__
        if (!m_tapSeen && (std::holds_alternative<platform::FingerEvent>(e) ||
                           std::holds_alternative<platform::MouseButtonEvent>(e))) {
            m_tapSeen = true;
            platform::browser::FirstTapAnswered();
        }
#endif
    }

    const bool covering = m_adverts->Covering();
    if (covering != m_covered) {
        m_covered = covering;
        ApplyVolumes();
        // What the player held before the advert came up is let go.
        if (covering)
            ReleaseHeld();
    }
    if (covering && !m_paused)
        m_adverts->CoverFrame(events, seconds);
    if (covering || m_paused) {
        // The game hears nothing of the player while an advert covers it or it is paused.
        std::erase_if(events, [](const platform::InputEvent& e) {
            return std::holds_alternative<platform::KeyEvent>(e) ||
                   std::holds_alternative<platform::TextInputEvent>(e) ||
                   std::holds_alternative<platform::MouseMoveEvent>(e) ||
                   std::holds_alternative<platform::MouseButtonEvent>(e) ||
                   std::holds_alternative<platform::FingerEvent>(e);
        });
    }
    m_input.SetScreenHeight(static_cast<float>(m_display->OutputSize().height));
    m_input.BeginFrame(events);
    m_ui->HandleEvents(events);
}

void App::RunFrame()
{
    platform::Clock& clock = m_world->GetClock();
    platform::Ticks delta = clock.TargetFrameTicks();
    m_waitNs = 0;
    if (!m_options.headless) {
        const std::int64_t now = NowNs();
        delta = platform::SecondsToTicks(static_cast<double>(now - m_lastFrameNs) * 1e-9);
        m_lastFrameNs = now;
    } else if (m_realTime) {
        // The frame's game time passes on the wall clock too: wait for what is left of it.
        const std::int64_t frameNs = 1000000000LL / clock.TargetFrameRate();
        const std::int64_t awake = NowNs();
        const std::int64_t left = m_lastFrameNs + frameNs - awake;
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        m_waitNs = NowNs() - awake;
        // A run that fell behind catches up without waiting, as a window's clock does, and
        // as there, by a quarter of a second at most.
        m_lastFrameNs =
            std::max(m_lastFrameNs + frameNs,
                     NowNs() - static_cast<std::int64_t>(
                                   platform::TicksToSeconds(platform::kMaxFrameTicks) * 1e9));
    }
    HandleEvents(platform::TicksToSeconds(std::min(delta, platform::kMaxFrameTicks)));
    if (m_paused)
        return;
    // The game stands still under a covering advert: no game time passes.
    m_world->RunFrame(clock.FrameCount() < 0 || m_covered ? 0 : delta);
    m_frameDrawn = false;
    if (Windowed())
        Draw();
    m_world->EndFrame();
    m_scenes->Poll(m_options.headless);
}

bool App::SetRealTime(bool realTime)
{
    m_realTime = realTime;
    m_lastFrameNs = NowNs();
    return true;
}

bool App::Interactive() const
{
    if (m_scenes->CurrentIndex() == 0)
        return false;
    for (const platform::Object* root : m_world->Roots())
        if (AnyPressableButton(*root, *m_ui))
            return true;
    return false;
}

void App::ReleaseHeld()
{
    m_input.ReleaseAll();
    m_ui->ReleaseAll();
}

void App::SaveAll()
{
    m_store->Flush();
    m_settings->Save();
}

void App::DrawCurrentFrame()
{
    // A window's last frame is already presented and cannot be read back: draw it again.
    if (!m_frameDrawn || Windowed())
        m_draw->Draw(*m_display);
    m_frameDrawn = true;
}

void App::Draw()
{
    m_frameDrawn = true;
    m_draw->Draw(*m_display);
    m_display->Present();
}

bool App::Interrupted() const
{
    return Interruption() != 0;
}

int App::Play()
{
#ifdef __EMSCRIPTEN__
    // Everything is saved and the page copies it to the browser's storage at once, since the
    // tab may be closed or killed without another frame: when the page is put away, and when
    // the game ends.
    const auto save = [this] {
        SaveAll();
        platform::browser::SyncStorage();
    };
    platform::browser::OnPageHidden(save);
    // The page drives the frames and the game lives as long as the page.
    platform::browser::RunFrames([this, save] {
        // A pause of the page begun since the last frame lets go of what the player held, and
        // the game goes on from where it stood: the time of the pause is not owed.
        const platform::browser::PagePause pause = platform::browser::Pause();
        if (pause.count != m_pagePauses) {
            m_pagePauses = pause.count;
            ReleaseHeld();
            m_lastFrameNs = NowNs();
        }
        m_paused = pause.paused;
        RunFrame();
        const platform::Clock& clock = m_world->GetClock();
        platform::browser::ShowClock(clock.FrameCount(), clock.StepCount(), clock.Seconds());
        if (!m_pageShown) {
            m_pageShown = true;
            platform::browser::ShowFirstScreen();
        }
        // A page cannot close its tab: the game saves everything and stops, and the page says
        // that the tab can be closed.
        if (QuitRequested()) {
            save();
            platform::browser::EndGame();
        }
    });
#endif
    std::int64_t frames = 0;
    while (!QuitRequested() && !Interrupted()) {
        const std::int64_t start = NowNs();
        RunFrame();
        ++frames;
        if (m_options.frames && frames >= *m_options.frames)
            break;
        if (m_options.timeStart && Interactive()) {
            std::printf("dragrace: interactive after %d frames\n", static_cast<int>(frames));
            std::fflush(stdout);
            break;
        }
        if (!m_options.headless) {
            // Sleep off what is left of the frame the game asked for.
            const std::int64_t frameNs = 1000000000LL / m_world->GetClock().TargetFrameRate();
            const std::int64_t left = frameNs - (NowNs() - start);
            if (left > 1000000)
                std::this_thread::sleep_for(std::chrono::nanoseconds(left - 500000));
        }
    }
    return Finish(kExitOk);
}

int App::RunScenario()
{
    const int result = RunScenarioFile(m_options.scenario, *this, std::cout, std::cerr);
    return Finish(result);
}

int App::Finish(int result)
{
    // An interrupted run keeps what it has played and says it was stopped; the picture of a
    // run that did not end is not what it was asked for.
    if (Interrupted()) {
        SaveAll();
        return InterruptedExitCode(Interruption());
    }
    if (!m_options.screenshot.empty() && !Screenshot(m_options.screenshot))
        return kExitFailed;
    SaveAll();
    return result;
}

bool App::Screenshot(const std::string& file)
{
    // A hardware renderer can only read back a frame before it is presented: draw it afresh.
    m_draw->Draw(*m_display);
    const bool saved = m_display->SavePng(file);
    m_display->Present();
    m_frameDrawn = true;
    if (!saved)
        m_log.Error(m_display->LastError()); // it names the file and says why
    return saved;
}

}
