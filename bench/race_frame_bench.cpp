// What one headless frame of a race costs the engine, against the physics it must do anyway:
// - a frame that runs one fixed step (input, hooks, routines, the step's hooks, the physics
//   step and its write-back, audio, the UI, the profile's frame) against bare Box2D stepping
//   the same world: the library's own time inside that step (its sub-steps with the same
//   bodies, joints and torques), which bare Box2D code would spend too;
// - a frame that runs no fixed step, in microseconds and in bare Box2D steps.
// Frames are counted from half a second after the start to the finish, over several races.
#include "race_session.h"

#include "platform/physics/physics_components.h"

#include "bench_stats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using bench::Clock;
using bench::Median;

constexpr int kRaces = 4;
// Seconds after the start before frames count: the launch is over.
constexpr double kSettle = 0.5;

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
    const platform::PhysicsWorld& physics =
        world.Service<platform::PhysicsSystem>().GetPhysicsWorld();

    std::vector<double> stepFrames; // microseconds of frames that ran one fixed step
    std::vector<double> idleFrames; // microseconds of frames that ran none
    std::vector<double> bareSteps;  // microseconds of Box2D's own part of those steps
    for (auto _ : state) {
        for (int race = 0; race < kRaces; ++race) {
            platform::ContentProblems problems;
            if (!app.Scenes().LoadNow("race_1", problems)) {
                state.SkipWithError("race_1 did not load");
                return;
            }
            bench::RaceDriver driver;
            double startTime = -1.0;
            while (!driver.Finished() && world.Time() < 120.0) {
                driver.BeforeFrame(world);
                const std::int64_t steps = clock.StepCount();
                const auto start = Clock::now();
                app.RunFrame();
                const double frame =
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count();
                const std::int64_t ran = clock.StepCount() - steps;
                if (driver.Started() && startTime < 0.0)
                    startTime = world.Time();
                if (startTime < 0.0 || world.Time() - startTime < kSettle)
                    continue;
                if (ran == 0) {
                    idleFrames.push_back(frame);
                } else if (ran == 1) {
                    stepFrames.push_back(frame);
                    bareSteps.push_back(physics.LibraryStepSeconds() * 1e6);
                }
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
}
BENCHMARK(BM_RaceFrameAgainstBareBox2D)->Iterations(1)->Unit(benchmark::kMillisecond);

}
