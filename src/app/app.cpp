#include "app/app.h"

#include "app/components.h"
#include "app/content_location.h"
#include "app/interrupt.h"
#include "platform/ads/adverts.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content_fingerprint.h"
#include "platform/content/program_folder.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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
// In the per-user cache folder: the content last checked whole without a problem.
constexpr const char* kContentCheckRecord = "content_checked.txt";
constexpr const char* kSceneList = "scenes/scenes.json";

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

App::App(const Options& options) : m_options(options), m_shell(CreateProgramShell(options))
{
    RegisterComponents(m_registry);
}

App::~App()
{
    m_services.reset();
    m_shell->Closed();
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

void App::ApplyVolumes()
{
    const platform::SettingsValues& values = GetSettings().Values();
    // A covering advert silences the paused game, as a phone's advert does.
    platform::AudioSystem& audio = m_services->Audio();
    audio.SetMasterVolume(m_covered ? 0.0f : values.masterVolume);
    audio.SetGroupVolumes(values.musicVolume, values.effectsVolume);
}

void App::ApplySettings(const platform::SettingsValues& values)
{
    ApplyVolumes();
    Adverts().SetOn(values.adverts);
    platform::Display& display = *GetDisplay();
    if (!m_options.headless && display.Fullscreen() != values.fullscreen &&
        !display.SetFullscreen(values.fullscreen))
        m_log.Warn(display.LastError());
}

bool App::Start()
{
    const ContentLocation content = LocateContent(m_options.content, std::getenv(kContentVariable),
                                                  ContentCandidates(platform::ProgramFolder()));
    if (content.folder.empty()) {
        m_log.Error(content.problem);
        return false;
    }
    ServiceConfig config;
    config.contentRoots = ContentRoots(content.folder);
    config.seed = SeedFor(m_options, static_cast<std::uint64_t>(NowNs()));
    // A scripted run never touches the player's own save or settings unless it is asked to.
    const bool scripted = !m_options.scenario.empty() || !m_options.strip.empty();
    if (!m_options.profile.empty())
        config.profile = m_options.profile;
    else if (!scripted)
        config.profile = platform::ProfileStore::DefaultPath();
    config.settingsDefaults = {kSettingsDefaults};
    for (const std::string& overlay : m_shell->SettingsOverlays())
        config.settingsDefaults.push_back(overlay);
    config.settingsFile = m_options.settings;
    if (config.settingsFile.empty() && !scripted)
        config.settingsFile = platform::ProfileStore::DefaultPath().parent_path() / "settings.json";
    // The window opens at the size the settings keep: read once the settings are.
    platform::DisplayConfig& display = config.display.emplace();
    display.title = kTitle;
    display.mode = Windowed() ? platform::DisplayMode::Window : platform::DisplayMode::Offscreen;
    // A scripted run in a window runs its frames one after the other, as headless.
    display.vsync = !m_options.headless;
    config.headless = m_options.headless;
    config.racePort = m_options.racePort;
    config.windowFromSettings = !m_options.headless;
    config.quarterMileScenes = kSceneList;

    WiringFailure failure = WiringFailure::None;
    m_services = WireServices(config, m_registry, m_log, &failure);
    if (!m_services) {
        if (failure == WiringFailure::Store)
            TellStartFailure(); // the store has said why, in one line
        return false;
    }
    if (!m_options.headless && !GetDisplay()->SetIcon(Loader().Find(kIcon)))
        m_log.Warn(GetDisplay()->LastError());
    m_shell->Join(*m_services, m_log);
    ApplyVolumes();
    GetSettings().OnChanged([this](const platform::SettingsValues& v) { ApplySettings(v); });

    // Every scene and everything it uses is checked before the game shows anything, unless
    // this program checked these very files whole before: each scene is still checked as it
    // is read, by its load. A scripted run checks everything, and keeps no record in the
    // player's folders. The record is kept only when no file changed during the check.
    platform::SceneManager& scenes = Scenes();
    platform::ContentProblems problems;
    const std::filesystem::path cache =
        scripted ? std::filesystem::path{} : platform::UserCacheFolder();
    const platform::ContentCheckRecord record(cache.empty() ? cache : cache / kContentCheckRecord);
    const std::string fingerprint =
        cache.empty() ? std::string{} : platform::ContentFingerprint(config.contentRoots);
    if (scenes.LoadList(kSceneList, problems) && !record.Holds(fingerprint) &&
        scenes.CheckAll(problems) && !fingerprint.empty() &&
        platform::ContentFingerprint(config.contentRoots) == fingerprint)
        record.Keep(fingerprint);
    if (!problems.Empty()) {
        for (const std::string& line : problems.lines)
            m_log.Error(line);
        return false;
    }
    const std::string first = m_options.scene.empty() ? scenes.List().front() : m_options.scene;
    if (!scenes.LoadNow(first, problems)) {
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
    GetDisplay()->PollEvents(events);
    m_shell->Heard(events);
    for (const platform::InputEvent& e : events) {
        if (std::holds_alternative<platform::QuitEvent>(e))
            m_quit = true;
        // Input later in this frame maps through the new size.
        if (std::holds_alternative<platform::WindowResizedEvent>(e)) {
            m_services->Draw().SetViewport(GetDisplay()->OutputSize());
            if (!m_options.headless && !GetDisplay()->Fullscreen()) {
                const platform::PixelSize size = GetDisplay()->WindowSize();
                GetSettings().Change([size](platform::SettingsValues& v) {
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
            GetSettings().Change([](platform::SettingsValues& v) { v.fullscreen = !v.fullscreen; });
    }

    const bool covering = Adverts().Covering();
    if (covering != m_covered) {
        m_covered = covering;
        ApplyVolumes();
        // What the player held before the advert came up is let go.
        if (covering)
            ReleaseHeld();
    }
    if (covering && !m_paused)
        Adverts().CoverFrame(events, seconds);
    if (covering || m_paused) {
        // The game hears nothing of the player while an advert covers it or it is paused.
        std::erase_if(events, platform::IsPlayerInput);
    }
    GetInput().SetScreenHeight(static_cast<float>(GetDisplay()->OutputSize().height));
    GetInput().BeginFrame(events);
    m_services->UI().HandleEvents(events);
}

void App::RunFrame()
{
    platform::Clock& clock = GetWorld().GetClock();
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
    GetWorld().RunFrame(clock.FrameCount() < 0 || m_covered ? 0 : delta);
    m_frameDrawn = false;
    if (Windowed())
        Draw();
    GetWorld().EndFrame();
    Scenes().Poll(m_options.headless);
}

bool App::SetRealTime(bool realTime)
{
    m_realTime = realTime;
    m_lastFrameNs = NowNs();
    return true;
}

bool App::Interactive() const
{
    if (m_services->Scenes().CurrentIndex() == 0)
        return false;
    for (const platform::Object* root : m_services->World().Roots())
        if (AnyPressableButton(*root, m_services->UI()))
            return true;
    return false;
}

void App::ReleaseHeld()
{
    GetInput().ReleaseAll();
    m_services->UI().ReleaseAll();
}

void App::Hold(bool held, bool anew)
{
    if (anew) {
        ReleaseHeld();
        m_lastFrameNs = NowNs();
    }
    m_paused = held;
}

bool App::QuitRequested() const
{
    return m_quit || (m_services && m_services->World().QuitRequested());
}

const platform::Clock& App::GameClock() const
{
    return m_services->World().GetClock();
}

void App::SaveAll()
{
    Store().Flush();
    GetSettings().Save();
}

void App::DrawCurrentFrame()
{
    // A window's last frame is already presented and cannot be read back: draw it again.
    if (!m_frameDrawn || Windowed())
        m_services->Draw().Draw(*GetDisplay());
    m_frameDrawn = true;
}

void App::Draw()
{
    m_frameDrawn = true;
    m_services->Draw().Draw(*GetDisplay());
    GetDisplay()->Present();
}

bool App::Interrupted() const
{
    return Interruption() != 0;
}

int App::Play()
{
    m_shell->Play(*this);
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

void App::ExitNow(int code)
{
    m_services->CloseLasting();
    m_shell->Closed();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool App::Screenshot(const std::string& file)
{
    // A hardware renderer can only read back a frame before it is presented: draw it afresh.
    m_services->Draw().Draw(*GetDisplay());
    const bool saved = GetDisplay()->SavePng(file);
    GetDisplay()->Present();
    m_frameDrawn = true;
    if (!saved)
        m_log.Error(GetDisplay()->LastError()); // it names the file and says why
    return saved;
}

}
