// From the start of the program until the garage's main menu answers a press, headless, on a
// first run (a new profile each time): what a player waits for before the game responds.
//
// BM_ProcessStartToGarageAnswer runs the program itself, from exec to exit: a script waits for
// the menu, taps the race control and checks that the race map opened. BM_GarageStartParts
// does the same inside this process and splits the time: the start (services, the check of
// every scene with everything it uses, the garage made), the start routine's frames, the first
// frame drawn (the garage's art rasterised at the screen's size, which a headless run does not
// otherwise draw) and the tap; the content share is measured with a fresh content loader doing
// the start's checks alone.
#include "app/app.h"
#include "app/components.h"
#include "garage/main_menu.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"

#include "run_game.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A folder of the benchmark's own, removed afterwards.
class Scratch
{
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "dragrace_garage_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~Scratch()
    {
        if (!m_path.empty())
            fs::remove_all(m_path);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool Made() const { return !m_path.empty(); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A first run on a keyboard opens on the keyboard help, which the player closes first.
constexpr const char* kScript = R"(load garage
frames 3
expect main_menu main_menu MenuBool == true
click KeyboardHelp/panel/card/ok
frames 1
click UI/Menu/race
frames 2
expect main_menu main_menu MapMode == true
)";

void BM_ProcessStartToGarageAnswer(benchmark::State& state)
{
    Scratch scratch;
    if (!scratch.Made()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path script = scratch.Path() / "start.scenario";
    std::ofstream(script) << kScript;
    int run = 0;
    for (auto _ : state) {
        const fs::path profile = scratch.Path() / ("profile" + std::to_string(run++) + ".db");
        const double ms =
            bench::RunGameMillis({"--scenario", script.string(), "--profile", profile.string()});
        if (ms < 0.0) {
            state.SkipWithError("the game did not answer the press on the race control");
            return;
        }
        state.SetIterationTime(ms * 1e-3);
    }
}
BENCHMARK(BM_ProcessStartToGarageAnswer)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The start's check of every scene and everything it uses, by a loader of its own.
double ContentCheckSeconds()
{
    platform::Log log;
    log.SetQuiet(true);
    platform::World world(log, 1);
    platform::ComponentRegistry registry;
    app::RegisterComponents(registry);
    const auto begin = Clock::now();
    platform::ContentLoader loader(
        registry, std::vector<fs::path>{DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR});
    platform::SceneManager scenes(world, loader);
    platform::ContentProblems problems;
    if (!scenes.LoadList("scenes/scenes.json", problems) || !scenes.CheckAll(problems))
        return 0.0;
    return Seconds(begin, Clock::now());
}

void BM_GarageStartParts(benchmark::State& state)
{
    Scratch scratch;
    double start = 0.0;
    double routine = 0.0;
    double firstDraw = 0.0;
    double tap = 0.0;
    double content = 0.0;
    int run = 0;
    for (auto _ : state) {
        app::Options options;
        options.headless = true;
        options.scene = "garage";
        options.profile = (scratch.Path() / ("profile" + std::to_string(run++) + ".db")).string();
        const auto begin = Clock::now();
        app::App game(options);
        game.GetLog().SetQuiet(true);
        if (!scratch.Made() || !game.Start()) {
            state.SkipWithError("the game did not start in the garage");
            return;
        }
        const auto started = Clock::now();
        platform::World& world = game.GetWorld();
        platform::Object* menu = world.FindByPath("UI/Menu");
        while (menu && !menu->Active() && world.GetClock().FrameCount() < 60)
            game.RunFrame();
        const auto shown = Clock::now();
        game.DrawCurrentFrame();
        const auto drawn = Clock::now();
        platform::Object* race = world.FindByPath("UI/Menu/race");
        auto* controller = world.FindByPath("main_menu")->Get<garage::main_menu>();
        if (!race || !controller) {
            state.SkipWithError("the garage has no race control");
            return;
        }
        race->Get<platform::Button>()->Click();
        for (int frame = 0; frame < 10 && !controller->MapMode; ++frame)
            game.RunFrame();
        const auto answered = Clock::now();
        if (!controller->MapMode) {
            state.SkipWithError("the race control did not open the map");
            return;
        }
        start += Seconds(begin, started);
        routine += Seconds(started, shown);
        firstDraw += Seconds(shown, drawn);
        tap += Seconds(drawn, answered);
        state.SetIterationTime(Seconds(begin, answered));
        state.PauseTiming();
        content += ContentCheckSeconds();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    const double total = start + routine + firstDraw + tap;
    if (n <= 0.0 || total <= 0.0)
        return;
    state.counters["start_ms"] = start * 1e3 / n;
    state.counters["content_check_ms"] = content * 1e3 / n;
    state.counters["start_routine_ms"] = routine * 1e3 / n;
    state.counters["first_draw_ms"] = firstDraw * 1e3 / n;
    state.counters["tap_ms"] = tap * 1e3 / n;
    state.counters["content_share"] = content / total;
    state.counters["art_share"] = firstDraw / total;
}
BENCHMARK(BM_GarageStartParts)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}
