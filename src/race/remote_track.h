#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace race {

/// One state of the other player's car on its own device, at its step `step`.
struct TrackSample
{
    std::uint32_t step = 0;
    /// Relative to the other player's start point, world units.
    platform::Vec2 position;
    /// Degrees, counter-clockwise.
    float angle = 0.0f;
    /// World units per second.
    platform::Vec2 velocity;
    float pitch = 0.0f;
};

/// Where this device draws the other player's car at one of its own steps.
struct TrackPose
{
    platform::Vec2 position;
    float angle = 0.0f;
    platform::Vec2 velocity;
    float pitch = 0.0f;
};

/// The other player's car as this device draws it. States arrive late and unevenly; the car is
/// drawn a short buffer behind the newest one, interpolated between the two states around that
/// moment (with their velocities, so that the path is smooth), and then carried forward along
/// that smooth path by the buffer and the measured one-way delay, so that it stands about
/// where it is on its own device now rather than where it was. The clocks of the two devices
/// are matched from the arrivals and the round trip, and follow slow changes gently, so that a
/// late state never makes the car jump.
class RemoteTrack
{
public:
    /// States kept, and the steps the car is drawn behind the newest state.
    static constexpr std::size_t kSamples = 64;
    static constexpr double kBufferSteps = 3.0;
    /// The furthest the car is carried past the newest state when states stop coming, steps.
    static constexpr double kMaxCarrySteps = 25.0;
    /// How fast the matched clock follows a change, steps per step.
    static constexpr double kClockSlew = 0.05;

    /// A state that arrived at local step `arrival`; one not newer than the newest is ignored.
    void Add(const TrackSample& sample, std::int64_t arrival);
    /// A ping's round trip, steps.
    void RoundTrip(double steps);
    /// Where to draw the car at local step `now` (called once per step); empty before the
    /// first state.
    std::optional<TrackPose> PoseAt(std::int64_t now);

    /// The one-way delay now assumed, steps.
    double Latency() const { return m_latency; }

private:
    TrackPose Sample(double step) const;

    std::deque<TrackSample> m_samples;
    // Arrival step minus sample step of recent states: their minimum is the clocks' difference
    // plus the shortest delay.
    std::deque<std::int64_t> m_offsets;
    std::deque<double> m_roundTrips;
    double m_latency = 0.0;
    // Local step minus the other device's step at the same moment, as followed.
    std::optional<double> m_clock;
};

}
