/*
 * Times the car simulation without drawing, once per step and once per whole run. Both benchmarks
 * build a Strip, which wires the services, loads the scene, places a car at the start object and
 * then moves only when Step is called. Step advances the world by one frame and then decides on a
 * gear shift, so the car drives itself. One benchmark times steps after a warm-up, the other steps
 * until Finished reports the distance covered.
 */
#include "app/components.h"
#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "vehicle/car.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr float kQuarterMile = 629.7f;

// One stock car on the headless strip, wired as the game wires a headless run (physics, audio
// on the silent service, a profile in memory), one fixed step per frame.
class Strip
{
public:
    explicit Strip(const std::string& carName)
        : services(Wire(log, registry)), world(services->World()), scenes(services->Scenes())
    {
        platform::ContentProblems problems;
        scenes.LoadList("scenes/scenes.json", problems);
        scenes.LoadNow("strip", problems);
        auto prefab = services->Loader().LoadTemplate("cars/" + carName + ".json", problems);
        const platform::Object* start = world.FindByName("start");
        platform::Object& object =
            world.Instantiate(prefab->root, start ? start->Position() : platform::Vec3{}, 0.0f);
        object.SetName(prefab->root.name);
        car = object.Get<vehicle::car>();
        body = &object;
        car->Clutch = false;
        // This step comes before startX is read, so any movement during set-up does not count
        // towards the distance.
        Step(); // set-up
        startX = body->Position().x;
    }
    void Step()
    {
        world.RunFrame(platform::kStepTicks);
        world.EndFrame();
        // Shift at the limiter as the strip test's driver does.
        const float k = static_cast<float>(car->MaxRPM) / 7000.0f;
        // With MaxRPM 7000, k is 1 and a shift starts once the pitch passes 0.99. The cast to int
        // comes before the subtraction, so an empty Gears gives -1 and no shift, not a huge
        // unsigned bound.
        if (!car->Clutch && car->EngineSound && car->EngineSound->pitch > k * 0.99f &&
            car->g < static_cast<int>(car->Gears.size()) - 1)
            body->StartRoutine(car->ShiftUp());
    }
    bool Finished() const { return body->Position().x - startX >= kQuarterMile; }

    static std::unique_ptr<app::GameServices> Wire(platform::Log& log,
                                                   platform::ComponentRegistry& registry)
    {
        log.SetQuiet(true);
        app::RegisterComponents(registry);
        app::ServiceConfig config;
        config.contentRoots = {DRAGRACE_CONTENT_DIR, DRAGRACE_GENERATED_DIR};
        return app::WireServices(config, registry, log);
    }

    // The order of these members matters: Wire uses log and registry while services is
    // initialised, and the two references below are then taken from services.
    platform::Log log;
    platform::ComponentRegistry registry;
    std::unique_ptr<app::GameServices> services;
    platform::World& world;
    platform::SceneManager& scenes;
    vehicle::car* car = nullptr;
    platform::Object* body = nullptr;
    float startX = 0.0f;
};

// One fixed step of one car mid-run: its drivetrain plus the world step.
void BM_CarStep(benchmark::State& state)
{
    Strip strip("coupe");
    for (int i = 0; i < 200; ++i)
        strip.Step();
    for (auto _ : state)
        strip.Step();
    // The inverted rate is seconds per step: 1000 steps in 0.002 s give 2e-6.
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CarStep);

// A whole stock quarter mile, start to finish line.
void BM_StripRun(benchmark::State& state)
{
    std::int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto strip = std::make_unique<Strip>("coupe");
        state.ResumeTiming();
        // The count runs on across iterations, so the cap bounds all runs together and ends the
        // loop even if a car never finishes.
        while (!strip->Finished() && steps < 100000) {
            strip->Step();
            ++steps;
        }
        state.PauseTiming();
        strip.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StripRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}
