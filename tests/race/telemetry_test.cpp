#include "race/telemetry.h"

#include "../support/headless_game.h"
#include "app/app.h"
#include "app/replay.h"
#include "app/services.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"
#include "race/pass_recorder.h"
#include "race/telemetry_page.h"
#include "race/time_slip.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using race::HintKind;
using race::TelemetryTrace;

constexpr int kLimit = 7200;

// What a made-up run does differently from a clean one: a clean run of a five-gear car shifts
// at 7100 rpm every two seconds after 0.04 s on the limiter, and finishes in 4th.
struct RunCase
{
    const char* name;
    // The 2→3 shift's engine speed, and the time on the limiter before it.
    int secondShiftRpm = 7100;
    float secondShiftLimiter = 0.04f;
    // Steps the driven wheels spin from the start, and from the first shift on.
    int launchSpinSteps = 0;
    int laterSpinSteps = 0;
    // Nitrous from this gear on (0: none).
    int nitrousFrom = 0;
    // The finish in 5th, the last gear, at this speed with these steps on the limiter
    // (0 km/h: the run finishes in 4th).
    float lastGearKmh = 0.0f;
    int lastGearLimiterSteps = 0;
    bool mph = false;
    std::vector<HintKind> hints;
    // A piece of the first hint's text.
    const char* says = "";
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

TelemetryTrace MakeRun(const RunCase& c)
{
    TelemetryTrace t;
    t.revLimit = kLimit;
    t.gearTops = {60.0f, 100.0f, 140.0f, 180.0f, 220.0f};
    const int lastGear = c.lastGearKmh > 0.0f ? 5 : 4;
    const int steps = lastGear * 100 + 100;
    for (int i = 0; i < steps; ++i) {
        race::TelemetrySample s;
        s.time = static_cast<float>(i) * 0.02f;
        s.gear = std::min(lastGear, 1 + i / 100);
        s.rpm = 5000.0f;
        s.kmh = static_cast<float>(i) * 0.3f;
        s.spinning = i < c.launchSpinSteps || (i >= 100 && i < 100 + c.laterSpinSteps);
        s.nitrous = c.nitrousFrom > 0 && s.gear >= c.nitrousFrom;
        if (s.gear == 5) {
            s.kmh = c.lastGearKmh;
            s.limiter = i >= steps - c.lastGearLimiterSteps;
        }
        t.samples.push_back(s);
    }
    for (int gear = 1; gear < lastGear; ++gear) {
        race::TelemetryShift shift{static_cast<float>(gear * 100) * 0.02f, gear, gear + 1, 7100,
                                   0.04f};
        if (gear == 2) {
            shift.rpm = c.secondShiftRpm;
            shift.limiterSeconds = c.secondShiftLimiter;
        }
        t.shifts.push_back(shift);
    }
    t.quarter = t.samples.back().time;
    return t;
}

class Hints : public ::testing::TestWithParam<RunCase>
{};

TEST_P(Hints, NameWhatToChange)
{
    const RunCase& c = GetParam();
    const std::vector<race::TelemetryHint> hints =
        race::TelemetryHints(MakeRun(c), c.mph ? race::SpeedUnit::Mph : race::SpeedUnit::Kmh);
    std::vector<HintKind> kinds;
    for (const race::TelemetryHint& hint : hints)
        kinds.push_back(hint.kind);
    EXPECT_EQ(kinds, c.hints);
    ASSERT_FALSE(hints.empty());
    EXPECT_NE(hints.front().text.find(c.says), std::string::npos) << hints.front().text;
}

const RunCase kRuns[] = {
    {.name = "a clean run", .hints = {HintKind::Clean}, .says = "Nothing to change"},
    {.name = "300 rpm short is no early shift", .secondShiftRpm = 6900, .hints = {HintKind::Clean}},
    {.name = "310 rpm short is early",
     .secondShiftRpm = 6890,
     .hints = {HintKind::EarlyShift},
     .says = "The 2→3 shift came at 6890 rpm, 310 below the limit: hold 2nd gear longer."},
    {.name = "0.14 s on the limiter is no hint",
     .secondShiftLimiter = 0.14f,
     .hints = {HintKind::Clean}},
    {.name = "0.16 s on the limiter before a shift",
     .secondShiftLimiter = 0.16f,
     .hints = {HintKind::LimiterShift},
     .says = "0.16 s on the limiter before the 2→3 shift"},
    {.name = "0.30 s of spin at the launch is no hint",
     .launchSpinSteps = 15,
     .hints = {HintKind::Clean}},
    {.name = "0.32 s of spin at the launch",
     .launchSpinSteps = 16,
     .hints = {HintKind::LaunchSpin},
     .says = "The tires spun 0.32 s at the launch"},
    {.name = "spin after the first shift is not the launch's",
     .launchSpinSteps = 10,
     .laterSpinSteps = 40,
     .hints = {HintKind::Clean}},
    {.name = "nitrous in first",
     .nitrousFrom = 1,
     .hints = {HintKind::NitrousInFirst},
     .says = "fire it from 2nd"},
    {.name = "nitrous from second is no hint", .nitrousFrom = 2, .hints = {HintKind::Clean}},
    {.name = "the last gear's top speed not reached",
     .lastGearKmh = 200.0f,
     .hints = {HintKind::GearTopNotReached},
     .says = "5th gear tops out at 220.0 km/h, the car reached 200.0 km/h: shorten 5th"},
    {.name = "in miles per hour",
     .lastGearKmh = 200.0f,
     .mph = true,
     .hints = {HintKind::GearTopNotReached},
     .says = "136.7 mph, the car reached 124.3 mph"},
    {.name = "the last gear within 3 % of its top",
     .lastGearKmh = 214.0f,
     .hints = {HintKind::Clean}},
    {.name = "the last gear on the limiter to the finish",
     .lastGearKmh = 220.0f,
     .lastGearLimiterSteps = 20,
     .hints = {HintKind::LimiterShift},
     .says = "0.40 s on the limiter in 5th, the last gear: lengthen it"},
    {.name = "three hints at most, the costliest first",
     .secondShiftRpm = 6000,
     .secondShiftLimiter = 0.5f,
     .launchSpinSteps = 30,
     .nitrousFrom = 1,
     .lastGearKmh = 150.0f,
     .hints = {HintKind::LaunchSpin, HintKind::NitrousInFirst, HintKind::LimiterShift}},
};

INSTANTIATE_TEST_SUITE_P(Telemetry, Hints, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

bool SameSamples(const TelemetryTrace& a, const TelemetryTrace& b)
{
    if (a.samples.size() != b.samples.size())
        return false;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        const race::TelemetrySample& x = a.samples[i];
        const race::TelemetrySample& y = b.samples[i];
        if (x.time != y.time || x.rpm != y.rpm || x.kmh != y.kmh || x.boost != y.boost ||
            x.nitrous != y.nitrous || x.spinning != y.spinning || x.limiter != y.limiter ||
            x.gear != y.gear)
            return false;
    }
    return true;
}

// The race of the time slip's scenario on the day strip: the page's run is the slip's (its
// shifts and lines), and replaying the race's pass samples the same run, step for step.
TEST(TelemetryPage, SamplesTheRaceAsTheSlipTimesItAndAsItsReplayDoes)
{
    testsupport::HeadlessGame game("garage");
    game.Run("touch-device true\nkey-set int Car 0\nkey-set int hatchNitrousStage 2\n"
             "key-set int hatchTurboStage 3\nkey-set int hatchTiresStage 5\n"
             "key-set int hatchClutchStage 5\nseed 2\nload race_1\nframes 91\n"
             "press HUD/GasButton\nframes 153\ntouch-up\nframes 93\nclick HUD/ShiftButton\n"
             "touch-down 130 122 1\nframes 75\nclick HUD/ShiftButton\nframes 84\n"
             "click HUD/ShiftButton\nframes 152\nclick HUD/ShiftButton\nseconds 8\ntouch-up 1\n");
    auto* page = game.At("HUD/Telemetry").Get<race::telemetry_page>();
    auto* slip = game.At("HUD").Get<race::time_slip>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(slip, nullptr);
    const TelemetryTrace run = page->Trace();
    ASSERT_TRUE(run.quarter);
    EXPECT_NEAR(*run.quarter, 11.96f, 1e-3f);
    EXPECT_EQ(run.revLimit, 7200);
    ASSERT_EQ(run.shifts.size(), slip->Shifts().Shifts().size());
    for (std::size_t i = 0; i < run.shifts.size(); ++i) {
        EXPECT_EQ(run.shifts[i].rpm, slip->Shifts().Shifts()[i].rpm);
        EXPECT_EQ(run.shifts[i].to, slip->Shifts().Shifts()[i].to);
        // The shift's tick stands where the curve shows the new gear.
        const auto step = static_cast<std::size_t>(std::lround(run.shifts[i].time / 0.02f));
        ASSERT_LT(step, run.samples.size());
        EXPECT_EQ(run.samples[step].gear, run.shifts[i].to);
        EXPECT_EQ(run.samples[step - 1].gear, run.shifts[i].from);
    }
    for (std::size_t i = 0; i < race::kTelemetryMarks.size(); ++i)
        EXPECT_EQ(run.marks[i], slip->PlayerTimes()->Time(race::kTelemetryMarks[i]));
    // From the green (0 s) to the finish step, one sample a step.
    EXPECT_EQ(run.samples.front().time, 0.0f);
    EXPECT_NEAR(run.samples.back().time, 11.94f, 1e-4f);
    EXPECT_GT(run.samples.back().kmh, 170.0f);

    const std::optional<platform::PassData> pass = game.app->Services().Passes().Last();
    ASSERT_TRUE(pass);
    app::ReplayTraces traces({});
    const std::optional<TelemetryTrace> replayed = traces.Trace(*pass);
    ASSERT_TRUE(replayed);
    EXPECT_TRUE(SameSamples(run, *replayed));
    EXPECT_EQ(replayed->marks, run.marks);
    EXPECT_EQ(replayed->shifts.size(), run.shifts.size());

    // A second race on the same car shows the first as its best pass, replayed.
    game.Run("telemetry-open\nframes 1\n");
    EXPECT_FALSE(page->BestTrace());
    game.Run("seed 2\nload race_1\nframes 91\npress HUD/GasButton\nframes 153\ntouch-up\n"
             "seconds 35\ntelemetry-open\nframes 1\n");
    page = game.At("HUD/Telemetry").Get<race::telemetry_page>();
    ASSERT_TRUE(page->BestTrace());
    EXPECT_TRUE(SameSamples(run, *page->BestTrace()));
}

// The page's way back, with the focus ring around it (15 reference pixels out), stays clear of
// the hints' lines above it, on a desktop and on a phone, on both strips.
TEST(TelemetryPage, TheFocusedWayBackLeavesTheHintsClear)
{
    for (const char* strip : {"race_1", "race_2"})
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{844, 390}}) {
            SCOPED_TRACE(std::string(strip) + " at " + std::to_string(w) + "x" + std::to_string(h));
            testsupport::HeadlessGame game("garage");
            game.Run("key-set int Car 0\nload " + std::string(strip) + "\nscreen-size " +
                     std::to_string(w) + " " + std::to_string(h) +
                     "\nframes 2\nkey-down Up\nseconds 40\nkey-up Up\ntelemetry-open\n"
                     "frames 2\n");
            const auto* back = game.At("HUD/Telemetry/Page/controls/Back").Get<platform::UIRect>();
            const auto* hint = game.At("HUD/Telemetry/Page/hints/hint3").Get<platform::UIRect>();
            ASSERT_TRUE(back && hint);
            const float ring = 15.0f * static_cast<float>(h) / 720.0f;
            const platform::RectPx b = back->ScreenRect();
            const platform::RectPx t = hint->ScreenRect();
            // Screen pixels from the top: the hint's bottom edge above the ring's top edge.
            EXPECT_LE(t.y + t.h, b.y - ring + 0.5f);
        }
}

}
