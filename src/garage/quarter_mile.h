#pragma once

#include "profile/drive_setup.h"

#include <optional>

namespace garage {

/// Quarter-mile times of car set-ups as the race's own simulation runs them (the strip run of
/// `dragrace --strip`), worked out away from the garage's frames: a run costs about a tenth of
/// a second, far more than a frame may. The app's wiring provides it as a world service; a world
/// without one shows no times.
///
/// Game thread only. The garage asks every step it shows a time it does not have yet; asking
/// costs a lookup, never a run.
class QuarterMileTimes
{
public:
    virtual ~QuarterMileTimes() = default;

    /// The time of `setUp`, seconds from the launch to the quarter mile, when it is known;
    /// nothing while it is worked out. The first ask of a set-up queues its run; the newest ask
    /// runs first, so the figure on screen now comes before those the player left. A set-up
    /// whose car does not finish (a broken template) reads as a negative time.
    virtual std::optional<float> Time(const profile::DriveSetUp& setUp) = 0;
    /// How many times have been worked out so far: a screen that shows "…" asks again when it
    /// changes.
    virtual int Known() const = 0;
};

}
