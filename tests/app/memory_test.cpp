// Race after race in one process, every frame drawn as a window draws it: the textures the
// display holds and the heap stay within a budget and stop growing once the game has shown its
// cars, so a player who races all evening does not run the phone out of memory.
#include "../support/headless_game.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kRaces = 50;
// Drawn frames of each race: the countdown and a second of racing.
constexpr int kFramesPerRace = 300;
// The textures of the cars and the strip at 1280 × 720 come to about 30 MB; every race of
// the evening stays within this, and the last within a few megabytes of the tenth.
constexpr std::size_t kMaxTextureBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxGrowthBytes = std::size_t{5} << 20;
// The heap moves a few megabytes from race to race; what each race left behind (a pixel mask
// kept for every texture ever released) passed this by the twentieth race.
constexpr std::size_t kMaxHeapGrowthBytes = std::size_t{5} << 20;

double Megabytes(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The process's resident memory, bytes; printed beside the textures, never tested: the C
// library keeps freed memory as it likes.
std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes the C library has handed out and not had back, its large blocks (mapped apart)
// with the rest; 0 where it cannot say.
std::size_t HeapBytesInUse()
{
#if defined(__GLIBC__)
    return mallinfo2().uordblks + mallinfo2().hblkhd;
#else
    return 0;
#endif
}

TEST(ManyRaces, HoldTheirTexturesWithinABudget)
{
    testsupport::HeadlessGame game(
        "race_1", [](platform::ProfileStore& store) { store.SetInt("hatchNitrousStage", 2); });
    ASSERT_TRUE(game.started) << game.LogText();
    platform::Display& display = *game.app->GetDisplay();
    std::size_t atTenth = 0;
    std::size_t heapAtTenth = 0;
    for (int race = 1; race <= kRaces; ++race) {
        // Each race another car of the player's and another opponent.
        game.Run("key-set int Car " + std::to_string(race % 5) + "\nseed " + std::to_string(race) +
                 "\nload race_1\nframes 1\n");
        ASSERT_FALSE(::testing::Test::HasFailure());
        game.Run("press HUD/GasButton\n");
        for (int frame = 0; frame < kFramesPerRace; ++frame) {
            game.app->RunFrame();
            game.app->DrawCurrentFrame();
            display.Present();
        }
        const std::size_t bytes = display.TextureBytes();
        const std::size_t heap = HeapBytesInUse();
        if (race == 1 || race == 10 || race == kRaces)
            std::cout << "race " << race << ": textures " << Megabytes(bytes) << " MB (sprites "
                      << Megabytes(game.World().FindService<platform::DrawSystem>()->CachedBytes())
                      << " MB), heap " << Megabytes(heap) << " MB, resident "
                      << Megabytes(ResidentBytes()) << " MB\n";
        EXPECT_LE(bytes, kMaxTextureBytes) << "race " << race;
        if (race == 10) {
            atTenth = bytes;
            heapAtTenth = heap;
        }
        if (race > 10) {
            EXPECT_LE(bytes, atTenth + kMaxGrowthBytes) << "race " << race;
            ASSERT_LE(heap, heapAtTenth + kMaxHeapGrowthBytes)
                << "race " << race << ": the heap held " << Megabytes(heap) << " MB, "
                << Megabytes(heapAtTenth) << " MB at the tenth";
        }
    }
}

}
