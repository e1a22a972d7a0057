#include "../support/headless_game.h"
#include "app/app.h"
#include "platform/content/content.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/rules.h"
#include "vehicle/car.h"
#include "vehicle/rival.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

class Rivals : public ::testing::Test
{
protected:
    testsupport::HeadlessGame game{"strip"};
    bool& started = game.started;
    platform::World& World() { return game.World(); }

    // The problems of a template file of `text`, one a line.
    std::string Check(const std::string& text)
    {
        platform::ContentProblems problems;
        game.app->Loader().CheckText("content/t.json", text, true, problems);
        std::string all;
        for (const std::string& line : problems.lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::unique_ptr<vehicle::ladder>> ShippedLadders()
    {
        platform::ContentProblems problems;
        auto list =
            std::static_pointer_cast<const platform::TemplateList>(game.app->Loader().LoadAsset(
                typeid(platform::TemplateList), "ladder/ladders.json", problems));
        for (const std::string& line : problems.lines)
            ADD_FAILURE() << line;
        std::vector<std::unique_ptr<vehicle::ladder>> ladders;
        for (const platform::TemplateRef& t : list ? list->templates : decltype(list->templates){})
            ladders.push_back(vehicle::ReadLadder(*t));
        return ladders;
    }
};

struct BadRival
{
    const char* name;
    /// The rival's fields beside its name, line, car and prize.
    const char* fields;
    const char* line;
    const char* car = "cars/hatch.json";
    const char* talk = "Hi.";
    int prize = 100;
};

void PrintTo(const BadRival& c, std::ostream* os)
{
    *os << c.name;
}

const BadRival kBadRivals[] = {
    {"UnknownStage", R"(, "stages": {"TurboStag": 1})",
     R"(/components/0/stages/TurboStag: "TurboStag" is none of AirStage)"},
    {"StageAboveTheTop", R"(, "stages": {"TurboStage": 6})",
     "/components/0/stages/TurboStage: expected a whole number from 0 to 5, got 6"},
    {"UnknownPart", R"(, "kit": {"bonnet": 1})",
     R"(/components/0/kit/bonnet: "bonnet" is none of front bumper)"},
    {"CarThatIsNoCar", "", R"(/components/0/car: the template "cars/sticker.json" has no car)",
     "cars/sticker.json"},
    {"EmptyLine", "", "/components/0/line: expected a text that is not empty", "cars/hatch.json",
     ""},
    {"GearsOutOfOrder", R"(, "Gears": [50, 40, 90])",
     "/components/0/Gears/1: expected a top speed above the gear before it"},
    {"NoPrize", "", "/components/0/prize: expected a prize of at least 1 dollar", "cars/hatch.json",
     "Hi.", 0},
};

class BadRivals : public Rivals, public ::testing::WithParamInterface<BadRival>
{};

TEST_P(BadRivals, AreRefusedWithALineAtTheirPlace)
{
    ASSERT_TRUE(started);
    const BadRival& c = GetParam();
    const std::string text =
        std::string(R"({"name": "r", "components": [{"type": "rival", "name": "A", "line": ")") +
        c.talk + R"(", "car": ")" + c.car + R"(", "prize": )" + std::to_string(c.prize) + c.fields +
        "}]}";
    const std::string problems = Check(text);
    EXPECT_NE(problems.find(std::string("content/t.json:") + c.line), std::string::npos)
        << problems;
}

INSTANTIATE_TEST_SUITE_P(Table, BadRivals, ::testing::ValuesIn(kBadRivals),
                         [](const auto& i) { return std::string(i.param.name); });

// A ladder's rivals checked against each other and their cars: the rivals are the shipped
// ones, listed out of order or beside a rival that asks of its car what it has not.
TEST_F(Rivals, ALadderIsCheckedAgainstItsCarsAndRungByRung)
{
    ASSERT_TRUE(started);
    const std::string ladder = R"({"name": "l", "components": [{"type": "ladder", "strip": )"
                               R"("race_1", "title": "T", "rivals": )";
    EXPECT_NE(
        Check(ladder + R"(["ladder/airfield/rival_2.json", "ladder/airfield/rival_1.json"]}]})")
            .find(R"(the rival "ladder/airfield/rival_1.json" pays 200$, no more than the )"
                  R"(rung before it (350$))"),
        std::string::npos);
    EXPECT_NE(
        Check(ladder + R"(["ladder/airfield/rival_1.json", "ladder/airfield/rival_1.json"]}]})")
            .find("has the name \"DANA REYES\" of a rival before it"),
        std::string::npos);
    EXPECT_NE(Check(ladder + R"([]}]})").find("expected at least one rival template"),
              std::string::npos);
    EXPECT_EQ(
        Check(ladder + R"(["ladder/airfield/rival_1.json", "ladder/airfield/rival_2.json"]}]})"),
        "");
}

// Each strip's ladder runs from a stock hatch to a fully built supercar, for prizes that grow,
// and every rival's look is one its car has.
TEST_F(Rivals, EachShippedLadderRunsFromAStockHatchToAFullyBuiltSupercar)
{
    ASSERT_TRUE(started);
    const auto ladders = ShippedLadders();
    ASSERT_EQ(ladders.size(), 2u);
    for (const auto& ladder : ladders) {
        SCOPED_TRACE(ladder->strip);
        const auto& rivals = ladder->rivals.rivals;
        ASSERT_EQ(rivals.size(), 10u);
        EXPECT_EQ(rivals.front()->model->root.name, "hatch");
        EXPECT_EQ(rivals.back()->model->root.name, "super");
        EXPECT_TRUE(std::all_of(rivals.back()->stages.level.begin(),
                                rivals.back()->stages.level.end(),
                                [](int s) { return s == profile::kTopStage; }));
        for (const auto& r : rivals) {
            SCOPED_TRACE(r->id);
            platform::World& world = World();
            platform::Object& object = world.Instantiate(r->model->root, {}, 0.0f);
            object.SetName(r->model->root.name + "_bot");
            auto* car = object.Get<vehicle::car>();
            car->Bot = true;
            car->RaceWith(r->Drive(), r->Looks());
            world.RunFrame(0);
            world.EndFrame();
            // The rim shown is a rim, not the drag-tire overlay after the last one.
            EXPECT_LT(static_cast<std::size_t>(r->rims), car->F->Owner().ChildCount() - 1);
            EXPECT_TRUE(car->F->Owner().Child(static_cast<std::size_t>(r->rims))->Active());
            EXPECT_EQ(car->Gears, r->Gears.empty() ? car->Gears : r->Gears);
            EXPECT_EQ(car->hood, r->kit.variant[3]);
            if (car->Shadow)
                car->Shadow->Destroy();
            object.Destroy();
            world.EndFrame();
        }
    }
}

// A rival races with its set-up, never the opponent's spreads: the same look and gears every
// time, whatever the random source draws, and its engine from its own stages.
TEST_F(Rivals, ARivalRacesWithItsOwnSetUpEveryTime)
{
    ASSERT_TRUE(started);
    const auto ladders = ShippedLadders();
    ASSERT_FALSE(ladders.empty());
    const vehicle::rival& r = *ladders.front()->rivals.rivals[5];
    // The player's own stages of the same car change nothing of the rival's.
    World().Store().SetInt("muscleTurboStage", 5);
    for (int run = 0; run < 3; ++run) {
        platform::World& world = World();
        platform::Object& object = world.Instantiate(r.model->root, {}, 0.0f);
        object.SetName("muscle_bot");
        auto* car = object.Get<vehicle::car>();
        car->Bot = true;
        car->RaceWith(r.Drive(), r.Looks());
        world.RunFrame(0);
        world.EndFrame();
        EXPECT_EQ(car->HP, profile::EngineOf(r.Drive(), car->FactoryHP).hp);
        EXPECT_EQ(car->MaxRPM, r.MaxRPM);
        EXPECT_EQ(car->Gears, r.Gears);
        EXPECT_EQ(car->f_bumper, r.kit.variant[0]);
        const auto* body = object.Get<platform::Sprite>();
        EXPECT_EQ(body->color.r, r.BodyColor.r);
        EXPECT_EQ(body->color.b, r.BodyColor.b);
        if (car->Shadow)
            car->Shadow->Destroy();
        object.Destroy();
        world.EndFrame();
        world.GetRandom().Range(0, 1000);
    }
}

struct RungCase
{
    int rung;
    int beaten;
    bool open;
    int paid;
};

void PrintTo(const RungCase& c, std::ostream* os)
{
    *os << "rung " << c.rung << " with " << c.beaten << " beaten";
}

class Rungs : public ::testing::TestWithParam<RungCase>
{};

TEST_P(Rungs, OpenAndPayAsTheLadderStands)
{
    EXPECT_EQ(profile::RungOpen(GetParam().rung, GetParam().beaten), GetParam().open);
    EXPECT_EQ(profile::RungPrize(GetParam().rung, GetParam().beaten, 500), GetParam().paid);
}

const RungCase kRungs[] = {
    {0, 0, true, 500}, // the first rival of a fresh ladder
    {1, 0, false, 0},  // locked
    {2, 2, true, 500}, // the next one
    {0, 2, true, 0},   // a rematch pays nothing
    {3, 2, false, 0},  // beyond the next one
    {-1, 0, false, 0}, // no rung
};

INSTANTIATE_TEST_SUITE_P(Table, Rungs, ::testing::ValuesIn(kRungs));

}
