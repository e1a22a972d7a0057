/*
 * Converts between seconds and ticks, and advances the frame time by a clamped delta, realigning
 * the step time when a restart is pending.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>

namespace platform {

Ticks SecondsToTicks(double seconds)
{
    return static_cast<Ticks>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}

double TicksToSeconds(Ticks ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

void Clock::SetTargetFrameRate(int framesPerSecond)
{
    m_targetFps = std::clamp(framesPerSecond, 1, 1000);
}

Ticks Clock::TargetFrameTicks() const
{
    return kTicksPerSecond / m_targetFps;
}

void Clock::BeginFrame(Ticks delta)
{
    ++m_frameCount;
    m_frameDelta = std::clamp<Ticks>(delta, 0, kMaxFrameTicks);
    m_frameTime += m_frameDelta;
    // Done after m_frameTime has advanced: the two times are then equal, so StepOwed is false for
    // this frame.
    if (m_restartSteps) {
        m_stepTime = m_frameTime;
        m_restartSteps = false;
    }
}

}
