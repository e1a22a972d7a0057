// A whole race against the computer through the App, headless: the scene load, the four-second
// countdown with the player revving, the run with the player shifting at the limiter and firing
// nitrous, and the finish with the result dialog. Reported per fixed step (what one 0.02 s of
// racing costs), per race, as how many times faster than real time the game runs a race here,
// and against one car alone on the bare strip scene (the opponent, the HUD, the camera, the
// start tree and the scenery layers make the difference). Headless frames are not drawn. Beside
// it, what the time slip's bookkeeping adds to each of those steps.
#include "app/app.h"
#include "app/strip.h"
#include "platform/core/world.h"
#include "race/race_hud.h"
#include "race/time_slip.h"

#include "bench_stats.h"
#include "race_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using bench::Clock;

// Seconds of game time after which a race that has not finished counts as broken.
constexpr double kRaceLimit = 60.0;

struct RaceCost
{
    double wallSeconds = 0.0;
    double gameSeconds = 0.0;
    std::int64_t steps = 0;
    std::int64_t frames = 0;
    bool finished = false;
};

// Plays one race from the scene load to the shown result, driven by bench::RaceDriver.
RaceCost PlayRace(app::App& app)
{
    platform::World& world = app.GetWorld();
    platform::ContentProblems problems;
    const auto begin = Clock::now();
    RaceCost cost;
    if (!app.Scenes().LoadNow("race_1", problems))
        return cost;
    platform::Clock& clock = world.GetClock();
    const std::int64_t firstStep = clock.StepCount();
    const std::int64_t firstFrame = clock.FrameCount();
    const double start = world.Time();
    bench::RaceDriver driver;
    while (world.Time() - start < kRaceLimit && !driver.Finished()) {
        driver.BeforeFrame(world);
        app.RunFrame();
    }
    cost.finished = driver.Finished();
    cost.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    cost.gameSeconds = world.Time() - start;
    cost.steps = clock.StepCount() - firstStep;
    cost.frames = clock.FrameCount() - firstFrame;
    return cost;
}

// Microseconds per fixed step of the same car driven alone down the strip scene; 0 on failure.
double LoneCarMicrosecondsPerStep(const bench::BenchProfile& profile)
{
    app::Options options = bench::RaceOptions(profile);
    options.scene = "strip";
    app::App app(options);
    if (!app.Start())
        return 0.0;
    platform::Clock& clock = app.GetWorld().GetClock();
    const std::int64_t firstStep = clock.StepCount();
    const auto begin = Clock::now();
    app::StripResult result;
    std::string error;
    if (!app::RunStrip(app, "hatch", result, error))
        return 0.0;
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const std::int64_t steps = clock.StepCount() - firstStep;
    return steps > 0 ? seconds * 1e6 / static_cast<double>(steps) : 0.0;
}

void BM_WholeRace(benchmark::State& state)
{
    const bench::BenchProfile profile("race_bench");
    RaceCost total;
    {
        app::App app(bench::RaceOptions(profile));
        if (!app.Start()) {
            state.SkipWithError("the game did not start on race_1");
            return;
        }
        bench::RaceDriver::PrepareProfile(app.Store());

        for (auto _ : state) {
            const RaceCost race = PlayRace(app);
            if (!race.finished) {
                state.SkipWithError("a race did not reach the result dialog");
                break;
            }
            total.wallSeconds += race.wallSeconds;
            total.gameSeconds += race.gameSeconds;
            total.steps += race.steps;
            total.frames += race.frames;
            state.SetIterationTime(race.wallSeconds);
        }
        const double races = static_cast<double>(state.iterations());
        if (total.steps > 0 && races > 0.0) {
            state.counters["us_per_step"] =
                total.wallSeconds * 1e6 / static_cast<double>(total.steps);
            state.counters["us_per_frame"] =
                total.wallSeconds * 1e6 / static_cast<double>(total.frames);
            state.counters["steps_per_race"] = static_cast<double>(total.steps) / races;
            state.counters["ms_per_race"] = total.wallSeconds * 1e3 / races;
            state.counters["times_real_time"] = total.gameSeconds / total.wallSeconds;
        }
    }
    if (const double lone = LoneCarMicrosecondsPerStep(profile); lone > 0.0 && total.steps > 0) {
        const double race = total.wallSeconds * 1e6 / static_cast<double>(total.steps);
        state.counters["lone_car_us_per_step"] = lone;
        state.counters["race_over_lone_car"] = race / lone;
    }
}
BENCHMARK(BM_WholeRace)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The time slip's step hook on a race under way (both cars moving, the race timer counting),
// called on its own: what its bookkeeping costs per fixed step, against one step of the whole
// race it belongs to, measured in the same run.
void BM_TimeSlipStep(benchmark::State& state)
{
    const bench::BenchProfile profile("slip_bench");
    {
        app::App app(bench::RaceOptions(profile));
        if (!app.Start()) {
            state.SkipWithError("the game did not start on race_1");
            return;
        }
        bench::RaceDriver::PrepareProfile(app.Store());
        const RaceCost race = PlayRace(app);
        platform::ContentProblems problems;
        if (!race.finished || !app.Scenes().LoadNow("race_1", problems)) {
            state.SkipWithError("the race did not run");
            return;
        }
        platform::Object* hudObject = app.GetWorld().FindByName("HUD");
        auto* hud = hudObject ? hudObject->Get<race::race_hud>() : nullptr;
        auto* slip = hudObject ? hudObject->Get<race::time_slip>() : nullptr;
        if (!hud || !slip) {
            state.SkipWithError("the race scene has no HUD with a time slip");
            return;
        }
        // A second into the race: the opponent bound, both cars moving, the slip counting.
        for (int frame = 0; frame < 600 && !(hud->Started && hud->timer >= 1.0f); ++frame) {
            app.RunFrame();
            hud->SetGas(!hud->Started);
        }
        const auto begin = Clock::now();
        for (auto _ : state)
            slip->OnFixedStep();
        const double slipSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const double slipUs = slipSeconds * 1e6 / static_cast<double>(state.iterations());
        const double raceUs = race.wallSeconds * 1e6 / static_cast<double>(race.steps);
        state.counters["slip_ns_per_step"] = slipUs * 1e3;
        state.counters["race_us_per_step"] = raceUs;
        state.counters["slip_share_of_race_step"] = slipUs / raceUs;
    }
}
BENCHMARK(BM_TimeSlipStep);

}
