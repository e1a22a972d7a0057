// Race after race in one process, every frame drawn as a window draws it: the textures the
// display holds and the heap stay within a budget and stop growing once the game has shown its
// cars, so a player who races all evening does not run the phone out of memory.
#include "../support/headless_game.h"
#include "platform/core/process_memory.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>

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

using platform::HeapBytesInUse;
using platform::Megabytes;
using platform::ResidentBytes;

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
