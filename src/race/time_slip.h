#pragma once

#include "platform/core/clock.h"
#include "platform/core/object.h"
#include "platform/ui/widgets.h"
#include "race/shift_light.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Label;
class World;
}

namespace vehicle {
class car;
}

namespace race {

class race_hud;

/// Metres of a real strip per world unit: the game's scale.
inline constexpr double kMetresPerUnit = 0.6389;
/// World units per foot at the game's scale.
inline constexpr double kUnitsPerFoot = 0.3048 / kMetresPerUnit;
/// Length of the speed traps before the eighth and the quarter mile, feet.
inline constexpr double kTrapFeet = 66.0;
/// How far behind a line a car's origin is when the car is timed there, world units: the HUD
/// calls the finish when the player's car origin passes 2 units short of the finish marker, and
/// the slip times every line the same way, for both cars.
inline constexpr float kTimingLead = 2.0f;

/// The units speeds are shown in.
enum class SpeedUnit
{
    Kmh,
    Mph
};

/// The unit the time slip shows speeds in: the player's speed-units setting, km/h without one.
SpeedUnit SlipSpeedUnit(const platform::World& world);
/// km/h of a speed in world units per second, at the game's scale.
double Kmh(double unitsPerSecond);
/// A speed in km/h as the slip prints it in `unit`: "212.4 km/h", "132.0 mph".
std::string SpeedText(double kmh, SpeedUnit unit);

/// The timing lines of a quarter mile in the order a car passes them; each trap line stands
/// 66 ft before the line whose speed it times.
enum class Line
{
    Ft60,
    Ft330,
    EighthTrap,
    Eighth,
    Ft1000,
    QuarterTrap,
    Quarter
};
inline constexpr std::size_t kLineCount = 7;
using Lines = std::array<float, kLineCount>;

/// World x of each line of a strip whose start line is at `startX` and whose finish marker (the
/// quarter mile, where the HUD calls the finish) is at `finishX`.
Lines StripLines(float startX, float finishX);

/// One car's times down the strip. Fed once per step of the race timer, it keeps the race time
/// of the step at which the car is first seen past each line (the race timer's own rule, so the
/// quarter mile reads as the HUD's time, to the step) and the moment between two steps at which
/// the car crossed it, from which the trap speeds come.
class LaneTimes
{
public:
    explicit LaneTimes(const Lines& lines) : m_lines(lines) {}

    /// One step of the race, called on every step from the start signal on: `timer` is the
    /// race time after this step's 0.02 s (as the HUD's timer reads), `x` the car origin's x as
    /// the step sees it, world units.
    void Step(float timer, float x);
    /// Race time at `line`, seconds; nothing until the car has got there.
    std::optional<float> Time(Line line) const;
    /// Average speed over the 66 ft before the eighth (Line::Eighth) or the quarter mile
    /// (Line::Quarter), world units per second; nothing until the car has got there.
    std::optional<double> TrapSpeed(Line line) const;
    /// The car has passed the quarter mile.
    bool Finished() const { return m_next == kLineCount; }
    /// The moment the car crossed `line` between two steps, seconds of steps from the start
    /// signal; nothing until the car has got there.
    std::optional<double> Crossed(Line line) const;
    /// When the car crosses `line`: the moment it did, or, until then, the moment it would at
    /// `unitsPerSecond` from where the last step saw it; nothing for a car that is not moving
    /// toward it.
    std::optional<double> ExpectedCrossing(Line line, double unitsPerSecond) const;

private:
    Lines m_lines;
    std::array<float, kLineCount> m_times{};
    // Seconds of steps at which the car crossed each line, between the two steps around it.
    std::array<double, kLineCount> m_crossed{};
    std::size_t m_next = 0;
    std::int64_t m_steps = 0;
    float m_lastX = 0.0f;
};

/// How the player left the line.
enum class Launch
{
    /// The green has not come yet, or the rev control is still held after it.
    Waiting,
    /// The rev control was not held at any time before the green (and the car left at it).
    NoRevs,
    /// The rev control was let go before the green came on.
    RedLight,
    /// Let go in the first frame after the green: nothing quicker can be seen.
    Perfect,
    /// Let go after the green.
    Clean
};

/// The player's reaction at the start: from the frame in which the green light came on to the
/// frame in which the player let go of the rev control. A release in the green's own frame was
/// read before the green was shown, so it is a red light like any earlier one.
class ReactionTimer
{
public:
    /// Once per frame, before the frame's steps: whether the rev control is held.
    void Frame(std::int64_t frame, platform::Ticks time, bool held);
    /// The green came on in this frame: the first step that saw the start signal.
    void Green(std::int64_t frame, platform::Ticks time);
    /// The car leaves only when the rev control is let go (the pro launch): without revs at
    /// the green, the reaction runs on until the control has been held and let go.
    void AwaitLetGo() { m_awaitLetGo = true; }
    Launch Result() const { return m_result; }
    /// Seconds from the green to the let-go, 0 or less for a red light; nothing while waiting
    /// and without revs.
    std::optional<double> Reaction() const;

private:
    Launch m_result = Launch::Waiting;
    bool m_green = false;
    bool m_held = false;
    bool m_everHeld = false;
    bool m_awaitLetGo = false;
    std::int64_t m_greenFrame = 0;
    platform::Ticks m_greenTime = 0;
    platform::Ticks m_releaseTime = 0;
};

/// One upshift of the player's car.
struct Shift
{
    /// Gear numbers, first gear 1.
    int from = 0;
    int to = 0;
    /// Engine speed the shift is read and graded at, rpm: the engine speed just before it, or
    /// the rev limit once the car has reached its gear's top speed (its note bounces below the
    /// limit there, but the engine is on the limiter).
    int rpm = 0;
    ShiftWord word = ShiftWord::Good;
};

/// The player's upshifts during the race, each with its engine speed and word.
class ShiftLog
{
public:
    /// One step of the racing car: engaged gear index, engine-note pitch, rev limit (rpm), and
    /// whether the car sits on its limiter (AtLimiter). A gear change has already raised the
    /// pitch by vehicle::kShiftBlip when the step sees the new gear; that is taken off again.
    /// The word and the engine speed of a shift come from the same reading (Shift::rpm).
    void Step(int gear, float pitch, int maxRpm, bool atLimiter);
    const std::vector<Shift>& Shifts() const { return m_shifts; }
    /// The rev limit of the last step, rpm.
    int RevLimit() const { return m_maxRpm; }

private:
    std::vector<Shift> m_shifts;
    bool m_seen = false;
    int m_gear = 0;
    int m_maxRpm = 0;
    int m_stepsAtLimiter = 0;
};

/// The drag strip's time slip ("time_slip" in content): times both cars at 60 ft, 330 ft, the
/// eighth mile, 1000 ft and the quarter mile, measured from the start signal as the HUD's race
/// timer is, with the trap speeds at the eighth and the quarter (the average over the last
/// 66 ft before each); the player's reaction at the green and every upshift; keeps each car's
/// best quarter-mile time and trap speed in the profile; and fills the slip card, one tap away
/// from the result dialog.
///
/// It reads the cars and the start signal through the HUD and changes nothing of the race.
class time_slip : public platform::Component
{
public:
    /// The HUD: the cars it bound, the start signal, the finish marker and the rev control.
    platform::Ref<race_hud> hud;
    /// The start line marker; only its x is used.
    platform::ObjectRef start;
    /// The result card, hidden while the slip shows.
    platform::ObjectRef dialog;
    /// The slip card.
    platform::ObjectRef panel;
    /// The player's and the opponent's columns: Labels named "reaction", "ft60", "ft330",
    /// "eighth", "eighthSpeed", "ft1000", "quarter" and "trap".
    platform::ObjectRef you;
    platform::ObjectRef opponent;
    /// The column of the best pass the ghost drove, and its heading: shown only in a race with a
    /// ghost ("Race my best pass").
    platform::ObjectRef ghost;
    platform::ObjectRef ghostTitle;
    /// The rows of the player's shifts, first shift first: one Label per child.
    platform::ObjectRef shifts;
    /// What the shifts' words measure: from which share of the limit a shift is good, and after
    /// how long on the limiter it is late.
    platform::Ref<platform::Label> shiftKey;
    /// "RED LIGHT", "PERFECT LAUNCH" or nothing.
    platform::Ref<platform::Label> launch;
    /// The car's best quarter-mile time and trap speed, with "new best" when this race set it.
    platform::Ref<platform::Label> bestTime;
    platform::Ref<platform::Label> bestTrap;

    /// Watches the rev control, before the frame's steps.
    void OnFrame() override;
    /// Logs the player's shifts, before the car's own step moves its note on from a shift.
    void OnFixedStep() override;
    /// Times the cars from the start signal to the player's finish, read after the step's
    /// physics as the HUD reads them, then fills the slip. In a networked race it goes on
    /// timing the other car to its finish, and shows the quarter-mile time its game reported.
    void OnLateFixedStep() override;

    /// Shows the slip in place of the result card, and back.
    void ShowSlip();
    void ShowResult();
    bool SlipShown() const { return panel && panel->Active(); }

    /// What the slip measured: the player's lane and the opponent's (nothing before the start),
    /// the launch and the shifts.
    const std::optional<LaneTimes>& PlayerTimes() const { return m_player; }
    const std::optional<LaneTimes>& OpponentTimes() const { return m_opponent; }
    const ReactionTimer& Reaction() const { return m_reaction; }
    const ShiftLog& Shifts() const { return m_shifts; }
    /// The player's car set a best this race (known from the finish on).
    bool NewBestTime() const { return m_newBestTime; }
    bool NewBestTrap() const { return m_newBestTrap; }

private:
    vehicle::car* PlayerCar() const;
    bool RevControlHeld(const vehicle::car* player);
    void KeepBests();
    void Fill();
    void FollowOpponent();
    void FillGhost();
    // `quarter`: the quarter-mile time the other player's game reported, in place of this
    // slip's own reading of the car as drawn.
    void FillLane(platform::Object* column, const LaneTimes& lane,
                  std::optional<float> quarter = std::nullopt);

    std::optional<LaneTimes> m_player;
    std::optional<LaneTimes> m_opponent;
    ReactionTimer m_reaction;
    ShiftLog m_shifts;
    // The pointer that held the rev control: it may stay down after the control hides.
    std::optional<platform::UIControl::Pointer> m_revPointer;
    // The race timer, kept as the HUD keeps its own.
    float m_timer = 0.0f;
    bool m_green = false;
    bool m_closed = false;
    // The other player's column is complete (a networked race).
    bool m_opponentDone = false;
    bool m_newBestTime = false;
    bool m_newBestTrap = false;
    float m_bestTime = 0.0f;
    float m_bestTrap = 0.0f;
};

/// Registers time_slip and shift_light.
void RegisterSlipComponents(platform::ComponentRegistry& registry);

}
