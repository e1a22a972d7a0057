#pragma once

#include "platform/content/assets.h"
#include "platform/content/registry.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/transport.h"
#include "platform/store/pass_file.h"
#include "race/race_hud.h"
#include "vehicle/car.h"
#include "vehicle/rival.h"

#include <memory>
#include <vector>

namespace platform {
class Label;
}

namespace race {

class PassRecorder;
class race_hud;

/// The race director: creates the player's car and a computer opponent derived from it (or, in
/// a race of the strip's ladder, the rival with its own car and set-up), holds both at the line
/// with the clutch out for four seconds, then releases them together; with the pro launch it
/// stages the player's car, which leaves as the player lets the clutch out. In a networked race
/// it hears from the transport that the second player has joined.
class race1 : public platform::Component,
              public vehicle::SpawnPointProvider,
              public platform::ConnectionListener,
              public LadderRace
{
public:
    /// Every car the game knows, in the garage's order: "Car" indexes it. Content refuses a
    /// template without a car here.
    platform::TemplatesWith<vehicle::car> cars;
    platform::ObjectRef car;
    platform::ObjectRef bot;
    /// The ghost of the car's best pass, when "Race my best pass" is on and the car has one.
    platform::ObjectRef ghost;
    /// Where the opponent starts.
    platform::ObjectRef bot_spawn;
    platform::Ref<race_hud> hud;
    platform::ObjectRef lobby;
    platform::ObjectRef start_bt;
    platform::Ref<platform::Label> YourIP;
    platform::Ref<platform::Label> State;
    /// The strip's ladder of rivals; "LadderRung" picks one of them for the race.
    platform::TemplateWith<vehicle::ladder> ladder;

    void OnStart() override;
    void OnFixedStep() override;
    /// Times the rival to its own finish in a race of the ladder, and brakes it there.
    void OnLateFixedStep() override;
    void OnDestroy() override;

    /// The car of `cars` the player races, offline and over the network: the saved "Car"
    /// when it is an index into the list, else the first car (with a warning).
    int ChosenCar() const;

    platform::Routine StartRace();
    /// Hides the lobby and runs the start sequence (a networked race's start).
    void SyncStart();
    void StartRaceCount();
    /// Connection event: another player has joined this device.
    void OnPlayerJoined();
    void OnConnectionEvent(platform::ConnectionEvent event) override;

    platform::Vec3 OpponentSpawnPosition() const override;

    void Won() override;
    void NextRace() override;

    /// The rival this race is against, or nullptr in a race against the random opponent.
    const vehicle::rival* Rival() const;
    /// The rival this race is against is the last of its ladder, the strip's boss.
    bool BossRace() const;

private:
    /// The opponent drawn and spread from the player's car, as a quick race has it.
    void MakeRandomOpponent(platform::Object& playerObject);
    /// The rival at `rung` of the ladder (counted from 0), with its car and set-up.
    void MakeRival(int rung);
    /// The opponent driven by the imported pass `pass`, in the far lane; false when the game has
    /// no car of the pass's.
    bool MakePassOpponent(const platform::PassData& pass);
    void RaceTheBestPass(const PassRecorder& recorder, const platform::TemplateRef& mine);

    /// Distance still to add to the other player's car after the start, world units.
    float player_launch = 0.0f;
    /// The player launches the car (the pro launch setting, races against the computer).
    bool m_proLaunch = false;
    std::unique_ptr<vehicle::ladder> m_ladder;
    /// The rival's rung, counted from 0; -1 in a race against the random opponent.
    int m_rung = -1;
    /// The race timer of the rival's own run, seconds, summed as the HUD sums its own.
    float m_rivalTimer = 0.0f;
    bool m_rivalFinished = false;
    /// The imported pass the opponent replays, in a race against one.
    std::unique_ptr<platform::PassData> m_pass;
};

/// Registers race1 and race_hud.
void RegisterRaceComponents(platform::ComponentRegistry& registry);

}
