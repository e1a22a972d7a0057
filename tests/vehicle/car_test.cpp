/*
 * Spawns the test car in a headless game world and checks what its set-up, its stepping and direct
 * calls on it do to its fields, sprites, sounds, physics and profile. What a set-up should read,
 * such as saved stages or the bot flag, is put in place before the set-ups run; after that a test
 * steps the world or calls the car, then compares. Table-driven suites take their expected numbers
 * from case structs, and the random behaviour is checked over fixed seeds, so a run repeats
 * exactly. The last part edits the template's JSON text and checks that the loader refuses it with
 * one line.
 */
#include "vehicle/car.h"

#include "../support/game_fixture.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/polygon.h"
#include "platform/draw/sprites.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using platform::AudioSource;
using platform::CircleCollider;
using platform::Color;
using platform::Object;
using platform::ObjectRef;
using platform::Sprite;
using platform::Vec3;
using testsupport::CarOf;
using testsupport::GameWorld;
namespace testcar = testsupport::testcar;

constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Where a car stands with its tyres on its ground line.
constexpr Vec3 kOnGround{0.0f, testsupport::kGroundY + testcar::kRideHeight, 0.0f};
// The opponent has a ground line of its own, so a bot placed here and a player's car at kOnGround
// can stand in one world without sharing a road.
constexpr Vec3 kOnBotGround{0.0f, testsupport::kBotGroundY + testcar::kRideHeight, 0.0f};
// The test car's limiter as an engine-note pitch: pitch 1.0 stands for 7000 rpm.
constexpr float kLimiter = static_cast<float>(testcar::kMaxRPM) / 7000.0f;
// The two int limits serve as saved stages that no shop could sell: a sum or product of such a
// stage has to saturate rather than overflow.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
// A millisecond of game time, to time the backfire's delay finer than a physics step.
constexpr platform::Ticks kMillisecond = platform::kTicksPerSecond / 1000;

// Builds the key through the same function as the profile code, so a change of the key format
// cannot leave these tests writing values that the car no longer reads.
std::string CarKey(std::string_view suffix)
{
    return profile::Key(testcar::kName, suffix);
}

// Gears count from 1 in the profile but from 0 in car::Gears, so Gears[i] belongs to RatioKey(i +
// 1).
std::string RatioKey(int gear)
{
    return profile::Key(testcar::kName, "Gear", gear, "Ratio");
}

// Which children of a wheel object are shown, in order: the rims, then the drag-tire overlay.
std::vector<bool> Shown(const Object& wheel)
{
    // Reads the child's own switch, not whether its parents are shown too, so the answer is about
    // the fitting alone.
    std::vector<bool> shown;
    for (const Object* child : wheel.Children())
        shown.push_back(child->ActiveSelf());
    return shown;
}

// What a wheel of the test car shows with rim `rim` fitted, with or without the overlay.
std::vector<bool> Fitted(int rim, bool dragTires)
{
    // The one extra entry is the overlay, which comes last. On a wheel with three rims, rim 1 with
    // drag tires gives false, true, false, true. The comparison with Shown also fails when a wheel
    // has a different number of children.
    std::vector<bool> shown(testcar::kRims + 1, false);
    shown[static_cast<std::size_t>(rim)] = true;
    shown.back() = dragTires;
    return shown;
}

// The index of the one shown variant of a part, or -1 when not exactly one is shown.
int ShownVariant(const std::vector<ObjectRef>& variants)
{
    // Starts as "none" and returns -1 again at the second shown variant, so a part with everything
    // hidden and a part with two variants on top of each other both fail a comparison with an
    // expected index.
    int shown = -1;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (!variants[i]->ActiveSelf())
            continue;
        if (shown >= 0)
            return -1;
        shown = static_cast<int>(i);
    }
    return shown;
}

// The object must carry a sprite, since the pointer is used without a check; the same holds for
// SpriteOrder.
Color SpriteColor(const Object* o)
{
    return o->Get<Sprite>()->color;
}

int SpriteOrder(const Object* o)
{
    return o->Get<Sprite>()->order;
}

// The race director's one service to a remote car: where the other player's car starts.
class SpawnMarker : public platform::Component, public vehicle::SpawnPointProvider
{
public:
    // Has to be filled in before the remote car's set-ups run, because the starting place is asked
    // for there.
    Vec3 at;
    Vec3 OpponentSpawnPosition() const override { return at; }
};

// Gives each test a fresh world, store and template. A test first writes its profile values, then
// calls OwnCar or BotCar, since both run the set-ups before they return; a value stored later
// takes effect only when the matching load method is called.
class CarTest : public ::testing::Test
{
protected:
    // The player's own car on its ground line, set up from the profile as it is now.
    vehicle::car& OwnCar()
    {
        // Spawning alone leaves the car as the template has it. The saved stages, paint and
        // gearbox arrive with RunSetUps, so the returned car is ready to be compared or driven.
        vehicle::car& own = CarOf(game.Spawn(carTemplate, kOnGround));
        game.RunSetUps();
        return own;
    }
    // A computer opponent on its ground line, dressed at random by its set-up.
    vehicle::car& BotCar()
    {
        vehicle::car& bot = CarOf(game.Spawn(carTemplate, kOnBotGround));
        // The flag goes between the spawn and the set-ups: set-up chooses by it between the random
        // dress of a bot and the saved look of the player, and a later change would come too late.
        bot.Bot = true;
        game.RunSetUps();
        return bot;
    }
    static Object& FrontWheel(const vehicle::car& c) { return *c.F.GetObject(); }
    static Object& RearWheel(const vehicle::car& c) { return *c.R.GetObject(); }
    // Goes through the wheel's collider and not through the car's f_tire or r_tire, so it shows
    // the friction the physics will use even if the car's own handles pointed at another material.
    float ColliderFriction(const Object& wheel) const
    {
        return game.physics.Friction(wheel.Get<CircleCollider>()->Material());
    }
    // Counts the runs the scheduler still holds. A routine that ends before its first wait leaves
    // the count as it was, which is how the backfire test tells a run without a flame.
    std::size_t Runs() const { return game.GetWorld().GetScheduler().RunCount(); }

    // Must stay the first member: store and carTemplate below are initialised from it, and members
    // are built in the order of their declaration.
    GameWorld game;
    platform::ProfileStore& store = game.Store();
    platform::TemplateRef carTemplate = game.Template(testcar::kPath);
};

// --- Engine power -------------------------------------------------------------------------

struct EngineCase
{
    // Becomes the last part of the test's name through the generator given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique in its table and hold only letters, digits or
    // underscores.
    const char* name;
    // Key suffixes and the stage to save under each. A stage that is not listed is never written,
    // so the car meets it as a part that was not bought.
    std::vector<std::pair<std::string_view, int>> stages;
    float gain;      // horsepower added to the template's
    float shiftTime; // seconds
    float bar;       // turbo boost pressure
    int nitroPower;
};

// GoogleTest finds this overload through the type's namespace and uses it to describe the
// parameter in a failure; without it the report would show raw bytes.
void PrintTo(const EngineCase& c, std::ostream* os)
{
    *os << c.name << ":";
    for (const auto& [stage, value] : c.stages)
        *os << " " << stage << "=" << value;
    *os << " -> +" << c.gain << " hp, shift " << c.shiftTime << " s, " << c.bar << " bar, nitrous "
        << c.nitroPower;
}

// The gain is linear in each stage: 2 hp for air and intake, 3 for exhaust, head and pistons, 4
// for the ECU, 5 for camshafts and 45 for the turbo. One stage of all eight makes 67 hp, so all at
// five give 335. The turbo adds 0.4 bar a stage, nitrous 20 units, and the clutch takes 0.025 s
// off the 0.4 s shift.
const EngineCase kEngineCases[] = {
    {"Stock", {}, 0.0f, 0.4f, 0.0f, 0},
    {"AirTwo", {{"AirStage", 2}}, 4.0f, 0.4f, 0.0f, 0},
    {"IntakeThree", {{"IntakeStage", 3}}, 6.0f, 0.4f, 0.0f, 0},
    {"ECUOne", {{"ECUStage", 1}}, 4.0f, 0.4f, 0.0f, 0},
    {"ExhaustTwo", {{"ExhaustStage", 2}}, 6.0f, 0.4f, 0.0f, 0},
    {"HeadFive", {{"HeadStage", 5}}, 15.0f, 0.4f, 0.0f, 0},
    {"PistonsOne", {{"PistonsStage", 1}}, 3.0f, 0.4f, 0.0f, 0},
    {"CamshaftsFour", {{"CamshaftsStage", 4}}, 20.0f, 0.4f, 0.0f, 0},
    {"TurboOne", {{"TurboStage", 1}}, 45.0f, 0.4f, 0.4f, 0},
    {"TurboTwo", {{"TurboStage", 2}}, 90.0f, 0.4f, 0.8f, 0},
    {"TurboThree", {{"TurboStage", 3}}, 135.0f, 0.4f, 1.2f, 0},
    {"TurboFour", {{"TurboStage", 4}}, 180.0f, 0.4f, 1.6f, 0},
    {"TurboFive", {{"TurboStage", 5}}, 225.0f, 0.4f, 2.0f, 0},
    {"AllPowerAtFive",
     {{"AirStage", 5},
      {"ExhaustStage", 5},
      {"ECUStage", 5},
      {"IntakeStage", 5},
      {"HeadStage", 5},
      {"PistonsStage", 5},
      {"TurboStage", 5},
      {"CamshaftsStage", 5}},
     335.0f,
     0.4f,
     2.0f,
     0},
    {"ClutchOne", {{"ClutchStage", 1}}, 0.0f, 0.375f, 0.0f, 0},
    {"ClutchTwo", {{"ClutchStage", 2}}, 0.0f, 0.35f, 0.0f, 0},
    {"ClutchThree", {{"ClutchStage", 3}}, 0.0f, 0.325f, 0.0f, 0},
    {"ClutchFour", {{"ClutchStage", 4}}, 0.0f, 0.3f, 0.0f, 0},
    {"ClutchFive", {{"ClutchStage", 5}}, 0.0f, 0.275f, 0.0f, 0},
    {"NitrousOne", {{"NitrousStage", 1}}, 0.0f, 0.4f, 0.0f, 20},
    {"NitrousTwo", {{"NitrousStage", 2}}, 0.0f, 0.4f, 0.0f, 40},
    {"NitrousThree", {{"NitrousStage", 3}}, 0.0f, 0.4f, 0.0f, 60},
    {"NitrousFour", {{"NitrousStage", 4}}, 0.0f, 0.4f, 0.0f, 80},
    {"NitrousFive", {{"NitrousStage", 5}}, 0.0f, 0.4f, 0.0f, 100},
    {"TiresAddNoPower", {{"TiresStage", 5}}, 0.0f, 0.4f, 0.0f, 0},
    // A hand-edited profile: the sums stop at the int limits instead of wrapping round.
    {"StagesAtTheTopOfAnInt",
     {{"AirStage", kIntMax},
      {"ECUStage", kIntMax},
      {"TurboStage", kIntMax},
      {"CamshaftsStage", kIntMax},
      {"NitrousStage", kIntMax}},
     static_cast<float>(kIntMax),
     0.4f,
     static_cast<float>(kIntMax) * 0.4f,
     kIntMax},
    {"StagesAtTheBottomOfAnInt",
     {{"HeadStage", kIntMin}, {"TurboStage", kIntMin}, {"NitrousStage", kIntMin}},
     static_cast<float>(kIntMin),
     0.4f,
     static_cast<float>(kIntMin) * 0.4f,
     kIntMin},
};

class EnginePower : public CarTest, public ::testing::WithParamInterface<EngineCase>
{};

// Saves the stages, sets the car up and compares all the figures the engine stages feed. FactoryHP
// has to stay at the template's power, because it is the base that the next load adds to.
TEST_P(EnginePower, SetUpAddsTheSavedStagesToTheFactoryPower)
{
    const EngineCase& c = GetParam();
    for (const auto& [stage, value] : c.stages)
        store.SetInt(CarKey(stage), value);
    vehicle::car& own = OwnCar();
    EXPECT_FLOAT_EQ(own.FactoryHP, testcar::kHP);
    EXPECT_FLOAT_EQ(own.HP, testcar::kHP + c.gain);
    EXPECT_FLOAT_EQ(own.ShiftTime, c.shiftTime);
    EXPECT_FLOAT_EQ(own.bar, c.bar);
    EXPECT_EQ(own.nitroPower, c.nitroPower);

    // Loading twice must give the same power. A load that added to HP instead of starting from
    // FactoryHP would turn one turbo stage's 45 hp into 90 here.
    own.LoadEnginePower();
    EXPECT_FLOAT_EQ(own.HP, testcar::kHP + c.gain) << "a second load added the upgrades again";
}

INSTANTIATE_TEST_SUITE_P(Stages, EnginePower, ::testing::ValuesIn(kEngineCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Goes down from stage 2 to stage 1, so the power has to fall from 90 to 45 hp above the
// template's. Adding to the current power would end 135 hp above it, and keeping the larger value
// would leave it at 90.
TEST_F(CarTest, UpgradeBoughtAfterSetUpCountsFromTheFactoryPower)
{
    store.SetInt(CarKey("TurboStage"), 2);
    vehicle::car& own = OwnCar();
    store.SetInt(CarKey("TurboStage"), 1);
    own.LoadEnginePower();
    EXPECT_FLOAT_EQ(own.HP, testcar::kHP + 45.0f);
    EXPECT_FLOAT_EQ(own.bar, 0.4f);
}

// --- Tires and rims -------------------------------------------------------------------------

struct TireCase
{
    // Front friction is 13 plus 2.4 a stage and rear friction 5 plus 1 a stage, so stage 3 gives
    // 13 + 7.2 = 20.2 and 8. The drag tires appear from stage 4 on.
    int stage;
    float front; // friction of the front tire's material
    float rear;
    bool dragTires;
};

void PrintTo(const TireCase& c, std::ostream* os)
{
    *os << "TiresStage " << c.stage << ": front " << c.front << ", rear " << c.rear
        << (c.dragTires ? ", drag tires" : ", street tires");
}

// Stages 3 and 4 stand on either side of the change to drag tires. The last row also shows that
// the huge front value is computed as a float, while the rear one stops at the int limit.
const TireCase kTireCases[] = {
    {0, 13.0f, 5.0f, false},
    {1, 15.4f, 6.0f, false},
    {2, 17.8f, 7.0f, false},
    {3, 20.2f, 8.0f, false},
    {4, 22.6f, 9.0f, true},
    {5, 25.0f, 10.0f, true},
    // A hand-edited profile: the rear grip stops at the int limit instead of wrapping round.
    {kIntMax, static_cast<float>(kIntMax) * 2.4f + 13.0f, static_cast<float>(kIntMax), true},
};

class Tires : public CarTest, public ::testing::WithParamInterface<TireCase>
{};

TEST_P(Tires, SavedStageSetsBothFrictionsAndTheDragTires)
{
    const TireCase& c = GetParam();
    store.SetInt(CarKey("TiresStage"), c.stage);
    // Rim 1 is saved so that the shown rim cannot be mistaken for the first one, which a car
    // without a saved rim shows.
    store.SetInt(CarKey("Rims"), 1);
    vehicle::car& own = OwnCar();
    EXPECT_FLOAT_EQ(game.physics.Friction(own.f_tire), c.front);
    EXPECT_FLOAT_EQ(game.physics.Friction(own.r_tire), c.rear);
    // The wheels' colliders share the tire materials, so the grip reaches the road.
    EXPECT_FLOAT_EQ(ColliderFriction(FrontWheel(own)), c.front);
    EXPECT_FLOAT_EQ(ColliderFriction(RearWheel(own)), c.rear);
    EXPECT_EQ(own.DragTires, c.dragTires);
    EXPECT_EQ(own.rims, 1);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(1, c.dragTires));
    EXPECT_EQ(Shown(RearWheel(own)), Fitted(1, c.dragTires));
}

INSTANTIATE_TEST_SUITE_P(Stages, Tires, ::testing::ValuesIn(kTireCases),
                         [](const auto& i) { return "Stage" + std::to_string(i.param.stage); });

// LoadRims reads the tire stage again as well as showing the rim, so calling it with the rim
// already fitted is enough to bring friction, flag and overlay down together. The overlay must be
// hidden actively, since stage 4 had switched it on.
TEST_F(CarTest, TiresBackFromStageFourToThreeTakeTheDragTiresOff)
{
    store.SetInt(CarKey("TiresStage"), 4);
    vehicle::car& own = OwnCar();
    ASSERT_TRUE(own.DragTires);
    ASSERT_EQ(Shown(FrontWheel(own)), Fitted(0, true));

    store.SetInt(CarKey("TiresStage"), 3);
    own.LoadRims(own.rims);
    EXPECT_FALSE(own.DragTires);
    EXPECT_FLOAT_EQ(ColliderFriction(FrontWheel(own)), 20.2f);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(0, false));
    EXPECT_EQ(Shown(RearWheel(own)), Fitted(0, false));
}

// LoadRims shows the rim it is given but leaves the rims field alone, so a preview can be dropped
// by calling it again with own.rims. SyncTuning differs: it changes the field too.
TEST_F(CarTest, RimPreviewShowsTheRimOnBothWheelsWithoutFittingIt)
{
    store.SetInt(CarKey("Rims"), 1);
    vehicle::car& own = OwnCar();
    own.LoadRims(2);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(2, false));
    EXPECT_EQ(Shown(RearWheel(own)), Fitted(2, false));
    EXPECT_EQ(own.rims, 1) << "the fitted rim stays the saved one";

    // Asking for the rim already shown is the edge case for code that hides the old rim after it
    // shows the new one: both are the same object then, and the wheel would end up bare.
    own.LoadRims(2);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(2, false)) << "the same rim again changes nothing";
}

// --- Gearbox --------------------------------------------------------------------------------

struct GearBoxCase
{
    const char* name;
    bool saved;                    // false: the profile has never seen this car
    int revLimit;                  // saved rev limit, rpm; 0 reads as never saved
    // One setting for each gear, first gear first. A zero inside an otherwise saved gearbox is
    // replaced for that gear alone, and the other gears keep theirs.
    std::array<float, 4> settings; // saved gear settings; 0 reads as never saved
    int loadedRevLimit;            // rpm
    int storedRevLimit;            // rpm, in the profile after the set-up
};

void PrintTo(const GearBoxCase& c, std::ostream* os)
{
    *os << c.name << ": rev limit " << c.revLimit << ", settings";
    for (float s : c.settings)
        *os << " " << s;
}

// 8400 lies inside the span the template allows, so it passes unchanged. ZerosReseed mixes both
// kinds of gear: the first keeps 2.5 and the fourth keeps 1.0, while the two between them get
// their settings from the template.
const GearBoxCase kGearBoxCases[] = {
    {"FreshProfile", false, 0, {0.0f, 0.0f, 0.0f, 0.0f}, testcar::kMaxRPM, testcar::kMaxRPM},
    {"SavedGearbox", true, 8400, {3.0f, 2.0f, 1.5f, 1.25f}, 8400, 8400},
    {"ZerosReseed", true, 0, {2.5f, 0.0f, 0.0f, 1.0f}, testcar::kMaxRPM, testcar::kMaxRPM},
    // A saved limit past the template's span (500 above, 1500 below) races held to it, and the
    // save keeps what it holds.
    {"AboveTheSpan", true, 10000, {3.0f, 2.0f, 1.5f, 1.25f}, testcar::kMaxRPM + 500, 10000},
    {"BelowTheSpan", true, 5000, {3.0f, 2.0f, 1.5f, 1.25f}, testcar::kMaxRPM - 1500, 5000},
};

class GearBox : public CarTest, public ::testing::WithParamInterface<GearBoxCase>
{};

// Checks both directions of the gearbox: what the car loads, and what set-up writes back to the
// profile for values that read zero. The limiter shows the difference: 10000 rpm is raced at the
// top of the span, yet the store still holds 10000.
TEST_P(GearBox, SetUpLoadsTheSavedGearboxAndSeedsWhatReadsZero)
{
    const GearBoxCase& c = GetParam();
    // The unsaved case writes nothing at all, so it covers missing keys, while a saved zero covers
    // keys that exist with the value 0. Both must end in the same seeding.
    if (c.saved) {
        store.SetInt(CarKey("MaxRPM"), c.revLimit);
        for (int n = 1; n <= 4; ++n)
            store.SetFloat(RatioKey(n), c.settings[static_cast<std::size_t>(n - 1)]);
    }
    vehicle::car& own = OwnCar();
    EXPECT_EQ(own.MaxRPM, c.loadedRevLimit);
    EXPECT_EQ(store.GetInt(CarKey("MaxRPM")), c.storedRevLimit);
    ASSERT_EQ(own.Gears.size(), testcar::kGears.size());
    // A setting is the inverse of a top speed, so a longer gear has a smaller number. A gear of 60
    // km/h is seeded with 400 / 156, about 2.564, and loads as 156 / 2.564, about 60.84 km/h. A
    // saved setting of 2.5 loads as 62.4 km/h.
    for (std::size_t i = 0; i < testcar::kGears.size(); ++i) {
        const float top = testcar::kGears[i];
        const bool seeded = c.settings[i] == 0.0f;
        // The setup screen's setting for a top speed, and the top speed of a setting.
        const float setting = seeded ? 400.0f / (top * 2.6f) : c.settings[i];
        EXPECT_FLOAT_EQ(store.GetFloat(RatioKey(static_cast<int>(i) + 1)), setting)
            << "gear " << i + 1;
        // The tolerance grows with the gear, because the top speed comes out of a float division
        // and its rounding error grows with its size.
        EXPECT_NEAR(own.Gears[i], 156.0f / setting, 1e-4f * top) << "gear " << i + 1;
        if (seeded) {
            // The constants for saving and loading are not exact inverses: 156 × 2.6 / 400 is
            // 1.014. A seeded gear therefore runs 1.4 percent above the template's top speed, and
            // that gain is expected.
            EXPECT_NEAR(own.Gears[i], 1.014f * top, 1e-3f * top) << "gear " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, GearBox, ::testing::ValuesIn(kGearBoxCases),
                         [](const auto& i) { return std::string(i.param.name); });

// --- Drive torque -----------------------------------------------------------------------------

struct TorqueCase
{
    const char* name;
    float hp;
    float pitch; // engine-note pitch after the step's pull
    // The share of the pull that goes to the rear wheels: 1 drives the rear, 0 the front, 0.5 both
    // alike.
    float driveTrain;
    float top; // km/h
    // Counts only while nitroActive is 1. A filled bottle that is switched off must leave the
    // torques as they are without it.
    int nitroPower;
    int nitroActive;
    float front; // torque, physics units; negative rolls the car forward
    float rear;
};

void PrintTo(const TorqueCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.hp << " hp, pitch " << c.pitch << ", drive train " << c.driveTrain
        << ", top " << c.top << ", nitrous " << c.nitroPower << " x " << c.nitroActive
        << " -> front " << c.front << ", rear " << c.rear;
}

// The pull is hp × pitch × 300 / top: 200 hp at pitch 1 in a 60 km/h gear gives 1000, and a 120
// km/h gear halves it. The pitch is held between 0.4 and 2, hence 400 at pitch 0.3 and 2000 at
// 2.5. Nitrous of 20 adds 20 × 300 / 60 = 100 to both axles in full, whatever the split.
const TorqueCase kTorqueCases[] = {
    {"RearDrive", 200.0f, 1.0f, 1.0f, 60.0f, 0, 0, 0.0f, -1000.0f},
    {"RearDriveOnNitrous", 200.0f, 1.0f, 1.0f, 60.0f, 20, 1, -100.0f, -1100.0f},
    {"NitrousReadyButOff", 200.0f, 1.0f, 1.0f, 60.0f, 20, 0, 0.0f, -1000.0f},
    {"EvenSplit", 200.0f, 1.0f, 0.5f, 60.0f, 0, 0, -500.0f, -500.0f},
    {"FrontDrive", 200.0f, 1.0f, 0.0f, 60.0f, 0, 0, -1000.0f, 0.0f},
    {"FrontDriveOnNitrous", 200.0f, 1.0f, 0.0f, 60.0f, 20, 1, -1100.0f, -100.0f},
    {"PitchBelowTheFloor", 200.0f, 0.3f, 1.0f, 60.0f, 0, 0, 0.0f, -400.0f},
    {"PitchAboveTheCeiling", 200.0f, 2.5f, 1.0f, 60.0f, 0, 0, 0.0f, -2000.0f},
    {"FirstDrivingStep", 200.0f, 0.982f, 1.0f, 60.0f, 0, 0, 0.0f, -982.0f},
    {"LongerGear", 200.0f, 1.0f, 1.0f, 120.0f, 0, 0, 0.0f, -500.0f},
};

class Pulling : public ::testing::TestWithParam<TorqueCase>
{};

// Needs no world and no car, since PullingTorques works from its arguments alone. The sign matters
// as much as the size: a positive torque would roll the car backwards.
TEST_P(Pulling, TorqueFollowsPowerPitchSplitAndNitrous)
{
    const TorqueCase& c = GetParam();
    const vehicle::WheelTorques t =
        vehicle::PullingTorques(c.hp, c.pitch, c.driveTrain, c.top, c.nitroPower, c.nitroActive);
    EXPECT_NEAR(t.front, c.front, 1e-3f);
    EXPECT_NEAR(t.rear, c.rear, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pulling, ::testing::ValuesIn(kTorqueCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The resulting pitch, 0.982, is the input of the FirstDrivingStep row above, which turns it into
// a torque of 982. The two have to be changed together if the pull on the note changes.
TEST_F(CarTest, FirstDrivingStepFromStandstillPullsTheNoteTowardsIdle)
{
    vehicle::car& own = OwnCar();
    own.EngineSound->pitch = 1.0f;
    // Clutch is true while the drive is cut and false while the engine drives the wheels, so this
    // is what makes the next step a driving step.
    own.Clutch = false;
    game.Step();
    EXPECT_FLOAT_EQ(own.EngineSound->pitch, 0.982f);
}

// --- Nitrous --------------------------------------------------------------------------------

TEST_F(CarTest, FullBottleLasts151StepsOfInjection)
{
    // One stage gives the bottle a power of 20, and its size is the same 3.0 that an unequipped
    // car has. The stage must be saved before set-up, or the injection would be undone at once.
    store.SetInt(CarKey("NitrousStage"), 1);
    vehicle::car& own = OwnCar();
    own.Clutch = true; // waiting at the line: nitrous does not need the drive
    own.nitroActive = 1;
    ASSERT_FLOAT_EQ(own.nitroAmount, 3.0f);

    game.Step();
    ASSERT_FALSE(own.BackFire->Particles().empty());
    EXPECT_EQ(own.BackFire->Particles().back().startColor, own.NitrousColor);

    // Both counters begin at 1 because the step above has already injected once. The pair then
    // tells apart the steps that used up nitrous and the steps that merely ran.
    int injections = 1;
    int steps = 1;
    // Running out shows as a power of zero, not as an amount of zero. The cap of 1000 steps makes
    // a bottle that never empties fail the counts below instead of hanging the test.
    while (own.nitroPower > 0 && steps < 1000) {
        const float before = own.nitroAmount;
        game.Step();
        ++steps;
        // A lower amount marks a real injection. The last step lowers nothing and takes the power
        // away, which is why 152 steps hold 151 injections.
        if (own.nitroAmount < before)
            ++injections;
    }
    EXPECT_EQ(injections, 151);
    EXPECT_EQ(steps, 152) << "the step after the last injection finds the bottle empty";
    EXPECT_EQ(own.nitroActive, 1) << "the empty bottle takes the nitrous power first";
    // Switching off takes one step more: the first step without nitrous clears the power, and the
    // next one finds a switch that is on without power and clears it.
    game.Step();
    EXPECT_EQ(own.nitroActive, 0);
}

// The same rule seen from a car that never had a bottle: the switch goes back to 0 at the first
// step and the amount stays full, so the refused press costs nothing.
TEST_F(CarTest, NitrousWithoutPowerIsUndoneAtTheNextStep)
{
    vehicle::car& own = OwnCar();
    ASSERT_EQ(own.nitroPower, 0);
    own.nitroActive = 1;
    game.Step();
    EXPECT_EQ(own.nitroActive, 0);
    EXPECT_FLOAT_EQ(own.nitroAmount, 3.0f);
}

// --- The bot's driving ----------------------------------------------------------------------

struct BotShiftCase
{
    const char* name;
    float pitch; // engine-note pitch before the step
    int gear;
    int gearAfter;
    bool clutchAfter;
};

void PrintTo(const BotShiftCase& c, std::ostream* os)
{
    *os << c.name << ": pitch " << c.pitch << " in gear index " << c.gear << " -> " << c.gearAfter
        << (c.clutchAfter ? ", clutch out" : ", clutch in");
}

// The line lies at 0.97 of the limiter. The first row falls to about 0.98 of it and still shifts,
// the second falls from 0.95 to about 0.93 and stays. The third is above the line but has no gear
// left, so neither the gear nor the clutch changes.
const BotShiftCase kBotShiftCases[] = {
    // After the step's pull towards the road speed, pitch k stands at about 0.98 k.
    {"AboveTheShiftLine", kLimiter, 0, 1, true},
    {"BelowTheShiftLine", 0.95f * kLimiter, 0, 0, false},
    {"InTopGear", kLimiter, 3, 3, false},
};

class BotShifting : public CarTest, public ::testing::WithParamInterface<BotShiftCase>
{};

// Sets up one moment of driving by hand and takes a single step. The clutch is checked along with
// the gear, because a bot that shifts must also cut its drive for the length of the change.
TEST_P(BotShifting, ShiftsUpAboveNinetySevenPercentOfItsLimiter)
{
    const BotShiftCase& c = GetParam();
    vehicle::car& bot = BotCar();
    bot.Clutch = false;
    bot.g = c.gear;
    bot.EngineSound->pitch = c.pitch;
    game.Step();
    EXPECT_EQ(bot.g, c.gearAfter);
    EXPECT_EQ(bot.Clutch, c.clutchAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, BotShifting, ::testing::ValuesIn(kBotShiftCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(CarTest, BotFiresItsNitrousOnAboutHalfItsShifts)
{
    constexpr int kShifts = 1000;
    vehicle::car& bot = BotCar();
    // Held on the brake, the bot stays at a standstill through every trial.
    bot.Brake = true;
    int fired = 0;
    for (int seed = 1; seed <= kShifts; ++seed) {
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        // Puts back everything the last trial changed: the gear, the drive, the bottle, the switch
        // and the note. With the switch still at 1 from an earlier trial, a roll that failed would
        // be counted as a shot.
        bot.g = 0;
        bot.Clutch = false;
        bot.nitroPower = 20;
        bot.nitroAmount = 3.0f;
        bot.nitroActive = 0;
        bot.EngineSound->pitch = kLimiter;
        game.Step();
        ASSERT_EQ(bot.g, 1) << "seed " << seed;
        // The switch holds 0 or 1, so adding it counts the shots. For 1000 even rolls the standard
        // deviation is about 15.8, and the integer bound kShifts / 16 is 62.
        fired += bot.nitroActive;
    }
    EXPECT_NEAR(fired, kShifts / 2, kShifts / 16); // about four standard deviations
}

// The chance belongs to the shift line, not to time passing. At 0.9 of the limiter the bot stays
// under the line, so even 100 steps with a full bottle must not fire it.
TEST_F(CarTest, BotRollsNoNitrousDieWithoutAShift)
{
    vehicle::car& bot = BotCar();
    bot.Brake = true;
    bot.Clutch = false;
    bot.nitroPower = 20;
    for (int step = 0; step < 100; ++step) {
        // Set again before each step, because a driving step at standstill pulls the note down and
        // it would soon be far below the point being tested.
        bot.EngineSound->pitch = 0.9f * kLimiter;
        game.Step();
        ASSERT_EQ(bot.nitroActive, 0) << "step " << step;
    }
    EXPECT_EQ(bot.g, 0);
}

TEST_F(CarTest, BotOnTheLimiterInTopGearFiresItsNitrousWithinAFewSteps)
{
    vehicle::car& bot = BotCar();
    bot.Brake = true;
    bot.Clutch = false;
    bot.nitroPower = 20;
    bot.g = 3;
    int steps = 0;
    // In top gear the bot cannot leave the shift line, so it gets a new chance at each step. With
    // even chances, thirty misses in a row would happen once in about 2 to the power of 30, so the
    // cap is no real source of failure.
    while (bot.nitroActive == 0 && steps < 30) {
        bot.EngineSound->pitch = kLimiter;
        game.Step();
        ++steps;
    }
    EXPECT_EQ(bot.nitroActive, 1);
    EXPECT_EQ(bot.g, 3);
    EXPECT_FALSE(bot.Clutch) << "a shift from top gear changes nothing";
}

// --- The other player's car -----------------------------------------------------------------

TEST_F(CarTest, RemoteCarOnlyFollowsItsSpeedAndUnderglow)
{
    constexpr Vec3 kSpawn{40.0f, testsupport::kBotGroundY + 5.0f, 0.5f};
    // The director and the network setting both come before the spawn, so that the car's set-up
    // finds a starting place and knows the race is a network one. The spawn point is 5 units above
    // the ground line, which makes the car fall and gain speed.
    game.GetWorld().CreateObject("director").AddComponent<SpawnMarker>().at = kSpawn;
    store.SetInt(profile::kNetwork, 1);
    Object& o = game.Spawn(carTemplate, kOnGround);
    vehicle::car& remote = CarOf(o);
    game.RunSetUps();
    EXPECT_FALSE(remote.isMine);
    EXPECT_EQ(o.Tag(), "bot");
    EXPECT_EQ(o.Layer(), 9);
    // Two units of depth are added to the place the director gives, so 0.5 becomes 2.5; x and y
    // are taken as they are.
    EXPECT_EQ(o.Position(), (Vec3{kSpawn.x, kSpawn.y, kSpawn.z + 2.0f}));
    ASSERT_NE(o.FindChild("shadow"), nullptr) << "the underglow stays on until its colour arrives";
    EXPECT_FALSE(remote.Shadow);

    // The colour's arrival is what detaches the underglow: before it the Shadow reference is empty
    // and the child is still under the car, and afterwards it is the other way round.
    remote.SetNeonColor({0.0f, 1.0f, 0.0f, 1.0f});
    ASSERT_TRUE(remote.Shadow);
    EXPECT_EQ(o.FindChild("shadow"), nullptr);
    Object& shadow = *remote.Shadow.Get();
    EXPECT_FLOAT_EQ(shadow.Position().y, testsupport::kBotGroundY);

    // What an own car would act on at once.
    remote.Clutch = false;
    // No power with the switch on is the state that an own car clears at its next step. Here it
    // has to survive all the steps, which shows that the nitrous code does not run for a remote
    // car.
    remote.nitroPower = 0;
    remote.nitroActive = 1;
    const float enginePitch = remote.EngineSound->pitch;
    const float engineVolume = remote.EngineSound->volume;
    const float turboPitch = remote.Turbo->pitch;
    const float turboVolume = remote.Turbo->volume;
    const float skidVolume = remote.Skid->volume;
    const auto* body = o.Get<platform::RigidBody>();
    // The car falls from its spawn point, so its speed rises from step to step.
    for (int step = 0; step < 25; ++step) {
        // Speed and position are taken before the step, because the car works from the velocity it
        // finds when the step begins. The factor 2.3 turns units per second into the displayed
        // speed.
        const float speed = body->Velocity().Length() * 2.3f;
        const float x = o.Position().x;
        game.Step();
        ASSERT_FLOAT_EQ(remote.Speed, speed) << "step " << step;
        // The underglow runs ahead of the car by a hundredth of its speed: at a speed of 50 it
        // lies 0.5 units in front of the position the car had before the step. Its height stays on
        // the ground line while the car falls.
        ASSERT_FLOAT_EQ(shadow.Position().x, x + speed / 100.0f) << "step " << step;
        ASSERT_FLOAT_EQ(shadow.Position().y, testsupport::kBotGroundY) << "step " << step;
    }
    // Makes sure the loop compared real speeds; a car hanging still would have met the checks
    // above with zeros.
    EXPECT_GT(remote.Speed, 5.0f);
    EXPECT_EQ(remote.nitroActive, 1);
    EXPECT_FLOAT_EQ(remote.nitroAmount, 3.0f);
    EXPECT_EQ(remote.g, 0);
    EXPECT_EQ(remote.EngineSound->pitch, enginePitch);
    EXPECT_EQ(remote.EngineSound->volume, engineVolume);
    EXPECT_EQ(remote.Turbo->pitch, turboPitch);
    EXPECT_EQ(remote.Turbo->volume, turboVolume);
    EXPECT_EQ(remote.Skid->volume, skidVolume);
    EXPECT_NEAR(RearWheel(remote).Get<platform::RigidBody>()->AngularVelocity(), 0.0f, 1e-3f)
        << "no drive torque reaches a remote car's wheels";
}

// --- Gear changes and exhaust ---------------------------------------------------------------

TEST_F(CarTest, NoShiftPastEitherEndOfTheGearbox)
{
    vehicle::car& own = OwnCar();
    own.Clutch = false;
    own.bar = 0.4f; // a turbo car: a real upshift at this pitch would hiss and backfire
    // Top gear is the last index, 3 for the test car's four gears. Clutch, pitch, valve and random
    // state are compared as well as the gear, because a refused shift must leave no trace in any
    // of them.
    own.g = static_cast<int>(own.Gears.size()) - 1;
    own.EngineSound->pitch = 0.95f;
    // A copy of the generator. If the live one has moved on from it, something drew a random
    // number, which is how a backfire shows before its delay is over.
    const platform::Random before = game.GetRandom();
    // StartRoutine runs the shift up to its first wait before it returns, so its effects can be
    // checked without a step.
    own.StartRoutine(own.ShiftUp());
    EXPECT_EQ(own.g, 3);
    EXPECT_FALSE(own.Clutch);
    EXPECT_EQ(own.EngineSound->pitch, 0.95f);
    EXPECT_FALSE(own.BOV->IsPlaying());
    EXPECT_FALSE(testsupport::DrewFrom(before, game.GetRandom())) << "a backfire was rolled";

    own.g = 0;
    own.StartRoutine(own.ShiftDown());
    EXPECT_EQ(own.g, 0);
    EXPECT_FALSE(own.Clutch);
}

struct ShiftExhaustCase
{
    const char* name;
    float bar;   // 0: no turbo
    float pitch; // engine-note pitch when the shift starts
    float pitchAfter;
    bool hiss;     // the blow-off valve plays
    bool backfire; // a backfire run starts
};

void PrintTo(const ShiftExhaustCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.bar << " bar at pitch " << c.pitch << " -> " << c.pitchAfter
        << (c.hiss ? ", hiss" : ", no hiss") << (c.backfire ? ", backfire" : ", no backfire");
}

// The upshift adds 0.06 to the note before the exhaust is judged. A turbo car needs more than 0.5:
// 0.45 passes as 0.51, though it began below the line, and 0.40 fails as 0.46. Without a turbo the
// line is 0.9, so 0.85 passes as 0.91 and 0.80 fails; it backfires but never hisses.
const ShiftExhaustCase kShiftExhaustCases[] = {
    {"TurboAboveHalf", 0.4f, 0.45f, 0.51f, true, true},
    {"TurboBelowHalf", 0.4f, 0.40f, 0.46f, false, false},
    {"NoTurboBelowPointNine", 0.0f, 0.80f, 0.86f, false, false},
    {"NoTurboAbovePointNine", 0.0f, 0.85f, 0.91f, false, true},
};

class ShiftExhaust : public CarTest, public ::testing::WithParamInterface<ShiftExhaustCase>
{};

TEST_P(ShiftExhaust, UpshiftBlipsTheNoteAndJudgesTheExhaustAfterTheBlip)
{
    const ShiftExhaustCase& c = GetParam();
    vehicle::car& own = OwnCar();
    own.Clutch = false;
    own.bar = c.bar;
    own.EngineSound->pitch = c.pitch;
    // Copied right before the shift, so that the draws of the set-up do not count as a backfire.
    const platform::Random before = game.GetRandom();
    own.StartRoutine(own.ShiftUp());
    EXPECT_EQ(own.g, 1);
    EXPECT_TRUE(own.Clutch);
    EXPECT_FLOAT_EQ(own.EngineSound->pitch, c.pitchAfter);
    EXPECT_EQ(own.BOV->IsPlaying(), c.hiss);
    EXPECT_EQ(testsupport::DrewFrom(before, game.GetRandom()), c.backfire);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShiftExhaust, ::testing::ValuesIn(kShiftExhaustCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Uses a pitch at which an upshift would backfire even without a turbo, so silence here is a
// property of the downshift. The drive still comes back after the usual 0.4 s, which is 20 steps
// of 0.02 s.
TEST_F(CarTest, DownshiftCutsTheDriveSilently)
{
    vehicle::car& own = OwnCar();
    own.Clutch = false;
    own.g = 2;
    own.EngineSound->pitch = 0.95f;
    const platform::Random before = game.GetRandom();
    own.StartRoutine(own.ShiftDown());
    EXPECT_EQ(own.g, 1);
    EXPECT_TRUE(own.Clutch);
    EXPECT_EQ(own.EngineSound->pitch, 0.95f);
    EXPECT_FALSE(own.BOV->IsPlaying());
    EXPECT_FALSE(testsupport::DrewFrom(before, game.GetRandom()));
    game.Step(20);
    EXPECT_FALSE(own.Clutch);
}

TEST_F(CarTest, OverlappingUpshiftsEachLetTheClutchInAtTheirOwnEnd)
{
    // All changes share one clutch flag, so the change that ends first lets the clutch in even
    // though the second has 0.2 s of its wait left. The gear needs no wait: it moves when the
    // routine starts.
    vehicle::car& own = OwnCar();
    ASSERT_FLOAT_EQ(own.ShiftTime, 0.4f);
    own.Clutch = false;
    own.StartRoutine(own.ShiftUp());
    game.Step(10); // 0.2 s into the first change
    ASSERT_TRUE(own.Clutch);
    own.StartRoutine(own.ShiftUp());
    EXPECT_EQ(own.g, 2) << "the second change moves the gear at once";
    game.Step(9); // 0.38 s
    EXPECT_TRUE(own.Clutch);
    game.Step(); // 0.4 s: the first change's wait is over
    EXPECT_FALSE(own.Clutch);
    game.Step(10); // 0.6 s: the second one's too
    EXPECT_FALSE(own.Clutch);
    EXPECT_EQ(own.g, 2);
}

TEST_F(CarTest, TopClutchCutsTheDriveFor0275Seconds)
{
    store.SetInt(CarKey("ClutchStage"), 5);
    vehicle::car& own = OwnCar();
    ASSERT_FLOAT_EQ(own.ShiftTime, 0.275f);
    own.Clutch = false;
    own.StartRoutine(own.ShiftUp());
    // The comparison is made in whole ticks so that no float rounding can move the edge. After 13
    // steps, 0.26 s, the drive is still cut; the fourteenth reaches 0.28 s and is the first past
    // 0.275 s.
    const platform::Ticks shift = platform::SecondsToTicks(0.275);
    for (int frame = 1; frame <= 20; ++frame) {
        game.Step();
        EXPECT_EQ(own.Clutch, frame * platform::kStepTicks < shift)
            << "after " << frame * 0.02 << " s";
    }
}

TEST_F(CarTest, KeyboardUpshiftAtTheLineStillLetsTheClutchIn)
{
    // The bot shares the world and the keyboard with the player's car, with its drive cut so that
    // it has no reason to shift by itself; any change of its gear would come from the key.
    vehicle::car& bot = BotCar();
    bot.Clutch = true;
    vehicle::car& own = OwnCar();
    own.Clutch = true; // held at the line by the race
    game.Press(platform::Key::LeftShift);
    game.Step();
    EXPECT_EQ(own.g, 1);
    EXPECT_TRUE(own.Clutch);
    EXPECT_EQ(bot.g, 0) << "the bot does not listen to the keyboard";
    game.Release(platform::Key::LeftShift);
    // The change starts inside the step that sees the key, so that step does not count towards the
    // wait: 19 more steps make 0.38 s, and the next one ends it. Letting go of the key earlier
    // does not cut the change short.
    game.Step(19); // 0.38 s
    EXPECT_TRUE(own.Clutch);
    game.Step();
    EXPECT_FALSE(own.Clutch) << "the change lets the clutch in, so the car drives off";
    EXPECT_EQ(own.g, 1) << "a held key shifts once";

    // The downshift key works the same way, and its change cuts the drive again.
    game.Press(platform::Key::LeftControl);
    game.Step();
    EXPECT_EQ(own.g, 0);
    EXPECT_TRUE(own.Clutch);
}

TEST_F(CarTest, HalfTheBackfiresShowFlamesWithinTheirDelay)
{
    constexpr int kRuns = 1000;
    vehicle::car& own = OwnCar();
    own.Clutch = true; // idling: the car starts no backfire of its own
    // The flame sets this source's volume to 3 when it fires, so the volume serves as the mark of
    // the moment. It is put to 0 before each trial, otherwise the flame of the last trial would be
    // seen at once.
    AudioSource* pop = own.BackFire.GetObject()->Get<AudioSource>();
    int flames = 0;
    int shortest = 1000;
    int longest = 0;
    for (int seed = 1; seed <= kRuns; ++seed) {
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        pop->volume = 0.0f;
        // The count is taken before the call: a backfire that waits for its flame adds a run,
        // while one that rolled no flame is over by the time the call returns.
        const std::size_t runs = Runs();
        own.SyncBackFire();
        if (Runs() == runs)
            continue; // the die said no flame, and the run is over
        ++flames;
        int ms = 0;
        // Advances in single milliseconds, since physics steps of 20 ms would blur the limits of
        // 10 and 150 ms. The cap of 500 ms lies well beyond the longest delay, so a missing flame
        // ends in the assertion below.
        while (pop->volume != 3.0f && ms < 500) {
            game.Frame(kMillisecond);
            ++ms;
        }
        ASSERT_EQ(pop->volume, 3.0f) << "seed " << seed << ": no flame";
        ASSERT_FALSE(own.BackFire->Particles().empty());
        EXPECT_EQ(own.BackFire->Particles().back().startColor, own.BackFireColor);
        shortest = std::min(shortest, ms);
        longest = std::max(longest, ms);
        game.Frame(platform::kTicksPerSecond / 10); // let the run end before the next one
    }
    EXPECT_NEAR(flames, kRuns / 2, kRuns / 16); // about four standard deviations
    EXPECT_GE(shortest, 10) << "ms";
    EXPECT_LE(longest, 150) << "ms";
    // With about 500 delays spread over 10 to 150 ms, some have to fall within 20 ms of either
    // end. A constant delay would meet the two outer bounds but not both of these.
    EXPECT_LT(shortest, 30) << "ms: the delay is drawn, not fixed";
    EXPECT_GT(longest, 130) << "ms: the delay is drawn, not fixed";
}

// --- Look -----------------------------------------------------------------------------------

TEST_F(CarTest, FreshCarShowsFirstVariantsWhitePaintBlackUnderglowAndNoDecals)
{
    // Nothing is saved, so this is the look of a car just bought. Set-up also writes the white
    // paint back to the profile, which the NewColor and BodyColorG checks below read.
    vehicle::car& own = OwnCar();
    for (const auto* variants : {&own.f_bumpers, &own.r_bumpers, &own.sideskirts, &own.hoods,
                                 &own.trunks, &own.wings, &own.headlights, &own.taillights})
        EXPECT_EQ(ShownVariant(*variants), 0) << (*variants)[0]->Name();
    EXPECT_EQ(SpriteColor(&own.Owner()), kWhite);
    ASSERT_TRUE(own.Shadow);
    EXPECT_EQ(SpriteColor(own.Shadow.Get()), (Color{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(own.Owner().FindChild("decals")->ChildCount(), 0u);
    EXPECT_EQ(store.GetInt(CarKey("NewColor")), 1);
    EXPECT_EQ(store.GetFloat(CarKey("BodyColorG")), 1.0f);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(0, false));
    for (const ObjectRef& wing : own.wings)
        EXPECT_EQ(SpriteOrder(wing.Get()), 3) << wing->Name();
}

TEST_F(CarTest, EachBodyPartOfTheTableFitsItsSavedVariantThroughTheFieldsItNames)
{
    // Saved variants that differ from part to part, so that a part read into another's
    // fields shows.
    for (std::size_t i = 0; i < profile::kBodyParts.size(); ++i)
        store.SetInt(profile::PartKey(testcar::kName, profile::kBodyParts[i]),
                     static_cast<int>(i % 2 + 1));
    // The table names the car's fields as text, so the test looks them up in the registered
    // component type. A misspelt name fails here by name, and the printed value proves that the
    // field found is the one set-up filled.
    vehicle::car& own = OwnCar();
    const platform::ComponentType* type = game.registry.Find("car");
    ASSERT_TRUE(type);
    std::set<const Object*> variants;
    for (std::size_t i = 0; i < profile::kBodyParts.size(); ++i) {
        const profile::BodyPart& part = profile::kBodyParts[i];
        const int saved = static_cast<int>(i % 2 + 1);
        EXPECT_EQ(ShownVariant(own.PartVariants(part)), saved) << part.name;
        ASSERT_TRUE(type->FindField(part.variants)) << part.variants;
        const platform::FieldInfo* fitted = type->FindField(part.fitted);
        ASSERT_TRUE(fitted) << part.fitted;
        EXPECT_EQ(fitted->print(own), std::to_string(saved)) << part.fitted;
        // Inserting fails for an object already in the set, so a variant listed under two parts is
        // found no matter which two they are.
        for (const ObjectRef& v : own.PartVariants(part))
            EXPECT_TRUE(variants.insert(v.Get()).second) << v->Name() << " belongs to two parts";
        // Going back to variant 0 checks that fitting also hides the variant that was shown
        // before; with both visible, ShownVariant would give -1.
        own.FitPart(part, 0);
        EXPECT_EQ(ShownVariant(own.PartVariants(part)), 0) << part.name;
    }
}

TEST_F(CarTest, BodyPaintLeavesCarbonHoodsSpareWingsAndLightsAlone)
{
    vehicle::car& own = OwnCar();
    constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
    own.SetBodyColor(kRed);
    EXPECT_EQ(SpriteColor(&own.Owner()), kRed);
    for (const auto* painted : {&own.f_bumpers, &own.r_bumpers, &own.sideskirts, &own.trunks})
        for (const ObjectRef& v : *painted)
            EXPECT_EQ(SpriteColor(v.Get()), kRed) << v->Name();
    // Size and name are asserted first: they keep the indices below in range and make sure hood 2
    // is the carbon one, as the paint goes by the word in the object's name.
    ASSERT_EQ(own.hoods.size(), 3u);
    ASSERT_NE(own.hoods[2]->Name().find("carbon"), std::string::npos);
    EXPECT_EQ(SpriteColor(own.hoods[0].Get()), kRed);
    EXPECT_EQ(SpriteColor(own.hoods[1].Get()), kRed);
    EXPECT_EQ(SpriteColor(own.hoods[2].Get()), kWhite) << "carbon is never painted";
    // Of the wings, only the first takes the body's paint; the other two keep their own colour.
    EXPECT_EQ(SpriteColor(own.wings[0].Get()), kRed);
    EXPECT_EQ(SpriteColor(own.wings[1].Get()), kWhite);
    EXPECT_EQ(SpriteColor(own.wings[2].Get()), kWhite);
    for (const auto* lights : {&own.headlights, &own.taillights})
        for (const ObjectRef& v : *lights)
            EXPECT_EQ(SpriteColor(v.Get()), kWhite) << v->Name();
}

TEST_F(CarTest, NeonOnTheOwnCarRecoloursTheUnderglowWhereItIs)
{
    vehicle::car& own = OwnCar();
    ASSERT_TRUE(own.Shadow);
    Object* shadow = own.Shadow.Get();
    // Set-up takes the underglow out of the car's children, so it no longer moves or turns with
    // the body. That is why Remove-style clean-up in the tests has to destroy it separately from
    // the car.
    EXPECT_EQ(shadow->Parent(), nullptr) << "the underglow is detached at set-up";
    const Vec3 at = shadow->Position();
    EXPECT_FLOAT_EQ(at.y, testsupport::kGroundY);
    EXPECT_FLOAT_EQ(at.z, 1.0f);

    constexpr Color kGreen{0.0f, 1.0f, 0.2f, 1.0f};
    // A new colour has to reach the sprite of the same object. Making a second underglow or
    // attaching it to the car again would show as another pointer, another place or a parent.
    own.SetNeonColor(kGreen);
    EXPECT_EQ(own.Shadow.Get(), shadow);
    EXPECT_EQ(SpriteColor(shadow), kGreen);
    EXPECT_EQ(shadow->Position(), at);
    EXPECT_EQ(shadow->Parent(), nullptr);
}

TEST_F(CarTest, SavedDecalsAreNamedByTheirIndexUnderDecals)
{
    struct Saved
    {
        // The index does three jobs: it is part of the profile keys, it names the child under
        // "decals", and it picks the picture from own.decals. Indices 0 and 2 leave a gap, so code
        // that numbered the bought decals in a row would fail.
        int index;
        float x, y, scale, rotate; // local units and degrees
    };
    const Saved saved[] = {{0, 1.5f, -0.25f, 0.8f, 30.0f}, {2, -2.0f, 0.5f, 1.25f, -45.0f}};
    for (const Saved& d : saved) {
        store.SetInt(profile::Key(testcar::kName, "Decal", d.index), 1);
        store.SetFloat(profile::Key(testcar::kName, "Decal", d.index, "PosX"), d.x);
        store.SetFloat(profile::Key(testcar::kName, "Decal", d.index, "PosY"), d.y);
        store.SetFloat(profile::Key(testcar::kName, "Decal", d.index, "Scale"), d.scale);
        store.SetFloat(profile::Key(testcar::kName, "Decal", d.index, "Rotate"), d.rotate);
    }
    // Decal 1 has a place saved but is not bought.
    store.SetFloat(profile::Key(testcar::kName, "Decal", 1, "PosX"), 3.0f);
    vehicle::car& own = OwnCar();
    const Object* holder = own.Owner().FindChild("decals");
    // Two children and not three: the entry that has a position but no purchase mark must not be
    // made.
    ASSERT_EQ(holder->ChildCount(), 2u);
    EXPECT_EQ(holder->FindChild("1"), nullptr);
    for (const Saved& d : saved) {
        const Object* decal = holder->FindChild(std::to_string(d.index));
        ASSERT_NE(decal, nullptr) << "decal " << d.index;
        EXPECT_EQ(decal->LocalPosition(), (Vec3{d.x, d.y, 0.0f})) << "decal " << d.index;
        // The one saved scale applies to width and height and leaves depth at 1; the place
        // likewise gets a depth of 0.
        EXPECT_EQ(decal->LocalScale(), (Vec3{d.scale, d.scale, 1.0f})) << "decal " << d.index;
        EXPECT_FLOAT_EQ(decal->LocalRotation(), d.rotate) << "decal " << d.index;
        EXPECT_EQ(decal->Get<Sprite>()->image, own.decals[static_cast<std::size_t>(d.index)]);
    }
}

TEST_F(CarTest, BotDressesItselfWithinTheTemplate)
{
    // Fixed seeds make the sample the same on each run, so the checks at the end, that all
    // variants, both extremes of the sticker count and both ends of the jitter occur, cannot fail
    // by chance.
    constexpr int kBots = 150;
    std::map<std::string, std::set<int>> variantsSeen;
    std::set<int> rimsSeen;
    std::set<std::size_t> stickerCounts;
    float leastJitter = 100.0f;
    float mostJitter = -100.0f;
    int neons = 0;
    for (int seed = 1; seed <= kBots; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        vehicle::car& bot = BotCar();
        Object& o = bot.Owner();
        // Built anew for each bot, because it points at the part lists of a car that is destroyed
        // at the end of the round.
        const std::pair<const char*, const std::vector<ObjectRef>*> parts[] = {
            {"front bumper", &bot.f_bumpers}, {"rear bumper", &bot.r_bumpers},
            {"sideskirt", &bot.sideskirts},   {"hood", &bot.hoods},
            {"trunk", &bot.trunks},           {"wing", &bot.wings},
            {"head light", &bot.headlights},  {"tail light", &bot.taillights}};
        for (const auto& [part, variants] : parts) {
            const int shown = ShownVariant(*variants);
            ASSERT_GE(shown, 0) << part << ": not exactly one variant shown";
            variantsSeen[part].insert(shown);
        }

        const Object* stickers = o.FindChild("decals");
        ASSERT_LE(stickers->ChildCount(), 9u);
        stickerCounts.insert(stickers->ChildCount());
        for (const Object* s : stickers->Children()) {
            EXPECT_EQ(s->Name(), "sticker");
            EXPECT_LE(std::fabs(s->LocalPosition().x), 4.6f + 1e-4f);
            EXPECT_LE(std::fabs(s->LocalPosition().y), 1.0f + 1e-4f);
            const float scale = s->LocalScale().x;
            EXPECT_GE(scale, 1.0f);
            EXPECT_LE(scale, 1.5f);
            EXPECT_FLOAT_EQ(s->LocalScale().y, scale);
            const float turn = s->LocalRotation();
            // Turns are whole degrees from -50 to 49: the draw leaves out its upper end, as the
            // gear jitter of -15 to 14 does.
            EXPECT_EQ(turn, std::round(turn)) << "whole degrees";
            EXPECT_GE(turn, -50.0f);
            EXPECT_LE(turn, 49.0f);
            EXPECT_EQ(SpriteOrder(s), 2);
        }

        // A bot's gears are the template's top speeds plus a whole number of km/h. A template gear
        // of 60 can become anything from 45 to 74.
        for (std::size_t i = 0; i < testcar::kGears.size(); ++i) {
            const float jitter = bot.Gears[i] - testcar::kGears[i];
            EXPECT_EQ(jitter, std::round(jitter)) << "gear " << i + 1;
            leastJitter = std::min(leastJitter, jitter);
            mostJitter = std::max(mostJitter, jitter);
        }

        // Follows from the template's front tires, which are not grippy enough for the overlay.
        EXPECT_FALSE(bot.DragTires);
        ASSERT_GE(bot.rims, 0);
        ASSERT_LT(bot.rims, static_cast<int>(testcar::kRims));
        EXPECT_EQ(Shown(FrontWheel(bot)), Fitted(bot.rims, false));
        EXPECT_EQ(Shown(RearWheel(bot)), Fitted(bot.rims, false));
        rimsSeen.insert(bot.rims);

        // Below the player's car, and with the body parts at the order of the body and the
        // mask, which the shipped templates list after them; the wing keeps the template's.
        EXPECT_EQ(SpriteOrder(&o), 1);
        for (const auto& [part, variants] : parts) {
            for (const ObjectRef& v : *variants) {
                if (variants != &bot.wings) {
                    EXPECT_EQ(SpriteOrder(v.Get()), 1) << part;
                }
            }
        }
        // Mask and body share order 1, so they are layered by the order they were made in, while
        // gloss and stickers at order 2 lie over them.
        EXPECT_EQ(SpriteOrder(o.FindChild("mask")), 1);
        EXPECT_EQ(SpriteOrder(o.FindChild("gloss")), 2);
        EXPECT_EQ(SpriteColor(&o).a, 1.0f);
        EXPECT_EQ(SpriteColor(bot.f_bumpers[0].Get()), SpriteColor(&o));
        ASSERT_TRUE(bot.Shadow);
        EXPECT_FLOAT_EQ(bot.Shadow->Position().y, testsupport::kBotGroundY);
        // A bot that gets no colour keeps a white underglow, unlike a fresh player's car, whose
        // underglow is black; any other colour counts as neon.
        if (SpriteColor(bot.Shadow.Get()) != kWhite)
            ++neons;

        // The underglow was detached at set-up, so destroying the car would leave it behind; 150
        // rounds would fill the world with them.
        bot.Shadow->Destroy();
        o.Destroy();
        game.RunSetUps();
    }
    for (const auto& [part, seen] : variantsSeen)
        EXPECT_EQ(seen.size(), 3u) << part << ": every variant can be drawn";
    EXPECT_EQ(rimsSeen.size(), testcar::kRims);
    EXPECT_TRUE(stickerCounts.count(0u));
    EXPECT_TRUE(stickerCounts.count(9u));
    // Four gears on 150 bots make 600 draws from 30 values, enough for both ends to turn up. A
    // range one step too wide or too narrow fails here.
    EXPECT_EQ(leastJitter, -15.0f);
    EXPECT_EQ(mostJitter, 14.0f);
    EXPECT_NEAR(neons, kBots / 2, kBots / 6) << "half the bots get an underglow colour";
}

TEST_F(CarTest, BotStickersStayOnTheBody)
{
    // In the car's own frame, every random sticker, as scaled and turned, lies on the body's
    // outline: the test car's is its 9 by 2.6 picture with a lower hood and tail and both
    // wheel openings cut out. Its corners lie inside the outline, and no corner of the outline
    // (the top of an opening, the step down to the hood) lies inside the sticker.
    constexpr int kBots = 150;
    // Lets a sticker touch a point of the outline without counting as lying over it, since both
    // sides carry float rounding.
    constexpr float kSlack = 1e-3f;
    int stickers = 0;
    for (int seed = 1; seed <= kBots; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        vehicle::car& bot = BotCar();
        const std::vector<platform::Vec2>& shape = bot.outline;
        ASSERT_GE(shape.size(), 3u) << "the test car's outline";
        const Object& o = bot.Owner();
        const float carTurn = o.Rotation() / platform::kDegreesPerRadian;
        for (const Object* s : o.FindChild("decals")->Children()) {
            ++stickers;
            const platform::Vec2 size = s->Get<Sprite>()->WorldSize();
            // Half the width and half the height after scaling; together with the centre and the
            // turn they describe the sticker as a rectangle.
            const float w = size.x * s->Scale().x / 2.0f;
            const float h = size.y * s->Scale().y / 2.0f;
            const float turn = s->Rotation() / platform::kDegreesPerRadian - carTurn;
            const float dx = s->Position().x - o.Position().x;
            const float dy = s->Position().y - o.Position().y;
            // Turns the sticker's offset back by the car's own rotation, so it can be compared
            // with the outline, which is given in the car's frame. The offset is not divided by a
            // scale, so the comparison holds for a car at scale 1.
            const float cx = dx * std::cos(carTurn) + dy * std::sin(carTurn);
            const float cy = dy * std::cos(carTurn) - dx * std::sin(carTurn);
            // The four sign pairs are the rectangle's corners, turned about the sticker's centre.
            // Corners alone do not settle it: a sticker can bridge a wheel opening with all four
            // on the body.
            for (const auto& [u, v] : {std::pair{w, h}, {-w, h}, {w, -h}, {-w, -h}}) {
                const platform::Vec2 corner{cx + u * std::cos(turn) - v * std::sin(turn),
                                            cy + u * std::sin(turn) + v * std::cos(turn)};
                EXPECT_TRUE(platform::InsidePolygon(shape, corner))
                    << "corner (" << corner.x << ", " << corner.y << ") off the body";
            }
            for (const platform::Vec2& p : shape) {
                // The outline's point in the sticker's own frame.
                const float px = p.x - cx;
                const float py = p.y - cy;
                // Turns the outline's point by the opposite angle, so the rectangle's sides line
                // up with the axes and the test becomes two comparisons. At a turn of 90 degrees,
                // along is py and across is -px.
                const float along = px * std::cos(turn) + py * std::sin(turn);
                const float across = py * std::cos(turn) - px * std::sin(turn);
                EXPECT_FALSE(std::fabs(along) < w - kSlack && std::fabs(across) < h - kSlack)
                    << "the outline's point (" << p.x << ", " << p.y << ") is under a sticker";
            }
        }
        bot.Shadow->Destroy();
        bot.Owner().Destroy();
        game.RunSetUps();
    }
    // Stops the test from passing on bots without stickers: more than 450 over 150 bots means more
    // than three each on average.
    EXPECT_GT(stickers, 3 * kBots) << "too few stickers to tell";
}

// On its own layer the opponent meets only its own ground line: not one of its colliders, the
// pick regions of its parts included, can touch the player's car.
TEST_F(CarTest, BotTakesEveryColliderOfItsOwnOntoItsLane)
{
    vehicle::car& bot = BotCar();
    std::vector<const Object*> colliders;
    // Held in a std::function so that the lambda can call itself; it walks the whole tree, because
    // the pick regions lie two levels down, under "parts".
    std::function<void(const Object&)> collect = [&](const Object& o) {
        if (o.Get<platform::Collider>())
            colliders.push_back(&o);
        for (const Object* child : o.Children())
            collect(*child);
    };
    collect(bot.Owner());
    ASSERT_GE(colliders.size(), 4u) << "the body, both wheels and the part regions";
    for (const Object* o : colliders)
        EXPECT_EQ(o->Layer(), 9) << o->Path();
    game.Step();
    const Object& bumper = *bot.Owner().FindChild("parts/front bumper");
    // Asks the physics the same question on two layers at one point. Nothing may answer on layer
    // 0, and on layer 9 the answer must be one of the bot's own colliders, which shows that the
    // first result is not just an empty spot.
    EXPECT_EQ(game.physics.QueryPoint(bumper.Position().XY(), 1u << 0), nullptr);
    EXPECT_THAT(colliders,
                ::testing::Contains(game.physics.QueryPoint(bumper.Position().XY(), 1u << 9)));
}

TEST_F(CarTest, BotGearboxJitterLeavesEveryGearAtOneKilometrePerHourOrMore)
{
    for (int seed = 1; seed <= 40; ++seed) {
        game.GetRandom().Seed(static_cast<std::uint64_t>(seed));
        vehicle::car& bot = CarOf(game.Spawn(carTemplate, kOnBotGround));
        bot.Bot = true;
        // Short gears that the jitter of -15 to 14 km/h could take to zero or below.
        bot.Gears = {5.0f, 15.0f, 16.0f, 60.0f};
        game.RunSetUps();
        for (const float top : bot.Gears)
            ASSERT_GE(top, 1.0f) << "seed " << seed;
        ASSERT_GE(bot.Gears[3], 45.0f) << "seed " << seed;
        ASSERT_LE(bot.Gears[3], 74.0f) << "seed " << seed;
        // Drives a few steps with these gears, because a top speed of zero used as a divisor would
        // show up as an infinite or undefined pitch.
        game.Step(3);
        ASSERT_TRUE(std::isfinite(bot.EngineSound->pitch)) << "seed " << seed;
        if (platform::Object* shadow = bot.Shadow.Get())
            shadow->Destroy();
        bot.Owner().Destroy();
        game.RunSetUps();
    }
}

TEST_F(CarTest, BotOnGrippyTyresShowsTheDragTiresOverItsRim)
{
    vehicle::car& bot = CarOf(game.Spawn(carTemplate, kOnBotGround));
    bot.Bot = true;
    // A bot has no saved tire stage, so its overlay follows from the friction of its front wheel.
    // 23.0 lies just above the 22.6 of stage 4, where the player's drag tires begin. It has to be
    // set before the set-ups, which make the choice.
    FrontWheel(bot).Get<CircleCollider>()->SetMaterial(game.physics.CreateMaterial(23.0f));
    game.RunSetUps();
    EXPECT_TRUE(bot.DragTires);
    EXPECT_EQ(Shown(FrontWheel(bot)), Fitted(bot.rims, true));
    EXPECT_EQ(Shown(RearWheel(bot)), Fitted(bot.rims, true));
}

class CopiedTuning : public CarTest, public ::testing::WithParamInterface<bool>
{};

// The car's own flag is on from stage 4 in both runs, so the run with false shows that the wheels
// follow the copied value and not the flag.
TEST_P(CopiedTuning, ShowsTheDragTiresOnlyWhenTheCopySaysSo)
{
    const bool drag = GetParam();
    store.SetInt(CarKey("TiresStage"), 4);
    vehicle::car& own = OwnCar();
    ASSERT_TRUE(own.DragTires);
    // Hood and headlight are moved off variant 0 first. The copied hood of 0 then has something to
    // change, and a headlight reset by the copy would be noticed.
    own.SetHood(2);
    own.SetHeadLight(2);
    own.SyncTuning(/*f*/ 1, /*r*/ 2, /*s*/ 1, /*w*/ 2, /*h*/ 0, /*t*/ 1, /*rim*/ 2, drag);
    EXPECT_TRUE(own.DragTires) << "the copy does not change the car's own flag";
    EXPECT_EQ(own.rims, 2);
    EXPECT_EQ(Shown(FrontWheel(own)), Fitted(2, drag));
    EXPECT_EQ(Shown(RearWheel(own)), Fitted(2, drag));
    EXPECT_EQ(ShownVariant(own.f_bumpers), 1);
    EXPECT_EQ(ShownVariant(own.r_bumpers), 2);
    EXPECT_EQ(ShownVariant(own.sideskirts), 1);
    EXPECT_EQ(ShownVariant(own.wings), 2);
    EXPECT_EQ(ShownVariant(own.hoods), 0);
    EXPECT_EQ(ShownVariant(own.trunks), 1);
    EXPECT_EQ(ShownVariant(own.headlights), 2) << "lights are not copied";
}

INSTANTIATE_TEST_SUITE_P(Drag, CopiedTuning, ::testing::Bool(), [](const auto& i) {
    return std::string(i.param ? "DragTires" : "StreetTires");
});

// --- Content checks -------------------------------------------------------------------------

std::string TemplateText()
{
    // A file that cannot be opened gives an empty text here; the test asserts that the text is not
    // empty before it edits it.
    std::ifstream in(testsupport::ContentRoots().front() / testcar::kPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the array that follows `"key":` (its first occurrence), arrays in it included, by
// `value`.
std::string ReplaceArray(std::string text, const std::string& key, const std::string& value)
{
    // Looks for the key with its quotes and colon, so that a longer key or a mere value does not
    // match. When the key is missing the text comes back unchanged, which the test reports as an
    // edit without effect.
    const std::size_t at = text.find("\"" + key + "\":");
    const std::size_t open = text.find('[', at);
    if (at == std::string::npos || open == std::string::npos)
        return text;
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        // Counts open brackets from the first one on, so the array ends where the count returns to
        // 0: "[[0, 0], [1, 0]]" runs 1, 2, 1, 2, 1, 0. Brackets inside quoted text would be
        // counted too, so the array must hold none.
        depth += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
        if (depth == 0)
            return text.replace(open, i - open + 1, value);
    }
    return text;
}

// Removes the member `"key": [...]` with the comma after it.
std::string RemoveArrayMember(std::string text, const std::string& key)
{
    const std::size_t at = text.find("\"" + key + "\":");
    // Stops at the first closing bracket, so the member must be a flat array. It must also have
    // another member after it, because the comma is taken from behind and not from in front.
    const std::size_t close = text.find(']', at);
    if (at == std::string::npos || close == std::string::npos)
        return text;
    std::size_t end = text.find_first_not_of(" \n", close + 1);
    if (end != std::string::npos && text[end] == ',')
        ++end;
    return text.erase(at, end - at);
}

// Gives the rear wheel one child more than the front wheel.
std::string AddRearWheelChild(std::string text)
{
    const std::string children = "\"children\": [";
    // Finds the rear wheel by its name and then the next list of children, so the name must stand
    // before the list in the template. The new child goes in front with a comma after it, which
    // needs a list that is not empty.
    const std::size_t wheel = text.find("\"name\": \"R\"");
    const std::size_t at = text.find(children, wheel);
    if (wheel == std::string::npos || at == std::string::npos)
        return text;
    return text.insert(at + children.size(), R"({"name": "spare"},)");
}

std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct BadTemplateCase
{
    const char* name;
    // Receives the full text of the valid template and returns the broken one, so each case has a
    // single defect and everything else stays loadable.
    std::function<std::string(std::string)> edit;
    const char* problem; // what the one line says; nullptr: the template is accepted
};

void PrintTo(const BadTemplateCase& c, std::ostream* os)
{
    *os << c.name << ": " << (c.problem ? c.problem : "accepted");
}

// The paths count from 0: /components/3 is the car component on the root object, and Gears/1 is
// its second gear. The intact row guards the others, because a template that was refused anyway
// would make each of them meaningless.
const BadTemplateCase kBadTemplates[] = {
    {"Intact", [](std::string t) { return t; }, nullptr},
    {"NoWings", [](std::string t) { return RemoveArrayMember(std::move(t), "wings"); },
     R"(/components/3: missing field "wings" of car)"},
    {"NoGears", [](std::string t) { return ReplaceArray(std::move(t), "Gears", "[]"); },
     "/components/3/Gears: expected one to six gear top speeds"},
    {"SevenGears",
     [](std::string t) {
         // Six gears are the most that is accepted, so seven is the first count that has to fail;
         // the empty list tests the other end.
         return ReplaceArray(std::move(t), "Gears", "[60, 80, 100, 120, 140, 160, 180]");
     },
     "/components/3/Gears: expected one to six gear top speeds"},
    {"ZeroTopSpeed",
     [](std::string t) { return ReplaceArray(std::move(t), "Gears", "[60, 0, 140, 180]"); },
     "/components/3/Gears/1: expected a top speed above 0"},
    {"NegativeTopSpeed",
     [](std::string t) { return ReplaceArray(std::move(t), "Gears", "[60, 100, -4, 180]"); },
     "/components/3/Gears/2: expected a top speed above 0, got -4"},
    {"NoHorsepower",
     [](std::string t) { return ReplaceFirst(std::move(t), "\"HP\": 200", "\"HP\": 0"); },
     "/components/3/HP: expected a horsepower above 0, got 0"},
    {"NegativeHorsepower",
     [](std::string t) { return ReplaceFirst(std::move(t), "\"HP\": 200", "\"HP\": -50"); },
     "/components/3/HP: expected a horsepower above 0, got -50"},
    {"TwoPointOutline",
     [](std::string t) { return ReplaceArray(std::move(t), "outline", "[[0, 0], [1, 0]]"); },
     "/components/3/outline: expected at least three points"},
    {"FlatOutline",
     [](std::string t) {
         // Three points are enough in number, but they lie on one line and enclose nothing, so
         // this passes the check on the count and has to be caught by the one on the area.
         return ReplaceArray(std::move(t), "outline", "[[0, 0], [1, 0], [2, 0]]");
     },
     "/components/3/outline: expected an outline with some area"},
    {"CrossedOutline",
     [](std::string t) {
         // The side from (4, -1) to (-2, 1) meets the closing side from (2, 1) to (-4, -1) at x =
         // 0, y = 1/3, so the outline forms a bow tie.
         return ReplaceArray(std::move(t), "outline", "[[-4, -1], [4, -1], [-2, 1], [2, 1]]");
     },
     "/components/3/outline: expected an outline whose sides do not cross"},
    {"UnevenWheels", [](std::string t) { return AddRearWheelChild(std::move(t)); },
     "the rear wheel has 5 children but the front wheel has 4"},
    {"MissingSprite",
     [](std::string t) {
         return ReplaceFirst(std::move(t), "\"art/dot.svg\"", "\"art/missing.svg\"");
     },
     "/components/0/image: cannot find the image art/missing.svg"},
};

class BadTemplate : public CarTest, public ::testing::WithParamInterface<BadTemplateCase>
{};

TEST_P(BadTemplate, IsRefusedAtLoadWithOneClearLine)
{
    const BadTemplateCase& c = GetParam();
    const std::string original = TemplateText();
    ASSERT_FALSE(original.empty());
    const std::string text = c.edit(original);
    if (c.problem) {
        // A search text that no longer occurs in the template leaves it valid. This names the
        // cause, where otherwise the case would seem to show that the loader accepts the defect.
        ASSERT_NE(text, original) << "the edit found nothing to change";
    }
    platform::ContentProblems problems;
    // The text is checked directly under a made-up path; no such file is needed, and the path is
    // what the problem line has to begin with.
    const bool accepted = game.loader.CheckText("cars/broken.json", text, true, problems);
    if (!c.problem) {
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(problems.Empty()) << GameWorld::Join(problems);
        return;
    }
    EXPECT_FALSE(accepted);
    // One defect must give exactly one line: follow-up errors caused by the first would bury the
    // line an editor of the template needs.
    ASSERT_EQ(problems.lines.size(), 1u) << GameWorld::Join(problems);
    EXPECT_THAT(problems.lines[0], ::testing::StartsWith("cars/broken.json:"));
    EXPECT_THAT(problems.lines[0], ::testing::HasSubstr(c.problem));
}

INSTANTIATE_TEST_SUITE_P(Edits, BadTemplate, ::testing::ValuesIn(kBadTemplates),
                         [](const auto& i) { return std::string(i.param.name); });

}
