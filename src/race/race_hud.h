#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/net/transport.h"
#include "platform/store/pass_file.h"
#include "race/time_slip.h"

#include <optional>

namespace platform {
class ComponentRegistry;
class Label;
class UIImage;
class UIRect;
}

namespace vehicle {
class car;
}

namespace race {

class telemetry_page;

/// Decides a networked race in place of the positions one device sees at the finish, and
/// says why when its link ends.
class RaceReferee
{
public:
    virtual ~RaceReferee() = default;
    /// Whether the player won, once both players' games agree on it; empty until then.
    virtual std::optional<bool> AgreedWin() const = 0;
    /// The race had a link with the other player's game: when it ends, the referee tells the
    /// player why and then takes them back to the garage (OnOtherPlayerLeft, OnConnectionLost).
    virtual bool TellsWhyTheLinkEnded() const = 0;
    /// The result dialog's restart in this race, in place of reloading the scene.
    virtual void Restart() = 0;
    /// The other player's quarter-mile time as its own race timer reads it, seconds, once its
    /// game has reported its crossing.
    virtual std::optional<float> OpponentTime() const = 0;
};

/// A race against a rival of the strip's ladder: beating it unlocks the next rival in the same
/// step as the prize is paid, the rival drives on to its own finish (the race director brakes
/// it there), and the next race is the ladder's.
class LadderRace
{
public:
    virtual ~LadderRace() = default;
    /// The player has won, and is paid in this step.
    virtual void Won() = 0;
    /// The result dialog's next race.
    virtual void NextRace() = 0;
};

/// The speed the HUD's sprint timer runs to, km/h: 100 km/h, or 60 mph where the player reads
/// speeds in miles per hour.
float SprintTargetKmh(SpeedUnit unit);
/// The sprint timer's label text before its time: "0-100km: " or "0-60 mph: ".
const char* SprintLabel(SpeedUnit unit);

/// The race screen's heads-up display and referee: gauges, the quarter-mile and 0-100 km/h
/// (0-60 mph) timers, the finish, the payout into "Cash" (once per race), and the ways out of the
/// race, also when the transport says that the other player or the host has gone.
class race_hud : public platform::Component, public platform::ConnectionListener
{
public:
    /// The finish line marker; only its x is used.
    platform::ObjectRef finish;
    /// The player's car (tag "Player") and the opponent's (tag "bot"), bound by tag when empty.
    platform::ObjectRef car;
    platform::ObjectRef bot;
    platform::ObjectRef rpm_pointer;
    platform::ObjectRef speed_pointer;
    platform::ObjectRef boost_pointer;
    platform::ObjectRef rpmMask;
    /// Smoothed rev reading in engine-note pitch (1.0 stands for 7000 rpm).
    float rpm = 0.0f;
    /// The player's car's speed this step, km/h.
    float speed = 0.0f;
    float boost = 0.0f;
    bool Finish = false;
    bool Started = false;
    bool Win = false;
    /// Race time, seconds: 0.02 per step from the start signal.
    float timer = 0.0f;
    platform::ObjectRef FinishTab;
    bool Rewarded = false;
    platform::Ref<platform::Label> Racetime;
    platform::Ref<platform::Label> Time100;
    /// Sprint time, seconds: 0-100 km/h, or 0-60 mph in miles per hour. It counts every running
    /// step below the target speed; a race that ends before the car gets there shows "—".
    float timer100 = 0.0f;
    platform::Ref<platform::UIImage> LightFX;
    platform::ObjectRef GasButton;
    platform::ObjectRef ShiftButton;
    platform::ObjectRef NitroButton;
    platform::Ref<platform::UIRect> NitroAmount;
    /// The result card's pages: back (Escape, a pad's B) on the telemetry goes to the slip, on
    /// the slip to the result card, and leaves the race only from there or during the race.
    platform::Ref<time_slip> slip;
    platform::Ref<telemetry_page> telemetry;
    /// Set by a networked race: the result dialog and the payout wait for its verdict.
    RaceReferee* referee = nullptr;
    /// Set by the director in a race against a rival of the ladder.
    LadderRace* ladder = nullptr;
    /// Set by the director when the opponent drives on to its own finish (a replayed pass).
    bool opponentDrivesOn = false;

    void OnStart() override;
    void OnFrame() override;
    /// The finish, the timers, the gauges and the controls, read from the cars once their step
    /// and the physics step have run: the HUD is made before the cars, and still shows the
    /// speed, revs and place each step gave them.
    void OnLateFixedStep() override;
    void OnDestroy() override;

    /// The rev control held (true) or let go. With the pro launch, letting go lets the clutch
    /// out of the staged car: the car leaves, and before the green that is a red light.
    void SetGas(bool value);
    void ShiftUp();
    void ShotNitrous(int value);
    void NextRace();
    void Restart();
    void BackToGarage();
    /// Connection events of a networked race.
    void OnOtherPlayerLeft();
    void OnConnectionLost();
    void OnConnectionEvent(platform::ConnectionEvent event) override;

    /// The director says which car of the list races, `index`: the next race's prize is drawn
    /// for that car. Without a director the prize follows the saved "Car".
    void SetRacingCar(int index) { m_racingCar = index; }
    /// The player's staged car left before the green: the race is lost whatever the finish.
    bool RedLight() const { return m_redLight; }

private:
    platform::Routine StartSequence();
    vehicle::car* PlayerCar() const;
    vehicle::car* BotCar() const;
    void Bind();
    void PayOut();
    bool ResultKnown();
    void UpdateControls(vehicle::car& player);
    void ShowAdvertIfLoaded();
    void CountSprint(const vehicle::car* player);
    // Hands the player's input to the pass recorder, when the world has one.
    void RecordInput(platform::PassInputKind kind);
    // One more race finished on this profile ("Races").
    void CountFinishedRace();

    std::optional<int> m_racingCar;
    // The player's speed units, read when the race scene starts.
    SpeedUnit m_units = SpeedUnit::Kmh;
    // The player's car has reached the sprint's target speed.
    bool m_sprintReached = false;
    bool m_redLight = false;
    // The back press that went back a page is still held: it leaves nothing more.
    bool m_backStepped = false;
};

}
