#include "app/app.h"

#include "app/components.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_components.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace app {
namespace {

std::int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A run without a window opens no browser: it says which page it would have opened, so that a
// script can check the link.
class HeadlessUrlOpener final : public platform::UrlOpener
{
public:
    explicit HeadlessUrlOpener(platform::Log& log) : m_log(log) {}
    bool OpenUrl(const std::string& url) override
    {
        if (!platform::IsWebAddress(url))
            return false;
        m_log.Info("a headless run opens no web page: " + url);
        return true;
    }

private:
    platform::Log& m_log;
};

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
    m_ui.reset();
    m_draw.reset();
    m_audioSystem.reset();
    m_physics.reset();
    m_audio.reset();
    if (m_store)
        m_store->Flush();
}

bool App::Start()
{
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
        m_log.Error("cannot keep a profile, not even in memory");
        return false;
    }
    m_store->JoinWorld(*m_world);

    platform::DisplayConfig config;
    config.mode =
        m_options.headless ? platform::DisplayMode::Offscreen : platform::DisplayMode::Window;
    m_display = platform::Display::Create(config, m_log);
    if (!m_display)
        return false; // the display has said why, in one line
    m_world->SetService(m_display.get());
    m_world->SetService(&m_input);
    m_transport = platform::CreateOfflineTransport();
    m_world->SetService(m_transport.get());
    if (m_options.headless)
        m_urlOpener = std::make_unique<HeadlessUrlOpener>(m_log);
    else
        m_urlOpener = std::make_unique<platform::SystemUrlOpener>();
    m_world->SetService<platform::UrlOpener>(m_urlOpener.get());

    m_physics = std::make_unique<platform::PhysicsSystem>(m_log);
    m_world->AddSystem(*m_physics);
    m_world->SetService(m_physics.get());
    m_audio = platform::CreateAudioService(
        m_options.headless ? platform::AudioMode::Null : platform::AudioMode::Device, m_log);
    m_audioSystem = std::make_unique<platform::AudioSystem>(*m_world, *m_audio);
    // The UI is drawn as the draw system's overlay, so the draw system comes first.
    m_draw = std::make_unique<platform::DrawSystem>(*m_world);
    m_ui = std::make_unique<platform::UISystem>(*m_world);

    m_loader = std::make_unique<platform::ContentLoader>(
        m_registry,
        std::vector<std::filesystem::path>{DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR});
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

void App::HandleEvents()
{
    std::vector<platform::InputEvent> events;
    m_display->PollEvents(events);
    m_input.SetScreenHeight(static_cast<float>(m_display->OutputSize().height));
    if (auto* camera = platform::Camera::Main(*m_world))
        m_input.SetWorldScale(camera->PixelsPerUnit());
    m_input.BeginFrame(events);
    m_ui->HandleEvents(events);
    for (const platform::InputEvent& e : events) {
        if (std::holds_alternative<platform::QuitEvent>(e))
            m_quit = true;
        // Input later in this frame maps through the new size.
        if (std::holds_alternative<platform::WindowResizedEvent>(e))
            m_draw->SetViewport(m_display->OutputSize());
        // The platform may stop the game at any moment once it is in the background.
        if (std::holds_alternative<platform::AppBackgroundEvent>(e) ||
            std::holds_alternative<platform::AppTerminatingEvent>(e))
            m_store->Flush();
    }
}

void App::RunFrame()
{
    HandleEvents();
    platform::Clock& clock = m_world->GetClock();
    platform::Ticks delta = clock.TargetFrameTicks();
    if (!m_options.headless) {
        const std::int64_t now = NowNs();
        delta = platform::SecondsToTicks(static_cast<double>(now - m_lastFrameNs) * 1e-9);
        m_lastFrameNs = now;
    }
    m_world->RunFrame(clock.FrameCount() < 0 ? 0 : delta);
    m_frameDrawn = false;
    if (!m_options.headless)
        Draw();
    m_world->EndFrame();
    m_scenes->Poll(m_options.headless);
}

void App::DrawCurrentFrame()
{
    // A window's last frame is already presented and cannot be read back: draw it again.
    if (!m_frameDrawn || !m_options.headless)
        m_draw->Draw(*m_display);
    m_frameDrawn = true;
}

void App::Draw()
{
    m_frameDrawn = true;
    m_draw->Draw(*m_display);
    m_display->Present();
}

int App::Play()
{
    std::int64_t frames = 0;
    while (!QuitRequested()) {
        const std::int64_t start = NowNs();
        RunFrame();
        ++frames;
        if (m_options.frames && frames >= *m_options.frames)
            break;
        if (!m_options.headless) {
            // Sleep off what is left of the frame the game asked for.
            const std::int64_t frameNs = 1000000000LL / m_world->GetClock().TargetFrameRate();
            const std::int64_t left = frameNs - (NowNs() - start);
            if (left > 1000000)
                std::this_thread::sleep_for(std::chrono::nanoseconds(left - 500000));
        }
    }
    if (!m_options.screenshot.empty() && !Screenshot(m_options.screenshot))
        return kExitFailed;
    m_store->Flush();
    return kExitOk;
}

int App::RunScenario()
{
    const int result = RunScenarioFile(m_options.scenario, *this, std::cout, std::cerr);
    if (!m_options.screenshot.empty() && !Screenshot(m_options.screenshot))
        return kExitFailed;
    m_store->Flush();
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
        m_log.Error("cannot save the screenshot: " + m_display->LastError());
    return saved;
}

}
