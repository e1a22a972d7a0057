#include "vehicle/dyno.h"

#include "../support/headless_game.h"
#include "platform/audio/audio_components.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A car driven down the strip as the race drives it, its stages and rev limit from the
// profile: the dyno of the car as it stands must read what the race's drive gives the wheels.
struct DynoCase
{
    const char* name;
    const char* car;
    int ecuStage;
    int turboStage;
    // The rev limit saved for the car, rpm; 0: the template's.
    int revLimit;
};
void PrintTo(const DynoCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.car << ", ECU " << c.ecuStage << ", turbo " << c.turboStage
        << ", limit " << c.revLimit << ")";
}

const DynoCase kCars[] = {
    // Front-driven, its limit lowered.
    {"HatchWithAnEcuAndALowerLimit", "hatch", 3, 0, 6500},
    // Both axles driven, on wheels of two sizes.
    {"GtWithTwoTurboStages", "gt", 0, 2, 0},
};

class DynoAgainstTheRace : public ::testing::TestWithParam<DynoCase>
{};

// The drive's power at the wheels in one step of the race, horsepower: each wheel's torque as
// PullingTorques gives it from the car's live engine pitch and gear, times the wheel's own
// angular speed from the physics.
float RacePower(const vehicle::car& car)
{
    const float top = car.Gears[static_cast<std::size_t>(car.g)];
    const vehicle::WheelTorques t =
        vehicle::PullingTorques(car.HP, car.EngineSound->pitch, car.DriveTrain, top, 0, 0);
    const float radPerDegree = std::numbers::pi_v<float> / 180.0f;
    const float world = std::fabs(t.front * car.F->AngularVelocity() * radPerDegree) +
                        std::fabs(t.rear * car.R->AngularVelocity() * radPerDegree);
    return world * vehicle::kRoadMassPerMass * vehicle::kMetresPerUnit * vehicle::kMetresPerUnit /
           vehicle::kWattsPerHp;
}

TEST_P(DynoAgainstTheRace, ReadsWhatTheDriveGivesTheWheelsInEveryGear)
{
    const DynoCase& c = GetParam();
    testsupport::HeadlessGame game("strip", [&](platform::ProfileStore& store) {
        store.SetInt(profile::Key(c.car, "ECUStage"), c.ecuStage);
        store.SetInt(profile::Key(c.car, "TurboStage"), c.turboStage);
        if (c.revLimit > 0)
            store.SetInt(profile::MaxRPMKey(c.car), c.revLimit);
    });
    ASSERT_TRUE(game.started);
    platform::ContentProblems problems;
    const platform::TemplateRef t =
        game.app->Loader().LoadTemplate(std::string("cars/") + c.car + ".json", problems);
    ASSERT_TRUE(t);
    platform::World& world = game.World();
    platform::Object& object =
        world.Instantiate(t->root, world.FindByName("start")->Position(), 0.0f);
    object.SetName(t->root.name);
    world.RunFrame(0);
    world.EndFrame();
    vehicle::car& car = *object.Get<vehicle::car>();
    if (c.revLimit > 0) {
        ASSERT_EQ(car.MaxRPM, c.revLimit);
    }
    const vehicle::DynoDrive stand = vehicle::DynoDriveOf(car);

    // Launched and shifted as the strip's driver does; read in every gear from second on, once
    // the engine note has settled on the road speed and the tires roll without slipping.
    car.Clutch = false;
    std::vector<int> gearsRead;
    for (int step = 0; step < 3000; ++step) {
        world.RunFrame(platform::kStepTicks);
        world.EndFrame();
        const float top = car.Gears[static_cast<std::size_t>(car.g)];
        const float limiter = static_cast<float>(car.MaxRPM) / vehicle::kRpmPerPitch;
        const float settled = limiter * car.Speed / top;
        if (!car.Clutch && car.Speed > 0.97f * top)
            object.StartRoutine(car.ShiftUp());
        else if (!car.Clutch && car.g >= 1 && car.Speed < 0.9f * top &&
                 std::fabs(car.EngineSound->pitch - settled) < 0.003f * limiter &&
                 (gearsRead.empty() || gearsRead.back() != car.g)) {
            const float rpm = car.EngineSound->pitch * vehicle::kRpmPerPitch;
            const float race = RacePower(car);
            EXPECT_NEAR(vehicle::WheelPower(stand, rpm), race, 0.03f * race)
                << "gear " << car.g + 1 << " at " << rpm << " rpm";
            gearsRead.push_back(car.g);
        }
    }
    EXPECT_GE(gearsRead.size(), 3u) << "too few gears read to tell";

    // A pull on the dyno ends at the limiter, where this drive makes its most power and torque.
    const vehicle::DynoCurve pull = vehicle::RunDyno(stand, 2000.0f, 17);
    ASSERT_EQ(pull.points.size(), 17u);
    EXPECT_FLOAT_EQ(pull.points.back().rpm, static_cast<float>(car.MaxRPM));
    EXPECT_FLOAT_EQ(pull.peakPower.rpm, static_cast<float>(car.MaxRPM));
    EXPECT_FLOAT_EQ(pull.peakPower.hp, vehicle::WheelPower(stand, pull.peakPower.rpm));
    EXPECT_NEAR(pull.peakTorque.torque, vehicle::TorqueNm(pull.peakTorque.hp, pull.peakTorque.rpm),
                0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cars, DynoAgainstTheRace, ::testing::ValuesIn(kCars),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Dyno, ReadsAStockCarNearItsRatedPowerAtItsLimit)
{
    // The hatch: 120 hp rated, 7200 rpm, front-driven on 0.66-unit wheels. Its wheels make
    // 120 hp × 7200 / 7000 of the drive's power unit at the limiter.
    vehicle::DynoDrive hatch;
    hatch.hp = 120.0f;
    hatch.maxRPM = 7200;
    hatch.driveTrain = 0.0f;
    hatch.top = 48.0f;
    hatch.frontRadius = 0.66f;
    hatch.rearRadius = 0.66f;
    const float atLimit = vehicle::WheelPower(hatch, 7200.0f);
    EXPECT_NEAR(atLimit, 133.6f, 0.5f);
    // A longer gear turns the drums faster and pulls as much less: the same power.
    hatch.top = 180.0f;
    EXPECT_NEAR(vehicle::WheelPower(hatch, 7200.0f), atLimit, 0.01f * atLimit);
    // 745.7 W at 1000 rpm is 7.12 N·m.
    EXPECT_NEAR(vehicle::TorqueNm(1.0f, 1000.0f), 7.121f, 0.001f);
}

}
