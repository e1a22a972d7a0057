#pragma once

#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/store/pass_file.h"
#include "vehicle/car.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ProfileStore;
}

namespace race {

class race_hud;
struct GhostTrack;

/// The profile values the set-up of the player's car `car` (a car of `gears` gears and `decals`
/// decal images) reads, as the profile holds them now.
std::vector<platform::PassSetupValue> ReadCarSetup(const platform::ProfileStore& store,
                                                   const std::string& car, int gears, int decals);
/// Writes `setup` into the profile over every value the set-up of `car` may read (those it
/// lacks read as never written): the car then sets itself up as the pass's car did. False
/// with `problem` set when a value is none that the set-up of `car` reads.
bool WriteCarSetup(platform::ProfileStore& store, const std::string& car,
                   const std::vector<platform::PassSetupValue>& setup, std::string& problem);

/// The passes folder beside the profile file `profile`.
std::filesystem::path PassesFolderBeside(const std::filesystem::path& profile);

/// Records the player's pass of every race against the computer: the director tells it when
/// the race is set up, the race's controls hand it each input (race_hud, race_keys, the car's
/// own keys), it keeps each frame's length, and the HUD tells it the finish. At the end of the
/// frame of the finish the pass is complete: it becomes the last pass, the car's best when it
/// is quicker than the best kept, and is written into the passes folder when there is one
/// (platform::PassShelf, off the game's thread; docs/passes.md). A world has one, as its service
/// and one of its systems.
class PassRecorder final : public platform::WorldSystem, public vehicle::DriverListener
{
public:
    /// `game` is the game's version; `contentVersion` gives the content version of a race
    /// scene; `folder` is the passes folder (empty: passes are kept in memory only).
    PassRecorder(platform::World& world, std::string game,
                 std::function<std::string(const std::string& scene)> contentVersion,
                 std::filesystem::path folder);

    /// Joins `world` as its service and one of its systems.
    void JoinWorld();

    /// The director has made the player's car `player` (template `car`, index `carIndex` of its
    /// list) for a race against the computer on scene `scene`, staged for the pro launch when
    /// `proLaunch`, and draws nothing random yet.
    void RaceSetUp(const std::string& scene, const std::string& car, int carIndex,
                   vehicle::car& player, bool proLaunch);
    /// The race scene goes: a pass not finished by then is dropped.
    void RaceOver();
    /// The player's input, handed on where the race's controls read it.
    void Input(platform::PassInputKind kind);
    void DriverShift(bool up) override;
    /// The HUD called the finish of the player's car in the step now running.
    void Finish(race_hud& hud);

    void LateFrame() override;
    void EndFrame() override;

    /// Called with each pass completed, after it is kept and written.
    void OnPass(std::function<void(const platform::PassData&)> heard)
    {
        m_heard = std::move(heard);
    }
    /// Called after a pass file was written (the browser build copies the folder to its storage).
    void OnWritten(std::function<void()> written) { m_written = std::move(written); }

    /// The last pass completed in this run; nothing before one.
    const std::optional<platform::PassData>& Last() const { return m_last; }
    /// The best pass of car template `car`: the one kept in the folder, else the quickest of
    /// this run; nothing when there is none.
    std::optional<platform::PassData> Best(const std::string& car) const;
    /// The passes folder; empty when passes stay in memory.
    const std::filesystem::path& Folder() const { return m_folder; }
    /// Waits until the passes completed so far are in their files.
    void Flush();

private:
    void Complete();
    void Keep(const platform::PassData& pass);

    platform::World& m_world;
    std::string m_game;
    std::function<std::string(const std::string&)> m_contentVersion;
    std::filesystem::path m_folder;
    std::function<void(const platform::PassData&)> m_heard;
    std::function<void()> m_written;

    bool m_recording = false;
    platform::PassData m_pass;
    std::int64_t m_baseFrame = 0;
    std::int64_t m_baseStep = 0;
    bool m_finished = false;
    platform::Ref<race_hud> m_hud;
    platform::ObjectRef m_car;

    std::optional<platform::PassData> m_last;
    std::map<std::string, platform::PassData> m_bests;
    // Writes the passes into the folder, off the game's thread; none without a folder.
    std::unique_ptr<platform::PassShelf> m_shelf;
    std::uint64_t m_shelfWritten = 0;
    std::string m_writeProblem;
};

/// Plays a pass back into a race: puts the random source in the pass's state when the director
/// sets the race up, and hands each input to the race's controls in its frame, where in the frame
/// it came: before the frame (Events), in race_keys' frame hook when it came before the frame's
/// steps, or after them (Hooks, as a control the UI lets go of after the steps). The replay
/// (app/replay.h) joins one to its world; the director and race_keys use it while it plays.
class PassPlayback final : public platform::WorldSystem
{
public:
    explicit PassPlayback(platform::World& world) : m_world(world) {}

    /// Joins the world as its service and one of its systems.
    void JoinWorld();
    /// Plays `pass` (which must outlive the playing) into the next race set up; Stop ends it.
    void Play(const platform::PassData& pass);
    void Stop();
    bool Playing() const { return m_pass != nullptr; }
    /// The pass playing; nullptr when none is.
    const platform::PassData* Pass() const { return m_pass; }

    /// The director at `origin` sets the race up: the random source takes the pass's state, and
    /// the pass's frames count from this one.
    void RaceSetUp(platform::Vec3 origin);
    /// Keeps the player's car's pose of every step from the start signal on in `track` (null:
    /// none), relative to the director's place.
    void Sample(GhostTrack* track) { m_track = track; }
    void FixedStep() override;
    /// Hands `hud` the pass's inputs of the frame about to run (phase Events: called before the
    /// frame) or, from race_keys' frame hook, those of the frame running that came before its
    /// steps (phase Hooks).
    void Apply(race_hud& hud, platform::PassInputPhase phase);
    /// The frame's inputs that came after its steps.
    void LateFrame() override;
    /// Whether the director has set the race up.
    bool SetUp() const { return m_setUp; }

private:
    void Hand(race_hud& hud, const platform::PassInput& input);
    std::int64_t Frame(platform::PassInputPhase phase) const;

    platform::World& m_world;
    const platform::PassData* m_pass = nullptr;
    platform::Ref<race_hud> m_hud;
    GhostTrack* m_track = nullptr;
    platform::Vec3 m_origin;
    std::int64_t m_baseFrame = 0;
    std::int64_t m_baseStep = 0;
    std::size_t m_next = 0;
    bool m_setUp = false;
};

}
