/*
 * Turns the late, uneven states of the other car into one pose per local step. Add stores states
 * and their clock offsets, RoundTrip estimates the one-way delay, and PoseAt combines the two into
 * a matched clock, asks Sample for a pose slightly in the past and carries it forward to the
 * present. The stored states stay in rising step order, which Sample's search relies on.
 */
#include "race/remote_track.h"

#include "platform/core/clock.h"

#include <algorithm>

namespace race {
namespace {

// Recent arrivals and round trips that the estimates look at: about five seconds of states,
// ten seconds of pings.
constexpr std::size_t kOffsets = 250;
constexpr std::size_t kRoundTrips = 20;

platform::Vec2 Mix(platform::Vec2 a, platform::Vec2 b, float u)
{
    return a + (b - a) * u;
}

}

void RemoteTrack::Add(const TrackSample& sample, std::int64_t arrival)
{
    // Dropping repeated and overtaken states keeps the steps strictly rising, so two neighbours in
    // the buffer are at least one step apart and Sample never divides by zero.
    if (!m_samples.empty() && sample.step <= m_samples.back().step)
        return;
    m_samples.push_back(sample);
    if (m_samples.size() > kSamples)
        m_samples.pop_front();
    m_offsets.push_back(arrival - static_cast<std::int64_t>(sample.step));
    if (m_offsets.size() > kOffsets)
        m_offsets.pop_front();
}

void RemoteTrack::RoundTrip(double steps)
{
    m_roundTrips.push_back(std::max(steps, 0.0));
    if (m_roundTrips.size() > kRoundTrips)
        m_roundTrips.pop_front();
    m_latency = *std::min_element(m_roundTrips.begin(), m_roundTrips.end()) / 2.0;
}

std::optional<TrackPose> RemoteTrack::PoseAt(std::int64_t now)
{
    if (m_samples.empty())
        return std::nullopt;
    const double offset =
        static_cast<double>(*std::min_element(m_offsets.begin(), m_offsets.end()));
    // The smallest offset still contains the one-way delay. With clocks 100 steps apart and a
    // delay of 4, the offset is 104 and the target 100.
    const double target = offset - m_latency;
    if (!m_clock)
        m_clock = target;
    else
        *m_clock += std::clamp(target - *m_clock, -kClockSlew, kClockSlew);

    // Their step now, and the moment behind it that the buffered states surround.
    const double theirNow = static_cast<double>(now) - *m_clock;
    const double drawn = theirNow - kBufferSteps - m_latency;
    TrackPose pose = Sample(drawn);
    const double newest = static_cast<double>(m_samples.back().step);
    // With their step at 500, a latency of 4 and the newest state at 496, the pose is drawn at 493
    // and carried 7 steps. If states stop, the carry ends at kMaxCarrySteps past the newest.
    const double carry = std::min(theirNow, newest + kMaxCarrySteps) - std::min(drawn, newest);
    pose.position = pose.position + pose.velocity * static_cast<float>(std::max(carry, 0.0) *
                                                                       platform::kStepSeconds);
    return pose;
}

TrackPose RemoteTrack::Sample(double step) const
{
    const TrackSample& first = m_samples.front();
    const TrackSample& last = m_samples.back();
    if (step <= first.step)
        return {first.position, first.angle, first.velocity, first.pitch};
    if (step >= last.step)
        return {last.position, last.angle, last.velocity, last.pitch};
    // The step lies strictly between the first and last states here, so the search finds an
    // element that has a predecessor.
    const auto after = std::upper_bound(
        m_samples.begin(), m_samples.end(), step,
        [](double s, const TrackSample& sample) { return s < static_cast<double>(sample.step); });
    const TrackSample& b = *after;
    const TrackSample& a = *(after - 1);
    const double span = static_cast<double>(b.step - a.step);
    const auto u = static_cast<float>((step - a.step) / span);
    // Cubic Hermite through both positions with both velocities as tangents.
    const float seconds = static_cast<float>(span) * platform::kStepSeconds;
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float h00 = 2 * u3 - 3 * u2 + 1;
    const float h10 = u3 - 2 * u2 + u;
    const float h01 = -2 * u3 + 3 * u2;
    const float h11 = u3 - u2;
    TrackPose pose;
    pose.position = a.position * h00 + a.velocity * (h10 * seconds) + b.position * h01 +
                    b.velocity * (h11 * seconds);
    pose.velocity = Mix(a.velocity, b.velocity, u);
    pose.angle = platform::Lerp(a.angle, b.angle, u);
    pose.pitch = platform::Lerp(a.pitch, b.pitch, u);
    return pose;
}

}
