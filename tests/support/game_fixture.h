#pragma once

#include "app/components.h"
#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/content/settings.h"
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

/// A game world wired as the app wires it (app::WireServices), but headless and never drawn:
/// the profile in memory, the shipped settings of the test content kept in memory, no display,
/// the silent audio service, the offline transport (connection events raised by hand), an
/// input service the test feeds by hand, and the scene manager over the test content, with
/// `scene` of its list ("race" or "garage") loaded. Time passes only through Frame and Step, so
/// a test steps the game exactly.
class GameWorld
{
public:
    explicit GameWorld(std::uint64_t seed = 1, const std::string& scene = "race")
        : m_services(Wire(log, registry, seed)), physics(m_services->Physics()),
          input(m_services->GetInput()), transport(&m_services->GetTransport()),
          loader(m_services->Loader())
    {
        platform::ContentProblems problems;
        if (!Scenes().LoadList("scenes/scenes.json", problems) ||
            !Scenes().LoadNow(scene, problems))
            ADD_FAILURE() << "the test scene " << scene << " does not load:\n" << Join(problems);
    }

    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    platform::World& GetWorld() const { return m_services->World(); }
    platform::SceneManager& Scenes() const { return m_services->Scenes(); }
    platform::ProfileStore& Store() const { return m_services->Store(); }
    platform::Settings& GetSettings() const { return m_services->GetSettings(); }
    platform::Random& GetRandom() const { return GetWorld().GetRandom(); }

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
        return GetWorld().Instantiate(t->root, at, 0.0f);
    }

    /// Runs one frame that lasts `ticks` of game time (with as many fixed steps of 0.02 s as
    /// it owes), feeding the keys pressed and released since the last frame, then ends the
    /// frame (freeing destroyed objects, loading a requested scene) and, as a headless run of
    /// the app does, waits for a background scene load to be read.
    void Frame(platform::Ticks ticks)
    {
        input.BeginFrame(std::vector<platform::InputEvent>(m_keys.begin(), m_keys.end()));
        m_keys.clear();
        GetWorld().RunFrame(ticks);
        GetWorld().EndFrame();
        Scenes().Poll(true);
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
        return Join(problems.lines);
    }

    /// Quiet: its lines are kept for the test to read.
    platform::Log log;
    /// Every component type of the game (app::RegisterComponents).
    platform::ComponentRegistry registry;

private:
    static std::unique_ptr<app::GameServices>
    Wire(platform::Log& log, platform::ComponentRegistry& registry, std::uint64_t seed)
    {
        log.SetQuiet(true);
        app::RegisterComponents(registry);
        app::ServiceConfig config;
        config.contentRoots = ContentRoots();
        config.seed = seed;
        config.network = false;
        auto services = app::WireServices(config, registry, log);
        if (!services) {
            ADD_FAILURE() << "the test game cannot be wired:\n" << Join(log.Lines());
            std::abort();
        }
        return services;
    }
    static std::string Join(const std::vector<std::string>& lines)
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    std::unique_ptr<app::GameServices> m_services;

public:
    platform::PhysicsSystem& physics;
    /// Fed by Press and Release, once per frame.
    platform::Input& input;
    /// The link of a networked race: offline, scripted events only.
    platform::Transport* transport;
    /// Reads the test content (ContentRoots).
    platform::ContentLoader& loader;

private:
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
