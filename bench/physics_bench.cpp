// One fixed game step (0.02 s in 8 sub-steps) of a race world, two cars of a body and two
// wheels on wheel joints on a ground line, through platform::PhysicsWorld and through bare
// Box2D built the same way, interleaved in the same run; and the same world made of objects and
// physics components, whose step adds the object sync and write-back to the world step.

#include "platform/physics/physics.h"
#include "platform/physics/physics_components.h"

#include "bench_stats.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using bench::Median;

using platform::Vec2;

constexpr float kStep = 0.02f; // seconds
constexpr int kSubSteps = 8;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Drive torque on each rear wheel, N·world unit (negative rolls towards +x).
constexpr float kDriveTorque = -30.0f;
// Steps before both worlds are rebuilt, so that the cars stay on their ground (10 s).
constexpr int kStepsPerRace = 500;
constexpr float kGroundLength = 1500.0f; // world units
constexpr float kGroundPiece = 50.0f;    // world units
constexpr Vec2 kBodyHalfSize = {2.0f, 0.4f};
constexpr float kBodyHeight = 1.2f;  // body centre above the ground, world units
constexpr float kWheelRadius = 0.5f; // world units
constexpr float kWheelBase = 1.5f;   // wheel distance from the body centre, world units
constexpr float kTireFriction = 5.0f;
constexpr float kGroundFriction = 1.0f;
constexpr float kSuspensionHz = 4.0f;
constexpr float kSuspensionDamping = 0.7f;
const float kCarStarts[] = {0.0f, 10.0f}; // x of each car, world units
// Plain child objects (sprites, sounds, effects) of a car body and of each wheel: a body's
// write-back moves all of them.
constexpr int kBodyChildren = 40;
constexpr int kWheelChildren = 8;

std::vector<Vec2> GroundLine()
{
    std::vector<Vec2> line;
    for (float x = -50.0f; x <= kGroundLength; x += kGroundPiece)
        line.push_back({x, 0.0f});
    return line;
}

struct WrappedRace
{
    WrappedRace()
    {
        world.SetSubSteps(kSubSteps);
        const platform::BodyId ground = world.CreateBody({.type = platform::BodyType::Static});
        world.AddChain(ground, GroundLine(), {.material = world.CreateMaterial(kGroundFriction)});
        const platform::MaterialId tire = world.CreateMaterial(kTireFriction);
        for (float x : kCarStarts) {
            const platform::BodyId car = world.CreateBody({.position = {x, kBodyHeight}});
            world.AddBox(car, kBodyHalfSize, {}, 0.0f);
            for (float side : {-1.0f, 1.0f}) {
                const Vec2 at = {x + side * kWheelBase, kWheelRadius};
                const platform::BodyId wheel = world.CreateBody({.position = at});
                world.AddCircle(wheel, kWheelRadius, {}, {.material = tire});
                world.CreateWheelJoint({.bodyA = car,
                                        .bodyB = wheel,
                                        .anchor = at,
                                        .frequency = kSuspensionHz,
                                        .dampingRatio = kSuspensionDamping});
                if (side < 0.0f)
                    rears.push_back(wheel);
            }
        }
    }

    void Step()
    {
        for (platform::BodyId rear : rears)
            world.AddTorque(rear, kDriveTorque);
        world.Step(kStep);
    }

    platform::PhysicsWorld world;
    std::vector<platform::BodyId> rears;
};

struct RawRace
{
    RawRace() : world({0.0f, -9.81f})
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        // Box2D's chains collide on the right of their direction: run it right to left.
        std::vector<b2Vec2> line;
        for (Vec2 p : GroundLine())
            line.insert(line.begin(), {p.x, p.y});
        b2ChainShape chain;
        chain.CreateChain(line.data(), static_cast<int32>(line.size()),
                          2.0f * line.front() - line[1],
                          2.0f * line.back() - line[line.size() - 2]);
        b2FixtureDef groundFixture;
        groundFixture.shape = &chain;
        groundFixture.friction = kGroundFriction;
        ground->CreateFixture(&groundFixture);
        for (float x : kCarStarts) {
            b2BodyDef carDef;
            carDef.type = b2_dynamicBody;
            carDef.position.Set(x, kBodyHeight);
            b2Body* car = world.CreateBody(&carDef);
            b2PolygonShape box;
            box.SetAsBox(kBodyHalfSize.x, kBodyHalfSize.y);
            car->CreateFixture(&box, 1.0f);
            for (float side : {-1.0f, 1.0f}) {
                b2BodyDef wheelDef;
                wheelDef.type = b2_dynamicBody;
                wheelDef.position.Set(x + side * kWheelBase, kWheelRadius);
                b2Body* wheel = world.CreateBody(&wheelDef);
                b2CircleShape circle;
                circle.m_radius = kWheelRadius;
                b2FixtureDef tire;
                tire.shape = &circle;
                tire.density = 1.0f;
                tire.friction = kTireFriction;
                wheel->CreateFixture(&tire);
                b2WheelJointDef joint;
                joint.Initialize(car, wheel, wheel->GetPosition(), {0.0f, 1.0f});
                b2LinearStiffness(joint.stiffness, joint.damping, kSuspensionHz, kSuspensionDamping,
                                  car, wheel);
                world.CreateJoint(&joint);
                if (side < 0.0f)
                    rears.push_back(wheel);
            }
        }
    }

    void Step()
    {
        for (int i = 0; i < kSubSteps; ++i) {
            for (b2Body* rear : rears)
                rear->ApplyTorque(kDriveTorque, true);
            world.Step(kStep / kSubSteps, kVelocityIterations, kPositionIterations);
        }
    }

    b2World world;
    std::vector<b2Body*> rears;
};

// The same two cars as objects with RigidBody, BoxCollider, CircleCollider and WheelJoint
// components, stepped by their PhysicsSystem.
struct ComponentRace
{
    ComponentRace() : physics(log), world(log, 1)
    {
        log.SetQuiet(true);
        world.AddSystem(physics);
        world.SetService(&physics);
        platform::Object& ground = world.CreateObject("ground");
        ground.SetActive(false);
        auto& line = ground.AddComponent<platform::EdgeCollider>();
        line.points = GroundLine();
        line.material = physics.CreateMaterial(kGroundFriction);
        ground.SetActive(true);
        const platform::MaterialRef tire = physics.CreateMaterial(kTireFriction);
        for (float x : kCarStarts) {
            // Hidden while it is put together, so that the bodies are made from the fields.
            platform::Object& car = world.CreateObject("car");
            car.SetActive(false);
            car.SetPosition({x, kBodyHeight, 0.0f});
            car.AddComponent<platform::RigidBody>();
            car.AddComponent<platform::BoxCollider>().size = kBodyHalfSize * 2.0f;
            for (float side : {-1.0f, 1.0f}) {
                platform::Object& wheel = world.CreateObject(side < 0.0f ? "R" : "F", &car);
                wheel.SetPosition({x + side * kWheelBase, kWheelRadius, 0.0f});
                auto& body = wheel.AddComponent<platform::RigidBody>();
                auto& circle = wheel.AddComponent<platform::CircleCollider>();
                circle.radius = kWheelRadius;
                circle.material = tire;
                for (int i = 0; i < kWheelChildren; ++i)
                    world.CreateObject("rim", &wheel);
                platform::Object& spring = world.CreateObject("spring", &car);
                auto& joint = spring.AddComponent<platform::WheelJoint>();
                joint.wheel = &body;
                joint.frequency = kSuspensionHz;
                joint.dampingRatio = kSuspensionDamping;
                if (side < 0.0f)
                    rears.push_back(&body);
            }
            for (int i = 0; i < kBodyChildren; ++i)
                world.CreateObject("sprite", &car);
            car.SetActive(true);
        }
    }

    void Step()
    {
        for (platform::RigidBody* rear : rears)
            rear->AddTorque(kDriveTorque);
        physics.FixedStep();
    }

    platform::Log log;
    platform::PhysicsSystem physics;
    platform::World world;
    std::vector<platform::RigidBody*> rears;
};

// Both worlds step in turn (which one goes first alternates), each step timed on its own.
void BM_TwoCarsFixedStep(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::optional<WrappedRace> wrapped;
    std::optional<RawRace> raw;
    std::vector<double> wrappedTimes; // microseconds per step
    std::vector<double> rawTimes;
    auto timed = [](auto& race) {
        const auto start = Clock::now();
        race.Step();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    int step = 0;
    for (auto _ : state) {
        if (step % kStepsPerRace == 0) {
            wrapped.emplace();
            raw.emplace();
        }
        if (step % 2 == 0) {
            wrappedTimes.push_back(timed(*wrapped));
            rawTimes.push_back(timed(*raw));
        } else {
            rawTimes.push_back(timed(*raw));
            wrappedTimes.push_back(timed(*wrapped));
        }
        ++step;
    }
    benchmark::DoNotOptimize(wrapped->world.GetPosition(wrapped->rears[0]));
    benchmark::DoNotOptimize(raw->rears[0]->GetPosition());
    const double wrappedMedian = Median(wrappedTimes);
    const double rawMedian = Median(rawTimes);
    state.counters["PhysicsWorld_us_per_step"] = wrappedMedian;
    state.counters["raw_Box2D_us_per_step"] = rawMedian;
    state.counters["ratio"] = wrappedMedian / rawMedian;
}

BENCHMARK(BM_TwoCarsFixedStep)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The components' step against the PhysicsWorld step it wraps, interleaved the same way.
void BM_TwoCarsThroughComponents(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<ComponentRace> components;
    std::optional<WrappedRace> wrapped;
    std::vector<double> componentTimes; // microseconds per step
    std::vector<double> wrappedTimes;
    auto timed = [](auto& race) {
        const auto start = Clock::now();
        race.Step();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    int step = 0;
    for (auto _ : state) {
        if (step % kStepsPerRace == 0) {
            components = std::make_unique<ComponentRace>();
            wrapped.emplace();
        }
        if (step % 2 == 0) {
            componentTimes.push_back(timed(*components));
            wrappedTimes.push_back(timed(*wrapped));
        } else {
            wrappedTimes.push_back(timed(*wrapped));
            componentTimes.push_back(timed(*components));
        }
        ++step;
    }
    benchmark::DoNotOptimize(components->rears[0]->Velocity());
    benchmark::DoNotOptimize(wrapped->world.GetPosition(wrapped->rears[0]));
    const double componentMedian = Median(componentTimes);
    const double wrappedMedian = Median(wrappedTimes);
    state.counters["components_us_per_step"] = componentMedian;
    state.counters["PhysicsWorld_us_per_step"] = wrappedMedian;
    state.counters["ratio"] = componentMedian / wrappedMedian;
}

BENCHMARK(BM_TwoCarsThroughComponents)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}
