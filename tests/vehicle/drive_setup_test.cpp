#include "../support/headless_game.h"
#include "platform/content/content.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/drive_setup.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a car races with, as the drivetrain takes it.
struct Drivetrain
{
    float hp = 0.0f;
    float shiftTime = 0.0f;
    float bar = 0.0f;
    int nitroPower = 0;
    int maxRPM = 0;
    std::vector<float> gears;
    float frontGrip = 0.0f;
    float rearGrip = 0.0f;
    bool dragTires = false;

    friend bool operator==(const Drivetrain&, const Drivetrain&) = default;
};

void PrintTo(const Drivetrain& d, std::ostream* os)
{
    *os << d.hp << " hp, shift " << d.shiftTime << " s, " << d.bar << " bar, nitrous "
        << d.nitroPower << ", " << d.maxRPM << " rpm, grip " << d.frontGrip << "/" << d.rearGrip
        << (d.dragTires ? " drag tires" : "") << ", gears";
    for (float top : d.gears)
        *os << " " << top;
}

struct SetUpCase
{
    const char* name;
    std::function<void(platform::ProfileStore&)> prepare;
};

void PrintTo(const SetUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class OneDriveSetUp : public ::testing::TestWithParam<SetUpCase>
{
protected:
    testsupport::HeadlessGame game{"strip"};

    // The coupe made in the strip's world, driving `drive` when one is given, else what the
    // profile holds; removed again once read.
    Drivetrain Made(const profile::DriveSetUp* drive)
    {
        platform::World& world = game.World();
        platform::ContentProblems problems;
        const platform::TemplateRef coupe =
            game.app->Loader().LoadTemplate("cars/coupe.json", problems);
        EXPECT_TRUE(coupe);
        platform::Object& object = world.Instantiate(coupe->root, {}, 0.0f);
        object.SetName("coupe");
        auto* car = object.Get<vehicle::car>();
        if (drive)
            car->DriveWith(*drive);
        world.RunFrame(0);
        world.EndFrame();
        auto& physics = world.Service<platform::PhysicsSystem>();
        auto grip = [&](const platform::Ref<platform::RigidBody>& wheel) {
            const auto* collider = wheel->Owner().Get<platform::CircleCollider>();
            return collider && collider->Material() ? physics.Friction(collider->Material()) : 0.0f;
        };
        Drivetrain d{car->HP,    car->ShiftTime, car->bar,     car->nitroPower, car->MaxRPM,
                     car->Gears, grip(car->F),   grip(car->R), car->DragTires};
        if (car->Shadow)
            car->Shadow->Destroy();
        object.Destroy();
        world.EndFrame();
        return d;
    }
};

// The car the profile makes for the race and the car driving the set-up read from that profile
// (a strip run of the garage's quarter-mile times) race with the same engine, gears, rev limit
// and tires to the last bit, whether the profile has its gearbox saved yet or not.
TEST_P(OneDriveSetUp, TheProfilesCarAndTheCarDrivingItsSetUpAreTheSame)
{
    ASSERT_TRUE(game.started);
    platform::ProfileStore& store = game.Store();
    GetParam().prepare(store);
    const profile::DriveSetUp unsaved = profile::ReadDriveSetUp(store, "coupe");
    const Drivetrain fromUnsaved = Made(&unsaved);
    const Drivetrain own = Made(nullptr);
    const profile::DriveSetUp saved = profile::ReadDriveSetUp(store, "coupe");
    EXPECT_EQ(fromUnsaved, own);
    EXPECT_EQ(Made(&saved), own);
}

const SetUpCase kSetUps[] = {
    {"Stock", [](platform::ProfileStore&) {}},
    {"StagesOfEveryKind",
     [](platform::ProfileStore& store) {
         for (const profile::EngineStage& kind : profile::kEngineStages)
             store.SetInt(profile::StageKey("coupe", kind), 3);
     }},
    {"DragTires",
     [](platform::ProfileStore& store) { store.SetInt(profile::Key("coupe", "TiresStage"), 5); }},
    {"ShortGearsAndAHighLimit",
     [](platform::ProfileStore& store) {
         for (int n = 1; n <= 6; ++n)
             store.SetFloat(profile::GearRatioKey("coupe", n), 3.1f / static_cast<float>(n));
         store.SetInt(profile::MaxRPMKey("coupe"), 7400);
     }},
    {"ALimitBeyondTheRange",
     [](platform::ProfileStore& store) { store.SetInt(profile::MaxRPMKey("coupe"), 20000); }},
};

INSTANTIATE_TEST_SUITE_P(Profiles, OneDriveSetUp, ::testing::ValuesIn(kSetUps),
                         [](const auto& i) { return std::string(i.param.name); });

}
