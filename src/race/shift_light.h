#pragma once

#include "platform/core/object.h"

#include <string>

namespace vehicle {
class car;
}

namespace race {

class race_hud;

/// Share of the rev limit from which the shift light lights and a shift counts as good: in this
/// game the drive pulls harder the higher the engine turns, right up to the limiter, so the best
/// shift comes just before it.
inline constexpr float kShiftLightShare = 0.9f;
/// Steps spent at the limiter (the car at its gear's top speed, pulling nothing) after which a
/// shift counts as late: 0.1 s.
inline constexpr int kLateSteps = 5;

/// How a shift was timed.
enum class ShiftWord
{
    Early,
    Good,
    Late
};

/// The word a shift gets: late once the car has sat on the limiter for kLateSteps, good from
/// kShiftLightShare of the limiter pitch, early below. `pitch` is the engine speed the shift is
/// read at (the limit itself once the car is on the limiter), `limiterPitch` the rev limit, both
/// as engine-note pitches (1.0 stands for 7000 rpm).
ShiftWord RateShift(float pitch, float limiterPitch, int stepsAtLimiter);
/// "early", "good" or "late".
const char* ShiftWordText(ShiftWord word);
/// What the words measure, as the time slip explains them: "good: from 90 % of the limit" and
/// "late: 0.1 s on the limiter", one to a line.
std::string ShiftWordKey();

/// The car drives in its engaged gear at that gear's top speed: the drivetrain pulls nothing and
/// the engine bounces off its limiter.
bool AtLimiter(const vehicle::car& car);

/// The shift light on the rev dial ("shift_light" in content): shows `lamp` while the player's
/// car is racing in a gear it can shift out of, with the engine at kShiftLightShare of its rev
/// limit or above, so that a shift at the light is a good one on the time slip.
class shift_light : public platform::Component
{
public:
    /// The HUD: its player's car, its start signal and its finish.
    platform::Ref<race_hud> hud;
    /// The lit lamp, shown while the light is on.
    platform::ObjectRef lamp;

    /// Starts dark.
    void OnStart() override;
    /// Lights or darkens the lamp for the car's state this step.
    void OnLateFixedStep() override;
};

}
