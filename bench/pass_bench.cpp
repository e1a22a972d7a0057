// What keeping passes costs and how fast one replays. The recording: the recorder's whole work
// for one race (its set-up read of the profile, each frame's length, each input, the finish,
// the pass written to its file with its sync), against the fixed steps of that race, measured in
// the same run. The replay: a recorded pass replayed headless again and again on one replayer,
// as how many times faster than real time it runs (the game time of the pass's frames over the
// wall time of the replay).
#include "app/app.h"
#include "app/replay.h"
#include "app/services.h"
#include "platform/core/world.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"

#include "bench_stats.h"
#include "race_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace {

using bench::Clock;

// Plays one race on race_1 with the benchmark driver; the wall seconds and the steps it took.
bool PlayRace(app::App& app, double& seconds, std::int64_t& steps)
{
    platform::World& world = app.GetWorld();
    platform::ContentProblems problems;
    if (!app.Scenes().LoadNow("race_1", problems))
        return false;
    platform::Clock& clock = world.GetClock();
    const std::int64_t firstStep = clock.StepCount();
    const auto begin = Clock::now();
    bench::RaceDriver driver;
    for (int frame = 0; frame < 60 * 60 && !driver.Finished(); ++frame) {
        driver.BeforeFrame(world);
        app.RunFrame();
    }
    seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    steps = clock.StepCount() - firstStep;
    return driver.Finished();
}

void BM_PassRecording(benchmark::State& state)
{
    const bench::BenchProfile profile("pass_record_bench");
    app::App app(bench::RaceOptions(profile));
    if (!app.Start()) {
        state.SkipWithError("the game did not start on race_1");
        return;
    }
    bench::RaceDriver::PrepareProfile(app.Store());
    double raceSeconds = 0.0;
    std::int64_t raceSteps = 0;
    race::PassRecorder& recorder = app.Services().Passes();
    if (!PlayRace(app, raceSeconds, raceSteps) || !recorder.Last()) {
        state.SkipWithError("the race did not finish with a pass");
        return;
    }
    const platform::PassData pass = *recorder.Last();
    // The recorder's part of the race again, on the race scene's cars as the race left them:
    // the set-up, every frame and input the pass has, and the finish with its files.
    platform::World& world = app.GetWorld();
    platform::Object* hudObject = world.FindByName("HUD");
    auto* hud = hudObject ? hudObject->Get<race::race_hud>() : nullptr;
    auto* player = hud && hud->car ? hud->car->Get<vehicle::car>() : nullptr;
    if (!player) {
        state.SkipWithError("the race scene lost its car");
        return;
    }
    double recordSeconds = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        recorder.RaceSetUp(pass.scene, pass.car, pass.carIndex, *player, pass.proLaunch);
        std::size_t next = 0;
        for (std::size_t frame = 0; frame < pass.frames.size(); ++frame) {
            while (next < pass.inputs.size() &&
                   pass.inputs[next].frame == static_cast<std::int64_t>(frame))
                recorder.Input(pass.inputs[next++].kind);
            recorder.LateFrame();
            if (frame + 1 == pass.frames.size())
                recorder.Finish(*hud);
            recorder.EndFrame();
        }
        const double took = std::chrono::duration<double>(Clock::now() - begin).count();
        recordSeconds += took;
        state.SetIterationTime(took);
    }
    const double races = static_cast<double>(state.iterations());
    const double stepUs = raceSeconds * 1e6 / static_cast<double>(raceSteps);
    const double recordUsPerStep =
        recordSeconds * 1e6 / races / static_cast<double>(pass.finishStep);
    state.counters["race_us_per_step"] = stepUs;
    state.counters["record_us_per_step"] = recordUsPerStep;
    state.counters["record_share_of_race_step"] = recordUsPerStep / stepUs;
    state.counters["pass_bytes"] = static_cast<double>(platform::PassText(pass).size());
}
BENCHMARK(BM_PassRecording)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PassReplay(benchmark::State& state)
{
    const bench::BenchProfile profile("pass_replay_bench");
    std::optional<platform::PassData> pass;
    {
        app::App app(bench::RaceOptions(profile));
        if (!app.Start()) {
            state.SkipWithError("the game did not start on race_1");
            return;
        }
        bench::RaceDriver::PrepareProfile(app.Store());
        double seconds = 0.0;
        std::int64_t steps = 0;
        if (PlayRace(app, seconds, steps))
            pass = app.Services().Passes().Last();
    }
    if (!pass) {
        state.SkipWithError("the race did not finish with a pass");
        return;
    }
    app::Replayer replayer;
    if (!replayer.Ready()) {
        state.SkipWithError(replayer.Problem().c_str());
        return;
    }
    double gameSeconds = 0.0;
    for (const std::int64_t ticks : pass->frames)
        gameSeconds += platform::TicksToSeconds(ticks);
    double wall = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        const app::ReplayResult result = replayer.Replay(*pass);
        const double took = std::chrono::duration<double>(Clock::now() - begin).count();
        if (!result.Reproduces(*pass)) {
            state.SkipWithError("the replay missed the recorded finish step");
            return;
        }
        wall += took;
        state.SetIterationTime(took);
    }
    const double replays = static_cast<double>(state.iterations());
    state.counters["ms_per_replay"] = wall * 1e3 / replays;
    state.counters["race_seconds"] = gameSeconds;
    state.counters["times_real_time"] = gameSeconds * replays / wall;
}
BENCHMARK(BM_PassReplay)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Wiring a replayer: what a verifier pays once per thread before its first replay.
void BM_ReplayerWiring(benchmark::State& state)
{
    for (auto _ : state) {
        app::Replayer replayer;
        if (!replayer.Ready()) {
            state.SkipWithError(replayer.Problem().c_str());
            return;
        }
        benchmark::DoNotOptimize(replayer.ContentVersion("race_1"));
    }
}
BENCHMARK(BM_ReplayerWiring)->Iterations(5)->Unit(benchmark::kMillisecond);

}
