#include "../support/headless_game.h"
#include "app/app.h"
#include "app/strip.h"
#include "platform/content/content.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr float kPoundsPerKg = 2.20462f;
// The game's mass unit: a body of mass m stands for a car of 10 × m kg (the drivetrain's
// torques are about a tenth of a real car's).
constexpr float kKgPerMassUnit = 10.0f;

// The game as the program runs it for `dragrace --strip`: the headless game started on the
// strip with a fresh profile of its own.
class StripGame : public testsupport::HeadlessGame
{
public:
    StripGame() : HeadlessGame("strip") {}

    // The car templates of the game's one car list, in its order.
    std::vector<platform::TemplateRef> Cars()
    {
        platform::ContentProblems problems;
        auto list = std::static_pointer_cast<const platform::TemplateList>(
            app->Loader().LoadAsset(typeid(platform::TemplateList), "cars/cars.json", problems));
        for (const std::string& line : problems.lines)
            ADD_FAILURE() << line;
        return list ? list->templates : std::vector<platform::TemplateRef>{};
    }

    // A copy of the car standing at the start, after its set-up; the caller destroys it.
    platform::Object& Spawn(const platform::TemplateRef& t)
    {
        platform::World& world = World();
        const platform::Object* start = world.FindByName("start");
        platform::Object& car = world.Instantiate(t->root, start->Position(), 0.0f);
        car.SetName(t->root.name);
        world.RunFrame(0);
        world.EndFrame();
        return car;
    }
    void Remove(platform::Object& car)
    {
        if (auto* c = car.Get<vehicle::car>(); c && c->Shadow)
            c->Shadow->Destroy();
        car.Destroy();
        World().EndFrame();
    }
};

float MassOf(const platform::Object* o)
{
    const auto* body = o ? o->Get<platform::RigidBody>() : nullptr;
    return body ? body->Mass() : 0.0f;
}

// The weight a template states: its body and both wheels, kg.
float WeightKg(const platform::Object& car)
{
    const auto& c = *car.Get<vehicle::car>();
    return kKgPerMassUnit * (MassOf(&car) + MassOf(c.F.GetObject()) + MassOf(c.R.GetObject()));
}

// The classic quarter-mile estimate from weight and power: 5.825 × (lb ÷ hp)^(1/3) seconds.
float EstimatedQuarterMile(float kg, float hp)
{
    return 5.825f * std::cbrt(kg * kPoundsPerKg / hp);
}

void ExpectVariants(const char* list, const std::vector<platform::ObjectRef>& variants)
{
    EXPECT_GE(variants.size(), 3u) << list;
    for (const auto& v : variants) {
        ASSERT_TRUE(v) << list << " names an object the car does not have";
        EXPECT_TRUE(v->Get<platform::Sprite>()) << v->Name() << " has no sprite";
    }
}

// Wheel children: every rim, then the drag-tire overlay, each with its fast-spin image first.
void ExpectWheel(const char* which, const platform::Object& wheel)
{
    EXPECT_GE(wheel.ChildCount(), 5u) << which << " needs at least four rims and the overlay";
    for (std::size_t i = 0; i < wheel.ChildCount(); ++i) {
        const platform::Object* rim = wheel.Child(i);
        EXPECT_TRUE(rim->Get<platform::Sprite>()) << which << " child " << i;
        ASSERT_GE(rim->ChildCount(), 1u) << which << " child " << i << " has no fast-spin image";
        EXPECT_TRUE(rim->Child(0)->Get<platform::Sprite>()) << which << " child " << i;
        EXPECT_EQ(rim->Active(), i == 0) << which << " shows only its first rim at first";
    }
}

TEST(CarTemplates, EveryShippedCarCarriesItsPartsRimsDecalsAndPickRegions)
{
    StripGame game;
    ASSERT_TRUE(game.started);
    const std::vector<platform::TemplateRef> cars = game.Cars();
    ASSERT_GE(cars.size(), 5u);
    int lastPrice = -1;
    for (const platform::TemplateRef& t : cars) {
        SCOPED_TRACE(t->source);
        platform::Object& object = game.Spawn(t);
        const auto* c = object.Get<vehicle::car>();
        ASSERT_TRUE(c);
        EXPECT_EQ(object.Tag(), "Player");
        // The list runs in price order, and the first car is the free starter.
        EXPECT_GT(c->price, lastPrice);
        EXPECT_TRUE(lastPrice >= 0 || c->price == 0);
        lastPrice = c->price;

        ExpectVariants("f_bumpers", c->f_bumpers);
        ExpectVariants("r_bumpers", c->r_bumpers);
        ExpectVariants("sideskirts", c->sideskirts);
        ExpectVariants("hoods", c->hoods);
        ExpectVariants("trunks", c->trunks);
        ExpectVariants("wings", c->wings);
        ExpectVariants("headlights", c->headlights);
        ExpectVariants("taillights", c->taillights);
        bool carbon = false;
        for (const auto& h : c->hoods)
            carbon = carbon || (h && h->Name().find("carbon") != std::string::npos);
        EXPECT_TRUE(carbon) << "no hood variant is carbon, so every hood would take paint";

        ASSERT_TRUE(c->F && c->R);
        ExpectWheel("F", *c->F.GetObject());
        ExpectWheel("R", *c->R.GetObject());
        EXPECT_EQ(c->F.GetObject()->ChildCount(), c->R.GetObject()->ChildCount());

        EXPECT_GE(c->decals.size(), 6u);
        EXPECT_TRUE(c->sticker_mold);
        for (const char* child : {"mask", "gloss", "decals"})
            EXPECT_TRUE(object.FindChild(child)) << child;
        EXPECT_TRUE(c->Shadow) << "the underglow \"shadow\" was not found at set-up";
        // Sprites of one order draw in the order they were made, the template's order: the
        // art's back to front is body, parts, mask, wheels, gloss, wing, for the player's car
        // and for the opponent, which draws its body, parts and mask at one order below it.
        const std::uint64_t mask = object.FindChild("mask")->Id();
        const std::uint64_t gloss = object.FindChild("gloss")->Id();
        for (const auto* part : {&c->f_bumpers, &c->r_bumpers, &c->sideskirts, &c->hoods,
                                 &c->trunks, &c->headlights, &c->taillights})
            for (const platform::ObjectRef& v : *part)
                EXPECT_LT(v->Id(), mask) << v->Name() << " is made after the mask";
        EXPECT_LT(mask, c->F.GetObject()->Id());
        EXPECT_LT(mask, c->R.GetObject()->Id());
        EXPECT_LT(c->F.GetObject()->Id(), gloss);
        EXPECT_LT(c->R.GetObject()->Id(), gloss);
        for (const platform::ObjectRef& w : c->wings)
            EXPECT_LT(gloss, w->Id()) << w->Name() << " is made before the gloss";

        const platform::Object* parts = object.FindChild("parts");
        ASSERT_TRUE(parts);
        for (std::string_view name : profile::kPartNames) {
            const platform::Object* pick = parts->FindChild(name);
            ASSERT_TRUE(pick) << "no pick region for " << name;
            EXPECT_EQ(pick->Tag(), "part") << name;
        }
        game.Remove(object);
    }
}

TEST(CarTemplates, EveryStockCarRunsTheQuarterMileWithinFifteenPercentOfItsEstimate)
{
    StripGame game;
    ASSERT_TRUE(game.started);
    for (const platform::TemplateRef& t : game.Cars()) {
        SCOPED_TRACE(t->source);
        platform::Object& object = game.Spawn(t);
        const float kg = WeightKg(object);
        const float hp = object.Get<vehicle::car>()->HP;
        game.Remove(object);

        app::StripResult result;
        std::string error;
        ASSERT_TRUE(app::RunStrip(*game.app, t->root.name, result, error)) << error;
        const float estimate = EstimatedQuarterMile(kg, hp);
        EXPECT_NEAR(result.quarterMile, estimate, 0.15f * estimate) << kg << " kg, " << hp << " hp";
        EXPECT_GT(result.zeroToHundred, 0.0f);
        EXPECT_LT(result.zeroToHundred, result.quarterMile);
    }
}

// A launch on the road of the strip and the race scenes.
struct GripCase
{
    const char* name;
    const char* car;
    int tiresStage;
    bool squeals;
};
void PrintTo(const GripCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.car << ", tire stage " << c.tiresStage << ")";
}

const GripCase kGrip[] = {
    {"MuscleSmokesItsStockTiresForAMoment", "muscle", 0, true},
    {"MuscleGripsOnTheTopTireStage", "muscle", 5, false},
    {"SuperSmokesItsStockTiresForAMoment", "super", 0, true},
    {"SuperGripsOnTheTopTireStage", "super", 5, false},
    {"FrontDrivenHatchGripsOnStockTires", "hatch", 0, false},
};

class LaunchGrip : public ::testing::TestWithParam<GripCase>
{};

TEST_P(LaunchGrip, TheDrivenWheelsSpinOnlyWhereTheRoadGivesWay)
{
    const GripCase& c = GetParam();
    StripGame game;
    ASSERT_TRUE(game.started);
    game.Store().SetInt(profile::Key(c.car, "TiresStage"), c.tiresStage);
    app::StripResult result;
    std::string error;
    ASSERT_TRUE(app::RunStrip(*game.app, c.car, result, error)) << error;
    if (c.squeals) {
        EXPECT_GT(result.squealSeconds, 0.2f);
        EXPECT_LT(result.squealSeconds, 3.0f) << "a launch that smokes all the way is no launch";
    } else {
        EXPECT_EQ(result.squealSeconds, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchGrip, ::testing::ValuesIn(kGrip),
                         [](const auto& i) { return std::string(i.param.name); });

}
