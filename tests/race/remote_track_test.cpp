#include "race/remote_track.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using race::RemoteTrack;
using race::TrackSample;

// The other car launches at 15 units per second squared, about a drag car's pull in the first
// gears; its device's step counter runs 1000 steps behind this one's.
constexpr float kAccel = 15.0f;
constexpr std::int64_t kClockDifference = -1000;

TrackSample Truth(std::int64_t theirStep)
{
    const float t = static_cast<float>(theirStep) * platform::kStepSeconds;
    TrackSample s;
    s.step = static_cast<std::uint32_t>(theirStep);
    s.position = {0.5f * kAccel * t * t, 0.5f};
    s.velocity = {kAccel * t, 0.0f};
    s.pitch = 0.5f + 0.001f * static_cast<float>(theirStep % 500);
    return s;
}

struct DelayCase
{
    const char* name;
    int delaySteps; // one way
    bool jitter;    // every other state a step later
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.delaySteps << " steps" << (c.jitter ? " with jitter" : "");
}

const DelayCase kDelays[] = {
    {"SameStep", 0, false},
    {"NoDelayUnevenArrivals", 0, true},
    {"SixtyMilliseconds", 3, true},
    {"OneHundredSixtyMilliseconds", 8, true},
};

class TrackDelay : public ::testing::TestWithParam<DelayCase>
{};

TEST_P(TrackDelay, DrawsTheCarCloseToWhereItIsNowAndNeverBackwards)
{
    const DelayCase& c = GetParam();
    RemoteTrack track;
    float lastX = -1.0f;
    float largestGap = 0.0f;
    std::vector<std::pair<std::int64_t, TrackSample>> inFlight; // arrival step, state
    for (std::int64_t local = 1000; local < 1400; ++local) {
        const std::int64_t theirs = local + kClockDifference;
        const std::int64_t late = c.jitter && theirs % 2 == 1 ? 1 : 0;
        inFlight.push_back({local + c.delaySteps + late, Truth(theirs)});
        for (const auto& [arrival, state] : inFlight)
            if (arrival == local)
                track.Add(state, local);
        if (local % 25 == 0)
            track.RoundTrip(2.0 * c.delaySteps);
        const auto pose = track.PoseAt(local);
        if (!pose)
            continue;
        EXPECT_GE(pose->position.x, lastX) << "at step " << local;
        lastX = pose->position.x;
        if (local >= 1100)
            largestGap =
                std::max(largestGap, std::abs(pose->position.x - Truth(theirs).position.x));
    }
    // Carried forward along its own smooth path, the car trails by what its acceleration does
    // over the buffer and the delay, a few tenths of a unit, not by its speed times them
    // (about 6 units at this speed for the longest delay).
    EXPECT_LT(largestGap, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Table, TrackDelay, ::testing::ValuesIn(kDelays),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RemoteTrack, NothingBeforeTheFirstStateAndOldStatesAreIgnored)
{
    RemoteTrack track;
    EXPECT_FALSE(track.PoseAt(0));
    track.Add(Truth(100), 200);
    track.Add(Truth(100), 200);
    track.Add(Truth(90), 201);
    const auto pose = track.PoseAt(201);
    ASSERT_TRUE(pose);
    EXPECT_FLOAT_EQ(pose->pitch, Truth(100).pitch);
}

TEST(RemoteTrack, WhenStatesStopTheCarCarriesOnBrieflyThenHolds)
{
    RemoteTrack track;
    for (std::int64_t s = 0; s <= 100; ++s)
        track.Add(Truth(s), s);
    const TrackSample last = Truth(100);
    const float furthest = last.position.x + last.velocity.x *
                                                 static_cast<float>(RemoteTrack::kMaxCarrySteps) *
                                                 platform::kStepSeconds;
    float x = 0.0f;
    for (std::int64_t s = 101; s < 200; ++s)
        x = track.PoseAt(s)->position.x;
    EXPECT_NEAR(x, furthest, 1e-3f);
    EXPECT_FLOAT_EQ(track.PoseAt(300)->position.x, x);
}

}
