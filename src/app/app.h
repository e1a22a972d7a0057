#pragma once

#include "app/command_line.h"
#include "app/scenario.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/net/transport.h"

#include <memory>

namespace platform {
class AudioService;
class AudioSystem;
class Display;
class DrawSystem;
class PhysicsSystem;
class ProfileStore;
class UISystem;
class UrlOpener;
}

namespace app {

/// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

/// One run of the game: the services, the world, the scenes and the frame loop.
class App : public ScenarioHost
{
public:
    explicit App(const Options& options);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// Opens the services and checks all content. False (with the reason in the log) when the
    /// game cannot start: broken content, no display.
    bool Start();
    /// Plays until the player quits (or --frames runs out); returns the exit code.
    int Play();

    /// Runs one whole frame: input, hooks, routines, fixed steps, drawing, end of frame. A
    /// headless frame lasts exactly one frame at the target rate.
    void RunFrame() override;
    void DrawCurrentFrame() override;
    /// Runs the --scenario script; returns its exit code.
    int RunScenario();

    platform::World& GetWorld() override { return *m_world; }
    platform::SceneManager& Scenes() override { return *m_scenes; }
    const platform::ComponentRegistry& Registry() override { return m_registry; }
    platform::ProfileStore& Store() override { return *m_store; }
    platform::Log& GetLog() { return m_log; }
    platform::ContentLoader& Loader() { return *m_loader; }
    platform::Display* GetDisplay() override { return m_display.get(); }
    platform::Input& GetInput() override { return m_input; }
    /// The player or the system closed the window, or the game asked to quit.
    bool QuitRequested() const { return m_quit || (m_world && m_world->QuitRequested()); }

    /// Saves the last frame drawn as a PNG; false when there is no picture to save.
    bool Screenshot(const std::string& file);

private:
    void Draw();
    void HandleEvents();

    Options m_options;
    platform::Log m_log;
    platform::ComponentRegistry m_registry;
    std::unique_ptr<platform::ProfileStore> m_store;
    std::unique_ptr<platform::Display> m_display;
    std::unique_ptr<platform::Transport> m_transport;
    std::unique_ptr<platform::UrlOpener> m_urlOpener;
    std::unique_ptr<platform::AudioService> m_audio;
    std::unique_ptr<platform::PhysicsSystem> m_physics;
    std::unique_ptr<platform::AudioSystem> m_audioSystem;
    std::unique_ptr<platform::DrawSystem> m_draw;
    std::unique_ptr<platform::UISystem> m_ui;
    platform::Input m_input;
    std::unique_ptr<platform::ContentLoader> m_loader;
    std::unique_ptr<platform::World> m_world;
    std::unique_ptr<platform::SceneManager> m_scenes;
    std::int64_t m_lastFrameNs = 0;
    bool m_quit = false;
    // A headless run draws only the frames it saves: drawing in software costs far more than
    // simulating.
    bool m_frameDrawn = false;
};

}
