// A screen the player only looks at costs no drawing: once the garage has settled, its frames
// are those the window shows already and are neither drawn nor presented, and a screenshot
// taken then is the picture of the frame all the same.
#include "../support/headless_game.h"
#include "app/app.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Frames, each drawn and presented as a window's are.
void Play(testsupport::HeadlessGame& game, int frames)
{
    platform::Display& display = *game.app->GetDisplay();
    for (int frame = 0; frame < frames; ++frame) {
        game.app->RunFrame();
        game.app->DrawCurrentFrame();
        display.Present();
    }
}

TEST(ScreenAtRest, TheSettledGarageIsNotDrawnAgainAndItsScreenshotIsItsPicture)
{
    testsupport::HeadlessGame game("garage");
    ASSERT_TRUE(game.started) << game.LogText();
    platform::Display& display = *game.app->GetDisplay();
    // Its opening: the menu comes in, the car settles on its stand.
    Play(game, 180);
    const std::uint64_t presented = display.FramesPresented();
    const std::uint64_t unchanged = display.FramesUnchanged();
    Play(game, 120);
    EXPECT_EQ(display.FramesPresented(), presented) << "frames of the garage at rest drawn";
    EXPECT_EQ(display.FramesUnchanged(), unchanged + 120);

    // What the screen shows after the frames left out, against the frame drawn afresh for a
    // screenshot.
    const platform::Image shown = display.ReadPixels();
    const testsupport::TempFolder folder("dragrace_screen_at_rest");
    const std::string rest = (folder.Path() / "rest.png").string();
    game.Run("screenshot " + rest + "\n");
    std::string error;
    const platform::Image shot = platform::ReadPng(rest, error);
    ASSERT_EQ(shot.width, shown.width) << error;
    EXPECT_TRUE(shot.rgba == shown.rgba) << "the screen does not show the frame";
    // The next scene draws again.
    game.Run("load race_1\n");
    Play(game, 2);
    EXPECT_EQ(display.FramesPresented(), presented + 2);
}

}
