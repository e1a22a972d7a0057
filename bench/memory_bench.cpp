// Memory over an evening of races in one process, every frame drawn as a window draws it: the
// textures the display holds, the heap and the resident set after races 1, 10, 50 and 200, and
// how far race 200 lies above race 10 (the anchor: a game that has shown its cars should hold
// what it held then).
#include "app/app.h"
#include "app/scenario.h"
#include "platform/core/process_memory.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "race_session.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::HeapBytesInUse;
using platform::Megabytes;
using platform::ResidentBytes;

// Drawn frames of each race: the countdown and a second of racing.
constexpr int kFramesPerRace = 300;

bool RunScript(app::App& game, const std::string& script)
{
    app::Scenario scenario;
    std::vector<std::string> errors;
    if (!app::ParseScenario(script, "memory.scenario", scenario, errors))
        return false;
    std::ostringstream out;
    std::ostringstream err;
    return app::RunScenario(scenario, game, out, err) == app::kScenarioPassed;
}

struct Held
{
    double textures = 0.0;
    double sprites = 0.0;
    double heap = 0.0;
    double resident = 0.0;
};

// Races of the hatch and the next four cars in turn, seeds 1 on, each the countdown and a
// second of racing with the gas held, as tests/app/memory_test.cpp races them.
void BM_ManyRacesMemory(benchmark::State& state)
{
    const auto races = static_cast<int>(state.range(0));
    const bench::BenchProfile profile("memory_bench");
    for (auto _ : state) {
        app::App game(bench::RaceOptions(profile));
        game.GetLog().SetQuiet(true);
        if (!game.Start()) {
            state.SkipWithError("the game did not start on race_1");
            return;
        }
        game.Store().SetInt("hatchNitrousStage", 2);
        platform::Display& display = *game.GetDisplay();
        const auto* sprites = game.GetWorld().FindService<platform::DrawSystem>();
        std::map<int, Held> held;
        for (int race = 1; race <= races; ++race) {
            if (!RunScript(game, "key-set int Car " + std::to_string(race % 5) + "\nseed " +
                                     std::to_string(race) +
                                     "\nload race_1\nframes 1\npress HUD/GasButton\n")) {
                state.SkipWithError("a race did not load");
                return;
            }
            for (int frame = 0; frame < kFramesPerRace; ++frame) {
                game.RunFrame();
                game.DrawCurrentFrame();
                display.Present();
            }
            if (race == 1 || race == 10 || race == 50 || race == 200 || race == races)
                held[race] = {Megabytes(display.TextureBytes()), Megabytes(sprites->CachedBytes()),
                              Megabytes(HeapBytesInUse()), Megabytes(ResidentBytes())};
        }
        for (const auto& [race, at] : held) {
            const std::string n = std::to_string(race);
            state.counters["race" + n + "_textures_mb"] = at.textures;
            state.counters["race" + n + "_sprites_mb"] = at.sprites;
            state.counters["race" + n + "_heap_mb"] = at.heap;
            state.counters["race" + n + "_resident_mb"] = at.resident;
        }
        if (held.count(10) != 0) {
            const Held& tenth = held[10];
            const Held& last = held[races];
            state.counters["last_over_race10_heap_mb"] = last.heap - tenth.heap;
            state.counters["last_over_race10_resident_mb"] = last.resident - tenth.resident;
            state.counters["last_over_race10_textures_mb"] = last.textures - tenth.textures;
        }
    }
}
BENCHMARK(BM_ManyRacesMemory)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

}
