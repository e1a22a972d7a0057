#include "bare_sqlite.h"

#include "platform/store/profile_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// The game-thread cost of a frame of a decal drag (two float keys written, then the end of the
// frame), against what the same two keys would cost committed by the game thread itself as one
// SQLite transaction (WAL, synchronous=NORMAL).

namespace {

using Clock = std::chrono::steady_clock;
using bench::BareSqlite;
using bench::BenchFolder;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Frames as the game runs them: the writer has finished the last frame's commit (the pause,
// not timed) before the next frame starts. Each iteration times one store frame and one bare
// transaction of the same keys; the iteration time is the store frame's.
void BM_DragFrameBesideBareTransaction(benchmark::State& state)
{
    BenchFolder folder;
    platform::Log log;
    log.SetQuiet(true);
    auto store = platform::ProfileStore::Open(folder.Dir() / "profile.db", log);
    BareSqlite bare(folder.Dir() / "bare.db", "coupeDecal0PosX", "coupeDecal0PosY");
    float x = 0.0f;
    Clock::duration storeTime{};
    Clock::duration bareTime{};
    for (auto _ : state) {
        x += 0.01f;
        const auto start = Clock::now();
        store->SetFloat("coupeDecal0PosX", x);
        store->SetFloat("coupeDecal0PosY", -x);
        store->EndFrame();
        const auto storeEnd = Clock::now();
        bare.Frame(x, -x);
        const auto bareEnd = Clock::now();
        storeTime += storeEnd - start;
        bareTime += bareEnd - storeEnd;
        state.SetIterationTime(std::chrono::duration<double>(storeEnd - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["store_us_per_frame"] = Microseconds(storeTime) / frames;
    state.counters["bare_us_per_frame"] = Microseconds(bareTime) / frames;
    state.counters["bare_over_store"] = Microseconds(bareTime) / Microseconds(storeTime);
}
// A fixed count: the untimed pauses would otherwise stretch a repetition to tens of seconds.
BENCHMARK(BM_DragFrameBesideBareTransaction)
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// Frames back to back, far faster than the writer commits: the changes merge into the batch
// still waiting for the writer, as they do when the disk is slow.
void BM_DragFrameBackToBack(benchmark::State& state)
{
    BenchFolder folder;
    platform::Log log;
    log.SetQuiet(true);
    auto store = platform::ProfileStore::Open(folder.Dir() / "profile.db", log);
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        store->SetFloat("coupeDecal0PosX", x);
        store->SetFloat("coupeDecal0PosY", -x);
        store->EndFrame();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DragFrameBackToBack)->Unit(benchmark::kMicrosecond);

}
