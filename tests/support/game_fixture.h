#pragma once

#include "app/components.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/net/transport.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

/// What tests/data/content/cars/testcar.json holds, for checks against the template.
namespace testcar {
inline constexpr const char* kPath = "cars/testcar.json";
/// The template's root name: the prefix of its profile keys.
inline constexpr const char* kName = "testcar";
/// Horsepower.
inline constexpr float kHP = 200.0f;
/// Rev limit, rpm.
inline constexpr int kMaxRPM = 8000;
/// Top speed of each gear, km/h as shown.
inline constexpr std::array<float, 4> kGears{60.0f, 100.0f, 140.0f, 180.0f};
/// Friction of materials/front.json and materials/rear.json.
inline constexpr float kFrontFriction = 13.0f;
inline constexpr float kRearFriction = 5.0f;
/// Mass of the body, kg.
inline constexpr float kMass = 1200.0f;
/// Rim variants on each wheel; the wheel's last child is the drag-tire overlay.
inline constexpr std::size_t kRims = 3;
/// Height of the body's centre above a ground line its tyres rest on, world units.
inline constexpr float kRideHeight = 1.8f;
}

/// Heights of the two ground lines of the test scene "race", world units: the player's car
/// drives on "ground", the opponent (physics layer 9) on "ground_bot"; the two never meet.
inline constexpr float kGroundY = 0.0f;
inline constexpr float kBotGroundY = -20.0f;

/// The content folders of the tests: tests/data/content, then the generated sounds.
inline std::vector<std::filesystem::path> ContentRoots()
{
    return {std::filesystem::path(DRAGRACE_TEST_DATA_DIR) / "content", DRAGRACE_GENERATED_DIR};
}

/// A game world wired as the app wires it, but headless: the physics system, the audio system
/// on the silent service, the draw system (nothing is drawn without a display), an input
/// service the test feeds by hand, a profile in memory and the scene manager over the test
/// content, with `scene` of its list ("race" or "garage") loaded. Time passes only through
/// Frame and Step, so a test steps the game exactly.
class GameWorld
{
public:
    explicit GameWorld(std::uint64_t seed = 1, const std::string& scene = "race")
        : store(platform::ProfileStore::OpenInMemory(log)), physics(log),
          audio(platform::CreateAudioService(platform::AudioMode::Null, log)),
          loader(registry, ContentRoots()), m_world(std::make_unique<platform::World>(log, seed))
    {
        log.SetQuiet(true);
        app::RegisterComponents(registry);
        store->JoinWorld(*m_world);
        m_world->AddSystem(physics);
        m_world->SetService(&physics);
        m_world->SetService(&input);
        m_world->SetService(transport.get());
        m_audioSystem = std::make_unique<platform::AudioSystem>(*m_world, *audio);
        m_draw = std::make_unique<platform::DrawSystem>(*m_world);
        m_scenes = std::make_unique<platform::SceneManager>(*m_world, loader);
        m_world->SetService(m_scenes.get());
        m_scenes->OnLoaded([this](const platform::SceneDef& def) {
            physics.Configure(def.physics);
            m_draw->SetSceneBackground(def.background);
        });
        platform::ContentProblems problems;
        if (!m_scenes->LoadList("scenes/scenes.json", problems) ||
            !m_scenes->LoadNow(scene, problems))
            ADD_FAILURE() << "the test scene " << scene << " does not load:\n" << Join(problems);
    }

    // The objects go before the systems and services they use, as in the app.
    ~GameWorld()
    {
        m_scenes.reset();
        m_world.reset();
        m_draw.reset();
        m_audioSystem.reset();
    }

    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    platform::World& GetWorld() const { return *m_world; }
    platform::SceneManager& Scenes() const { return *m_scenes; }
    platform::ProfileStore& Store() const { return *store; }
    platform::Random& GetRandom() const { return m_world->GetRandom(); }

    /// A template of the test content. Broken test content stops the run with its problems:
    /// no test can mean anything without it.
    platform::TemplateRef Template(const std::string& path)
    {
        platform::ContentProblems problems;
        platform::TemplateRef t = loader.LoadTemplate(path, problems);
        if (!t) {
            ADD_FAILURE() << "the test template " << path << " does not load:\n" << Join(problems);
            std::abort();
        }
        return t;
    }

    /// A copy of `t` whose root carries another name: another car of the same build, with
    /// profile keys of its own.
    static platform::TemplateRef Renamed(const platform::TemplateRef& t, std::string name)
    {
        auto copy = std::make_shared<platform::Prefab>(*t);
        copy->root.name = std::move(name);
        return copy;
    }

    /// Makes a copy of `t` at `at`, unrotated, named like the template's root. Its creation
    /// hooks have run when this returns; its set-up runs in the next frame.
    platform::Object& Spawn(const platform::TemplateRef& t, platform::Vec3 at)
    {
        return m_world->Instantiate(t->root, at, 0.0f);
    }

    /// Runs one frame that lasts `ticks` of game time (with as many fixed steps of 0.02 s as
    /// it owes), feeding the keys pressed and released since the last frame, then ends the
    /// frame (freeing destroyed objects, loading a requested scene) and, as a headless run of
    /// the app does, waits for a background scene load to be read.
    void Frame(platform::Ticks ticks)
    {
        input.BeginFrame(std::vector<platform::InputEvent>(m_keys.begin(), m_keys.end()));
        m_keys.clear();
        m_world->RunFrame(ticks);
        m_world->EndFrame();
        m_scenes->Poll(true);
    }
    /// A frame in which no game time passes: pending set-ups and frame hooks run, no step.
    void RunSetUps() { Frame(0); }
    /// `steps` frames of one fixed step each.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            Frame(platform::kStepTicks);
    }

    /// The key goes down in the next frame and stays held until Release.
    void Press(platform::Key key) { m_keys.push_back({key, true, false}); }
    void Release(platform::Key key) { m_keys.push_back({key, false, false}); }

    static std::string Join(const platform::ContentProblems& problems)
    {
        std::string all;
        for (const std::string& line : problems.lines)
            all += line + "\n";
        return all;
    }

    /// Quiet: its lines are kept for the test to read.
    platform::Log log;
    /// Every component type of the game (app::RegisterComponents).
    platform::ComponentRegistry registry;
    /// The profile, in memory only.
    std::unique_ptr<platform::ProfileStore> store;
    platform::PhysicsSystem physics;
    /// The silent audio service.
    std::unique_ptr<platform::AudioService> audio;
    /// Fed by Press and Release, once per frame.
    platform::Input input;
    /// The link of a networked race: offline, scripted events only.
    std::unique_ptr<platform::Transport> transport = platform::CreateOfflineTransport();
    /// Reads the test content (ContentRoots).
    platform::ContentLoader loader;

private:
    std::unique_ptr<platform::World> m_world;
    std::unique_ptr<platform::AudioSystem> m_audioSystem;
    std::unique_ptr<platform::DrawSystem> m_draw;
    std::unique_ptr<platform::SceneManager> m_scenes;
    std::vector<platform::KeyEvent> m_keys;
};

/// The car component of a car object (a programmer error stops the run when there is none).
inline vehicle::car& CarOf(const platform::Object& object)
{
    auto* c = object.Get<vehicle::car>();
    if (!c) {
        ADD_FAILURE() << object.Name() << " carries no car";
        std::abort();
    }
    return *c;
}

/// True when `now` has been drawn from since it was `before`: a routine that rolls a die ran.
inline bool DrewFrom(const platform::Random& before, const platform::Random& now)
{
    platform::Random a = before;
    platform::Random b = now;
    return a.Next() != b.Next();
}

}
