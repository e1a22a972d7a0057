#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/transport.h"
#include "race/net_session.h"
#include "race/race_hud.h"
#include "race/remote_track.h"
#include "vehicle/car.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {
class ComponentRegistry;
}

namespace race {

class race1;

/// A race against another player over the network, on the race scene. It does nothing in a
/// race against the computer ("Network" 0).
///
/// Each side makes its own car (the director's `car`) at the director's place and, when the
/// other player's hello arrives, a copy of that player's car: a remote car, tagged "bot" by its
/// set-up, at the director's opponent spawn point, moved only by what the other side sends. The
/// looks go once; the car's state (position, velocity, engine pitch and the effects it fired)
/// every fixed step; the host's start control starts both sides within a step of each other;
/// the result comes from the two crossing times (NetSession) and is the HUD's referee.
///
/// The money: once the result is decided, what it owes is written to "PendingBet" at once, and
/// paid with the result dialog or, when the player leaves first (or the game is killed), by the
/// next garage start; so a decided result is paid on both sides whatever happens to the link
/// afterwards. When the other player leaves, the link is lost or the other game keeps sending
/// bad messages before the result is decided, nothing is paid; nor when no result comes within
/// kResultWaitSteps of this car's crossing. The lobby card says why for a moment, then the HUD
/// takes the player back to the garage; a link that ends after the result dialog has shown
/// leaves the dialog as it is. A host whose player leaves before the start goes on waiting for
/// another one. Leaving the scene ends the link.
class net_race : public platform::Component, public platform::ConnectionListener, public RaceReferee
{
public:
    static constexpr float kNoticeSeconds = 2.5f;
    /// Steps between two pings, and the longest the host waits for a round trip before it
    /// starts without knowing the delay.
    static constexpr int kPingSteps = 25;
    static constexpr int kRoundTripWaitSteps = 50;
    /// The longest this side waits for the result after its car crossed, steps (5 s): far
    /// longer than any link's delay, so only a game that stopped racing runs out of it.
    static constexpr int kResultWaitSteps = 250;

    platform::Ref<race1> director;
    platform::Ref<race_hud> hud;
    /// Messages from the other player that were refused (never applied).
    int badMessages = 0;
    /// The race step at which the other player's car crossed the finish on its own device; 0
    /// until it has said so.
    int theirFinish = 0;

    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroy() override;
    void OnConnectionEvent(platform::ConnectionEvent event) override;
    std::optional<bool> AgreedWin() const override;
    bool TellsWhyTheLinkEnded() const override { return m_listening; }
    /// The result dialog's restart: the host hosts a new race on the same port (the other
    /// player is told the host has left and may join again); the joiner, who cannot start a
    /// race, goes back to the garage.
    void Restart() override;
    std::optional<float> OpponentTime() const override;

    /// The host's start control: starts the race on both devices, as soon as the other
    /// player's car is here.
    void StartNetworkRace();

    /// The other player's car, once its hello has arrived.
    platform::Object* RemoteCar() const { return m_remote.Get(); }

private:
    NetSession NewSession(bool hosting) const;
    void MakeOwnCar();
    void Read(std::uint32_t step);
    // False when reading should wait for the next step (the remote car was just made).
    bool Apply(const NetMessage& message, std::uint32_t step);
    void MakeRemoteCar(int index);
    void SendLooks();
    void SendState(std::uint32_t step);
    void DriveRemote(std::uint32_t step);
    void BeginRace();
    // The result, once decided: what it owes is written down at once.
    void Settle();
    // The player left before the start: the host waits for another one.
    void WaitForAnotherPlayer();
    void Send(const NetMessage& message, platform::Delivery delivery);
    // The transport's line for why the link ended, or `otherwise`, told as Unpaid does.
    std::string Why(const char* otherwise) const;
    // `line`, and what is paid: nothing when the race had started and its result was not
    // decided, else the decided result.
    std::string Unpaid(std::string line) const;
    void End(std::string line, bool lost);
    platform::Routine BackToGarage(bool lost);
    void ShowLine(const std::string& line);

    platform::Transport* m_transport = nullptr;
    bool m_active = false;
    std::optional<NetSession> m_session;
    RemoteTrack m_track;
    platform::ObjectRef m_own;
    // The own car's index in the director's cars.
    int m_ownCar = 0;
    platform::ObjectRef m_remote;
    // The other player's car (index into the director's cars) to make in the next frame.
    std::optional<int> m_remoteToMake;
    // The remote car's wheel radius, world units, for the spin of its rims.
    float m_remoteWheelRadius = 1.0f;
    bool m_helloSent = false;
    bool m_startAsked = false;
    std::optional<int> m_startIn;
    int m_waitedForRoundTrip = 0;
    bool m_roundTripKnown = false;
    std::uint32_t m_raceSteps = 0;
    vehicle::CarEffects m_sentEffects;
    // Steps waited for the result since this car crossed.
    int m_waitedForResult = 0;
    bool m_settled = false;
    // The host hosts again when this scene goes, on this port.
    std::optional<std::uint16_t> m_hostAgainOn;
    bool m_ending = false;
    // This side hears the link's events: it was linked, or hosting, when the race began.
    bool m_listening = false;
};

void RegisterNetRaceComponent(platform::ComponentRegistry& registry);

}
