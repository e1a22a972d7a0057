#include "race/race1.h"
#include "race/race_hud.h"
#include "race/race_keys.h"

#include "../support/game_fixture.h"
#include "platform/ads/adverts.h"
#include "platform/content/settings.h"
#include "platform/net/transport.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/ui_system.h"
#include "profile/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::Object;
using platform::Vec3;
using testsupport::CarOf;
using testsupport::GameWorld;
namespace testcar = testsupport::testcar;

// The finish line marker's x, world units.
constexpr float kFinishX = 100.0f;
// The height the stand-in cars run at, world units.
constexpr float kLaneY = 1.0f;
// km/h shown per world unit per second of the car body.
constexpr float kKmhPerUnit = 2.3f;

// An advert service that has an advert ready unless told otherwise, counts the ones shown and
// keeps covering the game once it has shown one, as an advert the player has not closed yet.
class CountingAdverts final : public platform::AdvertService
{
public:
    void Initialise(std::function<void()> onReady) override { onReady(); }
    bool IsLoaded() const override { return loaded; }
    void Show() override { ++shown; }
    void Fetch() override {}
    bool Covering() const override { return shown > 0; }

    bool loaded = true;
    int shown = 0;
};

// The test scene "hud": the race HUD with its result dialog, time labels, speed needle and
// flash and the finish line marker at kFinishX, beside two stand-ins for the cars: objects with a
// car component on a kinematic body, so that a test says where they are and how fast they go.
// As in the race scenes, the HUD comes with the scene and the cars are made after it (the
// director makes them when the race starts); the HUD binds them by their tags in the first step.
class RaceHudTest : public ::testing::Test
{
protected:
    RaceHudTest()
    {
        game.GetWorld().SetService<platform::AdvertService>(&adverts);
        StartRace();
    }

    // Takes the HUD of the scene now loaded and makes the two cars.
    void StartRace()
    {
        platform::World& world = game.GetWorld();
        hudRef = world.FindByPath("HUD");
        hud = hudRef->Get<race::race_hud>();
        finishTab = world.FindByPath("HUD/FinishTab");
        stateLabel = world.FindByPath("HUD/FinishTab/Dialog/state")->Get<platform::Label>();
        prizeLabel = world.FindByPath("HUD/FinishTab/Dialog/prize")->Get<platform::Label>();
        timeLabel = world.FindByPath("HUD/FinishTab/Dialog/time")->Get<platform::Label>();
        rpmMask = world.FindByPath("HUD/rpmMask");
        speedNeedle = world.FindByPath("HUD/speed_pointer");
        player = &StandIn("car", false);
        opponent = &StandIn("opponent", true);
        game.RunSetUps();
        game.Step();
    }

    Object& StandIn(const char* name, bool bot)
    {
        Object& o = game.GetWorld().CreateObject(name);
        o.SetActive(false); // the body is made from its fields when the object is shown
        o.SetTag(bot ? "bot" : "Player");
        o.SetPosition({0.0f, kLaneY, 0.0f});
        o.AddComponent<platform::RigidBody>().bodyType = "kinematic";
        o.AddComponent<vehicle::car>().Bot = bot;
        o.SetActive(true);
        return o;
    }

    void Place(float carX, float botX)
    {
        player->SetPosition({carX, kLaneY, 0.0f});
        opponent->SetPosition({botX, kLaneY, 0.0f});
    }

    // The player's car runs at `kmh` as shown, km/h.
    void Drive(float kmh)
    {
        player->Get<platform::RigidBody>()->SetVelocity({kmh / kKmhPerUnit, 0.0f});
    }

    int Cash() const { return store.GetInt(profile::kCash); }

    CountingAdverts adverts; // outlives the world that holds it as a service
    GameWorld game{1, "hud"};
    platform::ProfileStore& store = game.Store();
    Object* player = nullptr;
    Object* opponent = nullptr;
    race::race_hud* hud = nullptr;
    platform::ObjectRef hudRef;
    Object* finishTab = nullptr;
    Object* rpmMask = nullptr;
    Object* speedNeedle = nullptr;
    platform::Label* stateLabel = nullptr; // Dialog/state
    platform::Label* prizeLabel = nullptr; // Dialog/prize
    platform::Label* timeLabel = nullptr;  // Dialog/time
};

TEST_F(RaceHudTest, BindsThePlayersCarAndTheOpponentByTheirTags)
{
    EXPECT_EQ(hud->car.Get(), player);
    EXPECT_EQ(hud->bot.Get(), opponent);
}

TEST_F(RaceHudTest, RevLimitMarkerFollowsTheLoadedRevLimit)
{
    store.SetInt(profile::Key("tuned", "MaxRPM"), 7400);
    StandIn("tuned", false);
    // A second HUD, whose start finds the tuned car as the one tagged "Player".
    player->SetTag("");
    Object& other = game.GetWorld().CreateObject("HUD2");
    auto& second = other.AddComponent<race::race_hud>();
    Object& mask = game.GetWorld().CreateObject("mask", &other);
    second.rpmMask = &mask;
    game.RunSetUps();
    game.Step();
    // 400 rpm above 7000 turns the marker clockwise by about 8.7 degrees.
    EXPECT_NEAR(mask.LocalRotation(), -400.0f / 46.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rpmMask->LocalRotation(), 0.0f) << "a 7000 rpm limit stands at 0 degrees";
}

struct FinishCase
{
    const char* name;
    float carX; // world units; the finish line is at kFinishX
    float botX;
    bool finished;
    bool win;
};

void PrintTo(const FinishCase& c, std::ostream* os)
{
    *os << c.name << ": car at " << c.carX << ", opponent at " << c.botX << " -> "
        << (c.finished ? (c.win ? "won" : "lost") : "racing on");
}

const FinishCase kFinishCases[] = {
    {"PlayerAhead", 99.0f, 95.0f, true, true},
    {"Level", 99.0f, 99.0f, true, false},
    {"OpponentAhead", 99.0f, 130.0f, true, false},
    {"TwoShortOfTheLine", kFinishX - 2.0f, 50.0f, false, false},
    {"OpponentAcrossAlone", 97.0f, 130.0f, false, false},
};

class Finish : public RaceHudTest, public ::testing::WithParamInterface<FinishCase>
{};

TEST_P(Finish, PlayerPassingTheLineDecidesTheRace)
{
    const FinishCase& c = GetParam();
    vehicle::car& mine = CarOf(*player);
    vehicle::car& theirs = CarOf(*opponent);
    mine.Gas = true;
    theirs.Gas = true;
    Place(c.carX, c.botX);
    game.Step();
    ASSERT_EQ(hud->Finish, c.finished);
    if (!c.finished) {
        EXPECT_FALSE(mine.Brake);
        EXPECT_TRUE(mine.Gas);
        EXPECT_FALSE(theirs.Brake);
        EXPECT_FALSE(finishTab->ActiveSelf());
        return;
    }
    EXPECT_EQ(hud->Win, c.win);
    EXPECT_TRUE(mine.Brake);
    EXPECT_FALSE(mine.Gas);
    EXPECT_TRUE(theirs.Brake);
    EXPECT_FALSE(theirs.Gas);
    EXPECT_EQ(hud->LightFX->color, (platform::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(finishTab->ActiveSelf()) << "the dialog comes with the next step";
    EXPECT_FALSE(hud->Rewarded);

    game.Step();
    EXPECT_TRUE(finishTab->ActiveSelf());
    EXPECT_TRUE(hud->Rewarded);
    EXPECT_EQ(stateLabel->text, c.win ? "YOU WIN!" : "YOU LOSE.");
    EXPECT_FLOAT_EQ(hud->LightFX->color.a, 0.85f) << "the flash fades 15 % per step";
    EXPECT_FLOAT_EQ(hud->LightFX->color.r, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Finish, ::testing::ValuesIn(kFinishCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(RaceHudTest, OpponentAcrossTheLineDecidesNothingUntilThePlayerArrives)
{
    hud->Started = true;
    for (int step = 0; step < 40; ++step) {
        Place(80.0f + 0.4f * static_cast<float>(step), 90.0f + 2.0f * static_cast<float>(step));
        game.Step();
        ASSERT_FALSE(hud->Finish) << "step " << step;
    }
    Place(98.5f, 170.0f);
    game.Step();
    EXPECT_TRUE(hud->Finish);
    EXPECT_FALSE(hud->Win);
}

TEST_F(RaceHudTest, FinishStepStillCountsAndTheDialogShowsTheFinalTime)
{
    game.Step(5);
    EXPECT_EQ(hud->timer, 0.0f) << "the timers wait for the start signal";
    hud->Started = true;
    game.Step(616);
    ASSERT_FALSE(hud->Finish);
    Place(99.0f, 50.0f);
    game.Step(); // the 617th counting step reaches the line
    ASSERT_TRUE(hud->Finish);
    EXPECT_NEAR(hud->timer, 12.34009f, 1e-5f);
    EXPECT_EQ(hud->Racetime->text, "1/4 mile: 12.340 sec");
    EXPECT_EQ(timeLabel->text, "");

    game.Step();
    EXPECT_EQ(timeLabel->text, "Your Time: 12.340 sec");
    game.Step(10);
    EXPECT_NEAR(hud->timer, 12.34009f, 1e-5f) << "the timers stop at the finish";
}

TEST_F(RaceHudTest, ZeroToHundredTimerCountsEveryRunningStepBelowHundred)
{
    hud->Started = true;
    Drive(69.0f);
    game.Step(10);
    Drive(115.0f);
    game.Step(5);
    Drive(69.0f); // slower again, the timer runs on
    game.Step(3);
    EXPECT_NEAR(hud->timer100, 13 * 0.02f, 1e-5f);
    EXPECT_NEAR(hud->timer, 18 * 0.02f, 1e-5f);
    EXPECT_EQ(hud->Time100->text, "0-100km: 0.260 sec");
    EXPECT_EQ(hud->Racetime->text, "1/4 mile: 0.360 sec");
    EXPECT_FLOAT_EQ(hud->speed, CarOf(*player).Speed);
}

struct SprintCase
{
    const char* name;
    const char* units;    // the speed-units setting
    float kmh;            // the player's car's speed all race, km/h as shown
    const char* atStart;  // the sprint label before the start signal
    const char* atFinish; // the sprint label once the race is over
};
void PrintTo(const SprintCase& c, std::ostream* os)
{
    *os << c.name;
}
// Three steps of the race run below the speed, then the car is at `kmh` until the finish.
const SprintCase kSprints[] = {
    {"HundredReached", "km/h", 101.0f, "0-100km: 0.000 sec", "0-100km: 0.060 sec"},
    {"HundredNeverReached", "km/h", 99.0f, "0-100km: 0.000 sec", "0-100km: \u2014"},
    {"SixtyMphAt96.6Kmh", "mph", 96.7f, "0-60 mph: 0.000 sec", "0-60 mph: 0.060 sec"},
    {"SixtyMphNeverReached", "mph", 96.4f, "0-60 mph: 0.000 sec", "0-60 mph: \u2014"},
};
class Sprint : public RaceHudTest, public ::testing::WithParamInterface<SprintCase>
{};

// The sprint timer runs to 100 km/h, or to 60 mph where the player reads miles per hour, and a
// race that ends before the car gets there has no sprint time rather than the race's time.
TEST_P(Sprint, TimesTheCarToTheTargetOfThePlayersUnits)
{
    const SprintCase& c = GetParam();
    platform::SettingsValues values;
    values.speedUnits = c.units;
    platform::Settings settings(values, {}, game.log);
    game.GetWorld().SetService(&settings);
    hud->Restart(); // the HUD reads the units as the race scene starts
    game.Step();
    StartRace();
    EXPECT_EQ(hud->Time100->text, c.atStart);

    hud->Started = true;
    Drive(50.0f);
    game.Step(3);
    Drive(c.kmh);
    game.Step(20);
    Place(99.0f, 50.0f);
    game.Step(2);
    ASSERT_TRUE(hud->Rewarded);
    EXPECT_EQ(hud->Time100->text, c.atFinish);
    game.GetWorld().SetService<platform::Settings>(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Sprint, ::testing::ValuesIn(kSprints), [](const auto& i) {
    std::string name = i.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// The HUD reads the cars after their step and the physics step: the step in which the car
// reaches 100 km/h is not counted, the needle shows that step's speed, and the step whose
// physics carries the car over the line is the finish.
TEST_F(RaceHudTest, ReadsTheSpeedAndPlaceEachStepGaveTheCar)
{
    hud->Started = true;
    Drive(99.0f);
    game.Step(10);
    EXPECT_FLOAT_EQ(hud->speed, CarOf(*player).Speed);
    Drive(101.0f);
    game.Step();
    EXPECT_NEAR(hud->speed, 101.0f, 1e-3f);
    EXPECT_NEAR(speedNeedle->LocalRotation(), 114.0f - 101.0f / 1.3f, 1e-3f);
    EXPECT_NEAR(hud->timer100, 10 * 0.02f, 1e-5f) << "the step that reached 100 km/h";
    EXPECT_NEAR(hud->timer, 11 * 0.02f, 1e-5f);

    // 10 units per second: this step's 0.2 units take the car from 0.1 short of the line's
    // 2 units to 0.1 past them.
    Place(kFinishX - 2.1f, 50.0f);
    Drive(10.0f * kKmhPerUnit);
    game.Step();
    EXPECT_NEAR(player->Position().x, kFinishX - 1.9f, 1e-4f);
    EXPECT_TRUE(hud->Finish);
    EXPECT_NEAR(hud->timer, 12 * 0.02f, 1e-5f) << "the step that crossed the line counts";
}

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct PayoutCase
{
    const char* name;
    int network;
    bool win;
    int prize; // dollars for a win against the computer
    int bet;   // the stake of a networked race, dollars
    int cash;  // dollars before the race
    const char* state;
    const char* prizeText;
    int cashAfter;
};

void PrintTo(const PayoutCase& c, std::ostream* os)
{
    *os << c.name << ": Network " << c.network << (c.win ? ", won" : ", lost") << ", Prize "
        << c.prize << ", Bet " << c.bet << ", Cash " << c.cash << " -> \"" << c.state << "\" \""
        << c.prizeText << "\", Cash " << c.cashAfter;
}

const PayoutCase kPayoutCases[] = {
    {"WinAgainstTheComputer", 0, true, 75, 40, 1000, "YOU WIN!", "75$", 1075},
    {"LoseAgainstTheComputer", 0, false, 75, 40, 1000, "YOU LOSE.", "0$", 1000},
    {"WinTheStake", 1, true, 75, 40, 1000, "YOU WIN!", "40$", 1040},
    {"LoseTheStakeBelowZero", 1, false, 75, 40, 10, "YOU LOSE.", "-40$", -30},
    {"LoseNoStake", 1, false, 75, 0, 1000, "YOU LOSE.", "-0$", 1000},
    // A hand-edited profile: the balance stops at the int limits instead of wrapping round.
    {"WinAtTheTopOfTheBank", 0, true, kIntMax, 0, kIntMax - 10, "YOU WIN!", "2147483647$", kIntMax},
    {"LoseAHugeStakeAtTheBottomOfTheBank", 1, false, 75, kIntMax, kIntMin + 5, "YOU LOSE.",
     "-2147483647$", kIntMin},
    {"WinTheLeastStake", 1, true, 75, kIntMin, -5, "YOU WIN!", "-2147483648$", kIntMin},
    {"LoseTheLeastStake", 1, false, 75, kIntMin, 5, "YOU LOSE.", "--2147483648$", kIntMax},
};

class Payout : public RaceHudTest, public ::testing::WithParamInterface<PayoutCase>
{};

TEST_P(Payout, PaysTheResultOnceOnTheStepAfterTheFinish)
{
    const PayoutCase& c = GetParam();
    store.SetInt(profile::kNetwork, c.network);
    store.SetInt(profile::kPrize, c.prize);
    store.SetInt(profile::kBet, c.bet);
    store.SetInt(profile::kCash, c.cash);
    hud->Started = true;
    Place(99.0f, c.win ? 90.0f : 120.0f);
    game.Step();
    ASSERT_TRUE(hud->Finish);
    EXPECT_EQ(Cash(), c.cash) << "nothing is paid before the dialog shows";

    game.Step();
    EXPECT_EQ(stateLabel->text, c.state);
    EXPECT_EQ(prizeLabel->text, c.prizeText);
    EXPECT_EQ(Cash(), c.cashAfter);

    Place(50.0f, 50.0f);
    game.Step(3);
    Place(99.5f, 50.0f);
    game.Step(20);
    EXPECT_EQ(Cash(), c.cashAfter) << "a race pays once";
}

INSTANTIATE_TEST_SUITE_P(Table, Payout, ::testing::ValuesIn(kPayoutCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A networked race's referee as the test says: its verdict, and whether it tells the player why
// the link ended.
struct FixedReferee : race::RaceReferee
{
    std::optional<bool> AgreedWin() const override { return verdict; }
    bool TellsWhyTheLinkEnded() const override { return tells; }
    void Restart() override {}
    std::optional<float> OpponentTime() const override { return std::nullopt; }
    std::optional<bool> verdict;
    bool tells = false;
};

TEST_F(RaceHudTest, ANetworkedRaceWaitsForTheRefereesVerdictAndPaysItOnce)
{
    FixedReferee referee;
    hud->referee = &referee;
    store.SetInt(profile::kNetwork, 1);
    store.SetInt(profile::kBet, 40);
    store.SetInt(profile::kCash, 1000);
    hud->Started = true;
    // Ahead on this screen: the positions would say won.
    Place(99.0f, 60.0f);
    game.Step(10);
    ASSERT_TRUE(hud->Finish);
    EXPECT_FALSE(hud->Rewarded) << "no result before the two games agree";
    EXPECT_FALSE(finishTab->ActiveSelf());
    EXPECT_EQ(Cash(), 1000);

    referee.verdict = false;
    game.Step();
    EXPECT_TRUE(hud->Rewarded);
    EXPECT_FALSE(hud->Win);
    EXPECT_EQ(stateLabel->text, "YOU LOSE.");
    EXPECT_EQ(prizeLabel->text, "-40$");
    EXPECT_EQ(Cash(), 960);
    referee.verdict = true;
    game.Step(10);
    EXPECT_EQ(Cash(), 960) << "a race pays once";
}

TEST_F(RaceHudTest, ARefereeThatTellsWhyTheLinkEndedLeadsTheWayBackItself)
{
    FixedReferee referee;
    referee.tells = true;
    hud->referee = &referee;
    store.SetInt(profile::kNetwork, 1);
    game.transport->Raise(platform::ConnectionEvent::PlayerLeft);
    game.Step();
    EXPECT_EQ(game.Scenes().CurrentName(), "hud");
    hud->OnOtherPlayerLeft();
    game.Step();
    EXPECT_EQ(game.Scenes().CurrentName(), "garage");
}

// The profile counts the races the player finished, once each, whether won or lost; a race
// left before its finish is not counted.
TEST_F(RaceHudTest, CountsEachFinishedRaceOnce)
{
    store.SetInt(profile::kRaces, 4);
    hud->Started = true;
    game.Step(3);
    EXPECT_EQ(store.GetInt(profile::kRaces), 4);
    Place(99.0f, 120.0f); // lost
    game.Step(5);
    EXPECT_EQ(store.GetInt(profile::kRaces), 5);
    hud->Restart();
    game.Step();
    StartRace();
    hud->Started = true;
    game.Step(3);
    hud->BackToGarage();
    game.Step();
    EXPECT_EQ(store.GetInt(profile::kRaces), 5);
}

TEST_F(RaceHudTest, RestartReplaysTheRaceForTheSamePrize)
{
    store.SetInt(profile::kPrize, 80);
    store.SetInt(profile::kCash, 500);
    hud->Started = true;
    game.Step(3);
    Place(99.0f, 50.0f);
    game.Step(2);
    ASSERT_EQ(Cash(), 580);
    hud->Restart();
    game.Step();
    ASSERT_FALSE(hudRef) << "the race scene was not loaded again";
    EXPECT_EQ(game.Scenes().CurrentName(), "hud");
    EXPECT_EQ(adverts.shown, 0) << "a restart shows no advert";

    // The same race from its start: a HUD of its own, waiting for the start signal, and the
    // same prize when it is won again.
    StartRace();
    EXPECT_FALSE(hud->Started);
    EXPECT_FALSE(hud->Finish);
    EXPECT_FALSE(hud->Rewarded);
    EXPECT_EQ(hud->timer, 0.0f);
    EXPECT_FALSE(finishTab->ActiveSelf());
    EXPECT_EQ(Cash(), 580) << "a restart pays nothing";
    hud->Started = true;
    Place(99.0f, 50.0f);
    game.Step(2);
    EXPECT_EQ(prizeLabel->text, "80$");
    EXPECT_EQ(Cash(), 660);
}

// NextRace draws the prize as a race chosen on the garage's map does: a real number from 50 to
// 100 times (car number × 0.5 + 1), cut to the whole dollars below it.
struct PrizeCase
{
    int car;
    double factor;
};

void PrintTo(const PrizeCase& c, std::ostream* os)
{
    *os << "car " << c.car << ": prize of 50 to 100 x " << c.factor;
}

class NewPrize : public RaceHudTest, public ::testing::WithParamInterface<PrizeCase>
{};

TEST_P(NewPrize, NextRaceDrawsANewPrizeForTheSelectedCar)
{
    const PrizeCase& c = GetParam();
    store.SetInt(profile::kCash, 500);
    store.SetInt(profile::kCar, c.car);
    constexpr int kDraws = 40;
    bool cutBelowHalf = false;
    std::set<int> prizes;
    for (int seed = 1; seed <= kDraws; ++seed) {
        store.SetInt(profile::kPrize, 60);
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        // The real number the race is about to draw, from a copy of its random source.
        platform::Random copy = game.GetRandom();
        const double real = copy.RangeReal(50.0f, 100.0f);
        const double exact = real * c.factor;
        hud->NextRace();
        const int prize = store.GetInt(profile::kPrize);
        ASSERT_EQ(prize, static_cast<int>(std::floor(exact))) << "seed " << seed << ": " << exact;
        cutBelowHalf = cutBelowHalf || exact - std::floor(exact) >= 0.5;
        prizes.insert(prize);
    }
    EXPECT_TRUE(cutBelowHalf) << "no draw told a cut from a rounding";
    EXPECT_GT(prizes.size(), kDraws / 2) << "each race draws its own prize";
    EXPECT_GE(*prizes.begin(), 50.0 * c.factor);
    EXPECT_LE(*prizes.rbegin(), 100.0 * c.factor);
    EXPECT_EQ(Cash(), 500) << "a new race pays nothing";
    EXPECT_EQ(adverts.shown, kDraws);
    game.Step();
    EXPECT_FALSE(hudRef) << "the race scene was not loaded again";
    EXPECT_EQ(game.Scenes().CurrentName(), "hud");
}

INSTANTIATE_TEST_SUITE_P(Cars, NewPrize,
                         ::testing::Values(PrizeCase{0, 1.0}, PrizeCase{1, 1.5}, PrizeCase{3, 2.5}),
                         [](const auto& i) { return "Car" + std::to_string(i.param.car); });

TEST_F(RaceHudTest, NextRaceForAHugeSavedCarDrawsTheLargestPrizeAnIntHolds)
{
    store.SetInt(profile::kCar, kIntMax);
    hud->NextRace();
    EXPECT_EQ(store.GetInt(profile::kPrize), kIntMax);
}

TEST_F(RaceHudTest, NextRaceOfANetworkedRaceOnlyShowsTheAdvert)
{
    store.SetInt(profile::kNetwork, 1);
    store.SetInt(profile::kPrize, 60);
    hud->NextRace();
    game.Step();
    EXPECT_EQ(store.GetInt(profile::kPrize), 60);
    EXPECT_TRUE(hudRef) << "a networked race is not reloaded";
    EXPECT_EQ(adverts.shown, 1);
}

TEST_F(RaceHudTest, TheKeyboardRevsShiftsAndFiresNitrousThroughTheHud)
{
    auto& keys = hudRef->AddComponent<race::race_keys>();
    keys.hud = hud;
    vehicle::car& mine = CarOf(*player);
    mine.nitroPower = 40;
    mine.Gears = {60.0f, 100.0f, 140.0f};
    game.RunSetUps();
    for (const platform::Key rev : {platform::Key::Up, platform::Key::Space}) {
        game.Press(rev);
        game.Step();
        EXPECT_TRUE(mine.Gas) << "held";
        game.Step(3);
        EXPECT_TRUE(mine.Gas);
        game.Release(rev);
        game.Step();
        EXPECT_FALSE(mine.Gas) << "let go";
    }
    const int gear = mine.g;
    game.Press(platform::Key::Right);
    game.Step();
    game.Release(platform::Key::Right);
    game.Step(30);
    EXPECT_EQ(mine.g, gear + 1) << "one shift per press";
    game.Press(platform::Key::N);
    game.Step();
    EXPECT_EQ(mine.nitroActive, 1);
    game.Release(platform::Key::N);
    game.Step();
    EXPECT_EQ(mine.nitroActive, 0);
}

// The ways out of a race that may show an advert, with and without one loaded.
struct AdvertExitCase
{
    const char* name;
    void (race::race_hud::*leave)();
    bool loaded;
    const char* scene;
};
void PrintTo(const AdvertExitCase& c, std::ostream* os)
{
    *os << c.name;
}
const AdvertExitCase kAdvertExitCases[] = {
    {"NextRaceWithAnAdvert", &race::race_hud::NextRace, true, "hud"},
    {"NextRaceWithoutOne", &race::race_hud::NextRace, false, "hud"},
    {"GarageWithAnAdvert", &race::race_hud::BackToGarage, true, "garage"},
    {"GarageWithoutOne", &race::race_hud::BackToGarage, false, "garage"},
};
class AdvertOnLeaving : public RaceHudTest, public ::testing::WithParamInterface<AdvertExitCase>
{};

TEST_P(AdvertOnLeaving, ShowsAnAdvertOnlyWhenOneIsLoadedAndLoadsTheNextSceneInTheSameFrame)
{
    const AdvertExitCase& c = GetParam();
    adverts.loaded = c.loaded;
    (hud->*c.leave)();
    EXPECT_EQ(adverts.shown, c.loaded ? 1 : 0);
    game.Step();
    EXPECT_FALSE(hudRef) << "the advert, still covering the game, did not hold the load back";
    EXPECT_EQ(game.Scenes().CurrentName(), c.scene);
}
INSTANTIATE_TEST_SUITE_P(Table, AdvertOnLeaving, ::testing::ValuesIn(kAdvertExitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The back key leaves at the end of the frame in which it is held, before the step that would
// pay: here the player's car stands past the line during the countdown, so that a race left a
// step later would have paid its prize.
TEST_F(RaceHudTest, BackKeyDuringTheCountdownLeavesBeforeAnyPayout)
{
    store.SetInt(profile::kCash, 500);
    store.SetInt(profile::kPrize, 90);
    game.Step(5);
    ASSERT_FALSE(hud->Started);
    Place(99.0f, 50.0f);
    game.Press(platform::Key::Escape);
    game.Step();
    EXPECT_FALSE(hudRef) << "the race was not left";
    EXPECT_EQ(game.Scenes().CurrentName(), "garage");
    EXPECT_EQ(adverts.shown, 1);
    EXPECT_EQ(Cash(), 500);
    EXPECT_EQ(store.GetInt(profile::kPrize), 90);
}

// The race director in the race scene, with the opponent's start point, a HUD that receives
// the start signal and a lobby panel. The director's own place is the player's start point.
class RaceDirectorTest : public ::testing::Test
{
protected:
    static constexpr Vec3 kPlayerStart{0.0f, testsupport::kGroundY + testcar::kRideHeight, 0.0f};
    static constexpr Vec3 kBotStart{5.0f, testsupport::kBotGroundY + testcar::kRideHeight, 0.5f};

    RaceDirectorTest()
    {
        platform::World& world = game.GetWorld();
        Object& spawnPoint = world.CreateObject("bot_spawn");
        spawnPoint.SetPosition(kBotStart);
        spawn = &spawnPoint;
        hud = &world.CreateObject("HUD").AddComponent<race::race_hud>();
        lobby = &world.CreateObject("lobby");
    }

    race::race1& Director()
    {
        Object& o = game.GetWorld().CreateObject("race");
        o.SetPosition(kPlayerStart);
        auto& director = o.AddComponent<race::race1>();
        director.cars = fleet;
        director.bot_spawn = spawn;
        director.hud = hud;
        director.lobby = lobby;
        return director;
    }

    // Removes the director and the cars it made, with their detached underglows.
    void Clear(race::race1& director)
    {
        for (Object* car : {director.car.Get(), director.bot.Get()}) {
            if (!car)
                continue;
            if (platform::Object* shadow = CarOf(*car).Shadow.Get())
                shadow->Destroy();
            car->Destroy();
        }
        director.Owner().Destroy();
        game.RunSetUps();
    }

    static platform::Object& FrontWheel(const vehicle::car& c) { return *c.F.GetObject(); }
    static platform::Object& RearWheel(const vehicle::car& c) { return *c.R.GetObject(); }
    float ColliderFriction(const platform::Object& wheel) const
    {
        return game.physics.Friction(wheel.Get<platform::CircleCollider>()->Material());
    }

    GameWorld game;
    platform::ProfileStore& store = game.Store();
    platform::TemplateRef build = game.Template(testcar::kPath);
    // Four cars of one build under their own names, in the garage's order.
    std::vector<platform::TemplateRef> fleet = {
        GameWorld::Renamed(build, "coupe"), GameWorld::Renamed(build, "hatch"),
        GameWorld::Renamed(build, "sedan"), GameWorld::Renamed(build, "wagon")};
    Object* spawn = nullptr;
    race::race_hud* hud = nullptr;
    Object* lobby = nullptr;
};

TEST_F(RaceDirectorTest, CreatesTheSelectedCarAndAnOpponentHeldAtTheLineForFourSeconds)
{
    store.SetInt(profile::kCar, 2);
    store.SetInt(profile::Key("sedan", "TurboStage"), 2);
    store.SetInt(profile::Key("sedan", "NitrousStage"), 1);
    store.SetInt(profile::Key("sedan", "ClutchStage"), 3);
    // The saved rev limit is loaded by the car's own set-up, after the opponent is derived.
    store.SetInt(profile::Key("sedan", "MaxRPM"), 8400);
    race::race1& director = Director();
    game.RunSetUps();
    ASSERT_TRUE(director.car);
    ASSERT_TRUE(director.bot);
    Object& playerObject = *director.car.Get();
    Object& botObject = *director.bot.Get();
    EXPECT_EQ(playerObject.Name(), "sedan");
    EXPECT_THAT(botObject.Name(),
                ::testing::AnyOf("coupe_bot", "hatch_bot", "sedan_bot", "wagon_bot"));
    EXPECT_EQ(playerObject.Position(), kPlayerStart);
    EXPECT_EQ(botObject.Position(), (Vec3{kBotStart.x, kBotStart.y, kBotStart.z + 2.0f}));
    EXPECT_EQ(playerObject.Tag(), "Player");
    EXPECT_EQ(botObject.Tag(), "bot");
    EXPECT_FALSE(lobby->ActiveSelf());

    vehicle::car& mine = CarOf(playerObject);
    vehicle::car& theirs = CarOf(botObject);
    EXPECT_FALSE(mine.Bot);
    EXPECT_TRUE(theirs.Bot);
    EXPECT_FLOAT_EQ(mine.HP, testcar::kHP + 90.0f);
    EXPECT_EQ(mine.MaxRPM, 8400);
    EXPECT_GE(theirs.HP, mine.HP * 0.92f);
    EXPECT_LE(theirs.HP, mine.HP * 1.02f);
    EXPECT_GE(theirs.MaxRPM, testcar::kMaxRPM - 500) << "derived from the template's limit";
    EXPECT_LE(theirs.MaxRPM, testcar::kMaxRPM + 499) << "derived from the template's limit";
    EXPECT_FLOAT_EQ(theirs.ShiftTime, 0.325f);
    EXPECT_GE(theirs.nitroPower, 20 - 5);
    EXPECT_LE(theirs.nitroPower, 20 + 4);

    for (int step = 1; step < 200; ++step) {
        game.Step();
        ASSERT_TRUE(mine.Clutch) << "step " << step;
        ASSERT_TRUE(theirs.Clutch) << "step " << step;
        ASSERT_FALSE(hud->Started) << "step " << step;
        ASSERT_NEAR(playerObject.Position().x, kPlayerStart.x, 0.1f) << "step " << step;
        ASSERT_NEAR(botObject.Position().x, kBotStart.x, 0.1f) << "step " << step;
    }
    game.Step(); // 4.0 s
    EXPECT_TRUE(hud->Started);
    EXPECT_FALSE(mine.Clutch);
    EXPECT_FALSE(theirs.Clutch);
}

TEST_F(RaceDirectorTest, OpponentIsDerivedFromThePlayersCarWithinItsRanges)
{
    constexpr int kRaces = 120;
    std::set<std::string> opponents;
    float leastHP = 10.0f, mostHP = 0.0f;
    int leastRpm = 10000, mostRpm = -10000;
    float leastMass = 100.0f, mostMass = -100.0f;
    float leastGrip = 100.0f, mostGrip = -100.0f;
    int leastNitrous = 100, mostNitrous = -100;
    bool gripsDiffer = false;
    for (int seed = 1; seed <= kRaces; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        race::race1& director = Director();
        game.RunSetUps();
        ASSERT_TRUE(director.car);
        ASSERT_TRUE(director.bot);
        const vehicle::car& mine = CarOf(*director.car.Get());
        const vehicle::car& theirs = CarOf(*director.bot.Get());
        ASSERT_EQ(director.car->Name(), "coupe");
        opponents.insert(director.bot->Name());

        const float hp = theirs.HP / mine.HP;
        EXPECT_GE(hp, 0.92f);
        EXPECT_LE(hp, 1.02f + 1e-6f);
        const int rpm = theirs.MaxRPM - testcar::kMaxRPM;
        EXPECT_GE(rpm, -500);
        EXPECT_LE(rpm, 499);
        const float mass = director.bot->Get<platform::RigidBody>()->Mass() -
                           director.car->Get<platform::RigidBody>()->Mass();
        EXPECT_EQ(mass, std::round(mass));
        EXPECT_GE(mass, -5.0f);
        EXPECT_LE(mass, 4.0f);
        EXPECT_NE(FrontWheel(theirs).Get<platform::CircleCollider>()->Material(), theirs.f_tire)
            << "the opponent's front tyre gets a material of its own";
        const float front = ColliderFriction(FrontWheel(theirs)) - testcar::kFrontFriction;
        const float rear = ColliderFriction(RearWheel(theirs)) - testcar::kRearFriction;
        for (const float grip : {front, rear}) {
            EXPECT_GE(grip, -2.0f - 1e-5f);
            EXPECT_LE(grip, 1.0f + 1e-5f);
            leastGrip = std::min(leastGrip, grip);
            mostGrip = std::max(mostGrip, grip);
        }
        gripsDiffer = gripsDiffer || std::fabs(front - rear) > 1e-3f;
        // The player's car loads no nitrous stage: the opponent's may come out at or below 0.
        const int nitrous = theirs.nitroPower - mine.nitroPower;
        EXPECT_GE(nitrous, -5);
        EXPECT_LE(nitrous, 4);
        EXPECT_FLOAT_EQ(theirs.ShiftTime, mine.ShiftTime);

        leastHP = std::min(leastHP, hp);
        mostHP = std::max(mostHP, hp);
        leastRpm = std::min(leastRpm, rpm);
        mostRpm = std::max(mostRpm, rpm);
        leastMass = std::min(leastMass, mass);
        mostMass = std::max(mostMass, mass);
        leastNitrous = std::min(leastNitrous, nitrous);
        mostNitrous = std::max(mostNitrous, nitrous);
        Clear(director);
    }
    EXPECT_EQ(opponents,
              (std::set<std::string>{"coupe_bot", "hatch_bot", "sedan_bot", "wagon_bot"}))
        << "any template can be drawn, the player's own included";
    // The draws cover their ranges.
    EXPECT_LT(leastHP, 0.93f);
    EXPECT_GT(mostHP, 1.01f);
    EXPECT_LT(leastRpm, -400);
    EXPECT_GT(mostRpm, 400);
    EXPECT_EQ(leastMass, -5.0f);
    EXPECT_EQ(mostMass, 4.0f);
    EXPECT_LT(leastGrip, -1.8f);
    EXPECT_GT(mostGrip, 0.8f);
    EXPECT_TRUE(gripsDiffer) << "front and rear grip are drawn separately";
    EXPECT_EQ(leastNitrous, -5);
    EXPECT_EQ(mostNitrous, 4);
}

class SavedCarOutsideTheList : public RaceDirectorTest, public ::testing::WithParamInterface<int>
{};

TEST_P(SavedCarOutsideTheList, RacesTheFirstCarAndDrawsTheNextPrizeForIt)
{
    store.SetInt(profile::kCar, GetParam());
    race::race1& director = Director();
    game.RunSetUps();
    ASSERT_TRUE(director.car);
    EXPECT_EQ(director.car->Name(), "coupe") << "the first car, which every player owns";
    ASSERT_EQ(game.log.Lines().size(), 1u);
    EXPECT_THAT(game.log.Lines()[0],
                ::testing::HasSubstr("profile key \"Car\" holds " + std::to_string(GetParam()) +
                                     ", which is no car of the list of 4"));
    for (int seed = 1; seed <= 20; ++seed) {
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        hud->NextRace();
        const int prize = store.GetInt(profile::kPrize);
        ASSERT_GE(prize, 50) << "seed " << seed;
        ASSERT_LE(prize, 100) << "the prize of the first car, seed " << seed;
    }
    EXPECT_EQ(store.GetInt(profile::kCar), GetParam()) << "the race leaves the saved key alone";
}

INSTANTIATE_TEST_SUITE_P(Table, SavedCarOutsideTheList, ::testing::Values(-1, 4, kIntMax, kIntMin),
                         [](const auto& i) {
                             return i.param < 0 ? "Minus" + std::to_string(-std::int64_t{i.param})
                                                : std::to_string(i.param);
                         });

TEST_F(RaceDirectorTest, NetworkedRaceCreatesNoCarsAndNudgesTheOtherCarAfterTheStart)
{
    store.SetInt(profile::kNetwork, 1);
    race::race1& director = Director();
    const std::size_t objects = game.GetWorld().ObjectCount();
    game.RunSetUps();
    EXPECT_EQ(game.GetWorld().ObjectCount(), objects);
    EXPECT_FALSE(director.car);
    EXPECT_FALSE(director.bot);
    EXPECT_TRUE(lobby->ActiveSelf());
    game.Step(250);
    EXPECT_FALSE(hud->Started) << "no start signal without the networked start";

    // The other player's car, as the transport brings it.
    Object& other = game.GetWorld().CreateObject("other");
    other.SetTag("bot");
    other.SetPosition({10.0f, 0.0f, 0.0f});
    director.SyncStart();
    EXPECT_FALSE(lobby->ActiveSelf());
    int nudges = 0;
    int firstNudge = 0;
    for (int step = 1; step <= 240; ++step) {
        const float x = other.Position().x;
        game.Step();
        if (step < 200) {
            ASSERT_FALSE(hud->Started) << "step " << step;
        }
        if (other.Position().x == x)
            continue;
        ++nudges;
        if (firstNudge == 0)
            firstNudge = step;
        EXPECT_NEAR(other.Position().x - x, 0.05f, 1e-5f) << "step " << step;
    }
    EXPECT_TRUE(hud->Started);
    EXPECT_EQ(firstNudge, 200) << "the nudge starts with the start signal";
    EXPECT_EQ(nudges, 18);
    EXPECT_NEAR(other.Position().x, 10.9f, 1e-4f);
}

TEST_F(RaceDirectorTest, HearsTheSecondPlayerJoinThroughTheTransportUntilItGoes)
{
    store.SetInt(profile::kNetwork, 1);
    race::race1& director = Director();
    Object& startControl = game.GetWorld().CreateObject("start_bt");
    startControl.SetActive(false);
    // Kept across the garage load that the other player leaving asks the HUD for.
    Object& stateObject = game.GetWorld().CreateObject("State");
    stateObject.KeepAcrossScenes();
    auto& state = stateObject.AddComponent<platform::Label>();
    director.start_bt = &startControl;
    director.State = &state;
    game.RunSetUps();

    game.transport->Raise(platform::ConnectionEvent::PlayerLeft);
    game.transport->Raise(platform::ConnectionEvent::ConnectedToHost);
    EXPECT_FALSE(startControl.ActiveSelf()) << "only a player joining shows the start control";
    game.transport->Raise(platform::ConnectionEvent::PlayerJoined);
    EXPECT_EQ(state.text, "Player 2 Joined!");
    EXPECT_TRUE(startControl.ActiveSelf());

    // Once the director has gone with its scene it hears nothing more.
    state.text.clear();
    director.Owner().Destroy();
    game.RunSetUps();
    game.transport->Raise(platform::ConnectionEvent::PlayerJoined);
    EXPECT_EQ(state.text, "");
}

struct LeaveCase
{
    const char* name;
    platform::ConnectionEvent event;
    bool leaves;
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.name;
}

const LeaveCase kLeaveCases[] = {
    {"OtherPlayerLeft", platform::ConnectionEvent::PlayerLeft, true},
    {"HostLost", platform::ConnectionEvent::ConnectionLost, true},
    {"Hosting", platform::ConnectionEvent::HostingStarted, false},
    {"Joined", platform::ConnectionEvent::PlayerJoined, false},
    {"Connected", platform::ConnectionEvent::ConnectedToHost, false},
    {"Refused", platform::ConnectionEvent::Refused, false},
};

class LeaveOnEvent : public RaceHudTest, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(LeaveOnEvent, TheHudGoesToTheGarageWhenTheOtherSideHasGone)
{
    const LeaveCase& c = GetParam();
    store.SetInt(profile::kNetwork, 1);
    game.transport->Raise(c.event);
    game.Step();
    EXPECT_EQ(game.Scenes().CurrentName(), c.leaves ? "garage" : "hud");
    EXPECT_EQ(adverts.shown, 0) << "leaving a broken link shows no advert";
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveOnEvent, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& i) { return std::string(i.param.name); });

}
