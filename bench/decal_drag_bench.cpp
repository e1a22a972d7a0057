// The game-thread cost of one frame of a decal drag in the garage: the pointer's movement read,
// the decal moved on the fixed step and its two placement keys stored, and the end of the frame
// that hands them to the profile's writer. Beside it, the same two keys committed by the game
// thread itself as one bare SQLite transaction (WAL, synchronous=NORMAL), and the whole
// headless frame of the garage around the drag.
#include "bare_sqlite.h"

#include "app/app.h"
#include "app/command_line.h"
#include "garage/main_menu.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/input/input.h"
#include "platform/store/profile_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// The garage of a first run with the decal editor open on its preview and the mouse button
// held on the screen, below the car.
struct DragSession
{
    explicit DragSession(const bench::BenchFolder& folder)
    {
        app::Options options;
        options.headless = true;
        options.scene = "garage";
        options.profile = (folder.Dir() / "profile.db").string();
        game = std::make_unique<app::App>(options);
        game->GetLog().SetQuiet(true);
        if (!game->Start())
            return;
        for (int i = 0; i < 90; ++i)
            game->RunFrame();
        platform::Object* controller = game->GetWorld().FindByPath("main_menu");
        menu = controller ? controller->Get<garage::main_menu>() : nullptr;
        if (!menu)
            return;
        menu->GoDecals();
        game->RunFrame();
        game->GetInput().SetTouchDevice(false);
        game->GetInput().BeginFrame(
            {platform::MouseButtonEvent{platform::MouseButton::Left, true, 640, 490, false}});
    }

    // One pixel of the pointer's movement, alternately right and left, as this frame's events.
    std::vector<platform::InputEvent> Movement()
    {
        step = -step;
        x += step;
        return {platform::MouseMoveEvent{x, 490, step, 0, false}};
    }

    std::unique_ptr<app::App> game;
    garage::main_menu* menu = nullptr;
    float x = 640.0f;
    float step = 1.0f;
};

// Frames as the game runs them: the writer has finished the last frame's commit (the pause,
// not timed) before the next frame starts. Each iteration times one drag frame of the garage's
// controller and one bare transaction of the same keys; the iteration time is the drag frame's.
void BM_DecalDragFrameBesideBareTransaction(benchmark::State& state)
{
    bench::BenchFolder folder;
    DragSession session(folder);
    if (!session.menu) {
        state.SkipWithError("the garage did not open its decal editor");
        return;
    }
    platform::Input& input = session.game->GetInput();
    platform::ProfileStore& store = session.game->Store();
    bench::BareSqlite bare(folder.Dir() / "bare.db", "hatchDecal0PosX", "hatchDecal0PosY");
    Clock::duration dragTime{};
    Clock::duration controllerTime{};
    Clock::duration bareTime{};
    float last = store.GetFloat("hatchDecal0PosX");
    double moves = 0.0;
    for (auto _ : state) {
        const std::vector<platform::InputEvent> events = session.Movement();
        const auto start = Clock::now();
        input.BeginFrame(events);
        session.menu->OnFrame();
        session.menu->OnFixedStep();
        const auto moved = Clock::now();
        store.EndFrame();
        const auto dragEnd = Clock::now();
        controllerTime += moved - start;
        bare.Frame(store.GetFloat("hatchDecal0PosX"), store.GetFloat("hatchDecal0PosY"));
        const auto bareEnd = Clock::now();
        moves += store.GetFloat("hatchDecal0PosX") != last ? 1.0 : 0.0;
        last = store.GetFloat("hatchDecal0PosX");
        dragTime += dragEnd - start;
        bareTime += bareEnd - dragEnd;
        state.SetIterationTime(std::chrono::duration<double>(dragEnd - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["drag_us_per_frame"] = Microseconds(dragTime) / frames;
    // Of which the input, the move and the two keys set in memory, before the end of the frame.
    state.counters["controller_us_per_frame"] = Microseconds(controllerTime) / frames;
    state.counters["bare_us_per_frame"] = Microseconds(bareTime) / frames;
    state.counters["bare_over_drag"] = Microseconds(bareTime) / Microseconds(dragTime);
    // Every frame moves the decal: the measured frames are drags.
    state.counters["moved_share"] = moves / frames;
}
// A fixed count: the untimed pauses would otherwise stretch a repetition to tens of seconds.
BENCHMARK(BM_DecalDragFrameBesideBareTransaction)
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// The whole headless frame of the garage with a drag in it: every hook, the car's physics, the
// UI and the end of the frame, without drawing.
void BM_GarageFrameWithADrag(benchmark::State& state)
{
    bench::BenchFolder folder;
    DragSession session(folder);
    if (!session.menu) {
        state.SkipWithError("the garage did not open its decal editor");
        return;
    }
    platform::Display* display = session.game->GetDisplay();
    for (auto _ : state) {
        for (const platform::InputEvent& event : session.Movement())
            display->PushEvent(event);
        session.game->RunFrame();
    }
}
BENCHMARK(BM_GarageFrameWithADrag)->Unit(benchmark::kMicrosecond);

}
