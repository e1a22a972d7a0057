/*
 * Feeds Input hand-made event lists, one BeginFrame call per frame, and checks what it then
 * reports for keys, touches and the mouse. Held state must outlast the frame that set it, while
 * presses, deltas and axes cover the latest BeginFrame only. Events count y downwards, and Input
 * flips it with the height given to SetScreenHeight.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(Input, KeysGoDownOnceAndRepeatsDoNotCount)
{
    Input input;
    input.BeginFrame({KeyEvent{Key::LeftShift, true, false}});
    EXPECT_TRUE(input.KeyDown(Key::LeftShift));
    EXPECT_TRUE(input.KeyHeld(Key::LeftShift));
    input.BeginFrame({KeyEvent{Key::LeftShift, true, true}});
    EXPECT_FALSE(input.KeyDown(Key::LeftShift));
    EXPECT_TRUE(input.KeyHeld(Key::LeftShift));
    input.BeginFrame({KeyEvent{Key::LeftShift, false, false}, KeyEvent{Key::Escape, true, false}});
    EXPECT_FALSE(input.KeyHeld(Key::LeftShift));
    EXPECT_TRUE(input.KeyDown(Key::Escape));
}

TEST(Input, TouchesFollowTheFirstFingerWithYUp)
{
    Input input;
    input.SetScreenHeight(720);
    input.BeginFrame({FingerEvent{FingerPhase::Down, 7, 100, 700, 0, 0}});
    ASSERT_EQ(input.TouchCount(), 1);
    // y is 720 - 700 = 20, counted from the bottom edge.
    EXPECT_EQ(input.TouchPosition(), (Vec2{100, 20}));
    // Two moves in one frame add up; the delta is per frame, y up.
    input.BeginFrame({FingerEvent{FingerPhase::Motion, 7, 110, 690, 10, -10},
                      FingerEvent{FingerPhase::Motion, 7, 115, 680, 5, -10},
                      FingerEvent{FingerPhase::Down, 8, 500, 500, 0, 0}});
    EXPECT_EQ(input.TouchCount(), 2);
    // x is 10 + 5 and y is 10 + 10 after the flip; finger 8 landing adds nothing.
    EXPECT_EQ(input.TouchDelta(), (Vec2{15, 20}));
    input.BeginFrame({});
    EXPECT_EQ(input.TouchDelta(), (Vec2{0, 0}));
    EXPECT_TRUE(input.FingerHeld(7));
    input.BeginFrame({FingerEvent{FingerPhase::Up, 7, 115, 680, 0, 0}});
    // Finger 8, still down, takes over the position: y is 720 - 500 = 220.
    EXPECT_EQ(input.TouchPosition(), (Vec2{500, 220}));
    EXPECT_FALSE(input.FingerHeld(7));
    EXPECT_TRUE(input.FingerHeld(8));
}

TEST(Input, MouseAxesAreWorldUnitsOfThisFrame)
{
    Input input;
    input.SetScreenHeight(720);
    input.SetWorldScale(50);
    input.BeginFrame({MouseButtonEvent{MouseButton::Left, true, 10, 10, false},
                      MouseMoveEvent{60, 110, 50, 100, false}});
    EXPECT_TRUE(input.MouseHeld());
    // 50 pixels at a scale of 50 give 1; 100 pixels downwards give -2.
    EXPECT_FLOAT_EQ(input.Axis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(input.Axis("Mouse Y"), -2.0f);
    EXPECT_EQ(input.PointerPosition(), (Vec2{60, 610}));
    // Mouse events made up from touches are not a mouse.
    input.BeginFrame({MouseButtonEvent{MouseButton::Left, false, 0, 0, true}});
    EXPECT_TRUE(input.MouseHeld());
    EXPECT_FLOAT_EQ(input.Axis("Mouse X"), 0.0f);
}

}
