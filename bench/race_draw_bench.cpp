// What drawing one race frame costs, against bare SDL drawing the same quads on the same
// renderer, and how many pixels it blends against the screen's pixel count:
// - on the software renderer at 1280 × 720, a stretch of racing (the frame drawn as the race
//   runs) and the same frame with both cars turned on their springs, as at a launch;
// - in a window under a software GL driver (Xvfb and Mesa), the process's CPU time per frame
//   of a race that runs in real time, drawing and simulation together.
#include "race_session.h"

#include "platform/draw/render.h"
#include "platform/draw/sprites.h"

#include "bench_stats.h"
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using bench::Clock;
using bench::Median;
using bench::Millis;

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

    void Report(benchmark::State& state, const char* prefix, double screenPixels) const
    {
        const std::string p(prefix);
        const double engine = Median(engineMs);
        const double bare = Median(bareMs);
        state.counters[p + "_ms"] = engine;
        state.counters[p + "_bare_sdl_ms"] = bare;
        state.counters[p + "_over_bare_sdl"] = bare > 0.0 ? engine / bare : 0.0;
        state.counters[p + "_draws"] = Median(draws);
        state.counters[p + "_blended_mpx"] = Median(blended) * 1e-6;
        state.counters[p + "_blended_over_screen"] = Median(blended) / screenPixels;
        state.counters[p + "_covered_over_screen"] = Median(covered) / screenPixels;
        double made = 0.0;
        for (const double m : picturesMade)
            made += m;
        state.counters[p + "_pictures_made_per_frame"] =
            picturesMade.empty() ? 0.0 : made / static_cast<double>(picturesMade.size());
    }
};

// Draws the frame through the draw system and then with bare SDL from its recorded calls.
void MeasureFrame(platform::DrawSystem& draw, platform::Display& display, DrawCosts& costs)
{
    std::vector<platform::NativeDraw> recorded;
    display.RecordDraws(&recorded);
    draw.Draw(display);
    display.RecordDraws(nullptr);
    display.Present();
    auto* renderer = static_cast<SDL_Renderer*>(display.NativeRenderer());
    const bool engineFirst = costs.engineMs.size() % 2 == 0;
    for (int pass = 0; pass < 2; ++pass) {
        const auto start = Clock::now();
        if ((pass == 0) == engineFirst) {
            draw.Draw(display);
            display.Present();
            costs.engineMs.push_back(Millis(start));
            costs.blended.push_back(display.FrameStats().pixelsBlended);
            costs.covered.push_back(display.FrameStats().pixelsCovered);
            costs.draws.push_back(display.FrameStats().draws);
            costs.picturesMade.push_back(draw.LastStats().picturesMade);
        } else {
            Replay(renderer, recorded);
            costs.bareMs.push_back(Millis(start));
        }
    }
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
    for (auto _ : state) {
        // Two seconds of racing, each frame drawn.
        for (int frame = 0; frame < 120 && !race.driver.Finished(); ++frame) {
            race.Frame();
            MeasureFrame(race.Draw(), display, racing);
        }
        // The last frame again with both cars leaning back by 1 to 4 degrees on their springs;
        // the world does not run between these draws.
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
            MeasureFrame(race.Draw(), display, turned);
        }
        for (std::size_t i = 0; i < cars.size(); ++i)
            cars[i]->SetRotation(upright[i]);
    }
    state.counters["screen_mpx"] = screenPixels * 1e-6;
    racing.Report(state, "racing", screenPixels);
    turned.Report(state, "turned", screenPixels);
}
BENCHMARK(BM_RaceFrameDrawnInSoftware)->Iterations(2)->Unit(benchmark::kMillisecond);

// A window under Xvfb with Mesa's software GL: run the benchmarks under xvfb-run.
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
    std::vector<double> frameCpuMs;
    std::vector<double> frameWallMs;
    std::vector<double> bareCpuMs;
    std::vector<double> blended;
    std::vector<double> covered;
    auto* renderer = static_cast<SDL_Renderer*>(display.NativeRenderer());
    std::vector<platform::NativeDraw> recorded;
    for (auto _ : state) {
        for (int frame = 0; frame < 60 && !race.driver.Finished(); ++frame) {
            const double cpu = CpuSeconds();
            const auto start = Clock::now();
            display.RecordDraws(frame % 2 == 0 ? &recorded : nullptr);
            if (frame % 2 == 0)
                recorded.clear();
            race.Frame();
            display.RecordDraws(nullptr);
            frameWallMs.push_back(Millis(start));
            frameCpuMs.push_back((CpuSeconds() - cpu) * 1e3);
            blended.push_back(display.FrameStats().pixelsBlended);
            covered.push_back(display.FrameStats().pixelsCovered);
            if (frame % 2 == 0) {
                const double bareCpu = CpuSeconds();
                Replay(renderer, recorded);
                bareCpuMs.push_back((CpuSeconds() - bareCpu) * 1e3);
            }
        }
    }
    const double cpu = Median(frameCpuMs);
    const double bare = Median(bareCpuMs);
    state.counters["renderer_is_software"] = display.IsSoftware() ? 1 : 0;
    state.counters["frame_cpu_ms"] = cpu;
    state.counters["frame_wall_ms"] = Median(frameWallMs);
    state.counters["bare_sdl_cpu_ms"] = bare;
    state.counters["frame_cpu_over_bare_sdl"] = bare > 0.0 ? cpu / bare : 0.0;
    state.counters["blended_over_screen"] = Median(blended) / screenPixels;
    state.counters["covered_over_screen"] = Median(covered) / screenPixels;
}
BENCHMARK(BM_WindowedRaceUnderSoftwareGl)->Iterations(3)->Unit(benchmark::kMillisecond);

}
