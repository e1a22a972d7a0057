/*
 * Exercises the UI layer end to end: placing rectangles, choosing which control takes a press,
 * calling bound operations, checking scene JSON and drawing to an offscreen display. Most tests
 * build controls under a canvas, bind them to a recording component, send input events and compare
 * the recorded call text with an exact list. Rectangles hold nothing useful until a layout has
 * run, so tests that read them call Layout or run a whole frame first. Screen points go in with y
 * up, while ScreenRect comes back with y down from the top left. Larger sets of cases are tables
 * that feed one parameterised test each.
 */
#include "../../support/temp_folder.h"
#include "platform/ui/ui_system.h"

#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::Button;
using platform::Color;
using platform::FingerEvent;
using platform::FingerPhase;
using platform::InputEvent;
using platform::Object;
using platform::PixelSize;
using platform::RectPx;
using platform::UIBinding;
using platform::UIControl;
using platform::UIRect;
using platform::Vec2;

constexpr platform::Ticks kFrame = platform::kTicksPerSecond / 60;
const PixelSize kDesktop{1280, 720};
const PixelSize kPhone{2400, 1080};

// Stands in for the race HUD: records every call its controls make.
class Hud : public platform::Component
{
public:
    // Holds the calls in the order they were made, as text. Tests compare it whole, so an extra,
    // missing or reordered call fails, and a change to the wording below breaks the expected
    // lists.
    std::vector<std::string> calls;
    void SetGas(bool on) { calls.push_back(std::string("SetGas ") + (on ? "true" : "false")); }
    void ShotNitrous(int value) { calls.push_back("ShotNitrous " + std::to_string(value)); }
    void ShiftUp() { calls.push_back("ShiftUp"); }
    // FormatFloat gives "360" for a whole number, where std::to_string would give "360.000000";
    // the slider tests expect the short form.
    void SetHue(float hue) { calls.push_back("SetHue " + platform::FormatFloat(hue)); }
    void SetName(std::string name) { calls.push_back("SetName " + name); }
    void Join(std::string address) { calls.push_back("Join " + address); }
};

// The strings given here are the names that Bind and the scene JSON look up. The five parameter
// kinds (bool, int, none, float, string) are what the refused-binding table plays against, so
// changing a signature changes the messages expected there.
void RegisterHud(platform::ComponentRegistry& registry)
{
    registry.Register<Hud>("hud")
        .Operation("SetGas", &Hud::SetGas)
        .Operation("ShotNitrous", &Hud::ShotNitrous)
        .Operation("ShiftUp", &Hud::ShiftUp)
        .Operation("SetHue", &Hud::SetHue)
        .Operation("SetName", &Hud::SetName)
        .Operation("Join", &Hud::Join);
}

::testing::AssertionResult RectNear(RectPx actual, RectPx expected)
{
    // Wide enough for the phone expectations, which are written to three decimals, yet far below a
    // visible shift.
    constexpr float kTolerance = 0.01f; // pixels
    // One side out of tolerance is enough to fail; the message then gives both rectangles whole.
    if (std::fabs(actual.x - expected.x) > kTolerance ||
        std::fabs(actual.y - expected.y) > kTolerance ||
        std::fabs(actual.w - expected.w) > kTolerance ||
        std::fabs(actual.h - expected.h) > kTolerance)
        return ::testing::AssertionFailure()
               << "got {" << actual.x << ", " << actual.y << ", " << actual.w << ", " << actual.h
               << "}, expected {" << expected.x << ", " << expected.y << ", " << expected.w << ", "
               << expected.h << "}";
    return ::testing::AssertionSuccess();
}

// A world with a UI system and one canvas, built in code. Points are screen pixels with the
// origin at the bottom left, y up, as Input gives them; the helpers turn them into events.
class UI : public ::testing::Test
{
public:
    // The order matters: the component types must be registered before Find("hud") can make one,
    // and the UI system is built on a world that already exists. No screen size is set, and the
    // tests that leave it so count on 1280 x 720, with the centre at (640, 360).
    UI()
    {
        // Tests still read what was logged through Lines().
        log.SetQuiet(true);
        platform::RegisterUIComponents(registry);
        RegisterHud(registry);
        world = std::make_unique<platform::World>(log, 1);
        ui = std::make_unique<platform::UISystem>(*world);
        canvasObject = &world->CreateObject("HUD");
        canvas = &canvasObject->AddComponent<platform::Canvas>();
        // Made through the registry, so that the component carries the type name "hud" by which
        // bindings find it. The cast holds because RegisterHud ties that name to Hud.
        hud =
            static_cast<Hud*>(&canvasObject->AttachComponent(registry.Find("hud")->Make(), "hud"));
    }
    // The world goes first: freeing its objects reaches the UI system.
    ~UI() override { world.reset(); }

    // Adds a rectangle under the given parent, or under the canvas object when the parent is null.
    // Anchor is a fraction of the parent's rectangle, pivot a fraction of its own, and position
    // the offset from the one to the other in the canvas's reference pixels. It is not placed on
    // the screen yet; that takes a layout.
    Object& Element(const std::string& name, Object* parent, Vec2 anchor, Vec2 pivot, Vec2 size,
                    Vec2 position = {})
    {
        Object& o = world->CreateObject(name, parent ? parent : canvasObject);
        auto& rect = o.AddComponent<UIRect>();
        rect.anchor = anchor;
        rect.pivot = pivot;
        rect.size = size;
        o.SetLocalPosition({position.x, position.y, 0.0f});
        return o;
    }
    Button& AddButton(Object& o) { return o.AddComponent<Button>(); }
    // Makes a binding to the recording component on the canvas object. Leave out the argument for
    // operations that take none and for sliders and text fields, which pass their own value.
    UIBinding Bind(const std::string& operation, platform::OperationArg arg = {})
    {
        return {canvasObject, "hud", registry.Find("hud")->FindOperation(operation),
                std::move(arg)};
    }

    // Read from the UI system at each call, so points still convert rightly after the screen size
    // changes.
    float Height() const { return static_cast<float>(ui->ScreenSize().height); }
    InputEvent MouseButton(bool down, Vec2 p) const
    {
        // Events count y down from the top, so the height is taken off: on a 720 pixel screen the
        // point (100, 100) is sent as y 620.
        return platform::MouseButtonEvent{platform::MouseButton::Left, down, p.x, Height() - p.y,
                                          false};
    }
    InputEvent Finger(FingerPhase phase, std::int64_t id, Vec2 p) const
    {
        return FingerEvent{phase, id, p.x, Height() - p.y, 0.0f, 0.0f};
    }
    // Hands the list over as one batch, in order, and runs no world frame, so what a test sees
    // afterwards comes from event handling alone.
    void Send(std::vector<InputEvent> events) { ui->HandleEvents(events); }
    // Advances the world by one frame without sending input or drawing. The case of a control
    // hidden while held relies on it to bring the release call.
    void Frame()
    {
        world->RunFrame(kFrame);
        world->EndFrame();
    }

    // Declared first and so destroyed last: the world is built with a reference to it.
    platform::Log log;
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<platform::UISystem> ui;
    // This and the two pointers after it point into objects the world owns. They dangle once the
    // world is reset.
    Object* canvasObject = nullptr;
    platform::Canvas* canvas = nullptr;
    Hud* hud = nullptr;
};

// One element and where it must land on two screens. Inputs are reference pixels with y up; the
// expected rectangles are output pixels with y down. For BottomLeftCorner on the desktop, y is 720
// - 20 - 100 = 600; on the phone x is 20 × 1.67705 = 33.541 and y is 1080 - 120 × 1.67705 =
// 878.754.
struct LayoutCase
{
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    Vec2 anchor;
    Vec2 pivot;
    Vec2 size;
    Vec2 position;
    RectPx desktop;
    RectPx phone;
};
// GoogleTest finds this by argument type and prints the case's name in reports in place of the
// struct's raw bytes. The other case structs do the same.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// The phone's canvas scale is √(2400/1280 × 1080/720) = 1.67705 output pixels per reference
// pixel: the layout neither overflows the short side nor shrinks to the narrow one.
const LayoutCase kLayouts[] = {
    {"BottomLeftCorner",
     {0, 0},
     {0, 0},
     {200, 100},
     {20, 20},
     {20, 600, 200, 100},
     {33.541f, 878.754f, 335.410f, 167.705f}},
    {"BottomRightCorner",
     {1, 0},
     {1, 0},
     {200, 100},
     {-20, 20},
     {1060, 600, 200, 100},
     {2031.049f, 878.754f, 335.410f, 167.705f}},
    {"TopRightCorner",
     {1, 1},
     {1, 1},
     {200, 100},
     {-20, -20},
     {1060, 20, 200, 100},
     {2031.049f, 33.541f, 335.410f, 167.705f}},
    {"TopCentre",
     {0.5f, 1},
     {0.5f, 1},
     {400, 80},
     {0, -10},
     {440, 10, 400, 80},
     {864.590f, 16.771f, 670.820f, 134.164f}},
    {"AboveTheCentre",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {300, 200},
     {0, 50},
     {490, 210, 300, 200},
     {948.442f, 288.442f, 503.115f, 335.410f}},
};

// Joins the world fixture with a table row. WithParamInterface adds the parameter without bringing
// in a second ::testing::Test base.
class AnchoredLayout : public UI, public ::testing::WithParamInterface<LayoutCase>
{};

TEST_P(AnchoredLayout, KeepsItsPlaceOnADesktopAndOnAWidePhone)
{
    const LayoutCase& c = GetParam();
    // The reference is held over both layouts, so the second one also shows that a new screen size
    // alone moves an element whose own fields did not change.
    const UIRect& rect =
        *Element("control", nullptr, c.anchor, c.pivot, c.size, c.position).Get<UIRect>();
    ui->SetScreenSize(kDesktop);
    ui->Layout();
    EXPECT_TRUE(RectNear(rect.ScreenRect(), c.desktop)) << "1280 x 720";
    ui->SetScreenSize(kPhone);
    ui->Layout();
    EXPECT_TRUE(RectNear(rect.ScreenRect(), c.phone)) << "2400 x 1080";
}

// Without this the parameterised test has no cases to run. The lambda names each run after its row
// instead of by number.
INSTANTIATE_TEST_SUITE_P(Table, AnchoredLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& i) { return std::string(i.param.name); });

// At match 0 the width alone counts, 2400 / 1280 = 1.875; at match 1 the height alone, 1080 / 720
// = 1.5. Halfway is the geometric mean, √(1.875 × 1.5) = 1.677, not the arithmetic 1.6875.
TEST_F(UI, CanvasScaleFollowsWidthHeightOrTheirGeometricBlend)
{
    const Vec2 phone{2400, 1080};
    canvas->match = 0.0f;
    EXPECT_FLOAT_EQ(canvas->ScaleFor(phone), 1.875f);
    canvas->match = 1.0f;
    EXPECT_FLOAT_EQ(canvas->ScaleFor(phone), 1.5f);
    canvas->match = 0.5f;
    EXPECT_NEAR(canvas->ScaleFor(phone), std::sqrt(1.875f * 1.5f), 1e-5f);
    EXPECT_FLOAT_EQ(canvas->ScaleFor({1280, 720}), 1.0f);
}

TEST_F(UI, ANeedleTurnsCounterClockwiseAboutItsPivot)
{
    // A dial at the centre; the needle's pivot is at its foot, so at 0 degrees it points up.
    Object& dial = Element("rpm", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 300});
    // Anchored at the dial's centre with the pivot in the middle of its bottom edge, so a rotation
    // swings the tip and leaves the foot at (640, 360).
    Object& needle = Element("rpm_pointer", &dial, {0.5f, 0.5f}, {0.5f, 0.0f}, {10, 100});
    const UIRect& rect = *needle.Get<UIRect>();

    needle.SetLocalRotation(90.0f);
    ui->Layout();
    // Turned a quarter counter-clockwise, it lies to the left of the centre (640, 360).
    EXPECT_TRUE(RectNear(rect.ScreenRect(), {540, 355, 100, 10}));
    // Contains takes a y-up point, unlike the rectangle just checked. This one lies 80 pixels
    // along the 100 pixel needle.
    EXPECT_TRUE(rect.Contains({560, 360}));
    EXPECT_FALSE(rect.Contains({640, 420})) << "where the needle stood before it turned";
    EXPECT_FALSE(rect.Contains({720, 360})) << "the clockwise side";

    // At 45 degrees the bounding box is wider than the needle, but only the needle itself
    // takes the point.
    needle.SetLocalRotation(45.0f);
    // The rotation reaches the screen corners only through a layout; without this call the checks
    // below would read the 90 degree placement.
    ui->Layout();
    const auto corners = rect.ScreenCorners();
    // Corners 2 and 3 are the two ends of the edge opposite the pivot, so their midpoint is the
    // needle's tip, here about (569.3, 430.7).
    const Vec2 tip = (corners[2] + corners[3]) * 0.5f;
    EXPECT_NEAR(tip.x, 640.0f - 100.0f * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(tip.y, 360.0f + 100.0f * std::sqrt(0.5f), 1e-3f);
    EXPECT_TRUE(rect.Contains({640 - 50 * std::sqrt(0.5f), 360 + 50 * std::sqrt(0.5f)}));
    const RectPx box = rect.ScreenRect();
    // The point is one pixel inside the box's top left corner, with box.y turned back to y up. It
    // lies about 3.6 pixels beyond the tip, so a test against the bounding box would wrongly
    // accept it.
    EXPECT_FALSE(rect.Contains({box.x + 1, Height() - box.y - 1})) << "a corner of the box";
}

TEST_F(UI, ChildrenMoveTurnAndScaleWithTheirParent)
{
    Object& dialog = Element("Dialog", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200});
    Object& close = Element("close", &dialog, {1, 1}, {1, 1}, {40, 40}, {-10, -10});
    // The scale applies to the child's size and to its offset alike: 40 becomes 20 and the inset
    // of 10 becomes 5, which puts its right edge at 740 - 5 = 735 and its left at 715.
    dialog.SetLocalScale({0.5f, 0.5f, 1.0f});
    ui->Layout();
    // Half size: the dialog spans 540..740 across and 310..410 up; the close control sits
    // 5 pixels in from its top right corner.
    EXPECT_TRUE(RectNear(close.Get<UIRect>()->ScreenRect(), {715, 315, 20, 20}));

    dialog.SetLocalScale({1.0f, 1.0f, 1.0f});
    // The turn is about the dialog's centre. Its top right corner goes to (440, 260), and the 10
    // pixel inset now points right and up, so the child spans 450..490 across and 270..310 up,
    // which is y 410 from the top.
    dialog.SetLocalRotation(180.0f);
    ui->Layout();
    // Turned half a turn, its top right corner is at the bottom left.
    EXPECT_TRUE(RectNear(close.Get<UIRect>()->ScreenRect(), {450, 410, 40, 40}));
}

// Guards the layout's handling of change. Fields are plain data and nothing is told that they were
// written, so Layout has to notice by itself a new size, a new anchor or a new canvas setting, and
// carry a parent's change down to its children.
TEST_F(UI, ALayoutPlacesAgainWhatChangedAndWhatHangsFromIt)
{
    Object& dialog = Element("Dialog", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200});
    Object& close = Element("close", &dialog, {1, 1}, {1, 1}, {40, 40}, {-10, -10});
    Object& title = Element("title", nullptr, {0.5f, 1}, {0.5f, 1}, {300, 50});
    UIRect& dialogRect = *dialog.Get<UIRect>();
    UIRect& closeRect = *close.Get<UIRect>();
    ui->Layout();
    ASSERT_TRUE(RectNear(closeRect.ScreenRect(), {790, 270, 40, 40}));

    // Fields written directly, as the game writes them: the parent's size moves the child.
    dialogRect.size = {600, 300};
    // The dialog now spans 340..940 across, so its child, 10 in from the right and 40 wide, moves
    // from x 790 to 890 although none of its own fields changed.
    ui->Layout();
    EXPECT_TRUE(RectNear(dialogRect.ScreenRect(), {340, 210, 600, 300}));
    EXPECT_TRUE(RectNear(closeRect.ScreenRect(), {890, 220, 40, 40}));
    // The position is still -10, but it now counts from the dialog's left edge, so the control
    // hangs out past it at 340 - 10 = 330.
    closeRect.anchor = {0, 1};
    closeRect.pivot = {0, 1};
    ui->Layout();
    EXPECT_TRUE(RectNear(closeRect.ScreenRect(), {330, 220, 40, 40}));
    EXPECT_TRUE(RectNear(title.Get<UIRect>()->ScreenRect(), {490, 0, 300, 50}))
        << "what did not change stays";

    // The canvas's own settings lay everything out again.
    canvas->referenceSize = {640, 360};
    // Halving the reference size doubles the scale to 2. The title becomes 600 x 100, and the
    // dialog 1200 wide with its left edge at 40, which puts the child at 40 - 20 = 20.
    ui->Layout();
    EXPECT_TRUE(RectNear(title.Get<UIRect>()->ScreenRect(), {340, 0, 600, 100}));
    EXPECT_TRUE(RectNear(closeRect.ScreenRect(), {20, 80, 80, 80}));
}

TEST_F(UI, HiddenObjectsAreNotPlaced)
{
    Object& panel = Element("panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200});
    Object& inner = Element("inner", &panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50});
    ui->Layout();
    // Proves that the child had a place before its parent is hidden; otherwise the checks below
    // could pass on a rectangle that was never laid out.
    ASSERT_TRUE(inner.Get<UIRect>()->Contains({640, 360}));
    panel.SetActive(false);
    ui->Layout();
    // Hiding the parent is enough: the child is still active itself, but the next layout clears
    // its place, so it can neither be hit nor report its old rectangle.
    EXPECT_FALSE(inner.Get<UIRect>()->Placed());
    EXPECT_FALSE(inner.Get<UIRect>()->Contains({640, 360}));
    EXPECT_TRUE(RectNear(inner.Get<UIRect>()->ScreenRect(), {}));
}

// One way for a held control to be let go, with the calls that must have been made by the end.
struct HeldCase
{
    const char* name;
    // Where the finger lifts, and whether the control is hidden, the game lets go of every
    // control (the game stops hearing the player), or the finger goes down again there (its
    // lift was lost), before it does.
    Vec2 liftAt;
    bool hideFirst;
    bool letGoFirst;
    // The full list from the first press on, not just the calls made at the lift.
    std::vector<std::string> calls;
    // Defaulted so that the rows which do not use it can leave it out.
    bool downAgainFirst = false;
};
void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

// The control covers 40..240 both ways, so (140, 140) is its centre and (600, 600) is well off it.
// Each row pairs one press with exactly one release, so gas cannot stick on; the click comes only
// in the row where the finger lifts on the control with its hold unbroken.
const HeldCase kHeld[] = {
    {"LiftedOnIt", {140, 140}, false, false, {"SetGas true", "SetGas false", "ShiftUp"}},
    {"SlidOffBeforeLifting", {600, 600}, false, false, {"SetGas true", "SetGas false"}},
    {"HiddenWhileHeld", {140, 140}, true, false, {"SetGas true", "SetGas false"}},
    {"LetGoByTheGame", {140, 140}, false, true, {"SetGas true", "SetGas false"}},
    {"DownAgainElsewhere", {600, 600}, false, false, {"SetGas true", "SetGas false"}, true},
};

class HeldControl : public UI, public ::testing::WithParamInterface<HeldCase>
{};

// The rev control sets gas while held: press, some frames, release.
TEST_P(HeldControl, PressesOnDownAndReleasesOnUp)
{
    const HeldCase& c = GetParam();
    Object& gas = Element("GasButton", nullptr, {0, 0}, {0, 0}, {200, 200}, {40, 40});
    Button& button = AddButton(gas);
    // Press, release and click are bound to calls that can be told apart, so the list shows which
    // of them fired and in what order.
    button.onPress = {Bind("SetGas", true)};
    button.onRelease = {Bind("SetGas", false)};
    button.onClick = {Bind("ShiftUp")};

    Send({Finger(FingerPhase::Down, 7, {100, 100})});
    EXPECT_TRUE(button.Held());
    // A hold is a state and not a stream of presses, so frames that pass without input must add no
    // calls.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(button.Held());
    EXPECT_EQ(hud->calls, std::vector<std::string>{"SetGas true"}) << "no repeats while held";

    Send({Finger(FingerPhase::Motion, 7, c.liftAt)});
    if (c.hideFirst) {
        gas.SetActive(false);
        // The control counts as let go at once, before any frame has run; the release call itself
        // is looked for after the next frame.
        EXPECT_FALSE(button.Held());
        Frame();
        EXPECT_EQ(hud->calls, c.calls) << "let go in the frame it hid, the finger still down";
    }
    if (c.letGoFirst) {
        // Ends the hold without any input event. The Up that follows must then find nothing to
        // release or click.
        ui->ReleaseAll();
        EXPECT_FALSE(button.Held());
    }
    if (c.downAgainFirst) {
        // The same finger id goes down again with no Up between. The old hold has to end with its
        // release call, and the new press falls on empty screen.
        Send({Finger(FingerPhase::Down, 7, c.liftAt)});
        EXPECT_FALSE(button.Held());
    }
    // Sent in every case, also where the hold has already ended; there it must add neither a
    // second release nor a click.
    Send({Finger(FingerPhase::Up, 7, c.liftAt)});
    EXPECT_FALSE(button.Held());
    EXPECT_EQ(hud->calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldControl, ::testing::ValuesIn(kHeld),
                         [](const auto& i) { return std::string(i.param.name); });

// Each pointer holds its own control, and letting one go leaves the others alone. The three
// controls span 0..200, 1080..1280 and 540..740 along the bottom, so no press is in doubt.
TEST_F(UI, TwoFingersHoldTwoControlsAndTheMouseIsAThird)
{
    Button& gas = AddButton(Element("gas", nullptr, {0, 0}, {0, 0}, {200, 200}));
    Button& nitro = AddButton(Element("nitro", nullptr, {1, 0}, {1, 0}, {200, 200}));
    Button& shift = AddButton(Element("shift", nullptr, {0.5f, 0}, {0.5f, 0}, {200, 200}));
    gas.onRelease = {Bind("SetGas", false)};
    Send({Finger(FingerPhase::Down, 1, {100, 100}), Finger(FingerPhase::Down, 2, {1180, 100}),
          MouseButton(true, {640, 100})});
    EXPECT_TRUE(gas.Held());
    EXPECT_TRUE(nitro.Held());
    EXPECT_TRUE(shift.Held());
    // The first member tells the mouse from a finger and the second is the finger's id; the mouse
    // is {true, 0}.
    EXPECT_EQ(gas.Holder(), (UIControl::Pointer{false, 1}));
    EXPECT_EQ(shift.Holder(), (UIControl::Pointer{true, 0}));
    // A second finger on a held control neither presses it again nor takes it over.
    Send({Finger(FingerPhase::Down, 3, {120, 120}), Finger(FingerPhase::Up, 3, {120, 120})});
    EXPECT_TRUE(gas.Held());
    // The release is what is bound here, so if the extra finger's lift had let the control go, a
    // "SetGas false" would stand in the list.
    EXPECT_TRUE(hud->calls.empty());
    Send({Finger(FingerPhase::Up, 2, {1180, 100}), MouseButton(false, {640, 100})});
    EXPECT_TRUE(gas.Held());
    EXPECT_FALSE(nitro.Held());
    EXPECT_FALSE(shift.Held());
    EXPECT_EQ(nitro.Holder(), std::nullopt);
}

TEST_F(UI, TouchMadeMouseEventsAreNotASecondPress)
{
    Button& gas = AddButton(Element("gas", nullptr, {0, 0}, {0, 0}, {200, 200}));
    gas.onPress = {Bind("SetGas", true)};
    InputEvent fromTouch = MouseButton(true, {100, 100});
    // Marks the mouse event as one made from a touch. It follows the finger's own Down at the same
    // point, and the pair must count as one press.
    std::get<platform::MouseButtonEvent>(fromTouch).fromTouch = true;
    Send({Finger(FingerPhase::Down, 1, {100, 100}), fromTouch});
    EXPECT_EQ(hud->calls, std::vector<std::string>{"SetGas true"});
}

// A small scene and the button that must win in it. The builder takes the base fixture because
// HitTest needs this type before it can be declared; the rows cast back to HitTest, which holds
// because the test passes itself.
struct HitCase
{
    const char* name;
    // Builds controls over the point (640, 360) and returns the one that must take the press
    // (nullptr: none).
    std::function<Button*(UI&)> build;
};
void PrintTo(const HitCase& c, std::ostream* os)
{
    *os << c.name;
}

class HitTest : public UI, public ::testing::WithParamInterface<HitCase>
{
public:
    // Makes a 200 x 200 button on its parent's centre. Under a canvas that covers 540..740 across
    // and 260..460 up, so buttons left at this place overlap at the pressed point.
    Button& Centred(const std::string& name, Object* parent = nullptr)
    {
        return AddButton(Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}));
    }
};

const HitCase kHits[] = {
    {"LaterSiblingIsOnTop",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         h.Centred("under");
         return &h.Centred("over");
     }},
    {"ChildIsOverItsParent",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         Button& parent = h.Centred("parent");
         return &h.Centred("child", &parent.Owner());
     }},
    {"HiddenTopIsIgnored",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         Button& under = h.Centred("under");
         // Hidden after it was put on top, so the press has to fall through to the earlier
         // sibling.
         h.Centred("over").Owner().SetActive(false);
         return &under;
     }},
    {"ImagesAndLabelsLetPressesThrough",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         Button& under = h.Centred("under");
         // Added later and larger, so it lies over the button; having just an image and a label,
         // it must not take the press.
         Object& panel = h.Element("panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 400});
         panel.AddComponent<platform::UIImage>();
         panel.AddComponent<platform::Label>().text = "PAUSED";
         return &under;
     }},
    {"ALabelOnAButtonPassesToIt",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         // The button lies above the point; its caption hangs below it, over the point.
         Button& button = h.Centred("button");
         // Raised by 150, the button spans 410..610 up and misses the point at 360. The caption
         // hangs from its bottom edge over 350..410, so the press can reach the button only by way
         // of its child.
         button.Owner().SetLocalPosition({0, 150, 0});
         h.Element("caption", &button.Owner(), {0.5f, 0}, {0.5f, 1}, {300, 60})
             .AddComponent<platform::Label>();
         return &button;
     }},
    {"ADisabledButtonStillCoversTheOneBeneath",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         h.Centred("under");
         // Not interactable, yet still on top: it takes nothing itself and keeps the press from
         // the button below, so no button may be held.
         h.Centred("over").interactable = false;
         return static_cast<Button*>(nullptr);
     }},
    {"HigherCanvasOrderIsOnTop",
     [](UI& t) {
         auto& h = static_cast<HitTest&>(t);
         Object& top = h.world->CreateObject("Overlay");
         // The button on this canvas is made before the one on the HUD canvas, so going by the
         // order in which the buttons were made would pick the wrong one.
         top.AddComponent<platform::Canvas>().order = 1;
         Button& over = h.Centred("over", &top);
         h.Centred("under");
         return &over;
     }},
};

TEST_P(HitTest, OnlyTheTopShownControlTakesThePress)
{
    Button* expected = GetParam().build(*this);
    std::vector<Button*> buttons;
    // Gathers the buttons from every root, hidden ones included, so that a press which reaches a
    // second control is caught as well.
    for (Object* root : world->Roots()) {
        // A std::function because the lambda has to call itself by name.
        std::function<void(Object&)> collect = [&](Object& o) {
            if (auto* b = o.Get<Button>())
                buttons.push_back(b);
            for (Object* c : o.Children())
                collect(*c);
        };
        collect(*root);
    }
    Send({MouseButton(true, {640, 360})});
    // Held must be true for the expected button and false for the others; when none is expected
    // the comparison is false for each, so all must be free.
    for (Button* b : buttons)
        EXPECT_EQ(b->Held(), b == expected) << b->Owner().Path();
}

INSTANTIATE_TEST_SUITE_P(Table, HitTest, ::testing::ValuesIn(kHits),
                         [](const auto& i) { return std::string(i.param.name); });

struct WrapCase
{
    const char* name;
    const char* text;
    float width; // pixels, at 10 pixels a character
    const char* wrapped;
};

void PrintTo(const WrapCase& c, std::ostream* os)
{
    *os << c.name << ": \"" << c.text << "\" in " << c.width << " px";
}

// At 10 pixels a character a width of 100 holds ten: "Refused a" is nine and the next word would
// make sixteen. The limit is inclusive, as "ab cd" at 50 shows. A word longer than a whole line
// may break after its slashes, and with no slash it overflows on its own line; "1/4" fits a line
// and so is not split.
const WrapCase kWraps[] = {
    {"Fits", "Joined!", 100.0f, "Joined!"},
    {"BreaksBeforeTheWordThatWouldNotFit", "Refused a player of version 2", 100.0f,
     "Refused a\nplayer of\nversion 2"},
    {"ExactlyTheWidthFits", "ab cd", 50.0f, "ab cd"},
    {"ALongWordKeepsALineOfItsOwn", "at 192.168.100.200:27960 now", 60.0f,
     "at\n192.168.100.200:27960\nnow"},
    {"APathTooLongForALineBreaksAfterItsSlashes", "written to /home/ana/Documents/dragrace.json",
     200.0f, "written to /home/\nana/Documents/\ndragrace.json"},
    {"AShortWordWithASlashStaysWhole", "race 1/4 mile", 60.0f, "race\n1/4\nmile"},
    {"BreaksInTheTextStay", "ab cd\nef gh", 30.0f, "ab\ncd\nef\ngh"},
    {"Empty", "", 10.0f, ""},
};

class LabelWrap : public ::testing::TestWithParam<WrapCase>
{};

TEST_P(LabelWrap, BreaksLongLinesAtSpaces)
{
    const WrapCase& c = GetParam();
    // The measuring function is handed in, so wrapping is tested without a font and with widths
    // that can be counted by hand.
    const auto tenPerCharacter = [](std::string_view line) {
        return 10.0f * static_cast<float>(line.size());
    };
    EXPECT_EQ(platform::WrapText(c.text, c.width, tenPerCharacter), c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(Table, LabelWrap, ::testing::ValuesIn(kWraps),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(UI, SliderSetFromCodeCallsNoHandler)
{
    Object& o = Element("hue", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {360, 40});
    auto& slider = o.AddComponent<platform::Slider>();
    slider.maxValue = 360.0f;
    slider.onChange = {Bind("SetHue")};
    // Nothing here ties the handle to the slider except being its child under this name; the
    // slider moves it by rewriting its anchor.
    Object& handle = Element("Handle", &o, {0, 0.5f}, {0.5f, 0.5f}, {20, 40});

    slider.SetValueWithoutNotify(90.0f);
    EXPECT_EQ(slider.value, 90.0f);
    slider.SetValueWithoutNotify(500.0f);
    EXPECT_EQ(slider.value, 360.0f) << "clamped even from code";
    EXPECT_TRUE(hud->calls.empty());
    ui->Layout();
    // The anchor's x is the value's share of the range, 360 / 360 = 1, so the pivot lands on the
    // track's right end at 640 + 180 = 820.
    EXPECT_EQ(handle.Get<UIRect>()->anchor.x, 1.0f) << "the handle follows";
    EXPECT_NEAR(handle.Get<UIRect>()->ScreenPivot().x, 640.0f + 180.0f, 1e-3f);
}

TEST_F(UI, ASlidersFillRunsFromItsLeftEndToTheValue)
{
    Object& o = Element("volume", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 40});
    auto& slider = o.AddComponent<platform::Slider>();
    // Starts with no width and with its pivot on the left edge, so that growing pushes only the
    // right end: a quarter of the 300 pixel track is 75.
    Object& fill = Element("Fill", &o, {0, 0.5f}, {0, 0.5f}, {0, 10});
    slider.SetValueWithoutNotify(0.25f);
    ui->Layout();
    EXPECT_FLOAT_EQ(fill.Get<UIRect>()->size.x, 75.0f);
    EXPECT_NEAR(fill.Get<UIRect>()->ScreenRect().x, 640.0f - 150.0f, 1e-3f) << "from the left end";
    slider.SetValueWithoutNotify(1.0f);
    ui->Layout();
    EXPECT_FLOAT_EQ(fill.Get<UIRect>()->size.x, 300.0f) << "the whole track at the top";
}

TEST_F(UI, SliderChangedByThePlayerClampsThenCallsItsHandler)
{
    Object& o = Element("hue", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {360, 40});
    auto& slider = o.AddComponent<platform::Slider>();
    slider.maxValue = 360.0f;
    slider.onChange = {Bind("SetHue")};

    // Clamped to 360 before it is compared or passed on, so the handler gets the clamped value and
    // the repeat below counts as no change. The -5 then clamps to 0 and makes the second call.
    slider.SetValueFromPlayer(400.0f);
    slider.SetValueFromPlayer(400.0f); // no change, no call
    slider.SetValueFromPlayer(-5.0f);
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"SetHue 360", "SetHue 0"}));

    // The track runs from x 460 to 820: a press at a quarter jumps there, a drag follows past
    // the end and stops at the maximum.
    hud->calls.clear();
    // The press gives (550 - 460) / 360 = 0.25, which is 90. The motion is outside the control
    // both ways, but the holding finger is still followed; the lift changes no value and so makes
    // no call.
    Send({Finger(FingerPhase::Down, 4, {550, 360}), Finger(FingerPhase::Motion, 4, {1000, 500}),
          Finger(FingerPhase::Up, 4, {1000, 500})});
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"SetHue 90", "SetHue 360"}));

    hud->calls.clear();
    slider.step = 100.0f;
    // The nearest multiple of 100 is taken, so 140 becomes 100.
    slider.SetValueFromPlayer(140.0f);
    EXPECT_EQ(hud->calls, std::vector<std::string>{"SetHue 100"}) << "snapped to the step";

    // Held to what the player may choose: the last step at or below the limit, even where
    // the step nearest the pointer lies past it; code still sets any value in the range.
    hud->calls.clear();
    slider.playerMax = 240.0f;
    // The press gives 90, which snaps to 100, the value already set, so no call is made. The drag
    // to the end is held to 240 and lands on the last step below it, 200.
    Send({Finger(FingerPhase::Down, 5, {550, 360}), Finger(FingerPhase::Motion, 5, {1000, 500}),
          Finger(FingerPhase::Up, 5, {1000, 500})});
    // The nearest step would be 300, past the limit, so it falls back to 200. That is already the
    // value, which is why the list holds a single call.
    slider.SetValueFromPlayer(260.0f);
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"SetHue 200"}));
    slider.SetValueWithoutNotify(300.0f);
    EXPECT_EQ(slider.value, 300.0f);
    // The range starts at 0, so no step is open to the player, and the 300 set from code stays.
    slider.playerMax = -1.0f;
    slider.SetValueFromPlayer(0.0f);
    EXPECT_EQ(slider.value, 300.0f) << "a limit below the range leaves the knob where it is";
}

TEST_F(UI, TextFieldTypesBackspacesAndSubmits)
{
    Object& o = Element("ip_connect", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 60});
    auto& field = o.AddComponent<platform::TextField>();
    // Counted in characters, not bytes: the é takes two bytes in UTF-8 but uses one of the six.
    field.maxLength = 6;
    field.onChange = {Bind("SetName")};
    field.onSubmit = {Bind("Join")};
    auto& shown =
        Element("Text", &o, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 60}).AddComponent<platform::Label>();

    using platform::Key;
    using platform::KeyEvent;
    using platform::TextInputEvent;
    Send({TextInputEvent{"lost"}});
    EXPECT_EQ(field.text, "") << "nothing is typed before the field is tapped";

    Send({MouseButton(true, {640, 360}), MouseButton(false, {640, 360})});
    EXPECT_TRUE(field.Focused());
    // The second text has five characters and only three places are left, so "0.é" goes in and the
    // rest is dropped; the event is cut short, not refused whole.
    Send({TextInputEvent{"10."}, TextInputEvent{"0.é1x"}});
    EXPECT_EQ(field.text, "10.0.é") << "six characters, the é counted once";
    ui->Layout();
    // The bar marks the focus and belongs to the label alone. It appears at a layout and is not
    // part of the field's own text.
    EXPECT_EQ(shown.text, "10.0.é|");
    // Both Backspace events erase one whole character each: first the é with both its bytes, then
    // the dot, leaving "10.0" before the 2 is typed.
    Send({KeyEvent{Key::Backspace, true, false}, KeyEvent{Key::Backspace, true, true},
          TextInputEvent{"2"}});
    EXPECT_EQ(field.text, "10.02");
    // Return submits and gives up the focus; the label loses its bar at the next layout.
    Send({KeyEvent{Key::Return, true, false}});
    EXPECT_FALSE(field.Focused());
    ui->Layout();
    EXPECT_EQ(shown.text, "10.02");
    // The change handler gets the full text once for each event that altered it, and the text lost
    // before the focus leaves no entry. The submit comes last with the final text.
    EXPECT_EQ(hud->calls,
              (std::vector<std::string>{"SetName 10.", "SetName 10.0.é", "SetName 10.0.",
                                        "SetName 10.0", "SetName 10.02", "Join 10.02"}));

    Send({MouseButton(true, {640, 360}), MouseButton(false, {640, 360})});
    ASSERT_TRUE(field.Focused());
    Send({MouseButton(true, {10, 10})});
    EXPECT_FALSE(field.Focused()) << "a tap elsewhere ends the focus";
}

TEST_F(UI, ScriptedPressGoesWhereAFingerWould)
{
    Button& gas = AddButton(Element("gas", nullptr, {0, 0}, {0, 0}, {200, 200}, {40, 40}));
    gas.onPress = {Bind("SetGas", true)};
    gas.onRelease = {Bind("SetGas", false)};
    // With no display attached, a scripted press is handled at once. The second one finds the
    // control already held and must add no call.
    gas.Press();
    gas.Press();
    EXPECT_TRUE(gas.Held());
    gas.Release();
    EXPECT_FALSE(gas.Held());
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"SetGas true", "SetGas false"}));

    // Covered at its centre, the scripted press lands on the cover, as a finger would.
    hud->calls.clear();
    // Spans 90..190 both ways and so covers the first button's centre at (140, 140). It has no
    // bindings, so a press that lands on it leaves the list empty.
    AddButton(Element("cover", nullptr, {0, 0}, {0, 0}, {100, 100}, {90, 90}));
    gas.Click();
    EXPECT_TRUE(hud->calls.empty());

    gas.Owner().SetActive(false);
    // A hidden control cannot be pressed by script either; the attempt leaves a log line with the
    // control's path.
    gas.Press();
    EXPECT_FALSE(gas.Held());
    EXPECT_NE(log.Lines().back().find("HUD/gas"), std::string::npos) << log.Lines().back();
}

TEST_F(UI, BindingToAGoneTargetWarnsOnceAndCallsNothing)
{
    Object& other = world->CreateObject("other");
    Button& b = AddButton(Element("b", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}));
    // The target object exists but has no "hud" component. This binding comes first in the list,
    // so the test also shows that it does not stop the one after it.
    b.onClick = {UIBinding{&other, "hud", registry.Find("hud")->FindOperation("ShiftUp"), {}},
                 Bind("ShiftUp")};
    const std::size_t before = log.Lines().size();
    b.Click();
    b.Click();
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"ShiftUp", "ShiftUp"}));
    // Two clicks add one line: the warning is given once for the binding, not once for each press.
    ASSERT_EQ(log.Lines().size(), before + 1);
    EXPECT_NE(log.Lines().back().find("HUD/b"), std::string::npos) << log.Lines().back();
}

// Scenes read from content: bindings checked at load, then pressed through real events.
class UIContent : public ::testing::Test
{
protected:
    // Sets up a loader over a temporary content folder. The types are registered before the loader
    // is made from the registry, and the scenes folder is created because opening a file for
    // writing does not create its parent folders.
    UIContent()
    {
        log.SetQuiet(true);
        platform::RegisterUIComponents(registry);
        RegisterHud(registry);
        root = testsupport::NewTempFolder("dragrace_ui");
        std::filesystem::create_directories(root / "scenes");
        loader = std::make_unique<platform::ContentLoader>(registry, std::vector{root});
    }
    ~UIContent() override { std::filesystem::remove_all(root); }

    // A scene whose HUD holds a canvas, the hud and one control: `control` is the control's
    // component JSON.
    static std::string Scene(const std::string& control)
    {
        // The tested component comes second, after the rectangle, in the first child of the first
        // object. The refusal tests spell out that place as /objects/0/children/0/components/1, so
        // moving anything here changes their expected lines.
        return R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas"}, {"type": "hud"}],
            "children": [{"name": "control", "position": [0, 0], "components": [
                {"type": "UIRect", "anchor": [0, 0], "pivot": [0, 0], "size": [200, 200]},
                )" +
               control + R"(]}]}]})";
    }
    // Checks the text directly, with no file written; the path given serves to label the problem
    // lines. An empty result means the scene was accepted.
    std::vector<std::string> Problems(const std::string& text)
    {
        platform::ContentProblems problems;
        loader->CheckText("scenes/t.json", text, false, problems);
        return problems.lines;
    }

    platform::Log log;
    platform::ComponentRegistry registry;
    std::filesystem::path root;
    std::unique_ptr<platform::ContentLoader> loader;
};

TEST_F(UIContent, AButtonPassesItsFixedArgument)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it.
    std::ofstream(root / "scenes" / "race.json") << Scene(R"({"type": "Button",
        "onPress": [{"target": "HUD", "component": "hud", "operation": "ShotNitrous", "arg": 1}],
        "onRelease": [{"target": "HUD", "component": "hud", "operation": "ShotNitrous", "arg": 0},
                      {"target": "HUD", "component": "hud", "operation": "SetGas", "arg": false}]
        })");
    platform::ContentProblems problems;
    const auto scene = loader->LoadScene("scenes/race.json", problems);
    ASSERT_TRUE(scene) << problems.lines.front();
    {
        // Declared before the UI system and so destroyed after it, the reverse of the UI fixture.
        // That is why the scene is cleared by hand at the end of the block, while the UI system is
        // still alive to hear of it.
        platform::World world(log, 1);
        platform::UISystem ui(world);
        world.InstantiateScene(scene->roots);
        Object* control = world.FindByPath("HUD/control");
        ASSERT_TRUE(control);
        // A field prints as target, component, operation and argument, which checks that the
        // loaded binding kept its fixed argument.
        EXPECT_EQ(registry.Find("Button")->FindField("onPress")->print(*control->Get<Button>()),
                  "HUD:hud.ShotNitrous(1)");
        // These are raw events with y down: 620 on a 720 pixel screen is 100 up, inside the 200
        // pixel control. The two release bindings must then run in the order of the JSON.
        ui.HandleEvents({FingerEvent{FingerPhase::Down, 1, 100, 620, 0, 0},
                         FingerEvent{FingerPhase::Up, 1, 100, 620, 0, 0}});
        const auto* hud = world.FindByName("HUD")->Get<Hud>();
        EXPECT_EQ(hud->calls,
                  (std::vector<std::string>{"ShotNitrous 1", "ShotNitrous 0", "SetGas false"}));
        world.ClearScene();
    }
}

TEST_F(UIContent, GoodBindingsOfEveryControlLoad)
{
    EXPECT_EQ(Problems(Scene(R"({"type": "Slider", "minValue": 0, "maxValue": 360, "value": 10,
        "onChange": [{"target": "HUD", "component": "hud", "operation": "SetHue"}]})")),
              std::vector<std::string>{});
    EXPECT_EQ(Problems(Scene(R"({"type": "TextField", "text": "10.0.0.1", "maxLength": 15,
        "onSubmit": [{"target": "HUD", "component": "hud", "operation": "Join"}]})")),
              std::vector<std::string>{});
    // A binding may also name a built-in control's operation, and its target may be the control
    // that holds it.
    EXPECT_EQ(Problems(Scene(R"({"type": "Button", "onClick": [
        {"target": "HUD", "component": "hud", "operation": "ShiftUp"},
        {"target": "HUD/control", "component": "Button", "operation": "Release"}]})")),
              std::vector<std::string>{});
}

// One scene fragment with a single mistake in its bindings, and the line the loader must give for
// it.
struct BadBindingCase
{
    const char* name;
    const char* control;
    // Just the part after the component's own path; the test puts the shared front before it.
    const char* line;
};
void PrintTo(const BadBindingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The mistakes cover each part of a binding: a target, component or operation that is missing or
// unknown, and an argument of the wrong kind, left out or not wanted. Sliders and text fields pass
// their own value, so for them the operation's parameter type is checked and a fixed argument is
// refused.
const BadBindingCase kBadBindings[] = {
    {"MissingOperation",
     R"({"type": "Button", "onClick": [{"target": "HUD", "component": "hud",
         "operation": "SetGsa", "arg": true}]})",
     "/onClick/0/operation: hud has no operation \"SetGsa\""},
    {"WrongArgumentKind",
     R"({"type": "Button", "onPress": [{"target": "HUD", "component": "hud",
         "operation": "SetGas", "arg": 1}]})",
     "/onPress/0/arg: expected true or false (SetGas takes a bool), got 1"},
    {"FractionForAnInt",
     R"({"type": "Button", "onPress": [{"target": "HUD", "component": "hud",
         "operation": "ShotNitrous", "arg": 0.5}]})",
     "/onPress/0/arg: expected a whole number from -2147483648 to 2147483647 (ShotNitrous "
     "takes an int), got 0.5"},
    {"ArgumentForAnOperationWithout",
     R"({"type": "Button", "onClick": [{"target": "HUD", "component": "hud",
         "operation": "ShiftUp", "arg": true}]})",
     "/onClick/0/arg: ShiftUp takes no argument: remove \"arg\""},
    {"ButtonWithoutTheArgument",
     R"({"type": "Button", "onRelease": [{"target": "HUD", "component": "hud",
         "operation": "SetGas"}]})",
     "/onRelease/0: SetGas takes a bool: give it as \"arg\""},
    {"SliderBoundToABool",
     R"({"type": "Slider", "onChange": [{"target": "HUD", "component": "hud",
         "operation": "SetGas"}]})",
     "/onChange/0/operation: a slider passes a float to its operations, but SetGas takes a bool"},
    {"SliderGivingAnArgument",
     R"({"type": "Slider", "onChange": [{"target": "HUD", "component": "hud",
         "operation": "SetHue", "arg": 2}]})",
     "/onChange/0/arg: a slider passes its own value: remove \"arg\""},
    {"TextFieldBoundToAFloat",
     R"({"type": "TextField", "onSubmit": [{"target": "HUD", "component": "hud",
         "operation": "SetHue"}]})",
     "/onSubmit/0/operation: a text field passes a string to its operations, but SetHue takes "
     "a float"},
    {"UnknownComponent",
     R"({"type": "Button", "onClick": [{"target": "HUD", "component": "race_hud",
         "operation": "ShiftUp"}]})",
     "/onClick/0/component: unknown component type \"race_hud\""},
    {"TargetMissing",
     R"({"type": "Button", "onClick": [{"target": "HUD/Gone", "component": "hud",
         "operation": "ShiftUp"}]})",
     "/onClick/0/target: no object at the path \"HUD/Gone\""},
    {"TargetWithoutTheComponent",
     R"({"type": "Button", "onClick": [{"target": "HUD", "component": "Button",
         "operation": "Click"}]})",
     "/onClick/0/target: the object at \"HUD\" has no Button"},
    {"NoOperationNamed",
     R"({"type": "Button", "onClick": [{"target": "HUD", "component": "hud"}]})",
     "/onClick/0: a binding needs \"operation\""},
};

class BadBinding : public UIContent, public ::testing::WithParamInterface<BadBindingCase>
{};

TEST_P(BadBinding, IsRefusedAtLoadWithOneLine)
{
    const std::vector<std::string> lines = Problems(Scene(GetParam().control));
    // Has to stop the test on a wrong count, since lines[0] is read next and may not exist.
    // Exactly one line also means that a mistake must not set off follow-on reports.
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "none" : lines[0] + " ...");
    EXPECT_EQ(lines[0],
              std::string("scenes/t.json:/objects/0/children/0/components/1") + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, BadBinding, ::testing::ValuesIn(kBadBindings),
                         [](const auto& i) { return std::string(i.param.name); });

// The same scheme for plain fields of UI components instead of bindings.
struct BadValueCase
{
    const char* name;
    const char* component;
    const char* line;
};
void PrintTo(const BadValueCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two rows are wrong between fields and not in one alone: a minimum of 5 above a maximum of 1, and
// three characters in a field of two. With the range upside down no value could fit, yet the one
// line about the range is all that is wanted.
const BadValueCase kBadValues[] = {
    {"LabelAlignment", R"({"type": "Label", "align": "middle"})",
     "/align: \"middle\" is not an alignment: use \"left\", \"center\" or \"right\""},
    {"LabelFontSize", R"({"type": "Label", "fontSize": 0})",
     "/fontSize: expected a font size from 1 to 512, got 0"},
    {"SliderRange", R"({"type": "Slider", "minValue": 5, "maxValue": 1})",
     "/maxValue: minValue must not be above maxValue"},
    {"SliderValue", R"({"type": "Slider", "maxValue": 10, "value": 11})",
     "/value: value must lie from minValue to maxValue"},
    {"TextLongerThanItsField", R"({"type": "TextField", "text": "abc", "maxLength": 2})",
     "/text: the text is longer than maxLength"},
};

class BadUIValue : public UIContent, public ::testing::WithParamInterface<BadValueCase>
{};

TEST_P(BadUIValue, IsRefusedAtLoadWithOneLine)
{
    const std::vector<std::string> lines = Problems(Scene(GetParam().component));
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "none" : lines[0] + " ...");
    EXPECT_EQ(lines[0],
              std::string("scenes/t.json:/objects/0/children/0/components/1") + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, BadUIValue, ::testing::ValuesIn(kBadValues),
                         [](const auto& i) { return std::string(i.param.name); });

// Drawing and scripted presses through a real (offscreen) display.
class UIOnDisplay : public UI
{
protected:
    // Done here and not in a constructor because ASSERT_NE returns from the function, which a
    // constructor does not allow.
    void SetUp() override
    {
        platform::DisplayConfig config;
        config.mode = platform::DisplayMode::Offscreen;
        config.width = 320;
        config.height = 180;
        display = platform::Display::Create(config, log);
        ASSERT_NE(display, nullptr);
        std::vector<InputEvent> startup;
        // Takes whatever the display queued while starting, so that the first frame of a test sees
        // just its own input.
        display->PollEvents(startup);
        // The world is given a bare pointer; this fixture keeps the ownership. With a display in
        // the world, scripted presses travel through its event queue instead of being handled at
        // once.
        world->SetService(display.get());
    }
    // The display is a member of this derived class and would be destroyed before the base
    // destructor frees the world. Resetting the world here keeps the display alive for as long as
    // the world can reach it; the base's second reset then does nothing.
    void TearDown() override { world.reset(); }
    // One frame as the app runs it: events to the UI, the world's frame, then drawing.
    void AppFrame()
    {
        std::vector<InputEvent> events;
        // Scripted presses queued since the last frame come out here, together with any other
        // events.
        display->PollEvents(events);
        ui->HandleEvents(events);
        world->RunFrame(kFrame);
        display->Clear({0, 0, 0, 1});
        ui->Draw(*display);
        world->EndFrame();
    }

    std::unique_ptr<platform::Display> display;
};

TEST_F(UIOnDisplay, AScriptedPressArrivesWithTheNextFrameAtTheButtonsCentre)
{
    Button& gas = AddButton(Element("gas", nullptr, {0, 0}, {0, 0}, {200, 200}, {40, 40}));
    gas.onPress = {Bind("SetGas", true)};
    gas.onRelease = {Bind("SetGas", false)};
    // Runs one frame first, so that the button has its place on the 320 x 180 output before the
    // press is aimed at its centre.
    AppFrame();
    gas.Press();
    EXPECT_TRUE(hud->calls.empty()) << "queued, not yet handled";
    AppFrame();
    EXPECT_TRUE(gas.Held());
    gas.Release();
    AppFrame();
    EXPECT_EQ(hud->calls, (std::vector<std::string>{"SetGas true", "SetGas false"}));
}

TEST_F(UIOnDisplay, ATurnedFillCoversExactlyThePixelsItsRectangleContains)
{
    // At 320 x 180 the canvas scale is 0.25: the bar is 40 x 10 pixels around the centre.
    Object& bar = Element("bar", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {160, 40});
    // Pure red, while the hidden element is pure green, so any green in the picture can come only
    // from the hidden one.
    bar.AddComponent<platform::UIImage>().color = {1, 0, 0, 1};
    bar.SetLocalRotation(30.0f);
    Object& hidden = Element("hidden", nullptr, {0, 0}, {0, 0}, {200, 200});
    hidden.AddComponent<platform::UIImage>().color = {0, 1, 0, 1};
    hidden.SetActive(false);
    AppFrame();
    const platform::Image image = display->ReadPixels();
    ASSERT_EQ(image.width, 320);
    const UIRect& rect = *bar.Get<UIRect>();
    int covered = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Takes the middle of the pixel and turns the row number, which counts down from the
            // top, into the y-up form that Contains expects.
            const Vec2 centre{static_cast<float>(x) + 0.5f, 180.0f - static_cast<float>(y) - 0.5f};
            const bool inside = rect.Contains(centre);
            // Pixels the edge passes through may go either way.
            bool edge = false;
            // If one of the pixel's four corners is on the other side from its middle, the outline
            // crosses it, and rounding may decide its colour.
            for (Vec2 d :
                 {Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}, Vec2{0.5f, -0.5f}, Vec2{-0.5f, -0.5f}})
                edge = edge || rect.Contains(centre + d) != inside;
            const platform::Rgba8 pixel = image.At(x, y);
            EXPECT_EQ(pixel.g, 0) << "the hidden image drew at " << x << ", " << y;
            if (edge)
                continue;
            // Away from the outline the match is exact in both directions: full red inside and
            // none outside.
            EXPECT_EQ(pixel.r == 255, inside) << x << ", " << y;
            covered += inside;
        }
    }
    // Keeps the loop from passing on an empty picture: the bar has 400 pixels, and more than 300
    // must have been checked as inside.
    EXPECT_GT(covered, 300) << "40 x 10 pixels, less the edges";
}

// A rotation and scale for one picture, with the colours then expected in its four quarters.
struct PictureCase
{
    const char* name;
    float rotation;
    Vec2 scale;
    // The picture's quadrant colours as they must appear on the screen: top left, top right,
    // bottom left, bottom right ('r'ed, 'b'lue, 'g'reen, 'w'hite).
    const char* quadrants;
};
void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Upright reads red, blue over green, white. A quarter turn counter-clockwise brings the right
// column to the top, blue then white, and the left column to the bottom, red then green, hence
// "bwrg".
const PictureCase kPictures[] = {
    {"Upright", 0.0f, {1, 1}, "rbgw"},
    {"MirroredLeftToRight", 0.0f, {-1, 1}, "brwg"},
    {"MirroredTopToBottom", 0.0f, {1, -1}, "gwrb"},
    {"QuarterTurn", 90.0f, {1, 1}, "bwrg"},
    {"HalfTurn", 180.0f, {1, 1}, "wgbr"},
};

class UIPicture : public UIOnDisplay, public ::testing::WithParamInterface<PictureCase>
{};

// The picture lands where its rectangle is placed, turned and mirrored like it, also with a
// pivot off the centre.
TEST_P(UIPicture, FillsItsRectangleTurnedAndMirroredLikeIt)
{
    const testsupport::TempFolder folder("dragrace_ui_quadrants");
    const std::filesystem::path file = folder.Path() / "quadrants.svg";
    // Four unit squares in a 2 x 2 view, one colour to each quadrant. The temporary stream closes
    // here, so the file is complete before the frame draws it.
    std::ofstream(file) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"
        viewBox="0 0 2 2"><rect width="1" height="1" fill="#ff0000"/>
        <rect x="1" width="1" height="1" fill="#0000ff"/>
        <rect y="1" width="1" height="1" fill="#00ff00"/>
        <rect x="1" y="1" width="1" height="1" fill="#ffffff"/></svg>)";
    auto asset = std::make_shared<platform::ImageAsset>();
    asset->source = "art/quadrants.svg";
    asset->file = file.string();
    asset->width = 40;
    asset->height = 40;

    // 400 reference pixels are 100 output pixels at 320 x 180.
    Object& o = Element("picture", nullptr, {0.5f, 0.5f}, {0.25f, 0.25f}, {400, 400}, {-50, -50});
    o.AddComponent<platform::UIImage>().image = asset;
    o.SetLocalRotation(GetParam().rotation);
    o.SetLocalScale({GetParam().scale.x, GetParam().scale.y, 1.0f});
    AppFrame();
    // The frame is already drawn, so reading the pixels back does not need the file.
    std::filesystem::remove(file);

    // Asked for after the frame because the pivot is off the centre, so turning or mirroring moves
    // the box. Upright it spans x 122.5..222.5; mirrored left to right about the pivot at 147.5 it
    // spans 72.5..172.5.
    const RectPx box = o.Get<UIRect>()->ScreenRect();
    ASSERT_NEAR(box.w, 100.0f, 0.01f);
    ASSERT_NEAR(box.h, 100.0f, 0.01f);
    const platform::Image image = display->ReadPixels();
    auto colour = [&image](float x, float y) {
        const platform::Rgba8 p = image.At(static_cast<int>(x), static_cast<int>(y));
        // White has to be tested first, since its red alone would pass the next check. A colour
        // that is none of the four gives '?', which no row expects.
        if (p.r > 200 && p.g > 200 && p.b > 200)
            return 'w';
        return p.r > 200 ? 'r' : p.g > 200 ? 'g' : p.b > 200 ? 'b' : '?';
    };
    // The offsets 25 and 75 are the middles of the quarters, far enough from their borders that
    // blended edges and the cut to whole pixels do not matter.
    const std::string seen = {colour(box.x + 25, box.y + 25), colour(box.x + 75, box.y + 25),
                              colour(box.x + 25, box.y + 75), colour(box.x + 75, box.y + 75)};
    EXPECT_EQ(seen, GetParam().quadrants);
}

INSTANTIATE_TEST_SUITE_P(Table, UIPicture, ::testing::ValuesIn(kPictures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(UIOnDisplay, AHeldButtonDrawsTintedAndALabelDrawsInsideItsRectangle)
{
    Object& o = Element("gas", nullptr, {0, 0}, {0, 0}, {400, 200});
    o.AddComponent<platform::UIImage>().color = {0.0f, 0.5f, 1.0f, 1.0f};
    Button& button = AddButton(o);
    // Multiplied into the image's colour while held: blue falls from 255 to 127.5, which the check
    // below accepts as 128 give or take one.
    button.pressedTint = {0.5f, 0.5f, 0.5f, 1.0f};
    Object& caption = Element("caption", nullptr, {1, 1}, {1, 1}, {400, 200});
    auto& label = caption.AddComponent<platform::Label>();
    label.text = "GAS";
    label.fontSize = 120;

    AppFrame();
    // The button covers x 0..100, y 130..180 of the 320 x 180 output.
    EXPECT_EQ(display->ReadPixels().At(50, 160).b, 255);
    // The screen is 180 high here, so 20 up is row 160, the very pixel that is sampled before and
    // after.
    Send({Finger(FingerPhase::Down, 1, {50, 20})});
    AppFrame();
    EXPECT_NEAR(display->ReadPixels().At(50, 160).b, 128, 1);

    // Fonts depend on the machine. The tint has been checked by now, so just the caption part is
    // skipped.
    if (!display->TextAvailable())
        GTEST_SKIP() << "no fonts";
    // The caption's box is x 220..320, y 0..50: its glyphs stay inside it.
    const platform::Image image = display->ReadPixels();
    int inside = 0;
    int outside = 0;
    // Starts at 110 to leave out the button, which ends at 100. Bright pixels are then counted
    // separately within the caption's box and outside it.
    for (int y = 0; y < image.height; ++y)
        for (int x = 110; x < image.width; ++x)
            (x >= 220 && y < 50 ? inside : outside) += image.At(x, y).r > 128;
    // Makes sure that glyphs were drawn at all; without it, a label that drew nothing would pass
    // the check for pixels outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

}
