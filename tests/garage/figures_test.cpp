#include "garage/garage_figures.h"

#include "../support/garage_game.h"
#include "app/app.h"
#include "app/strip.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"
#include "vehicle/dyno.h"
#include "vehicle/rival.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace {

using testsupport::GarageGame;

// What `dragrace --strip CAR` gives on a profile that `prepare` filled: the time the garage's
// figures must show for that set-up.
std::optional<float> StripTime(const std::string& car,
                               const std::function<void(platform::ProfileStore&)>& prepare = {})
{
    testsupport::HeadlessGame strip("strip", prepare);
    EXPECT_TRUE(strip.started);
    app::StripResult result;
    std::string error;
    if (!app::RunStrip(*strip.app, car, result, error)) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    return result.quarterMile;
}

void TwoAirStages(platform::ProfileStore& store)
{
    store.SetInt(profile::Key("hatch", "AirStage"), 2);
}

const char* kCard = "UI/Garage/figures/";
// A first run opens on the keyboard help, which covers the garage.
const char* kHelpSeen = "click KeyboardHelp/panel/card/ok\nframes 1\n";

TEST(ShowroomFigures, SetTheCarOnShowStockBesideThePlayersCarAsItIsSetUp)
{
    GarageGame game(TwoAirStages);
    ASSERT_TRUE(game.started);
    game.Run(std::string(kHelpSeen) + "click UI/Menu/showroom\nframes 2\nclick UI/Garage/next\n");
    // The step that opens the card asks for the player's car as set up, which nothing has
    // asked for before: the frame goes on and the card says the time is coming.
    const auto before = std::chrono::steady_clock::now();
    game.Steps(1);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
            .count();
    EXPECT_LT(ms, 50.0) << "a frame waited for a quarter-mile run";
    EXPECT_EQ(game.Text(std::string(kCard) + "quarter/yours"), "…");

    game.Run("figures-wait\n");
    game.Steps(1);
    EXPECT_EQ(game.Text(std::string(kCard) + "show_name"), "STOCK");
    EXPECT_EQ(game.Text(std::string(kCard) + "yours_name"), "YOUR HATCH");
    struct Row
    {
        const char* row;
        const char* show;
        const char* yours;
    };
    // The coupe's template: 220 hp, 118 + 6 + 6 kg of body and wheels, rear-driven, six gears;
    // the hatch's 120 hp and two air-filter stages of 2 hp, 98 + 6 + 6 kg, front-driven, five.
    const Row rows[] = {
        {"power", "220 hp", "124 hp"},
        {"weight", "1300 kg", "1100 kg"},
        {"ratio", "169 hp/t", "113 hp/t"},
        {"drive", "RWD", "FWD"},
        {"gears", "6", "5"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(game.Text(std::string(kCard) + r.row + "/show"), r.show) << r.row;
        EXPECT_EQ(game.Text(std::string(kCard) + r.row + "/yours"), r.yours) << r.row;
    }
    EXPECT_EQ(game.Text(std::string(kCard) + "quarter/show"),
              garage::QuarterMileText(StripTime("coupe")));
    EXPECT_EQ(game.Text(std::string(kCard) + "quarter/yours"),
              garage::QuarterMileText(StripTime("hatch", TwoAirStages)));

    // In miles an hour the weights are in pounds, power to weight in pounds per horsepower.
    game.Run("setting-set speedUnits mph\n");
    game.Steps(1);
    EXPECT_EQ(game.Text(std::string(kCard) + "weight/show"), "2866 lb");
    EXPECT_EQ(game.Text(std::string(kCard) + "ratio/yours"), "19.6 lb/hp");
}

// What `dragrace --strip` gives the car of rival `rung` (from 1) of the airfield's ladder, set up
// as the rival races it.
std::optional<float> RivalStripTime(int rung)
{
    testsupport::HeadlessGame strip("strip");
    EXPECT_TRUE(strip.started);
    platform::ContentProblems problems;
    const platform::TemplateRef airfield =
        strip.app->Loader().LoadTemplate("ladder/airfield.json", problems);
    const std::unique_ptr<vehicle::ladder> ladder =
        airfield ? vehicle::ReadLadder(*airfield) : nullptr;
    if (!ladder) {
        ADD_FAILURE() << "the airfield's ladder did not load";
        return std::nullopt;
    }
    app::StripResult result;
    std::string error;
    const vehicle::rival& rival = *ladder->rivals.rivals[static_cast<std::size_t>(rung - 1)];
    if (!app::RunStrip(strip.World(), strip.app->Loader(), rival.Drive(), result, error)) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    return result.quarterMile;
}

// A rival's time on the ladder is its quarter mile: before it has been raced, its car's as the
// rival sets it up, run on the strip as the showroom runs a car; once raced, the best the races
// measured.
TEST(LadderTimes, ARivalShowsItsCarsStripTimeUntilItIsRaced)
{
    GarageGame game([](platform::ProfileStore& store) {
        store.SetFloat(profile::RivalBestTimeKey("rival_airfield_2"), 14.5f);
    });
    ASSERT_TRUE(game.started);
    game.Run(std::string(kHelpSeen) +
             "click UI/Menu/race\nframes 2\nclick UI/Map/map/race_1/ladder\nframes 2\n"
             "click UI/Ladder/rows/rung6\nframes 1\n");
    EXPECT_EQ(game.Text("UI/Ladder/rows/rung6/best"), "1/4 MILE …");
    game.Run("figures-wait\n");
    game.Steps(1);
    // The muscle car of rung 6 on its own short gears and rev limit, and the fully built boss.
    const std::string sixth = garage::QuarterMileText(RivalStripTime(6));
    EXPECT_EQ(game.Text("UI/Ladder/rows/rung6/best"), "1/4 MILE " + sixth);
    EXPECT_EQ(game.Text("UI/Ladder/card/best"), "1/4 MILE " + sixth + " (NOT RACED)");
    EXPECT_EQ(game.Text("UI/Ladder/rows/rung10/best"),
              "1/4 MILE " + garage::QuarterMileText(RivalStripTime(10)));
    EXPECT_EQ(game.Text("UI/Ladder/rows/rung2/best"), "BEST 14.500 s");
}

TEST(EngineFigures, EachKindShowsItsStagesAndThePriceOfTheNext)
{
    GarageGame game([](platform::ProfileStore& store) {
        store.SetInt(profile::Key("hatch", "AirStage"), 2);
        store.SetInt(profile::Key("hatch", "TiresStage"), 5);
    });
    ASSERT_TRUE(game.started);
    game.Run(std::string(kHelpSeen) + "click UI/Menu/engine\nframes 2\n");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(game.Shown("UI/Engine/air/pips/pip" + std::to_string(i)), i <= 2) << i;
        EXPECT_TRUE(game.Shown("UI/Engine/tires/pips/pip" + std::to_string(i))) << i;
        EXPECT_FALSE(game.Shown("UI/Engine/turbo/pips/pip" + std::to_string(i))) << i;
    }
    // The air filter's third stage costs 3 × 50$, the turbo's first 620$.
    EXPECT_EQ(game.Text("UI/Engine/air/next"), "150$");
    EXPECT_EQ(game.Text("UI/Engine/turbo/next"), "620$");
    EXPECT_EQ(game.Text("UI/Engine/tires/next"), "MAX");

    // Bought on its panel, the next stage shows when the panel goes back.
    game.Store().SetInt(profile::kCash, 1000);
    game.Run("click UI/Engine/air\nframes 2\nclick UI/StagesTab/card/buy\nframes 2\n"
             "click UI/StagesTab/back\nframes 2\n");
    EXPECT_TRUE(game.Shown("UI/Engine/air/pips/pip3"));
    EXPECT_EQ(game.Text("UI/Engine/air/next"), "200$");
}

TEST(StageFigures, TheNextStageShowsWhatItBuysOnTheQuarterMileAndTheDyno)
{
    GarageGame game(TwoAirStages);
    ASSERT_TRUE(game.started);
    game.Run(std::string(kHelpSeen) +
             "click UI/Menu/engine\nframes 2\nclick UI/Engine/turbo\nframes 2\nfigures-wait\n");
    game.Steps(1);
    const std::optional<float> now = StripTime("hatch", TwoAirStages);
    const std::optional<float> next = StripTime("hatch", [](platform::ProfileStore& store) {
        TwoAirStages(store);
        store.SetInt(profile::Key("hatch", "TurboStage"), 1);
    });
    ASSERT_TRUE(now && next);
    EXPECT_LT(*next, *now);
    EXPECT_EQ(game.Text("UI/StagesTab/card/hp/stage_time"),
              "1/4 mile " + garage::TimeGainText(now, next));
    // The dyno of the hatch as it stands (124 hp rated), and with the turbo's 45 hp more. It
    // reads the power at the wheels, which is not the rating the car information line shows:
    // the card names both.
    const vehicle::car& car = *game.Menu().car->Get<vehicle::car>();
    vehicle::DynoDrive drive = vehicle::DynoDriveOf(car);
    const vehicle::DynoCurve pull = vehicle::RunDyno(drive, 2000.0f, 17);
    const std::string peak = garage::PeakText(pull.peakPower.hp, "whp", pull.peakPower.rpm);
    EXPECT_EQ(game.Text("UI/StagesTab/dyno/peak").substr(0, peak.size()), peak);
    EXPECT_EQ(game.Text("UI/StagesTab/dyno/rated"), "rated 124 hp");
    EXPECT_EQ(game.Text("UI/CarInfo/car_info"), "CAR: HATCH - 124HP");
    drive.hp += 45.0f;
    EXPECT_EQ(game.Text("UI/StagesTab/dyno/peak_next"),
              "NEXT STAGE: " +
                  garage::PeakText(vehicle::WheelPower(drive, 7200.0f), "whp", 7200.0f));
    EXPECT_TRUE(game.Shown("UI/StagesTab/dyno/graph/power_next/segment1"));

    // A kind that does not change the power draws no second curve.
    game.Run("click UI/StagesTab/back\nframes 2\nclick UI/Engine/clutch\nframes 2\n");
    EXPECT_EQ(game.Text("UI/StagesTab/dyno/peak_next"), "NEXT STAGE: the same curves");
    EXPECT_FALSE(game.Shown("UI/StagesTab/dyno/graph/power_next/segment1"));
    EXPECT_TRUE(game.Shown("UI/StagesTab/dyno/graph/power/segment1"));
}

TEST(FigureTexts, TimesAndGainsReadAsTheSlipReadsThem)
{
    EXPECT_EQ(garage::QuarterMileText(std::nullopt), "…");
    EXPECT_EQ(garage::QuarterMileText(-1.0f), "—");
    EXPECT_EQ(garage::QuarterMileText(13.476f), "13.48 s");
    EXPECT_EQ(garage::TimeGainText(13.48f, 13.30f), "−0.18 s");
    EXPECT_EQ(garage::TimeGainText(13.30f, 13.32f), "+0.02 s");
    EXPECT_EQ(garage::TimeGainText(13.30f, 13.301f), "±0.00 s");
    EXPECT_EQ(garage::TimeGainText(14.0f, 12.75f), "−1.25 s");
    EXPECT_EQ(garage::TimeGainText(13.0f, std::nullopt), "…");
    EXPECT_EQ(garage::TimeGainText(-1.0f, 13.0f), "—");
    EXPECT_EQ(garage::PeakText(455.2f, "hp", 7100.0f), "455 hp @ 7100 rpm");
}

}
