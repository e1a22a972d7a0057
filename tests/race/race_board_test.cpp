#include "race/race_board.h"

#include "race/shift_light.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using race::SpeedUnit;

// The day strip: the start line at x 0, the finish marker a quarter mile on; a car's origin at
// the line stands 2.75 units behind it, and the HUD calls the finish 2 units short of the marker.
constexpr float kFinishX = 629.7f;

TEST(Progress, RunsFromTheLineToWhereTheFinishIsCalled)
{
    EXPECT_EQ(race::Progress(-2.75f, 0.0f, kFinishX), 0.0f) << "at the line";
    EXPECT_EQ(race::Progress(kFinishX - race::kTimingLead, 0.0f, kFinishX), 1.0f);
    EXPECT_NEAR(race::Progress(312.85f, 0.0f, kFinishX), 0.5f, 1e-6f) << "halfway";
    EXPECT_EQ(race::Progress(900.0f, 0.0f, kFinishX), 1.0f) << "braking past the finish";
    EXPECT_EQ(race::Progress(10.0f, 5.0f, 5.0f), 0.0f) << "a strip without length";
}

struct GapCase
{
    const char* name;
    double metres;
    SpeedUnit unit;
    const char* text;
};
void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name;
}
const GapCase kGaps[] = {
    {"AheadInMetres", 12.44, SpeedUnit::Kmh, "12.4 m ahead"},
    {"BehindInMetres", -3.06, SpeedUnit::Kmh, "3.1 m behind"},
    {"AheadInFeet", 12.44, SpeedUnit::Mph, "41 ft ahead"},
    {"BehindInFeet", -52.4, SpeedUnit::Mph, "172 ft behind"},
    {"LevelWithinFiveCentimetres", -0.049, SpeedUnit::Kmh, "level"},
    {"LevelInFeetToo", 0.01, SpeedUnit::Mph, "level"},
};
class Gap : public ::testing::TestWithParam<GapCase>
{};
TEST_P(Gap, SaysWhoLeadsByHowMuchInThePlayersUnits)
{
    EXPECT_EQ(race::GapText(GetParam().metres, GetParam().unit), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Table, Gap, ::testing::ValuesIn(kGaps),
                         [](const auto& i) { return std::string(i.param.name); });

// The margin comes from the crossings between steps, the opponent's time from the player's on
// the race timer: a win and a loss by the same margin mirror each other.
TEST(Margin, IsTheTimeBetweenTheCrossingsAndGivesTheOpponentsTime)
{
    const race::Margin win = race::MarginOf(11.943, 12.080, 11.960f);
    EXPECT_NEAR(win.seconds, 0.137, 1e-9);
    EXPECT_NEAR(win.opponentTime, 12.097f, 1e-5f);
    const race::Margin loss = race::MarginOf(12.080, 11.943, 12.100f);
    EXPECT_NEAR(loss.seconds, -0.137, 1e-9);
    EXPECT_NEAR(loss.opponentTime, 11.963f, 1e-5f);
    EXPECT_EQ(race::MarginText(win.seconds), "by 0.137 s");
    EXPECT_EQ(race::MarginText(loss.seconds), "by 0.137 s");
    EXPECT_EQ(race::RedLightText(0.1667), "RED LIGHT: left 0.167 s early");
    EXPECT_EQ(race::RedLightText(std::nullopt), "RED LIGHT: left before the green");
}

// An opponent braked at the player's finish before it got to the line is timed at the speed it
// had from where the last step saw it; one that crossed keeps its own crossing.
TEST(LaneTimes, ExpectedCrossingExtendsALaneThatHasNotFinished)
{
    const race::Lines lines = race::StripLines(0.0f, kFinishX);
    const double v = 50.0; // units per second
    race::LaneTimes ahead(lines);
    race::LaneTimes behind(lines);
    float timer = 0.0f;
    for (int k = 1; !ahead.Finished(); ++k) {
        timer += 0.02f;
        const double t = 0.02 * (k - 1);
        ahead.Step(timer, static_cast<float>(-2.75 + v * t));
        behind.Step(timer, static_cast<float>(-2.75 - 10.0 + v * t));
    }
    ASSERT_FALSE(behind.Finished());
    const std::optional<double> mine = ahead.Crossed(race::Line::Quarter);
    const std::optional<double> theirs = behind.ExpectedCrossing(race::Line::Quarter, v);
    ASSERT_TRUE(mine && theirs);
    EXPECT_NEAR(*theirs - *mine, 10.0 / v, 1e-4) << "ten units behind at fifty a second";
    EXPECT_EQ(ahead.ExpectedCrossing(race::Line::Quarter, 1.0), mine) << "its own crossing";
    EXPECT_FALSE(behind.ExpectedCrossing(race::Line::Quarter, 0.0)) << "standing still";
    EXPECT_FALSE(behind.Crossed(race::Line::Quarter));
}

struct WindowCase
{
    const char* name;
    int maxRpm;
};
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name << " " << c.maxRpm;
}
const WindowCase kWindows[] = {
    {"LowestLimit", 5500}, {"Stock", 7000}, {"Tuned", 7200}, {"HighestLimit", 9500}};
class LaunchWindow : public ::testing::TestWithParam<WindowCase>
{};

// The rev dial's angle of an engine speed: 160 degrees per 7000 rpm, clockwise from 114.
float DialAngle(float rpm)
{
    return 114.0f - 160.0f * rpm / 7000.0f;
}

// The two pieces, each kLaunchPieceSpan wide, cover the dial from the share of the limit where
// a shift counts as good up to the limit, and nothing outside it.
TEST_P(LaunchWindow, ItsPiecesCoverTheRevsFromTheShiftLightsShareToTheLimit)
{
    const float limit = static_cast<float>(GetParam().maxRpm);
    const race::LaunchWindowTurns turns = race::LaunchWindowTurnsFor(GetParam().maxRpm);
    const float pieceFrom = DialAngle(static_cast<float>(race::kLaunchPieceRpm));
    const float pieceTo =
        DialAngle(static_cast<float>(race::kLaunchPieceRpm + race::kLaunchPieceSpan));
    EXPECT_NEAR(pieceFrom + turns.foot, DialAngle(race::kShiftLightShare * limit), 1e-3f);
    EXPECT_NEAR(pieceTo + turns.end, DialAngle(limit), 1e-3f);
    // Angles fall as the revs rise: the end piece starts at or below the revs the foot ends at.
    EXPECT_GE(pieceFrom + turns.end, pieceTo + turns.foot) << "the pieces meet or overlap";
}
INSTANTIATE_TEST_SUITE_P(Table, LaunchWindow, ::testing::ValuesIn(kWindows),
                         [](const auto& i) { return std::string(i.param.name); });

}
