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

// A pad's buttons count as keys do, over every pad plugged in; a pad pulled out lets go of what
// it held (the race's rev on A stops with it), and B is the back key.
TEST(Input, PadButtonsAndAxesHoldUntilReleasedOrUnplugged)
{
    Input input;
    input.BeginFrame({PadDeviceEvent{1, true}, PadDeviceEvent{2, true},
                      PadButtonEvent{1, PadButton::A, true},
                      PadAxisEvent{2, PadAxis::RightTrigger, 0.8f},
                      PadAxisEvent{1, PadAxis::RightTrigger, 0.2f}});
    EXPECT_EQ(input.PadCount(), 2);
    EXPECT_TRUE(input.PadDown(PadButton::A));
    EXPECT_TRUE(input.PadHeld(PadButton::A));
    EXPECT_FLOAT_EQ(input.PadAxisValue(PadAxis::RightTrigger), 0.8f) << "the furthest pulled";
    EXPECT_FALSE(input.BackDown());
    input.BeginFrame(
        {PadButtonEvent{2, PadButton::B, true}, PadButtonEvent{2, PadButton::B, false}});
    EXPECT_FALSE(input.PadDown(PadButton::A));
    EXPECT_TRUE(input.PadHeld(PadButton::A));
    EXPECT_TRUE(input.BackDown()) << "a tap within one frame counts";
    EXPECT_FALSE(input.BackHeld());
    input.BeginFrame({PadDeviceEvent{1, false}, PadDeviceEvent{2, false}});
    EXPECT_EQ(input.PadCount(), 0);
    EXPECT_FALSE(input.PadHeld(PadButton::A));
    EXPECT_FLOAT_EQ(input.PadAxisValue(PadAxis::RightTrigger), 0.0f);
    input.BeginFrame({PadButtonEvent{3, PadButton::Y, true}});
    input.ReleaseAll();
    EXPECT_FALSE(input.PadHeld(PadButton::Y));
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

TEST(Input, ThePointerDragsOnlyWithTheButtonDown)
{
    Input input;
    input.SetScreenHeight(720);
    // The pointer comes to the decal and presses there within one frame, then drags on: only
    // what it moved after the press is a drag.
    input.BeginFrame({MouseMoveEvent{60, 110, 50, 100, false},
                      MouseButtonEvent{MouseButton::Left, true, 60, 110, false},
                      MouseMoveEvent{70, 100, 10, -10, false}});
    EXPECT_TRUE(input.MouseHeld());
    EXPECT_EQ(input.PointerDelta(), (Vec2{60, -90}));
    EXPECT_EQ(input.PointerDragDelta(), (Vec2{10, 10}));
    EXPECT_EQ(input.PointerPosition(), (Vec2{70, 620}));
    // It lets go and moves away within the next frame: the move before the release drags.
    input.BeginFrame({MouseMoveEvent{75, 100, 5, 0, false},
                      MouseButtonEvent{MouseButton::Left, false, 75, 100, false},
                      MouseMoveEvent{300, 400, 225, 300, false}});
    EXPECT_FALSE(input.MouseHeld());
    EXPECT_EQ(input.PointerDragDelta(), (Vec2{5, 0}));
    input.BeginFrame({MouseMoveEvent{310, 400, 10, 0, false}});
    EXPECT_EQ(input.PointerDragDelta(), (Vec2{0, 0}));
    // Mouse events made up from touches are not a mouse.
    input.BeginFrame({MouseButtonEvent{MouseButton::Left, true, 0, 0, true},
                      MouseMoveEvent{20, 20, 10, 10, true}});
    EXPECT_FALSE(input.MouseHeld());
    EXPECT_FALSE(input.MousePressed());
    EXPECT_EQ(input.PointerDragDelta(), (Vec2{0, 0}));
}

TEST(Input, APressShorterThanAFrameIsSeenInThatFrame)
{
    Input input;
    input.SetScreenHeight(720);
    input.BeginFrame({MouseMoveEvent{400, 300, 0, 0, false},
                      MouseButtonEvent{MouseButton::Left, true, 400, 300, false},
                      MouseButtonEvent{MouseButton::Left, false, 400, 300, false},
                      FingerEvent{FingerPhase::Down, 3, 100, 700, 0, 0},
                      FingerEvent{FingerPhase::Up, 3, 100, 700, 0, 0}});
    EXPECT_FALSE(input.MouseHeld());
    EXPECT_TRUE(input.MousePressed());
    EXPECT_EQ(input.MousePressPosition(), (Vec2{400, 420}));
    EXPECT_EQ(input.TouchCount(), 0);
    EXPECT_TRUE(input.TouchBegan());
    EXPECT_EQ(input.TouchBeganPosition(), (Vec2{100, 20}));
    input.BeginFrame({});
    EXPECT_FALSE(input.MousePressed());
    EXPECT_FALSE(input.TouchBegan());
    // A finger that moves and lifts within a frame keeps its movement for that frame.
    input.BeginFrame({FingerEvent{FingerPhase::Down, 4, 100, 700, 0, 0}});
    input.BeginFrame({FingerEvent{FingerPhase::Motion, 4, 130, 700, 30, 0},
                      FingerEvent{FingerPhase::Up, 4, 130, 700, 0, 0}});
    EXPECT_EQ(input.TouchDelta(), (Vec2{30, 0}));
    input.ReleaseAll();
    EXPECT_EQ(input.TouchDelta(), (Vec2{0, 0}));
}

}
