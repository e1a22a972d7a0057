#include "race/time_slip.h"

#include "../support/game_fixture.h"
#include "../support/headless_game.h"
#include "app/app.h"
#include "platform/audio/audio_components.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using race::LaneTimes;
using race::Launch;
using race::Line;
using race::ShiftWord;

constexpr std::array<Line, race::kLineCount> kAllLines = {
    Line::Ft60,   Line::Ft330,       Line::EighthTrap, Line::Eighth,
    Line::Ft1000, Line::QuarterTrap, Line::Quarter};

// The day strip: the start line at x 0, the finish marker a quarter mile on.
constexpr float kStartX = 0.0f;
constexpr float kFinishX = 629.7f;
// A car's origin at the line: its front tyres on the start line.
constexpr float kGridX = -2.75f;
constexpr double kStep = 0.02;

// The race timer after `steps` counting steps, summed as the HUD sums it.
float TimerAfter(int steps)
{
    float timer = 0.0f;
    for (int i = 0; i < steps; ++i)
        timer += 0.02f;
    return timer;
}

// Feeds `lane` a run whose place is known at every step: the step k (from 1) sees the car
// origin at place(race seconds before that step's physics).
template <class Place> void RunLane(LaneTimes& lane, Place place)
{
    float timer = 0.0f;
    for (int k = 1; !lane.Finished() && k < 100000; ++k) {
        timer += 0.02f;
        lane.Step(timer, static_cast<float>(place(kStep * (k - 1))));
    }
}

struct SpeedCase
{
    const char* name;
    double unitsPerSecond;
};
void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.unitsPerSecond << " units/s";
}
const SpeedCase kSpeeds[] = {{"Crawl", 7.3}, {"Street", 41.9}, {"Trap", 97.7}};

class ConstantSpeedRun : public ::testing::TestWithParam<SpeedCase>
{};

// A car rolling through at a steady speed: each split is the first step at which the car is
// seen past its line (two units behind the car's origin, as the HUD calls the finish), and both
// traps read that speed.
TEST_P(ConstantSpeedRun, SplitsFallOnTheStepPastEachLineAndTheTrapsReadTheSpeed)
{
    const double v = GetParam().unitsPerSecond;
    const race::Lines lines = race::StripLines(kStartX, kFinishX);
    LaneTimes lane(lines);
    RunLane(lane, [v](double t) { return kGridX + v * t; });
    ASSERT_TRUE(lane.Finished());
    for (Line line : kAllLines) {
        const double line2 = lines[static_cast<std::size_t>(line)] - race::kTimingLead;
        // The first k with kGridX + v × 0.02 × (k − 1) > line2.
        const int step = static_cast<int>(std::floor((line2 - kGridX) / (v * kStep))) + 2;
        ASSERT_TRUE(lane.Time(line)) << static_cast<int>(line);
        EXPECT_EQ(*lane.Time(line), TimerAfter(step)) << static_cast<int>(line);
    }
    EXPECT_NEAR(*lane.TrapSpeed(Line::Eighth), v, v * 1e-4);
    EXPECT_NEAR(*lane.TrapSpeed(Line::Quarter), v, v * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Table, ConstantSpeedRun, ::testing::ValuesIn(kSpeeds),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(StripLines, StandWhereTheirDistancesFromTheStartLineSayAtTheGamesScale)
{
    const race::Lines lines = race::StripLines(1.0f, 630.7f);
    const double feet = 0.3048 / 0.6389;
    const std::pair<Line, double> kFeet[] = {{Line::Ft60, 60},        {Line::Ft330, 330},
                                             {Line::EighthTrap, 594}, {Line::Eighth, 660},
                                             {Line::Ft1000, 1000},    {Line::QuarterTrap, -66}};
    for (const auto& [line, ft] : kFeet) {
        const double expected = ft < 0 ? 630.7 + ft * feet : 1.0 + ft * feet;
        EXPECT_NEAR(lines[static_cast<std::size_t>(line)], expected, 1e-3);
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(Line::Quarter)], 630.7f) << "the finish marker";
}

// A car still gaining speed: the trap reads the average over the last 66 ft, a little below
// the speed at the line; a car that stops short of a line has no figure there.
TEST(LaneTimes, TrapIsTheAverageOverTheLastSixtySixFeet)
{
    const double a = 12.0; // units/s²
    const race::Lines lines = race::StripLines(kStartX, kFinishX);
    LaneTimes lane(lines);
    RunLane(lane, [a](double t) { return kGridX + 0.5 * a * t * t; });
    auto reached = [&](Line line) {
        return std::sqrt(2.0 *
                         (lines[static_cast<std::size_t>(line)] - race::kTimingLead - kGridX) / a);
    };
    const double trapLength = 66.0 * race::kUnitsPerFoot;
    const double average = trapLength / (reached(Line::Quarter) - reached(Line::QuarterTrap));
    const double atTheLine = a * reached(Line::Quarter);
    EXPECT_NEAR(*lane.TrapSpeed(Line::Quarter), average, average * 1e-4);
    EXPECT_LT(*lane.TrapSpeed(Line::Quarter), atTheLine);
    EXPECT_GT(*lane.TrapSpeed(Line::Quarter), atTheLine * 0.97);

    LaneTimes shortRun(lines);
    for (int k = 1; k <= 100; ++k)
        shortRun.Step(TimerAfter(k), 300.0f);
    EXPECT_TRUE(shortRun.Time(Line::Ft330));
    EXPECT_FALSE(shortRun.Time(Line::Eighth));
    EXPECT_FALSE(shortRun.TrapSpeed(Line::Eighth));
    EXPECT_FALSE(shortRun.TrapSpeed(Line::Ft330)) << "only the eighth and the quarter have traps";
}

TEST(SpeedText, KilometresOrMilesPerHour)
{
    EXPECT_EQ(race::SpeedText(212.44, race::SpeedUnit::Kmh), "212.4 km/h");
    EXPECT_EQ(race::SpeedText(212.44, race::SpeedUnit::Mph), "132.0 mph");
    EXPECT_NEAR(race::Kmh(100.0), 230.0, 0.01) << "2.3 km/h per unit per second";
}

struct LaunchCase
{
    const char* name;
    // Frames (from 1) in which the rev control is held: [first, last] spans.
    std::vector<std::pair<int, int>> held;
    Launch result;
    // Frames from the green to the let-go; unused without a reaction.
    int frames;
    // The car leaves as the control is let go (the pro launch).
    bool awaitLetGo = false;
};
void PrintTo(const LaunchCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int kGreenFrame = 240;
constexpr platform::Ticks kFrameTicks = platform::kTicksPerSecond / 60;

const LaunchCase kLaunches[] = {
    {"LetGoInTheFirstFrameAfterTheGreen", {{90, 240}}, Launch::Perfect, 1},
    {"LetGoLater", {{90, 254}}, Launch::Clean, 15},
    {"LetGoBeforeTheGreen", {{90, 229}}, Launch::RedLight, -10},
    {"LetGoInTheGreensOwnFrame", {{90, 239}}, Launch::RedLight, 0},
    {"RevvedTwiceAndHeldAtTheGreen", {{90, 150}, {171, 249}}, Launch::Clean, 10},
    {"NeverRevved", {}, Launch::NoRevs, 0},
    {"StillHeld", {{90, 400}}, Launch::Waiting, 0},
    {"ProHeldPastTheGreen", {{90, 252}}, Launch::Clean, 13, true},
    {"ProLetGoBeforeTheGreen", {{90, 229}}, Launch::RedLight, -10, true},
    {"ProRevvedOnlyAfterTheGreen", {{250, 262}}, Launch::Clean, 23, true},
    {"ProNeverRevved", {}, Launch::Waiting, 0, true},
};

class LaunchWatch : public ::testing::TestWithParam<LaunchCase>
{};

// The frame hook watches the rev control before the frame's steps; the green comes on in a
// step of frame 240, after that frame's own watch.
TEST_P(LaunchWatch, ReactionRunsFromTheGreensFrameToTheLetGo)
{
    const LaunchCase& c = GetParam();
    race::ReactionTimer timer;
    if (c.awaitLetGo)
        timer.AwaitLetGo();
    for (int frame = 1; frame <= 300; ++frame) {
        bool held = false;
        for (const auto& [first, last] : c.held)
            held = held || (frame >= first && frame <= last);
        timer.Frame(frame, frame * kFrameTicks, held);
        if (frame == kGreenFrame)
            timer.Green(frame, frame * kFrameTicks);
    }
    EXPECT_EQ(timer.Result(), c.result);
    const std::optional<double> reaction = timer.Reaction();
    if (c.result == Launch::NoRevs || c.result == Launch::Waiting) {
        EXPECT_FALSE(reaction);
        return;
    }
    ASSERT_TRUE(reaction);
    EXPECT_NEAR(*reaction, c.frames / 60.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchWatch, ::testing::ValuesIn(kLaunches),
                         [](const auto& i) { return std::string(i.param.name); });

struct RatingCase
{
    const char* name;
    float pitch;
    int stepsAtLimiter;
    ShiftWord word;
};
void PrintTo(const RatingCase& c, std::ostream* os)
{
    *os << c.name;
}
// A 7700 rpm limit: the light and a good shift from 6930 rpm.
constexpr float kLimiterPitch = 1.1f;
const RatingCase kRatings[] = {
    {"Early", 0.98f, 0, ShiftWord::Early},
    {"GoodAtTheLight", 0.99f, 0, ShiftWord::Good},
    {"GoodAsTheLimiterBites", 1.09f, 4, ShiftWord::Good},
    {"LateOnTheLimiterEvenWithTheNoteBouncedDown", 0.96f, 5, ShiftWord::Late},
};
class ShiftRating : public ::testing::TestWithParam<RatingCase>
{};

TEST_P(ShiftRating, WordFollowsTheRevsAndTheTimeOnTheLimiter)
{
    EXPECT_EQ(race::RateShift(GetParam().pitch, kLimiterPitch, GetParam().stepsAtLimiter),
              GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftRating, ::testing::ValuesIn(kRatings),
                         [](const auto& i) { return std::string(i.param.name); });

// The step after a shift sees the new gear with the note already raised by the shift's blip:
// the log reads the engine speed from before it, and counts the time on the limiter per gear.
TEST(ShiftLog, ReadsEachShiftAtTheEngineSpeedItIsGradedAt)
{
    race::ShiftLog log;
    const int limit = 7700;
    log.Step(0, 0.80f, limit, false);
    log.Step(0, 0.95f, limit, false);
    log.Step(1, 0.95f + vehicle::kShiftBlip, limit, false); // early: 6650 rpm
    for (int i = 0; i < 6; ++i)
        log.Step(1, 1.08f, limit, true);
    log.Step(2, 1.02f + vehicle::kShiftBlip, limit, false); // late: six steps on the limiter
    log.Step(1, 0.9f, limit, false);                        // a downshift starts the count anew
    for (int i = 0; i < 4; ++i)
        log.Step(1, 1.09f, limit, true);
    log.Step(3, 1.09f + 2.0f * vehicle::kShiftBlip, limit, false); // two shifts in one step
    // A car at its gear's top speed runs on the limiter whatever its bouncing note reads: such a
    // shift is read at the limit, so a late shift never shows fewer revs than a good one.
    log.Step(3, 0.9f, limit, false);
    log.Step(3, 1.09f, limit, true);
    log.Step(3, 0.94f, limit, true); // the note bounced down below 90 % of the limit
    log.Step(4, 0.94f + vehicle::kShiftBlip, limit, false);

    const std::vector<race::Shift>& shifts = log.Shifts();
    ASSERT_EQ(shifts.size(), 5u);
    const race::Shift expected[] = {{1, 2, 6650, ShiftWord::Early},
                                    {2, 3, 7700, ShiftWord::Late},
                                    {2, 3, 7700, ShiftWord::Good},
                                    {3, 4, 7700, ShiftWord::Good},
                                    {4, 5, 7700, ShiftWord::Good}};
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        EXPECT_EQ(shifts[i].from, expected[i].from) << i;
        EXPECT_EQ(shifts[i].to, expected[i].to) << i;
        EXPECT_EQ(shifts[i].rpm, expected[i].rpm) << i;
        EXPECT_EQ(shifts[i].word, expected[i].word) << i;
    }
    EXPECT_EQ(log.RevLimit(), limit);
}

struct LightCase
{
    const char* name;
    bool started;
    bool clutch;
    int gear;
    float pitch;
    // km/h; the gears top out at 60, 100 and 140.
    float speed;
    bool finished;
    bool lit;
};
void PrintTo(const LightCase& c, std::ostream* os)
{
    *os << c.name;
}
const LightCase kLights[] = {
    {"DarkWhileRevvingAtTheLine", false, true, 0, 1.0f, 0.0f, false, false},
    {"DarkBelowNinetyPercent", true, false, 0, 0.89f, 50.0f, false, false},
    {"LitFromNinetyPercentOfTheLimit", true, false, 0, 0.91f, 55.0f, false, true},
    {"LitOnTheLimiterAfterItsBounce", true, false, 0, 0.8f, 60.0f, false, true},
    {"DarkDuringAShift", true, true, 1, 1.0f, 60.0f, false, false},
    {"DarkInTopGear", true, false, 2, 1.0f, 140.0f, false, false},
    {"DarkAfterTheFinish", true, false, 1, 1.0f, 100.0f, true, false},
};

class ShiftLight : public ::testing::TestWithParam<LightCase>
{};

// The shift light on the rev dial lights when a shift would count as good: racing in a gear
// there is a shift out of, near the rev limit (7000 rpm here) or on it.
TEST_P(ShiftLight, LightsNearTheRevLimitWhileThereIsAGearToShiftTo)
{
    const LightCase& c = GetParam();
    testsupport::GameWorld game;
    platform::World& world = game.GetWorld();
    platform::Object& carObject = world.CreateObject("car");
    carObject.SetActive(false); // the body is made from its fields when the object is shown
    carObject.AddComponent<platform::RigidBody>().bodyType = "kinematic";
    auto& note = carObject.AddComponent<platform::AudioSource>();
    auto& car = carObject.AddComponent<vehicle::car>();
    carObject.SetActive(true);
    car.isMine = false; // a car that drives itself nowhere: the test sets its state
    car.EngineSound = &note;
    car.MaxRPM = 7000;
    car.Gears = {60.0f, 100.0f, 140.0f};

    platform::Object& hudObject = world.CreateObject("HUD");
    auto& hud = hudObject.AddComponent<race::race_hud>();
    hud.car = &carObject;
    platform::Object& light = world.CreateObject("ShiftLight", &hudObject);
    auto& lightComponent = light.AddComponent<race::shift_light>();
    lightComponent.hud = &hud;
    platform::Object& lamp = world.CreateObject("lit", &light);
    lightComponent.lamp = &lamp;
    game.RunSetUps();
    EXPECT_FALSE(lamp.ActiveSelf()) << "dark at first";

    hud.Started = c.started;
    hud.Finish = c.finished;
    car.Clutch = c.clutch;
    car.g = c.gear;
    note.pitch = c.pitch;
    carObject.Get<platform::RigidBody>()->SetVelocity({c.speed / 2.3f, 0.0f});
    game.Step(2);
    EXPECT_EQ(lamp.ActiveSelf(), c.lit);
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftLight, ::testing::ValuesIn(kLights),
                         [](const auto& i) { return std::string(i.param.name); });

// The game itself on the day strip, headless, with a profile of its own in a temporary folder:
// whole races driven as a good player drives, each step's car places and race time recorded.
class SlipRace : public ::testing::Test
{
protected:
    SlipRace()
    {
        if (!game.started)
            return;
        game.Store().SetInt(profile::kCar, 0);
        game.Store().SetInt(profile::kPrize, 100);
        game.Store().SetInt("hatchNitrousStage", 2);
    }

    // One counting step of the race timer: its time, and where each car's origin was after the
    // step's physics, as the HUD and the slip read it.
    struct Sample
    {
        float timer;
        float player;
        float opponent;
    };

    // Loads the strip and plays it to the result: revs at the line, lets go at the start,
    // shifts near the limiter, nitrous from second gear on.
    std::vector<Sample> Race()
    {
        platform::ContentProblems problems;
        EXPECT_TRUE(game.app->Scenes().LoadNow("race_1", problems));
        platform::World& world = game.World();
        hud = world.FindByName("HUD")->Get<race::race_hud>();
        slip = world.FindByName("HUD")->Get<race::time_slip>();
        std::vector<Sample> samples;
        float lastTimer = 0.0f;
        for (int frame = 0; frame < 60 * 60 && !hud->Rewarded; ++frame) {
            const std::int64_t steps = world.GetClock().StepCount();
            game.app->RunFrame();
            EXPECT_LE(world.GetClock().StepCount() - steps, 1) << "one step per frame at most";
            vehicle::car* player = hud->car ? hud->car->Get<vehicle::car>() : nullptr;
            if (!player || !hud->bot)
                continue;
            if (hud->timer != lastTimer) {
                samples.push_back({hud->timer, hud->car->Position().x, hud->bot->Position().x});
                lastTimer = hud->timer;
                if (hud->Finish)
                    finishSpeed = player->Speed;
            }
            if (!hud->Started) {
                hud->SetGas(true);
                continue;
            }
            hud->SetGas(false);
            const float limiter = static_cast<float>(player->MaxRPM) / 7000.0f;
            if (!player->Clutch && player->EngineSound->pitch > limiter * 0.97f &&
                player->g < static_cast<int>(player->Gears.size()) - 1)
                hud->ShiftUp();
            if (player->g >= 1)
                hud->ShotNitrous(1);
        }
        EXPECT_TRUE(hud->Rewarded) << "the race reached its result";
        return samples;
    }

    testsupport::HeadlessGame game{"race_1", {}, 7};
    race::race_hud* hud = nullptr;
    race::time_slip* slip = nullptr;
    // The player's car's speed as the finish step saw it, km/h.
    float finishSpeed = 0.0f;
};

// The figures of a real race: each split is the race time of the step whose physics first
// carried the car past its line, where the strip's boards stand; the quarter mile reads as the
// HUD's time; the trap speed is close to the speed at the finish.
TEST_F(SlipRace, SplitsLieAtTheBoardsAndTheQuarterMileIsTheHudsTime)
{
    ASSERT_TRUE(game.started);
    const std::vector<Sample> samples = Race();
    platform::World& world = game.World();
    const race::Lines lines =
        race::StripLines(world.FindByName("start")->Position().x, hud->finish->Position().x);
    // A distance board is 1.6 units wide; its face is centred over its line.
    const std::pair<const char*, Line> kBoards[] = {
        {"Board330ft", Line::Ft330}, {"BoardEighth", Line::Eighth}, {"Board1000ft", Line::Ft1000}};
    for (const auto& [board, line] : kBoards)
        EXPECT_NEAR(world.FindByName(board)->Position().x + 0.8f,
                    lines[static_cast<std::size_t>(line)], 0.05f)
            << board;
    EXPECT_NEAR(hud->finish->Position().x - world.FindByName("start")->Position().x,
                1320.0 * race::kUnitsPerFoot, 0.05);

    ASSERT_TRUE(slip->PlayerTimes());
    const LaneTimes& you = *slip->PlayerTimes();
    const LaneTimes& them = *slip->OpponentTimes();
    for (Line line : kAllLines) {
        const float at = lines[static_cast<std::size_t>(line)] - race::kTimingLead;
        auto first = [&](float Sample::*x) -> std::optional<float> {
            for (const Sample& s : samples)
                if (s.*x > at)
                    return s.timer;
            return std::nullopt;
        };
        EXPECT_EQ(you.Time(line), first(&Sample::player)) << static_cast<int>(line);
        EXPECT_EQ(them.Time(line), first(&Sample::opponent)) << static_cast<int>(line);
    }
    EXPECT_EQ(you.Time(Line::Quarter), hud->timer) << "to the step and to the bit";
    EXPECT_EQ(them.Time(Line::Quarter).has_value(), !hud->Win)
        << "the opponent brakes at the player's finish";
    const double trap = race::Kmh(*you.TrapSpeed(Line::Quarter));
    EXPECT_NEAR(trap, finishSpeed, finishSpeed * 0.03);
}

// Each car's best quarter mile and trap speed stay in the profile under keys of their own; a
// race only replaces the ones it beats.
TEST_F(SlipRace, KeepsTheCarsBestTimeAndTrapSpeed)
{
    ASSERT_TRUE(game.started);
    platform::ProfileStore& store = game.Store();
    const std::string timeKey = profile::Key("hatch", profile::kBestTime);
    const std::string trapKey = profile::Key("hatch", profile::kBestTrap);

    Race();
    EXPECT_TRUE(slip->NewBestTime());
    EXPECT_TRUE(slip->NewBestTrap());
    EXPECT_EQ(store.GetFloat(timeKey), hud->timer);
    const float trap = store.GetFloat(trapKey);
    EXPECT_FLOAT_EQ(trap,
                    static_cast<float>(race::Kmh(*slip->PlayerTimes()->TrapSpeed(Line::Quarter))));

    store.SetFloat(timeKey, 1.0f);
    Race();
    EXPECT_FALSE(slip->NewBestTime());
    EXPECT_EQ(store.GetFloat(timeKey), 1.0f);
    EXPECT_EQ(store.GetFloat(profile::Key("hatch_bot", profile::kBestTime)), 0.0f)
        << "the opponent keeps no bests";
}

// The slip says what its shift words measure, and every row keeps to it: an early shift reads
// below 90 % of the limit, a good one from there up, a late one at the limit itself.
TEST_F(SlipRace, ShiftRowsAgreeWithWhatTheirWordsMeasure)
{
    ASSERT_TRUE(game.started);
    Race();
    platform::World& world = game.World();
    const platform::Object* key = world.FindByPath("HUD/FinishTab/Slip/shifts_key");
    ASSERT_TRUE(key && key->Get<platform::Label>());
    EXPECT_EQ(key->Get<platform::Label>()->text,
              "good: from 90 % of the limit\nlate: 0.1 s on the limiter");
    const std::vector<race::Shift>& shifts = slip->Shifts().Shifts();
    ASSERT_FALSE(shifts.empty());
    const int limit = slip->Shifts().RevLimit();
    for (const race::Shift& s : shifts) {
        const float share = static_cast<float>(s.rpm) / static_cast<float>(limit);
        switch (s.word) {
        case ShiftWord::Early:
            EXPECT_LT(share, race::kShiftLightShare) << s.from;
            break;
        case ShiftWord::Good:
            EXPECT_GE(share, race::kShiftLightShare - 0.0015f) << s.from; // to 10 rpm
            break;
        case ShiftWord::Late:
            EXPECT_EQ(s.rpm, limit) << s.from;
            break;
        }
    }
}

}
