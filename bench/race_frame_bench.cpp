// What one headless frame of a race costs the engine, against the physics it must do anyway:
// - a frame that runs one fixed step (input, hooks, routines, the step's hooks, the physics
//   step and its write-back, audio, the UI, the profile's frame) against bare Box2D stepping a
//   copy of the same world (same bodies, fixtures, joints, contact filter, sub-steps and drive
//   torques), interleaved in the same run;
// - a frame that runs no fixed step, in microseconds and in bare Box2D steps.
// Frames are counted from half a second after the start to the finish, over several races.
#include "race_session.h"

#include "platform/physics/physics_components.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRaces = 4;
// Steps after which the bare copy is made afresh from the race, so that it never drives off
// the road it was copied with.
constexpr int kStepsPerCopy = 50;
// The game's world step: the PhysicsWorld's sub-steps and iterations.
constexpr float kStep = 0.02f;
constexpr int kSubSteps = 8;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Seconds after the start before frames count: the launch is over.
constexpr double kSettle = 0.5;

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The torques the car's drivetrain puts on its wheels this step, as car::Drive decides them.
vehicle::WheelTorques DriveTorques(const vehicle::car& car)
{
    if (car.Clutch || car.Gears.empty() || !car.EngineSound)
        return {};
    if (car.Brake)
        return {car.Speed > 4.0f ? 1000.0f : 0.0f, 0.0f};
    const float top = car.Gears[static_cast<std::size_t>(
        std::clamp(car.g, 0, static_cast<int>(car.Gears.size()) - 1))];
    if (car.Speed >= top)
        return {100.0f, 100.0f};
    return vehicle::PullingTorques(car.HP, car.EngineSound->pitch, car.DriveTrain, top,
                                   car.nitroPower, car.nitroActive);
}

// A bare Box2D copy of the race's physics world, stepped as the game steps its own.
class BareCopy
{
public:
    BareCopy(b2World& source, platform::Vec2 gravity, platform::World& race)
        : m_world({gravity.x, gravity.y})
    {
        // The game's layer matrix is its contact filter, which reads the fixtures' user data:
        // the copy keeps both.
        m_world.SetContactFilter(source.GetContactManager().m_contactFilter);
        std::unordered_map<const b2Body*, b2Body*> copies;
        for (b2Body* body = source.GetBodyList(); body; body = body->GetNext()) {
            b2BodyDef def;
            def.type = body->GetType();
            def.position = body->GetPosition();
            def.angle = body->GetAngle();
            def.linearVelocity = body->GetLinearVelocity();
            def.angularVelocity = body->GetAngularVelocity();
            def.linearDamping = body->GetLinearDamping();
            def.angularDamping = body->GetAngularDamping();
            def.allowSleep = body->IsSleepingAllowed();
            def.awake = body->IsAwake();
            def.fixedRotation = body->IsFixedRotation();
            def.bullet = body->IsBullet();
            def.enabled = body->IsEnabled();
            def.gravityScale = body->GetGravityScale();
            b2Body* copy = m_world.CreateBody(&def);
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
                b2FixtureDef fixture;
                fixture.shape = f->GetShape();
                fixture.friction = f->GetFriction();
                fixture.restitution = f->GetRestitution();
                fixture.restitutionThreshold = f->GetRestitutionThreshold();
                fixture.density = f->GetDensity();
                fixture.isSensor = f->IsSensor();
                fixture.filter = f->GetFilterData();
                fixture.userData = f->GetUserData();
                copy->CreateFixture(&fixture);
            }
            if (def.type == b2_dynamicBody) {
                b2MassData mass;
                body->GetMassData(&mass);
                copy->SetMassData(&mass);
            }
            copies[body] = copy;
        }
        for (b2Joint* joint = source.GetJointList(); joint; joint = joint->GetNext()) {
            if (joint->GetType() != e_wheelJoint)
                continue;
            auto* wheel = static_cast<b2WheelJoint*>(joint);
            b2WheelJointDef def;
            def.bodyA = copies[wheel->GetBodyA()];
            def.bodyB = copies[wheel->GetBodyB()];
            def.collideConnected = wheel->GetCollideConnected();
            def.localAnchorA = wheel->GetLocalAnchorA();
            def.localAnchorB = wheel->GetLocalAnchorB();
            def.localAxisA = wheel->GetLocalAxisA();
            def.enableLimit = wheel->IsLimitEnabled();
            def.lowerTranslation = wheel->GetLowerLimit();
            def.upperTranslation = wheel->GetUpperLimit();
            def.enableMotor = wheel->IsMotorEnabled();
            def.maxMotorTorque = wheel->GetMaxMotorTorque();
            def.motorSpeed = wheel->GetMotorSpeed();
            def.stiffness = wheel->GetStiffness();
            def.damping = wheel->GetDamping();
            m_world.CreateJoint(&def);
        }
        // Each car drives its wheels: the copy of the body under each wheel object.
        auto copyAt = [&copies](platform::Vec2 p) -> b2Body* {
            b2Body* best = nullptr;
            float bestDistance = 1e-3f;
            for (const auto& [original, copy] : copies) {
                const b2Vec2 at = original->GetPosition();
                const float d = std::hypot(at.x - p.x, at.y - p.y);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = copy;
                }
            }
            return best;
        };
        for (const char* tag : {"Player", "bot"}) {
            platform::Object* object = race.FindByTag(tag);
            auto* car = object ? object->Get<vehicle::car>() : nullptr;
            if (!car || !car->F || !car->R)
                continue;
            m_cars.push_back({car,
                              copyAt(car->F.GetObject()->Position().XY()),
                              copyAt(car->R.GetObject()->Position().XY()),
                              {}});
        }
    }

    /// One game step: the torques the cars ask for now, before each sub-step.
    void Step()
    {
        for (Car& car : m_cars)
            car.torques = DriveTorques(*car.car);
        for (int i = 0; i < kSubSteps; ++i) {
            for (const Car& car : m_cars) {
                if (car.front && car.torques.front != 0.0f)
                    car.front->ApplyTorque(car.torques.front, true);
                if (car.rear && car.torques.rear != 0.0f)
                    car.rear->ApplyTorque(car.torques.rear, true);
            }
            m_world.Step(kStep / kSubSteps, kVelocityIterations, kPositionIterations);
        }
    }

    int Bodies() const { return m_world.GetBodyCount(); }

private:
    struct Car
    {
        const vehicle::car* car;
        b2Body* front;
        b2Body* rear;
        vehicle::WheelTorques torques;
    };
    b2World m_world;
    std::vector<Car> m_cars;
};

void BM_RaceFrameAgainstBareBox2D(benchmark::State& state)
{
    const bench::BenchProfile profile("race_frame_bench");
    app::App app(bench::RaceOptions(profile));
    app.GetLog().SetQuiet(true);
    if (!app.Start()) {
        state.SkipWithError("the game did not start on race_1");
        return;
    }
    bench::RaceDriver::PrepareProfile(app.Store());
    platform::World& world = app.GetWorld();
    platform::Clock& clock = world.GetClock();
    auto* physics = world.FindService<platform::PhysicsSystem>();
    auto& native = *static_cast<b2World*>(physics->GetPhysicsWorld().NativeWorld());
    platform::ContentProblems problems;
    const auto scene = app.Loader().LoadScene("scenes/race_1.json", problems);
    const platform::Vec2 gravity = scene ? scene->physics.gravity : platform::Vec2{};

    std::vector<double> stepFrames; // microseconds of frames that ran one fixed step
    std::vector<double> idleFrames; // microseconds of frames that ran none
    std::vector<double> bareSteps;  // microseconds of one bare Box2D game step
    int bodies = 0;
    for (auto _ : state) {
        for (int race = 0; race < kRaces; ++race) {
            if (!app.Scenes().LoadNow("race_1", problems)) {
                state.SkipWithError("race_1 did not load");
                return;
            }
            bench::RaceDriver driver;
            std::unique_ptr<BareCopy> copy;
            int copySteps = 0;
            double startTime = -1.0;
            while (!driver.Finished() && world.Time() < 120.0) {
                driver.BeforeFrame(world);
                const std::int64_t steps = clock.StepCount();
                const auto start = Clock::now();
                app.RunFrame();
                const double frame = Micros(start);
                const std::int64_t ran = clock.StepCount() - steps;
                if (driver.Started() && startTime < 0.0)
                    startTime = world.Time();
                if (startTime < 0.0 || world.Time() - startTime < kSettle)
                    continue;
                if (ran == 0) {
                    idleFrames.push_back(frame);
                    continue;
                }
                if (ran != 1)
                    continue;
                stepFrames.push_back(frame);
                if (!copy || copySteps == kStepsPerCopy) {
                    copy = std::make_unique<BareCopy>(native, gravity, world);
                    bodies = copy->Bodies();
                    copySteps = 0;
                }
                const auto bareStart = Clock::now();
                copy->Step();
                bareSteps.push_back(Micros(bareStart));
                ++copySteps;
            }
            if (!driver.Finished()) {
                state.SkipWithError("a race did not reach the result dialog");
                return;
            }
        }
    }
    const double stepFrame = Median(stepFrames);
    const double idleFrame = Median(idleFrames);
    const double bare = Median(bareSteps);
    state.counters["frame_with_step_us"] = stepFrame;
    state.counters["bare_box2d_step_us"] = bare;
    state.counters["frame_over_bare_box2d"] = bare > 0.0 ? stepFrame / bare : 0.0;
    state.counters["frame_without_step_us"] = idleFrame;
    state.counters["frame_without_step_in_bare_steps"] = bare > 0.0 ? idleFrame / bare : 0.0;
    state.counters["bodies"] = bodies;
}
BENCHMARK(BM_RaceFrameAgainstBareBox2D)->Iterations(1)->Unit(benchmark::kMillisecond);

}
