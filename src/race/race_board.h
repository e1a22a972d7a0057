#pragma once

#include "platform/core/object.h"
#include "race/time_slip.h"

#include <cstddef>
#include <optional>
#include <string>

namespace platform {
class ComponentRegistry;
class Label;
class UIRect;
}

namespace race {

class race_hud;

/// How far a car is along the quarter mile, 0 at the line to 1 where the HUD calls the finish:
/// `x` is its origin, `startX` the start line, `finishX` the finish marker (both cars' origins
/// stand the same way on their lanes).
float Progress(float x, float startX, float finishX);

/// The gap between the two cars as the race screen gives it, from the player's lead in metres
/// (negative: behind): "12.4 m ahead", "3.1 m behind" or "level", in feet ("41 ft ahead") where
/// the player reads miles per hour.
std::string GapText(double metres, SpeedUnit unit);

/// What the result card says of the other car, from the two cars' crossings of the quarter mile.
struct Margin
{
    /// Seconds by which the player crossed first (negative: after the opponent).
    double seconds = 0.0;
    /// The opponent's time as the HUD's race timer would read it.
    float opponentTime = 0.0f;
};

/// The margin from the moments both cars crossed (seconds of steps from the start signal) and
/// the player's time on the race timer.
Margin MarginOf(double playerCrossed, double opponentCrossed, float playerTime);

/// The rev limit's share from which a launch is in the window: the drive pulls harder the
/// higher the engine turns, right up to the limiter (as for a shift), and the limiter's cut
/// drops the note out of it again.
inline constexpr float kLaunchWindowShare = kShiftLightShare;
/// The launch window's piece of art, unturned: from kLaunchPieceRpm, kLaunchPieceSpan rpm wide
/// (a tenth of the lowest rev limit a car may have, so that two pieces cover any window).
inline constexpr int kLaunchPieceRpm = 6300;
inline constexpr int kLaunchPieceSpan = 550;
/// Degrees the window's two pieces are turned for a car whose rev limit is `maxRpm` (the rev
/// needle turns 160 degrees per 7000 rpm, clockwise): the foot piece starts at
/// kLaunchWindowShare of the limit, the end piece ends at the limit.
struct LaunchWindowTurns
{
    float foot = 0.0f;
    float end = 0.0f;
};
LaunchWindowTurns LaunchWindowTurnsFor(int maxRpm);

/// The result card's line under the state: "by 0.137 s", or for a red light "RED LIGHT: left
/// 0.167 s early" (`redLightBy`: how long before the green, when the slip saw it).
std::string MarginText(double seconds);
std::string RedLightText(std::optional<double> redLightBy);

/// The race screen's account of the race beside the gauges ("race_board" in content, on the HUD
/// after time_slip): the gear engaged, a thin bar of both cars down the quarter mile with the
/// gap between them, "PERFECT SHIFT" for a moment after a shift the slip rates good, the pro
/// launch's window on the rev dial while the car is staged, and on the result card the margin,
/// the opponent's time and why a race was lost at the line. It reads the HUD and the slip and
/// changes nothing of the race; a networked race shows the other car's time as its game
/// reported it.
class race_board : public platform::Component
{
public:
    /// The HUD: the cars, the start signal, the finish, the result.
    platform::Ref<race_hud> hud;
    /// The time slip: the crossings, the launch and the shifts' ratings.
    platform::Ref<time_slip> slip;
    /// The start line marker; only its x is used.
    platform::ObjectRef start;
    /// The engaged gear, "1" for first.
    platform::Ref<platform::Label> gear;
    /// The bar's full length, and each car's share of it: their rects' width is set.
    platform::Ref<platform::UIRect> track;
    platform::Ref<platform::UIRect> you;
    platform::Ref<platform::UIRect> opponent;
    platform::Ref<platform::Label> gap;
    /// Shown for `perfectShiftSeconds` after each good shift.
    platform::ObjectRef perfectShift;
    float perfectShiftSeconds = 1.2f;
    /// The launch window on the rev dial, shown while the car is staged, and its two pieces,
    /// turned by LaunchWindowTurnsFor the car's rev limit.
    platform::ObjectRef launchWindow;
    platform::ObjectRef launchFoot;
    platform::ObjectRef launchEnd;
    /// The result card's margin line (or why the race was lost at the line) and the opponent's
    /// time.
    platform::Ref<platform::Label> margin;
    platform::Ref<platform::Label> opponentTime;

    void OnStart() override;
    /// Follows the step the HUD and the slip have just read.
    void OnLateFixedStep() override;

private:
    void FollowCars();
    void FollowShifts();
    void TellResult();

    SpeedUnit m_units = SpeedUnit::Kmh;
    std::size_t m_shiftsSeen = 0;
    int m_perfectSteps = 0;
    bool m_resultTold = false;
    // The opponent's time was known when the result was told (a networked race may send it
    // later).
    bool m_opponentKnown = false;
};

/// Registers race_board.
void RegisterBoardComponents(platform::ComponentRegistry& registry);

}
