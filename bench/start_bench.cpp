// How long the game takes to start, headless, from the process's start to its first frame:
// - the program run with --headless --frames 1, against the same program run with --help (the
//   process start, the libraries' loading and the exit alone): as it starts on content it has
//   checked whole before, and as it starts on content it has not (every scene checked); over
//   the game's content, and over a copy whose scene list holds every scene twice;
// - inside one process: App::Start and the first frame, and of that the start-up content check
//   against the loads it guards, each on a cold loader: the first scene (boot) and the garage it
//   opens, the player's first screen; and the content's fingerprint that spares the check.
#include "app/app.h"
#include "app/components.h"
#include "platform/content/content.h"
#include "platform/content/content_fingerprint.h"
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::Median;
using bench::Millis;

namespace fs = std::filesystem;

// The user's cache folder variable, given back as it was when the benchmark ends.
class CacheVariable
{
public:
    CacheVariable()
    {
        if (const char* value = std::getenv("XDG_CACHE_HOME"))
            m_saved = value;
    }
    ~CacheVariable()
    {
        if (m_saved)
            setenv("XDG_CACHE_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    CacheVariable(const CacheVariable&) = delete;
    CacheVariable& operator=(const CacheVariable&) = delete;

    void Set(const std::string& folder) { setenv("XDG_CACHE_HOME", folder.c_str(), 1); }

private:
    std::optional<std::string> m_saved;
};

const std::vector<std::string> kScenes = {"boot", "garage", "race_1", "race_2", "strip"};

// A copy of the game's content in `folder` whose scene list names every scene `times` over,
// the later ones copies of the first under names of their own.
fs::path ContentWithScenes(const fs::path& folder, int times)
{
    const fs::path content = folder / "content";
    fs::copy(DRAGRACE_CONTENT_DIR, content, fs::copy_options::recursive);
    std::string list = "{\"scenes\": [";
    for (int copy = 0; copy < times; ++copy)
        for (const std::string& scene : kScenes) {
            const std::string name = copy == 0 ? scene : scene + "_" + std::to_string(copy);
            if (copy > 0)
                fs::copy_file(content / "scenes" / (scene + ".json"),
                              content / "scenes" / (name + ".json"));
            list += (list.back() == '[' ? "\"" : ", \"") + name + "\"";
        }
    std::ofstream(content / "scenes" / "scenes.json") << list << "]}\n";
    return content;
}

// The argument: how many times over the scene list names the game's scenes.
void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    const fs::path folder =
        fs::temp_directory_path() / ("dragrace_start_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string profile = (folder / "p.db").string();
    const std::vector<std::string> game = {
        "--headless",
        "--frames",
        "1",
        "--profile",
        profile,
        "--content",
        ContentWithScenes(folder, static_cast<int>(state.range(0))).string()};
    // The record of the checked content in a cache folder of the benchmark's own; a cache
    // folder that cannot be made keeps no record, and every start checks every scene.
    const std::string cache = (folder / "cache").string();
    const std::string noCache = (folder / "p.db" / "cache").string();
    CacheVariable variable;
    variable.Set(cache);
    bench::RunGameMillis(game); // checks everything once and keeps the record
    std::vector<double> checkedBefore;
    std::vector<double> checkingAll;
    std::vector<double> help;
    for (auto _ : state) {
        variable.Set(cache);
        const double before = bench::RunGameMillis(game);
        variable.Set(noCache);
        const double all = bench::RunGameMillis(game);
        const double bare = bench::RunGameMillis({"--help"});
        if (before < 0.0 || all < 0.0 || bare < 0.0) {
            state.SkipWithError("the game did not run");
            break;
        }
        checkedBefore.push_back(before);
        checkingAll.push_back(all);
        help.push_back(bare);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    const double bare = Median(help);
    state.counters["first_frame_ms"] = Median(checkedBefore);
    state.counters["first_frame_checking_all_ms"] = Median(checkingAll);
    state.counters["help_only_ms"] = bare;
    state.counters["first_frame_over_help_only"] = bare > 0.0 ? Median(checkedBefore) / bare : 0.0;
    state.counters["checking_all_over_help_only"] = bare > 0.0 ? Median(checkingAll) / bare : 0.0;
}
BENCHMARK(BM_ProcessStartToFirstFrame)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("scene_lists")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_StartInsideTheProcess(benchmark::State& state)
{
    const std::string profile = "/tmp/dragrace_start_bench_in_" + std::to_string(getpid()) + ".db";
    // The game keeps its record of the checked content beside the profile, not the player's.
    const std::string cache = profile + "_cache";
    CacheVariable variable;
    variable.Set(cache);
    std::vector<double> start;
    std::vector<double> fingerprint;
    std::vector<double> check;
    std::vector<double> load;
    const std::vector<std::filesystem::path> roots = {DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR};
    for (auto _ : state) {
        {
            app::Options options;
            options.headless = true;
            options.profile = profile;
            const auto begin = Clock::now();
            app::App game(options);
            game.GetLog().SetQuiet(true);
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
            const auto begin = Clock::now();
            benchmark::DoNotOptimize(platform::ContentFingerprint(roots));
            fingerprint.push_back(Millis(begin));
        }
        {
            platform::ContentLoader loader(registry, roots);
            platform::ContentProblems problems;
            const auto begin = Clock::now();
            const auto boot = loader.LoadScene("scenes/boot.json", problems);
            const auto garage = loader.LoadScene("scenes/garage.json", problems);
            benchmark::DoNotOptimize(boot);
            benchmark::DoNotOptimize(garage);
            load.push_back(Millis(begin));
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        unlink((profile + suffix).c_str());
    std::error_code ec;
    fs::remove_all(cache, ec);
    state.counters["fingerprint_ms"] = Median(fingerprint);
    state.counters["start_and_first_frame_ms"] = Median(start);
    state.counters["content_check_ms"] = Median(check);
    state.counters["first_screen_load_ms"] = Median(load);
    state.counters["check_over_load"] = Median(load) > 0.0 ? Median(check) / Median(load) : 0.0;
}
BENCHMARK(BM_StartInsideTheProcess)->Iterations(20)->Unit(benchmark::kMillisecond);

}
