#pragma once

#include "platform/content/assets.h"
#include "platform/content/registry.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/transport.h"
#include "vehicle/car.h"

#include <vector>

namespace platform {
class Label;
}

namespace race {

class PassRecorder;
class race_hud;

/// The race director: creates the player's car and a computer opponent derived from it, holds
/// both at the line with the clutch out for four seconds, then releases them together. In a
/// networked race it hears from the transport that the second player has joined.
class race1 : public platform::Component,
              public vehicle::SpawnPointProvider,
              public platform::ConnectionListener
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

    void OnStart() override;
    void OnFixedStep() override;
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

private:
    void RaceTheBestPass(const PassRecorder& recorder, const platform::TemplateRef& mine);

    /// Distance still to add to the other player's car after the start, world units.
    float player_launch = 0.0f;
};

/// Registers race1 and race_hud.
void RegisterRaceComponents(platform::ComponentRegistry& registry);

}
