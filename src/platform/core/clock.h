#pragma once

#include <cstdint>

namespace platform {

/// Game time is counted in integer ticks so that a 60 Hz frame (12000 ticks) and the 50 Hz
/// fixed step (14400 ticks) are both exact, and a headless run repeats to the tick.
using Ticks = std::int64_t;
constexpr Ticks kTicksPerSecond = 720000;
/// The fixed physics step: exactly 0.02 s.
constexpr Ticks kStepTicks = kTicksPerSecond / 50;
constexpr float kStepSeconds = 0.02f;
/// A frame that took longer than this (a debugger stop, a slow disk) is counted as this long,
/// so the game never tries to catch up with hundreds of fixed steps at once.
constexpr Ticks kMaxFrameTicks = kTicksPerSecond / 4;

/// Converts seconds to ticks, rounding to the nearest tick.
Ticks SecondsToTicks(double seconds);
double TicksToSeconds(Ticks ticks);

/// The frame clock: frame time advances by whole frames, the fixed-step time follows it in
/// steps of kStepTicks.
class Clock
{
public:
    /// Frames per second the game asks for; the headless clock advances exactly one such frame
    /// per frame. Values outside 1 to 1000 are clamped.
    void SetTargetFrameRate(int framesPerSecond);
    int TargetFrameRate() const { return m_targetFps; }
    /// Ticks of one frame at the target rate.
    Ticks TargetFrameTicks() const;

    /// Starts a new frame that lasted `delta` ticks (clamped to 0..kMaxFrameTicks).
    void BeginFrame(Ticks delta);
    /// True while the fixed-step time is at least one step behind the frame time; advance with
    /// AdvanceStep after running the step.
    bool StepOwed() const { return m_stepTime + kStepTicks <= m_frameTime; }
    void AdvanceStep()
    {
        m_stepTime += kStepTicks;
        ++m_stepCount;
    }
    /// Starts the fixed steps afresh with the next frame, as at start-up: that frame owes no
    /// step, and steps come at the same frames after it as after the first frame of a run. A
    /// scene load does this, so that the same input, frame by frame, gives a scene the same
    /// steps whatever ran before it.
    void RestartSteps() { m_restartSteps = true; }

    /// Time of the current frame, ticks since the clock started.
    Ticks FrameTime() const { return m_frameTime; }
    /// How long the current frame lasted, ticks (its delta after clamping).
    Ticks FrameDelta() const { return m_frameDelta; }
    /// Time at the start of the next fixed step to run (during a step: that step's time).
    Ticks StepTime() const { return m_stepTime; }
    std::int64_t FrameCount() const { return m_frameCount; }
    std::int64_t StepCount() const { return m_stepCount; }
    /// Frame time in seconds.
    double Seconds() const { return TicksToSeconds(m_frameTime); }

private:
    Ticks m_frameTime = 0;
    Ticks m_frameDelta = 0;
    Ticks m_stepTime = 0;
    std::int64_t m_frameCount = -1;
    std::int64_t m_stepCount = 0;
    int m_targetFps = 60;
    bool m_restartSteps = false;
};

}
