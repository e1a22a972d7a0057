#pragma once

// A race against the computer played through the App, as a good player drives it: revs at the
// line, lets go at the start, shifts near the limiter and holds nitrous from second gear on.
// Shared by the benchmarks that measure what one frame of such a race costs.
#include "app/app.h"
#include "platform/audio/audio_components.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace bench {

/// A profile file of the benchmark's own in a folder of its own under the temporary folder
/// (its passes/ beside it), removed when the session ends, so that no benchmark touches the
/// player's save.
class BenchProfile
{
public:
    explicit BenchProfile(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() /
                   ("dragrace_" + name + "_" + std::to_string(getpid())))
    {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
    }
    ~BenchProfile()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    BenchProfile(const BenchProfile&) = delete;
    BenchProfile& operator=(const BenchProfile&) = delete;
    std::string Path() const { return (m_folder / "profile.db").string(); }

private:
    std::filesystem::path m_folder;
};

/// Drives the player's car of the race scene the app shows, once per frame.
class RaceDriver
{
public:
    /// The hatch with nitrous, a prize of 100 and no cash: the profile of the whole-race
    /// benchmark.
    static void PrepareProfile(platform::ProfileStore& store)
    {
        store.SetInt("Car", 0);
        store.SetInt("Prize", 100);
        store.SetInt("Cash", 0);
        store.SetInt("hatchNitrousStage", 2);
    }

    /// Call before each frame of a freshly loaded race scene.
    void BeforeFrame(platform::World& world)
    {
        if (!m_hud)
            if (platform::Object* object = world.FindByName("HUD"))
                m_hud = object->Get<race::race_hud>();
        vehicle::car* player = Player();
        if (!player)
            return;
        if (!m_hud->Started) {
            m_hud->SetGas(true);
            return;
        }
        m_hud->SetGas(false);
        const float limiter = static_cast<float>(player->MaxRPM) / 7000.0f;
        const float pitch = player->EngineSound ? player->EngineSound->pitch : 0.0f;
        if (!player->Clutch && pitch > limiter * 0.97f &&
            player->g < static_cast<int>(player->Gears.size()) - 1)
            m_hud->ShiftUp();
        if (player->g >= 1)
            m_hud->ShotNitrous(1);
    }

    vehicle::car* Player() const
    {
        return m_hud && m_hud->car ? m_hud->car->Get<vehicle::car>() : nullptr;
    }
    bool Started() const { return m_hud && m_hud->Started; }
    bool Finished() const { return m_hud && m_hud->Rewarded; }
    /// Forgets the HUD: the next race scene has a new one.
    void Reset() { m_hud = nullptr; }

private:
    race::race_hud* m_hud = nullptr;
};

/// The options of a headless run of the day strip with a fixed seed and its own profile.
inline app::Options RaceOptions(const BenchProfile& profile, bool headless = true)
{
    app::Options options;
    options.headless = headless;
    options.scene = "race_1";
    options.seed = 7;
    options.profile = profile.Path();
    return options;
}

}
