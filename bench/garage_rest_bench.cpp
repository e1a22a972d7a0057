// The garage left alone in a window (run under xvfb-run): what share of one core the game
// takes while the player looks at the car and touches nothing, paced at 60 Hz as App::Play
// paces it, against what drawing the same frame afresh every frame costs with bare SDL.
#include "app/app.h"
#include "platform/draw/render.h"
#include "race_session.h"

#include "bench_stats.h"
#include "paced_frames.h"
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Clock;

// Frames the garage gets to settle (its opening, the car on its stand), and those measured.
constexpr int kSettleFrames = 180;
constexpr int kRestFrames = 300;

void BM_GarageAtRestInAWindow(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the garage in a window");
        return;
    }
    const bench::BenchProfile profile("garage_rest_bench");
    const std::string settings = profile.Path() + ".settings.json";
    app::Options options;
    options.scene = "garage";
    options.seed = 7;
    options.profile = profile.Path();
    options.settings = settings;
    app::App game(options);
    game.GetLog().SetQuiet(true);
    if (!game.Start()) {
        state.SkipWithError("the game did not open the garage in a window");
        return;
    }
    platform::Display& display = *game.GetDisplay();
    const int frameRate = game.GetWorld().GetClock().TargetFrameRate();
    for (int frame = 0; frame < kSettleFrames; ++frame) {
        const auto start = Clock::now();
        game.RunFrame();
        bench::SleepOffTheFrame(start, frameRate);
    }
    std::vector<double> workMs;
    std::vector<platform::NativeDraw> recorded;
    recorded.reserve(4096);
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        const double cpu = bench::CpuSeconds();
        for (int frame = 0; frame < kRestFrames; ++frame) {
            const auto start = Clock::now();
            recorded.clear();
            display.RecordDraws(&recorded);
            game.RunFrame();
            display.RecordDraws(nullptr);
            workMs.push_back(bench::Millis(start));
            bench::SleepOffTheFrame(start, frameRate);
        }
        cpuSeconds += bench::CpuSeconds() - cpu;
        wallSeconds += bench::Millis(begin) * 1e-3;
    }
    // Bare SDL draws the garage's last frame afresh, back to back, after the paced run.
    auto* renderer = static_cast<SDL_Renderer*>(display.NativeRenderer());
    constexpr int kReplays = 30;
    const double bareCpu = bench::CpuSeconds();
    for (int i = 0; i < kReplays; ++i)
        bench::Replay(renderer, recorded);
    const double bareMs = (bench::CpuSeconds() - bareCpu) * 1e3 / kReplays;
    const double periodMs = 1000.0 / frameRate;
    const double percent = wallSeconds > 0.0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
    const double barePercent = 100.0 * bareMs / periodMs;
    state.counters["renderer_is_software"] = display.IsSoftware() ? 1 : 0;
    state.counters["cpu_percent_of_a_core"] = percent;
    state.counters["frame_work_ms"] = bench::Median(workMs);
    state.counters["frame_work_p99_ms"] = bench::Percentile(workMs, 99);
    state.counters["bare_sdl_frame_cpu_ms"] = bareMs;
    state.counters["bare_sdl_every_frame_percent"] = barePercent;
    state.counters["cpu_over_bare_sdl_every_frame"] =
        barePercent > 0.0 ? percent / barePercent : 0.0;
    std::error_code ec;
    std::filesystem::remove(settings, ec);
}
BENCHMARK(BM_GarageAtRestInAWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}
