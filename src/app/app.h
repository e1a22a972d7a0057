#pragma once

#include "app/command_line.h"
#include "app/program_shell.h"
#include "app/scenario.h"
#include "app/services.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <memory>

namespace platform {
class AdvertSwitch;
class Settings;
struct SettingsValues;
}

namespace app {

/// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

/// Whether a start that fails before the game's window opens (another copy playing the profile)
/// is also told in the system's error box: only for a run whose window the player would have
/// looked at, never a --headless run, a script (even in a window) or a --strip run, which are
/// read in the terminal.
bool TellsStartFailureInABox(const Options& options);

/// One run of the game: the services (WireServices), the scenes, the frame loop and the
/// program's shell around them.
class App : public ScenarioHost, private ShellGame
{
public:
    explicit App(const Options& options);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// Opens the services and checks all content. False (with the reason in the log) when the
    /// game cannot start: broken content, no display.
    bool Start();
    /// Plays until the player quits (or --frames runs out, or a signal stops it: see
    /// CatchInterrupts); returns the exit code.
    int Play();

    /// Runs one whole frame: input, hooks, routines, fixed steps, drawing, end of frame. A
    /// headless frame lasts exactly one frame at the target rate.
    void RunFrame() override;
    void DrawCurrentFrame() override;
    /// A headless run keeps to the wall clock from now on: each frame lasts at least its game
    /// time, as in a window (two games racing each other over the network need it).
    bool SetRealTime(bool realTime) override;
    double LastFrameWaitMs() const override { return static_cast<double>(m_waitNs) * 1e-6; }
    /// SIGINT or SIGTERM has asked the game to stop (see CatchInterrupts).
    bool Interrupted() const override;
    /// Runs the --scenario script; returns its exit code.
    int RunScenario();
    /// Ends the process with `code` once what outlasts it is closed
    /// (GameServices::CloseLasting) and the shell is told, without freeing what the system
    /// frees anyway: for a program whose game has played (Play, RunScenario) and saved.
    [[noreturn]] void ExitNow(int code);

    platform::World& GetWorld() override { return m_services->World(); }
    platform::SceneManager& Scenes() override { return m_services->Scenes(); }
    const platform::ComponentRegistry& Registry() override { return m_registry; }
    platform::ProfileStore& Store() override { return m_services->Store(); }
    platform::Log& GetLog() { return m_log; }
    platform::ContentLoader& Loader() { return m_services->Loader(); }
    platform::Display* GetDisplay() override { return m_services->GetDisplay(); }
    platform::Input& GetInput() override { return m_services->GetInput(); }
    platform::Settings& GetSettings() { return m_services->GetSettings(); }
    platform::AdvertSwitch& Adverts() { return m_services->Adverts(); }
    GameServices& Services() { return *m_services; }
    /// The player or the system closed the window, or the game asked to quit.
    bool QuitRequested() const override;

    /// Saves the last frame drawn as a PNG; false when there is no picture to save.
    bool Screenshot(const std::string& file);

private:
    // Shows the reason a start failed, the last line of the log, in the system's error box
    // when TellsStartFailureInABox.
    void TellStartFailure();
    void ApplySettings(const platform::SettingsValues& values);
    void ApplyVolumes();
    void Draw();
    // The frame's events: the app's own keys and window changes, then the advert while one
    // covers the game, else the game's input. `seconds` is the frame's length.
    void HandleEvents(double seconds);
    // Lets go of every key, finger and control the player holds, as if the player had: the
    // game stops hearing the player.
    void ReleaseHeld();
    void Hold(bool held, bool anew) override;
    // For --time-start: the first screen after boot has a control the player can press.
    bool Interactive() const override;
    const platform::Clock& GameClock() const override;
    // The run shows every frame in a window (a page's canvas in a browser): play, or a scripted
    // run with --window.
    bool Windowed() const { return !m_options.headless || m_options.window; }
    // Saves the profile and the settings for good: at the end, or when the platform may stop
    // the game.
    void SaveAll() override;
    /// Ends a run whose result is `result`: the screenshot asked for, the profile saved; the
    /// exit code of an interrupted run says so.
    int Finish(int result);

    Options m_options;
    platform::Log m_log;
    platform::ComponentRegistry m_registry;
    std::unique_ptr<ProgramShell> m_shell;
    std::unique_ptr<GameServices> m_services;
    std::int64_t m_lastFrameNs = 0;
    bool m_quit = false;
    bool m_realTime = false;
    // How long the last frame of a real-time run slept before its work.
    std::int64_t m_waitNs = 0;
    // The shell holds the game still (a page under its "Turn your phone" card, or hidden): its
    // frames pass no game time, run and draw nothing, and do not hear the player.
    bool m_paused = false;
    // An advert covered the game in the last frame: the game was paused and did not hear the
    // player.
    bool m_covered = false;
    // A headless run draws only the frames it saves: drawing in software costs far more than
    // simulating.
    bool m_frameDrawn = false;
};

}
