// What the display does with images while the game runs, every frame drawn as a window draws
// it: in the garage and the race no drawn texture is read back to the processor but the
// pictures composed of a car's parts, and the result dialog and its time slip decode and
// rasterise nothing when they are shown, their images made ready as the race loads.
#include "../support/headless_game.h"
#include "platform/core/object.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Runs frames, each drawn and presented, checking that the display reads back no texture but
// composed pictures; the images decoded when `shownPath` was first seen shown.
struct Frames
{
    testsupport::HeadlessGame& game;
    const char* shownPath = nullptr;
    std::uint64_t decodedBeforeShown = 0;
    bool shown = false;

    void Draw(int frames)
    {
        platform::Display& display = *game.app->GetDisplay();
        for (int frame = 0; frame < frames; ++frame) {
            const std::uint64_t decoded = display.ImagesDecoded();
            game.app->RunFrame();
            game.app->DrawCurrentFrame();
            display.Present();
            ASSERT_EQ(display.TexturesReadBack(), display.PicturesComposed())
                << "a texture read back that was not composed";
            const platform::Object* o =
                shownPath != nullptr ? game.World().FindByPath(shownPath) : nullptr;
            if (!shown && o != nullptr && o->Active()) {
                shown = true;
                decodedBeforeShown = decoded;
            }
        }
    }
};

TEST(ImageWork, TheGarageAndTheRaceReadNoTextureBackAndTheResultDecodesNothing)
{
    testsupport::HeadlessGame game("garage");
    ASSERT_TRUE(game.started) << game.LogText();
    platform::Display& display = *game.app->GetDisplay();
    Frames garage{game};
    garage.Draw(60);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // A race driven to its end as the player would: launched with the gas held, shifted four
    // times.
    game.Run("key-set int Car 0\nkey-set int hatchNitrousStage 2\nseed 2\nload race_1\n");
    Frames race{game, "HUD/FinishTab"};
    race.Draw(90);
    game.Run("press HUD/GasButton\n");
    race.Draw(153);
    for (const int frames : {93, 75, 84, 152}) {
        race.Draw(frames);
        game.Run("click HUD/ShiftButton\n");
    }
    race.Draw(1500);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(race.shown) << "no result dialog";
    race.Draw(60);
    game.Run("click HUD/FinishTab/Dialog/SlipButton\n");
    race.Draw(60);
    game.Run("expect-active HUD/FinishTab/Slip true\n");
    EXPECT_EQ(display.ImagesDecoded(), race.decodedBeforeShown)
        << "images decoded for the result dialog or its time slip";
}

}
