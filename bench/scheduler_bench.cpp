#include "platform/core/world.h"

#include <benchmark/benchmark.h>

namespace {

using platform::Component;
using platform::Routine;
using platform::Wait;

// A gear change's shape: one step, a wait, one step.
class Shifter : public Component
{
public:
    int gear = 0;
    Routine Shift()
    {
        ++gear;
        co_await Wait{0.01f};
        --gear;
    }
    Routine Forever()
    {
        for (;;)
            co_await Wait{0.0f};
    }
};

// Starting a routine (run to its first wait) and ending it on the next frame.
void BM_RoutineStartAndResume(benchmark::State& state)
{
    platform::Log log;
    platform::World world(log, 1);
    auto& shifter = world.CreateObject("car").AddComponent<Shifter>();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            shifter.StartRoutine(shifter.Shift());
        world.RunFrame(platform::kTicksPerSecond / 60);
        world.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_routine"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineStartAndResume)->Arg(1)->Arg(16)->Arg(256);

// The frame cost of routines that wait and resume every frame, per routine.
void BM_RoutineResumeEachFrame(benchmark::State& state)
{
    platform::Log log;
    platform::World world(log, 1);
    auto& shifter = world.CreateObject("car").AddComponent<Shifter>();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        shifter.StartRoutine(shifter.Forever());
    for (auto _ : state) {
        world.RunFrame(platform::kTicksPerSecond / 60);
        world.EndFrame();
    }
    state.counters["per_routine"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResumeEachFrame)->Arg(16)->Arg(256);

}
