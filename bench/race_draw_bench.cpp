// What drawing one race frame costs, against bare SDL drawing the same quads on the same
// renderer, and how many pixels it blends against the screen's pixel count:
// - on the software renderer at 1280 × 720, a stretch of racing (the frame drawn as the race
//   runs) and the same frame with both cars turned on their springs, as at a launch;
// - with the ghost of the car's best pass in the player's lane ("Race my best pass") and
//   without it, the same stretch of the same race drawn in software, and what it adds;
// - in a window under a software GL driver (Xvfb and Mesa), a race paced at 60 Hz as the game
//   plays it: each frame's work and the process's CPU time per frame, drawing and simulation
//   together, their median, 99th percentile and worst.
#include "race_session.h"

#include "app/scenario_commands.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"

#include "bench_stats.h"
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::Longest;
using bench::Mean;
using bench::Median;
using bench::Millis;
using bench::Percentile;

// Seconds of process CPU time, every thread together (a GL driver draws on threads of its own).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The recorded calls of one frame, made again with bare SDL.
void Replay(SDL_Renderer* renderer, const std::vector<platform::NativeDraw>& draws)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const platform::NativeDraw& d : draws) {
        const SDL_FRect target{d.target.x, d.target.y, d.target.w, d.target.h};
        if (d.texture == nullptr) {
            SDL_SetRenderDrawBlendMode(renderer,
                                       d.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, d.modulation.r, d.modulation.g, d.modulation.b,
                                   d.modulation.a);
            SDL_RenderFillRectF(renderer, &target);
            continue;
        }
        auto* texture = static_cast<SDL_Texture*>(d.texture);
        SDL_SetTextureBlendMode(texture, d.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(texture, d.modulation.r, d.modulation.g, d.modulation.b);
        SDL_SetTextureAlphaMod(texture, d.modulation.a);
        const SDL_Rect source{static_cast<int>(d.source.x), static_cast<int>(d.source.y),
                              static_cast<int>(d.source.w), static_cast<int>(d.source.h)};
        const SDL_FPoint centre{d.centre.x, d.centre.y};
        const int flip = (d.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) |
                         (d.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        SDL_RenderCopyExF(renderer, texture, d.source.w > 0.0f ? &source : nullptr, &target,
                          d.angle, &centre, static_cast<SDL_RendererFlip>(flip));
    }
    SDL_RenderPresent(renderer);
}

// A race played to `seconds` after the start, headless, ready to be drawn.
struct RaceToDraw
{
    explicit RaceToDraw(bool headless = true)
        : profile("race_draw_bench"), app(bench::RaceOptions(profile, headless))
    {
        app.GetLog().SetQuiet(true);
        started = app.Start();
        if (started)
            bench::RaceDriver::PrepareProfile(app.Store());
    }
    // Runs frames until `seconds` of racing have passed; false if the race never got there.
    bool PlayTo(double seconds)
    {
        platform::World& world = app.GetWorld();
        double start = -1.0;
        while (world.Time() < 120.0 && !driver.Finished()) {
            driver.BeforeFrame(world);
            app.RunFrame();
            if (driver.Started() && start < 0.0)
                start = world.Time();
            if (start >= 0.0 && world.Time() - start >= seconds)
                return true;
        }
        return false;
    }
    void Frame()
    {
        driver.BeforeFrame(app.GetWorld());
        app.RunFrame();
    }
    platform::DrawSystem& Draw() { return app.GetWorld().Service<platform::DrawSystem>(); }

    bench::BenchProfile profile;
    app::App app;
    bench::RaceDriver driver;
    bool started = false;
};

struct DrawCosts
{
    std::vector<double> engineMs;
    std::vector<double> bareMs;
    std::vector<double> blended;
    std::vector<double> covered;
    std::vector<double> draws;
    std::vector<double> picturesMade;
    std::vector<double> turnedCopiesMade;

    void Report(benchmark::State& state, const char* prefix, double screenPixels) const
    {
        const std::string p(prefix);
        const double engine = Median(engineMs);
        const double bare = Median(bareMs);
        state.counters[p + "_ms"] = engine;
        state.counters[p + "_p99_ms"] = Percentile(engineMs, 99);
        state.counters[p + "_bare_sdl_ms"] = bare;
        state.counters[p + "_over_bare_sdl"] = bare > 0.0 ? engine / bare : 0.0;
        state.counters[p + "_draws"] = Median(draws);
        state.counters[p + "_blended_mpx"] = Median(blended) * 1e-6;
        state.counters[p + "_blended_over_screen"] = Median(blended) / screenPixels;
        state.counters[p + "_covered_over_screen"] = Median(covered) / screenPixels;
        state.counters[p + "_pictures_made_per_frame"] = Mean(picturesMade);
        state.counters[p + "_turned_copies_made_per_frame"] = Mean(turnedCopiesMade);
    }
};

// Draws the frame once through the draw system, as the game draws each frame: the pictures and
// turned copies it has not made yet are made in the time taken. Then bare SDL replays the calls
// recorded on the way, the same copies (a turned copy among them, copied upright as the engine
// copies it) onto the same renderer. The engine draws first: the replay finds the textures it
// reads warm.
void MeasureFrame(platform::DrawSystem& draw, platform::Display& display, DrawCosts& costs,
                  std::vector<platform::NativeDraw>& recorded)
{
    recorded.clear();
    display.RecordDraws(&recorded);
    const auto start = Clock::now();
    draw.Draw(display);
    display.Present();
    costs.engineMs.push_back(Millis(start));
    display.RecordDraws(nullptr);
    costs.blended.push_back(display.FrameStats().pixelsBlended);
    costs.covered.push_back(display.FrameStats().pixelsCovered);
    costs.draws.push_back(display.FrameStats().draws);
    costs.turnedCopiesMade.push_back(display.FrameStats().turnedCopiesMade);
    costs.picturesMade.push_back(draw.LastStats().picturesMade);
    auto* renderer = static_cast<SDL_Renderer*>(display.NativeRenderer());
    const auto bare = Clock::now();
    Replay(renderer, recorded);
    costs.bareMs.push_back(Millis(bare));
}

void BM_RaceFrameDrawnInSoftware(benchmark::State& state)
{
    RaceToDraw race;
    if (!race.started || !race.PlayTo(1.0)) {
        state.SkipWithError("the race did not get going");
        return;
    }
    platform::Display& display = *race.app.GetDisplay();
    const platform::PixelSize output = display.OutputSize();
    const double screenPixels = static_cast<double>(output.width) * output.height;
    DrawCosts racing;
    DrawCosts turned;
    std::vector<platform::NativeDraw> recorded;
    recorded.reserve(4096);
    for (auto _ : state) {
        // Two seconds of racing, each frame drawn once.
        for (int frame = 0; frame < 120 && !race.driver.Finished(); ++frame) {
            race.Frame();
            MeasureFrame(race.Draw(), display, racing, recorded);
        }
        // The last frame again with both cars leaning back by 1 to 4 degrees on their springs,
        // a tenth of a degree further each time: each lean is a pose the turned copies kept
        // were not made for, as a car rocking at the launch meets. The world does not run
        // between these draws.
        platform::World& world = race.app.GetWorld();
        std::vector<platform::Object*> cars;
        for (const char* tag : {"Player", "bot"})
            if (platform::Object* car = world.FindByTag(tag))
                cars.push_back(car);
        std::vector<float> upright;
        for (platform::Object* car : cars)
            upright.push_back(car->Rotation());
        for (int lean = 0; lean < 30; ++lean) {
            for (std::size_t i = 0; i < cars.size(); ++i)
                cars[i]->SetRotation(upright[i] + 1.0f + 0.1f * static_cast<float>(lean));
            MeasureFrame(race.Draw(), display, turned, recorded);
        }
        for (std::size_t i = 0; i < cars.size(); ++i)
            cars[i]->SetRotation(upright[i]);
    }
    state.counters["screen_mpx"] = screenPixels * 1e-6;
    racing.Report(state, "racing", screenPixels);
    turned.Report(state, "turned", screenPixels);
}
BENCHMARK(BM_RaceFrameDrawnInSoftware)->Iterations(2)->Unit(benchmark::kMillisecond);

// A whole race sets the car's best pass; the next race, with "Race my best pass" on and off,
// is drawn frame by frame from a second after its start: the ghost runs a little ahead of the
// player's car, on the screen throughout.
void BM_RaceFrameWithGhost(benchmark::State& state)
{
    DrawCosts costs[2];
    for (auto _ : state) {
        for (const bool ghost : {false, true}) {
            RaceToDraw race;
            if (!race.started) {
                state.SkipWithError("the game did not start on race_1");
                return;
            }
            race.app.GetSettings().Change(
                [ghost](platform::SettingsValues& v) { v.raceBestPass = ghost; });
            race.PlayTo(1000.0);
            platform::ContentProblems problems;
            if (!race.driver.Finished() || !race.app.Scenes().LoadNow("race_1", problems)) {
                state.SkipWithError("the first race did not finish");
                return;
            }
            race.driver.Reset();
            if (!race.PlayTo(1.0) ||
                (race.app.GetWorld().FindByName("ghost") != nullptr) != ghost) {
                state.SkipWithError("the second race did not get going as asked");
                return;
            }
            platform::Display& display = *race.app.GetDisplay();
            std::vector<platform::NativeDraw> recorded;
            recorded.reserve(4096);
            for (int frame = 0; frame < 120 && !race.driver.Finished(); ++frame) {
                race.Frame();
                MeasureFrame(race.Draw(), display, costs[ghost ? 1 : 0], recorded);
            }
        }
    }
    const double plain = Median(costs[0].engineMs);
    const double withGhost = Median(costs[1].engineMs);
    state.counters["plain_ms"] = plain;
    state.counters["ghost_ms"] = withGhost;
    state.counters["ghost_draws"] = Median(costs[1].draws) - Median(costs[0].draws);
    state.counters["ghost_adds"] = plain > 0.0 ? withGhost / plain - 1.0 : 0.0;
    state.counters["ghost_blended_mpx"] =
        (Median(costs[1].blended) - Median(costs[0].blended)) * 1e-6;
    state.counters["ghost_turned_copies_made_per_frame"] =
        Mean(costs[1].turnedCopiesMade) - Mean(costs[0].turnedCopiesMade);
    state.counters["ghost_pictures_made_per_frame"] =
        Mean(costs[1].picturesMade) - Mean(costs[0].picturesMade);
}
BENCHMARK(BM_RaceFrameWithGhost)->Iterations(2)->Unit(benchmark::kMillisecond);

// Sleeps off what is left of a frame begun at `start`, as App::Play paces a window's frames.
void SleepOffTheFrame(Clock::time_point start, int frameRate)
{
    const auto period = std::chrono::nanoseconds(1000000000LL / frameRate);
    const auto left = period - (Clock::now() - start);
    if (left > std::chrono::milliseconds(1))
        std::this_thread::sleep_for(left - std::chrono::microseconds(500));
}

// A window under Xvfb with Mesa's software GL: run the benchmarks under xvfb-run. The race runs
// in real time, paced at the game's frame rate as App::Play runs it. A frame's work is timed
// from its input to the end of its present; its CPU time (every thread of the process) from its
// start to the next frame's, so that what the GL driver's threads finish during the sleep is
// the frame's too.
void BM_WindowedRaceUnderSoftwareGl(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the windowed race");
        return;
    }
    RaceToDraw race(false);
    if (!race.started) {
        state.SkipWithError("the game did not open a window");
        return;
    }
    platform::Display& display = *race.app.GetDisplay();
    const platform::PixelSize output = display.OutputSize();
    const double screenPixels = static_cast<double>(output.width) * output.height;
    // Warm up: the countdown and the launch, with the textures made.
    if (!race.PlayTo(0.5)) {
        state.SkipWithError("the race did not get going");
        return;
    }
    const int frameRate = race.app.GetWorld().GetClock().TargetFrameRate();
    std::vector<double> workMs;
    std::vector<double> cpuMs;
    std::vector<double> periodMs;
    std::vector<double> blended;
    std::vector<double> covered;
    std::vector<platform::NativeDraw> recorded;
    recorded.reserve(4096);
    Clock::time_point last{};
    double lastCpu = 0.0;
    for (auto _ : state) {
        for (int frame = 0; frame < 60 && !race.driver.Finished(); ++frame) {
            const auto start = Clock::now();
            const double cpu = CpuSeconds();
            if (last != Clock::time_point{}) {
                periodMs.push_back(std::chrono::duration<double, std::milli>(start - last).count());
                cpuMs.push_back((cpu - lastCpu) * 1e3);
            }
            last = start;
            lastCpu = cpu;
            recorded.clear();
            display.RecordDraws(&recorded);
            race.Frame();
            display.RecordDraws(nullptr);
            workMs.push_back(Millis(start));
            blended.push_back(display.FrameStats().pixelsBlended);
            covered.push_back(display.FrameStats().pixelsCovered);
            SleepOffTheFrame(start, frameRate);
        }
    }
    // Bare SDL replays the last frame's calls back to back, after the paced run.
    auto* renderer = static_cast<SDL_Renderer*>(display.NativeRenderer());
    constexpr int kReplays = 30;
    const double bareCpu = CpuSeconds();
    for (int i = 0; i < kReplays; ++i)
        Replay(renderer, recorded);
    const double bare = (CpuSeconds() - bareCpu) * 1e3 / kReplays;
    const double cpu = Median(cpuMs);
    int longFrames = 0;
    for (const double ms : workMs)
        longFrames += ms > app::scenario_detail::kLongFrameMs ? 1 : 0;
    state.counters["renderer_is_software"] = display.IsSoftware() ? 1 : 0;
    state.counters["frame_cpu_ms"] = cpu;
    state.counters["frame_cpu_p99_ms"] = Percentile(cpuMs, 99);
    state.counters["frame_work_ms"] = Median(workMs);
    state.counters["frame_work_p99_ms"] = Percentile(workMs, 99);
    state.counters["frame_work_worst_ms"] = Longest(workMs);
    state.counters["frames_over_12ms"] = longFrames;
    state.counters["frame_period_ms"] = Median(periodMs);
    state.counters["frame_period_worst_ms"] = Longest(periodMs);
    state.counters["bare_sdl_cpu_ms"] = bare;
    state.counters["frame_cpu_over_bare_sdl"] = bare > 0.0 ? cpu / bare : 0.0;
    state.counters["blended_over_screen"] = Median(blended) / screenPixels;
    state.counters["covered_over_screen"] = Median(covered) / screenPixels;
}
BENCHMARK(BM_WindowedRaceUnderSoftwareGl)->Iterations(3)->Unit(benchmark::kMillisecond);

}
