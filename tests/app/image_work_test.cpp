// What the display does with images while the game runs, every frame drawn as a window draws
// it: in the garage and the race no drawn texture is read back to the processor but the
// pictures composed of a car's parts, and once the race's first frame is drawn nothing is
// decoded, rasterised or scaled again until the race is over: not the world's art as it comes
// into view (a distance board, the finish gantry, a rim's blur, a backfire's flame), nor the
// result dialog and its time slip when they are shown, all made ready as the race loads.
#include "../support/headless_game.h"
#include "platform/core/object.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Runs frames, each drawn and presented, checking that the display reads back no texture but
// composed pictures; once `ready` is set, that no frame decodes or scales an image, naming the
// first that does and what was shown then.
struct Frames
{
    testsupport::HeadlessGame& game;
    bool ready = false;
    int drawn = 0;

    void Draw(int frames)
    {
        platform::Display& display = *game.app->GetDisplay();
        for (int frame = 0; frame < frames; ++frame) {
            const std::uint64_t decoded = display.ImagesDecoded();
            const std::uint64_t resampled = display.TexturesResampled();
            game.app->RunFrame();
            game.app->DrawCurrentFrame();
            display.Present();
            ++drawn;
            ASSERT_EQ(display.TexturesReadBack(), display.PicturesComposed())
                << "a texture read back that was not composed";
            if (!ready)
                continue;
            const platform::Object* dialog = game.World().FindByPath("HUD/FinishTab");
            const char* shown = dialog != nullptr && dialog->Active() ? "the result" : "the race";
            ASSERT_EQ(display.ImagesDecoded(), decoded)
                << "frame " << drawn << " of " << shown << " decoded an image";
            ASSERT_EQ(display.TexturesResampled(), resampled)
                << "frame " << drawn << " of " << shown << " scaled an image";
        }
    }
};

TEST(ImageWork, TheGarageAndTheRaceReadNoTextureBackAndARaceDecodesNothingAfterItsFirstFrame)
{
    testsupport::HeadlessGame game("garage");
    ASSERT_TRUE(game.started) << game.LogText();
    Frames garage{game};
    garage.Draw(60);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // A race driven to its end as the player would: launched with the gas held, shifted four
    // times.
    game.Run("key-set int Car 0\nkey-set int hatchNitrousStage 2\nseed 2\nload race_1\n");
    Frames race{game};
    race.Draw(1);
    race.ready = true;
    race.Draw(89);
    game.Run("press HUD/GasButton\n");
    race.Draw(153);
    for (const int frames : {93, 75, 84, 152}) {
        race.Draw(frames);
        game.Run("click HUD/ShiftButton\n");
    }
    race.Draw(1500);
    ASSERT_FALSE(::testing::Test::HasFailure());
    game.Run("expect-active HUD/FinishTab true\n");
    race.Draw(60);
    game.Run("click HUD/FinishTab/Dialog/SlipButton\n");
    race.Draw(60);
    game.Run("expect-active HUD/FinishTab/Slip true\n");
}

}
