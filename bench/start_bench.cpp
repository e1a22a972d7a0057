// How long the game takes to start, headless, from the process's start to its first frame:
// - the program run with --headless --frames 1, against the same program run with --help (the
//   process start, the libraries' loading and the exit alone);
// - inside one process: App::Start and the first frame, and of that the start-up content check
//   against the loads it guards, each on a cold loader: the first scene (boot) and the garage it
//   opens, the player's first screen.
#include "app/app.h"
#include "app/components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include "bench_stats.h"
#include "run_game.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::Median;
using bench::Millis;

// Each iteration spawns the game twice, so the benchmark's own time covers both runs together; the
// separate figures are the counters, which are medians over all iterations.
void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    // RunGameMillis hands this process's environment to the game it spawns, so both drivers have
    // to be set before the first run.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // The process id keeps benchmarks running side by side off each other's file, and naming a
    // profile keeps App::Start from opening the player's default one.
    const std::string profile = "/tmp/dragrace_start_bench_" + std::to_string(getpid()) + ".db";
    std::vector<double> firstFrame;
    std::vector<double> help;
    for (auto _ : state) {
        const double game =
            bench::RunGameMillis({"--headless", "--frames", "1", "--profile", profile});
        const double bare = bench::RunGameMillis({"--help"});
        // A negative time is RunGameMillis's sign of failure. Checking both before storing either
        // keeps the two lists the same length, and the loop has to be left by hand after
        // SkipWithError.
        if (game < 0.0 || bare < 0.0) {
            state.SkipWithError("the game did not run");
            break;
        }
        firstFrame.push_back(game);
        help.push_back(bare);
    }
    // SQLite may leave its write-ahead log and shared-memory file beside the database; unlink
    // simply fails for one that is absent.
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((profile + suffix).c_str());
    const double game = Median(firstFrame);
    const double bare = Median(help);
    state.counters["first_frame_ms"] = game;
    state.counters["help_only_ms"] = bare;
    // 120 ms against 40 ms gives 3; a zero median gives 0 instead of a division by zero.
    state.counters["first_frame_over_help_only"] = bare > 0.0 ? game / bare : 0.0;
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StartInsideTheProcess(benchmark::State& state)
{
    const std::string profile = "/tmp/dragrace_start_bench_in_" + std::to_string(getpid()) + ".db";
    std::vector<double> start;
    std::vector<double> check;
    std::vector<double> load;
    const std::vector<std::filesystem::path> roots = {DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR};
    for (auto _ : state) {
        {
            // The inner block destroys the App, which flushes its store, before the loads below
            // are timed; that teardown comes after the clock is read.
            app::Options options;
            options.headless = true;
            options.profile = profile;
            const auto begin = Clock::now();
            app::App game(options);
            game.GetLog().SetQuiet(true);
            // The break leaves the benchmark loop, not just this block, so a failed start adds no
            // sample to any list.
            if (!game.Start()) {
                state.SkipWithError("the game did not start");
                break;
            }
            game.RunFrame();
            start.push_back(Millis(begin));
        }
        platform::Log log;
        log.SetQuiet(true);
        platform::ComponentRegistry registry;
        app::RegisterComponents(registry);
        {
            // A fresh loader for each measurement keeps files read by one from speeding up the
            // other. Everything is constructed before the clock starts, so only the listing and
            // the check count.
            platform::ContentLoader loader(registry, roots);
            platform::World world(log, 1);
            platform::SceneManager scenes(world, loader);
            platform::ContentProblems problems;
            const auto begin = Clock::now();
            scenes.LoadList("scenes/scenes.json", problems);
            scenes.CheckAll(problems);
            check.push_back(Millis(begin));
        }
        {
            platform::ContentLoader loader(registry, roots);
            platform::ContentProblems problems;
            const auto begin = Clock::now();
            const auto boot = loader.LoadScene("scenes/boot.json", problems);
            const auto garage = loader.LoadScene("scenes/garage.json", problems);
            // Keeps the optimiser from treating the loaded scenes as unused.
            benchmark::DoNotOptimize(boot);
            benchmark::DoNotOptimize(garage);
            load.push_back(Millis(begin));
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((profile + suffix).c_str());
    state.counters["start_and_first_frame_ms"] = Median(start);
    state.counters["content_check_ms"] = Median(check);
    state.counters["first_screen_load_ms"] = Median(load);
    // A check of 60 ms over loads of 20 ms gives 3. App::Start does both kinds of work itself, so
    // these times overlap the start figure and don't add to it.
    state.counters["check_over_load"] = Median(load) > 0.0 ? Median(check) / Median(load) : 0.0;
}
BENCHMARK(BM_StartInsideTheProcess)->Iterations(20)->Unit(benchmark::kMillisecond);

}
