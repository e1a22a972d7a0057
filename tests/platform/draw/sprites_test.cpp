/*
 * Checks how sprites, cameras, grouped pictures, late images and particles reach the screen, by
 * drawing small scenes offscreen and comparing pixels read back with colours worked out by hand. A
 * scene test places objects in the world, draws and reads a frame through Frame(), then looks up
 * world points with At(), which maps them through the camera. Draw statistics and texture counts
 * show what pixels cannot, such as work that was skipped or reused. The world must go before the
 * draw system it reports to, so the fixtures destroy it explicitly. Particle motion, texture holds
 * and content checks are tested mostly without drawing a frame.
 */
#include "platform/draw/sprites.h"

#include "../../app/picture_compare.h"
#include "../../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/log.h"
#include "platform/core/process_memory.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Camera;
using platform::Color;
using platform::Display;
using platform::DrawSystem;
using platform::ImageRef;
using platform::Object;
using platform::ParticleEmitter;
using platform::Rgba8;
using platform::Sprite;
using platform::Vec2;
using platform::Vec3;

// At 50 pixels per unit, 320 × 240 pixels show 6.4 × 4.8 units. With the camera at the origin, x
// runs from -3.2 to 3.2 and y from -2.4 to 2.4. The tests' positions depend on these numbers, so a
// change of size or half height moves their sample points.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// With 240 pixels of height this shows 50 pixels per world unit.
constexpr float kHalfHeight = 2.4f;
const Color kScene{0.2f, 0.2f, 0.2f, 1.0f};
// This must agree with kScene: 0.2 × 255 = 51 in each colour channel. Tests read it as "nothing
// was drawn here".
const Rgba8 kScenePixel{51, 51, 51, 255};
const Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const Rgba8 kRedPixel{255, 0, 0, 255};
const Rgba8 kBluePixel{0, 0, 255, 255};
const Rgba8 kWhitePixel{255, 255, 255, 255};

// At the game's 100 pixels per unit: a 1 × 1 unit square, a 1 × 0.1 unit bar, and a 1 × 0.5
// unit tile whose left half is red and right half blue.
constexpr const char* kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 1 1">)"
    R"(<rect width="1" height="1" fill="#ffffff"/></svg>)";
constexpr const char* kBarSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="10" viewBox="0 0 10 1">)"
    R"(<rect width="10" height="1" fill="#ffffff"/></svg>)";
// The two halves meet 50 pixels from the left, half a unit at natural size. The different colours
// let a test tell a mirrored image from one that has merely moved.
constexpr const char* kTileSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 2 1">)"
    R"(<rect width="1" height="1" fill="#ff0000"/>)"
    R"(<rect x="1" width="1" height="1" fill="#0000ff"/></svg>)";

std::string Describe(Rgba8 p)
{
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a) + ")";
}

::testing::AssertionResult Near(Rgba8 actual, Rgba8 expected, int tolerance = 2)
{
    // Alpha takes no part in the comparison, though the failure message prints it. The default
    // tolerance of 2 leaves room for rounding, as with 0.25 × 255 = 63.75 being expected as 64.
    const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b))
        return ::testing::AssertionFailure()
               << "got " << Describe(actual) << ", expected " << Describe(expected);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(Vec2 actual, Vec2 expected, float tolerance = 1e-3f)
{
    // The tolerance is absolute and applies to x and y separately. It is in the unit of the points
    // compared, so checks in pixels pass a wider one than checks in world units.
    if (std::fabs(actual.x - expected.x) > tolerance ||
        std::fabs(actual.y - expected.y) > tolerance)
        return ::testing::AssertionFailure()
               << "got (" << actual.x << ", " << actual.y << "), expected (" << expected.x << ", "
               << expected.y << ")";
    return ::testing::AssertionSuccess();
}

// A folder of its own for a test's images, removed afterwards.
class ImageFolder : public testsupport::TempFolder
{
public:
    // An image asset as the content loader gives it: the file and its natural size.
    ImageRef Image(const std::string& name, const char* svg, int width, int height) const
    {
        // The asset carries two names: "art/" with the file name, which log messages use, and the
        // real path on disk, from which the image is read. The width and height are not read from
        // the SVG here, so callers must pass numbers that match it.
        const fs::path file = Write(name, svg);
        return std::make_shared<platform::ImageAsset>(
            platform::ImageAsset{"art/" + name, file.string(), width, height});
    }
};

// An offscreen display, a world with its draw system and a main camera at the origin.
class DrawnWorld : public ::testing::Test
{
protected:
    DrawnWorld()
    {
        log.SetQuiet(true);
        platform::DisplayConfig config;
        config.mode = platform::DisplayMode::Offscreen;
        config.width = kWidth;
        config.height = kHeight;
        display = Display::Create(config, log);
        world = std::make_unique<platform::World>(log, 7);
        // The draw system is built on the world before any object is made in it, the camera
        // included.
        draw = std::make_unique<DrawSystem>(*world);
        draw->SetSceneBackground(kScene);
        // The world owns the camera and this is a plain pointer to it, so replacing the world
        // leaves the pointer stale until it is set again, as GroupedCar::Build does.
        camera = &world->CreateObject("camera").AddComponent<Camera>();
        camera->halfHeight = kHalfHeight;
        square = folder.Image("square.svg", kSquareSvg, 100, 100);
        bar = folder.Image("bar.svg", kBarSvg, 100, 10);
        tile = folder.Image("tile.svg", kTileSvg, 100, 50);
    }
    // The world goes before the draw system it reports to.
    ~DrawnWorld() override { world.reset(); }

    // Returns the new sprite so that a test can still set its pivot, size or flip, which takes
    // effect at the next Frame(). The position is local to the parent when one is given. The order
    // of calls matters too: of sprites with equal order and depth, the one made later shows on
    // top.
    Sprite& AddSprite(const ImageRef& image, Vec3 position, Color color, int order = 0,
                      Object* parent = nullptr)
    {
        Object& object = world->CreateObject("sprite", parent);
        object.SetLocalPosition(position);
        Sprite& sprite = object.AddComponent<Sprite>();
        sprite.image = image;
        sprite.color = color;
        sprite.order = order;
        return sprite;
    }
    // Draws a frame and reads it back.
    void Frame()
    {
        // ASSERT_NE needs a function that returns void, which is why the image is kept in a member
        // and not returned. Each call replaces the previous image, so a test that compares two
        // frames has to copy the first.
        ASSERT_NE(display, nullptr);
        draw->Draw(*display);
        frame = display->ReadPixels();
    }
    // The pixel of the last frame that shows a world point.
    Rgba8 At(Vec2 world) const
    {
        // The camera counts screen y upwards from the bottom, while the image's rows run down from
        // the top, so the row is flipped. The world origin maps to screen (160, 120) and is read
        // from column 160, row 240 - 1 - 120 = 119. The point must lie in view, and the camera
        // must not have changed since the frame was drawn.
        const Vec2 screen = camera->WorldToScreen(world);
        return frame.At(static_cast<int>(screen.x), frame.height - 1 - static_cast<int>(screen.y));
    }

    platform::Log log;
    // Images are rasterised when they are first needed for drawing, not when the asset is made, so
    // their files must stay on disk while a test draws. Declared before the display and the world,
    // the folder is destroyed after them.
    ImageFolder folder;
    std::unique_ptr<Display> display;
    std::unique_ptr<platform::World> world;
    // Members are destroyed in reverse order of declaration, which would take the draw system
    // before the world. The destructor's explicit reset of the world turns that round.
    std::unique_ptr<DrawSystem> draw;
    Camera* camera = nullptr;
    ImageRef square;
    ImageRef bar;
    ImageRef tile;
    platform::Image frame;
};

TEST_F(DrawnWorld, TheHigherOrderCoversTheLowerWithEachTint)
{
    // The top sprite is made first and lies farther away: only its order puts it on top.
    AddSprite(square, {0.5f, 0.0f, 5.0f}, {0.0f, 0.25f, 1.0f, 1.0f}, 1);
    AddSprite(square, {0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, 0);
    // The squares overlap from x = 0 to 0.5. The sample at 0.25 lies in both and must show the
    // higher order, while those at -0.25 and 0.85 lie in one square each and show its own tint.
    Frame();
    EXPECT_TRUE(Near(At({0.25f, 0.0f}), {0, 64, 255, 255}));
    EXPECT_TRUE(Near(At({-0.25f, 0.0f}), {255, 128, 0, 255}));
    EXPECT_TRUE(Near(At({0.85f, 0.3f}), {0, 64, 255, 255}));
    EXPECT_TRUE(Near(At({-0.75f, 0.0f}), kScenePixel));
    EXPECT_EQ(draw->LastStats().drawn, 2);
}

TEST_F(DrawnWorld, ARotatedSpriteCoversWhatOnlyItsTurnReaches)
{
    // Two bars one unit long and 0.1 thick; the left one is turned a quarter turn.
    AddSprite(bar, {-1.5f, 1.0f, 0.0f}, kRed).Owner().SetRotation(90.0f);
    AddSprite(bar, {1.5f, 1.0f, 0.0f}, kBlue);
    // Pivoted at its left end and turned 30° counter-clockwise.
    Sprite& turned = AddSprite(bar, {0.0f, -1.5f, 0.0f}, kRed);
    turned.pivot = {0.0f, 0.5f};
    turned.Owner().SetRotation(30.0f);
    // A bar reaches 0.5 units along and 0.05 across from its centre. A sample 0.4 units above the
    // centre is therefore covered only after the quarter turn, and one 0.4 units to the side only
    // without it. The third bar is sampled 0.8 units from its pivot, and at the mirror image of
    // that point below, which would be red if the turn went clockwise.
    Frame();
    EXPECT_TRUE(Near(At({-1.5f, 1.4f}), kRedPixel));
    EXPECT_TRUE(Near(At({-1.9f, 1.0f}), kScenePixel));
    EXPECT_TRUE(Near(At({1.9f, 1.0f}), kBluePixel));
    EXPECT_TRUE(Near(At({1.5f, 1.4f}), kScenePixel));
    const float c = std::cos(30.0f / platform::kDegreesPerRadian);
    const float s = std::sin(30.0f / platform::kDegreesPerRadian);
    EXPECT_TRUE(Near(At({0.8f * c, -1.5f + 0.8f * s}), kRedPixel));
    EXPECT_TRUE(Near(At({0.8f * c, -1.5f - 0.8f * s}), kScenePixel));
}

// Two sprites at the same place, in the order they are made. The rules the table covers apply in
// turn: the higher order wins, then the smaller z, which is nearer to the viewer, then the later
// made.
struct OrderCase
{
    const char* name;
    int firstOrder;
    float firstDepth;
    int secondOrder;
    float secondDepth;
    bool firstOnTop;
};

// GoogleTest finds this overload through the argument's namespace and prints it when a case fails,
// where it would otherwise show the struct's raw bytes. It has to stay in the same namespace as
// the struct.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name << ": first made (order " << c.firstOrder << ", z " << c.firstDepth
        << "), second (order " << c.secondOrder << ", z " << c.secondDepth << ")";
}

const OrderCase kOrders[] = {
    {"HigherOrderBeatsNearerDepth", 1, 5.0f, 0, 0.0f, true},
    {"HigherOrderBeatsLaterMaking", 1, 0.0f, 0, 0.0f, true},
    {"LowerOrderLosesWhenMadeLater", 0, 0.0f, -1, -3.0f, true},
    {"EqualOrderNearerMadeFirst", 0, 0.0f, 0, 2.0f, true},
    {"EqualOrderNearerMadeLater", 0, 2.0f, 0, 0.0f, false},
    {"EqualOrderTowardTheViewer", 3, 0.0f, 3, -1.0f, false},
    {"EqualOrderAndDepthLaterMade", 0, 1.0f, 0, 1.0f, false},
};

// DrawnWorld is a plain fixture, so the parameter comes from a second base, WithParamInterface.
// That lets the table tests share the scene set-up with the TEST_F tests.
class DrawingOrder : public DrawnWorld, public ::testing::WithParamInterface<OrderCase>
{};

TEST_P(DrawingOrder, DecidesWhichOfTwoOverlappingSpritesShows)
{
    const OrderCase& c = GetParam();
    AddSprite(square, {0.0f, 0.0f, c.firstDepth}, kRed, c.firstOrder);
    AddSprite(square, {0.0f, 0.0f, c.secondDepth}, kBlue, c.secondOrder);
    Frame();
    EXPECT_TRUE(Near(At({0.0f, 0.0f}), c.firstOnTop ? kRedPixel : kBluePixel));
}

// The case name becomes part of the test's name, so within a table names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, DrawingOrder, ::testing::ValuesIn(kOrders),
                         [](const auto& i) { return std::string(i.param.name); });

struct MirrorCase
{
    const char* name;
    // A flip and a negative scale each mirror the image, so two of them cancel: flipX with a scale
    // of -1 in x puts the tile back on the plain side.
    bool flipX;
    Vec3 scale;
    Vec3 parentScale;
    // Where the tile should lie from its pivot at its bottom left corner.
    bool towardMinusX;
    bool towardMinusY;
};

void PrintTo(const MirrorCase& c, std::ostream* os)
{
    *os << c.name << ": flipX " << c.flipX << ", scale (" << c.scale.x << ", " << c.scale.y
        << "), parent scale (" << c.parentScale.x << ", " << c.parentScale.y << ")";
}

const MirrorCase kMirrors[] = {
    {"Plain", false, {1, 1, 1}, {1, 1, 1}, false, false},
    {"FlipX", true, {1, 1, 1}, {1, 1, 1}, true, false},
    {"NegativeScaleX", false, {-1, 1, 1}, {1, 1, 1}, true, false},
    {"FlipXOfNegativeScale", true, {-1, 1, 1}, {1, 1, 1}, false, false},
    {"MirroredParent", false, {1, 1, 1}, {-1, 1, 1}, true, false},
    {"NegativeScaleY", false, {1, -1, 1}, {1, 1, 1}, false, true},
    {"UpsideDownAndMirrored", false, {-1, -1, 1}, {1, 1, 1}, true, true},
};

class Mirroring : public DrawnWorld, public ::testing::WithParamInterface<MirrorCase>
{};

TEST_P(Mirroring, MirrorsTheImageAboutItsPivot)
{
    const MirrorCase& c = GetParam();
    Object& parent = world->CreateObject("parent");
    parent.SetLocalScale(c.parentScale);
    Sprite& sprite = AddSprite(tile, {}, {1, 1, 1, 1}, 0, &parent);
    // With the pivot at the bottom left corner, mirroring about the pivot moves the tile to the
    // other side of it. A mirror about the image's centre would leave it in place with its colours
    // swapped, and the samples below would catch that.
    sprite.pivot = {0.0f, 0.0f};
    sprite.flipX = c.flipX;
    sprite.Owner().SetLocalScale(c.scale);
    Frame();
    // These signs carry the four samples into the quadrant where the tile should lie. For FlipX, x
    // is -1: red is expected at (-0.25, 0.25), blue at (-0.75, 0.25), and bare scene at (0.25,
    // 0.25) and (-0.25, -0.25).
    const float x = c.towardMinusX ? -1.0f : 1.0f;
    const float y = c.towardMinusY ? -1.0f : 1.0f;
    EXPECT_TRUE(Near(At({0.25f * x, 0.25f * y}), kRedPixel)) << "the red half, near the pivot";
    EXPECT_TRUE(Near(At({0.75f * x, 0.25f * y}), kBluePixel)) << "the blue half";
    EXPECT_TRUE(Near(At({-0.25f * x, 0.25f * y}), kScenePixel)) << "beyond the pivot";
    EXPECT_TRUE(Near(At({0.25f * x, -0.25f * y}), kScenePixel)) << "below the pivot";
}

INSTANTIATE_TEST_SUITE_P(Table, Mirroring, ::testing::ValuesIn(kMirrors),
                         [](const auto& i) { return std::string(i.param.name); });

struct TransformCase
{
    const char* name;
    float parentRotation;
    Vec3 parentScale;
    float childRotation;
    Vec3 childScale;
};

void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << c.name << ": parent turned " << c.parentRotation << "°, scaled (" << c.parentScale.x
        << ", " << c.parentScale.y << "); child turned " << c.childRotation << "°, scaled ("
        << c.childScale.x << ", " << c.childScale.y << ")";
}

// Where a parent stretches its axes by different amounts, its child is turned by a quarter turn,
// so the bar stays a rectangle in all of these cases. A mirrored parent reverses the sense of its
// child's turn, which the cases with a scale of -1 and a turned child cover.
const TransformCase kTransforms[] = {
    {"TurnedParent", 30.0f, {1, 1, 1}, 0.0f, {1, 1, 1}},
    {"TurnsAdd", 30.0f, {1, 1, 1}, 45.0f, {1, 1, 1}},
    {"StretchedParentQuarterTurnChild", 0.0f, {1.5f, 1, 1}, 90.0f, {1, 1, 1}},
    {"MirroredParentTurnedChild", 0.0f, {-1, 1, 1}, 30.0f, {1, 1, 1}},
    {"MirroredTurnedParent", 60.0f, {-1, 1, 1}, 0.0f, {1, 1, 1}},
    {"UpsideDownParentTurnedChild", 0.0f, {1, -1, 1}, 20.0f, {1.5f, 1, 1}},
    {"HalfTurnedShrunkChild", 180.0f, {1, 1, 1}, 10.0f, {0.8f, 1, 1}},
};

class FollowsTheObject : public DrawnWorld, public ::testing::WithParamInterface<TransformCase>
{};

// The bar's ends and its centre line land where the object model puts the child's points.
TEST_P(FollowsTheObject, TheBarLiesWhereTheChildsPointsAre)
{
    const TransformCase& c = GetParam();
    Object& parent = world->CreateObject("parent");
    parent.SetLocalPosition({0.3f, 0.2f, 0.0f});
    parent.SetLocalRotation(c.parentRotation);
    parent.SetLocalScale(c.parentScale);
    Sprite& sprite = AddSprite(bar, {0.2f, -0.1f, 0.0f}, {1, 1, 1, 1}, 0, &parent);
    Object& child = sprite.Owner();
    child.SetLocalRotation(c.childRotation);
    child.SetLocalScale(c.childScale);
    Frame();
    // TransformPoint gives the expected place, so the test holds the drawing to the object model
    // and not to numbers of its own. Points up to 0.4 along lie inside the bar's half length of
    // 0.5. Those 0.3 across lie well outside its half thickness of 0.05, since both scale
    // together.
    for (const float along : {-0.4f, -0.2f, 0.2f, 0.4f})
        EXPECT_TRUE(Near(At(child.TransformPoint({along, 0.0f})), kWhitePixel))
            << "along the bar at " << along;
    for (const float across : {-0.3f, 0.3f})
        EXPECT_TRUE(Near(At(child.TransformPoint({0.0f, across})), kScenePixel))
            << "across the bar at " << across;
}

INSTANTIATE_TEST_SUITE_P(Table, FollowsTheObject, ::testing::ValuesIn(kTransforms),
                         [](const auto& i) { return std::string(i.param.name); });

struct WindowCase
{
    const char* name;
    int width;
    int height;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name << " " << c.width << " × " << c.height;
}

const WindowCase kWindows[] = {
    {"Small", 320, 240},  {"Landscape", 1280, 720},  {"Portrait", 720, 1280},
    {"Square", 500, 500}, {"Ultrawide", 2560, 1080}, {"OddSized", 333, 217},
};

class WindowSizes : public DrawnWorld, public ::testing::WithParamInterface<WindowCase>
{};

TEST_P(WindowSizes, ScreenAndWorldPointsMapBothWaysAndMatchThePixels)
{
    const WindowCase& c = GetParam();
    const auto w = static_cast<float>(c.width);
    const auto h = static_cast<float>(c.height);
    camera->Owner().SetPosition({3.0f, -2.0f, -10.0f});
    camera->halfHeight = 5.0f;
    // The frame is drawn after the resize and before the camera is asked anything, because the
    // camera's viewport has to be that of the new window by then.
    display->SetSize(c.width, c.height);
    Frame();

    ASSERT_TRUE(Near(camera->Viewport(), {w, h}));
    // With a half height of 5 the view is 10 units high whatever the window. At 1280 × 720 that
    // gives 72 pixels per unit and a half width of about 8.89. The camera stands at (3, -2), so
    // screen y = 0 is world y = -7 and the top edge is 3.
    const float halfWidth = 5.0f * w / h;
    EXPECT_NEAR(camera->HalfWidth(), halfWidth, 1e-4f);
    EXPECT_NEAR(camera->PixelsPerUnit(), h / 10.0f, 1e-4f);
    EXPECT_TRUE(Near(camera->ScreenToWorld({0.0f, 0.0f}), {3.0f - halfWidth, -7.0f}));
    EXPECT_TRUE(Near(camera->ScreenToWorld({w, h}), {3.0f + halfWidth, 3.0f}));
    EXPECT_TRUE(Near(camera->ScreenToWorld({0.5f * w, 0.5f * h}), {3.0f, -2.0f}));
    // The last point lies outside the window, so the mapping must go on past the edges without
    // clamping. The tolerance is in pixels here and in world units in the loop after it.
    for (const Vec2 screen : {Vec2{0.0f, 0.0f}, Vec2{17.5f, h - 3.0f}, Vec2{w, 0.0f},
                              Vec2{0.3f * w, 0.9f * h}, Vec2{-40.0f, 2.0f * h}})
        EXPECT_TRUE(Near(camera->WorldToScreen(camera->ScreenToWorld(screen)), screen, 1e-2f));
    for (const Vec2 point : {Vec2{3.0f, -2.0f}, Vec2{-1.25f, 0.5f}, Vec2{100.0f, -30.0f}})
        EXPECT_TRUE(Near(camera->ScreenToWorld(camera->WorldToScreen(point)), point, 1e-3f));

    // A small square where the camera says a quarter across and three quarters up is; the
    // display's rows run from the top, so it shows a quarter down.
    const Vec2 target = camera->ScreenToWorld({0.25f * w, 0.75f * h});
    // At the smallest window height, 217 pixels, 0.6 units are still about 13 pixels. That is
    // enough to cover the sampled pixel although c.width / 4 and c.height / 4 round down.
    AddSprite(square, {target.x, target.y, 0.0f}, kRed).size = {0.6f, 0.6f};
    Frame();
    EXPECT_TRUE(Near(frame.At(c.width / 4, c.height / 4), kRedPixel));
    EXPECT_TRUE(Near(frame.At(c.width / 4, c.height * 3 / 4), kScenePixel));
}

INSTANTIATE_TEST_SUITE_P(Table, WindowSizes, ::testing::ValuesIn(kWindows),
                         [](const auto& i) { return std::string(i.param.name); });

// A scene drawn 24 units wide: on a phone wider than 16:9 the view keeps its width and shows
// less height, so that nothing past the art's edges shows; narrower screens see the full height.
TEST_F(DrawnWorld, AWidthLimitZoomsInOnWideScreensOnly)
{
    // The half width follows from the half height and the window's shape until it would pass
    // maxHalfWidth, and then the height gives way. 2400 × 1080 would show 6.75 × 2400 / 1080 = 15
    // units to each side. Held to 12, it shows 12 × 1080 / 2400 = 5.4 units up and down. 1280 ×
    // 720 lands on the limit exactly, and 1024 × 768 stays below it at 9.
    camera->halfHeight = 6.75f;
    camera->maxHalfWidth = 12.0f;
    struct Screen
    {
        int width;
        int height;
        float halfWidth;
        float halfHeight;
    };
    for (const Screen s : {Screen{1280, 720, 12.0f, 6.75f}, Screen{2400, 1080, 12.0f, 5.4f},
                           Screen{1024, 768, 9.0f, 6.75f}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        display->SetSize(s.width, s.height);
        Frame();
        EXPECT_NEAR(camera->HalfWidth(), s.halfWidth, 1e-4f);
        EXPECT_NEAR(camera->ShownHalfHeight(), s.halfHeight, 1e-4f);
        EXPECT_NEAR(camera->PixelsPerUnit(), static_cast<float>(s.height) / (2.0f * s.halfHeight),
                    1e-3f);
        EXPECT_TRUE(Near(camera->ScreenToWorld({static_cast<float>(s.width), 0.0f}),
                         {s.halfWidth, -s.halfHeight}, 1e-3f));
    }
}

// A camera that nothing has drawn still answers, from a 1280 × 720 viewport and a default half
// height of 6.75. Code can therefore map points before the first frame or without a display.
TEST(CameraWithoutADisplay, ViewsTheDefaultViewport)
{
    platform::Log log;
    log.SetQuiet(true);
    platform::World world(log, 1);
    Camera& camera = world.CreateObject("camera").AddComponent<Camera>();
    EXPECT_TRUE(Near(camera.Viewport(), {1280.0f, 720.0f}));
    EXPECT_NEAR(camera.PixelsPerUnit(), 720.0f / 13.5f, 1e-3f);
    EXPECT_TRUE(Near(camera.ScreenToWorld({1280.0f, 720.0f}), {6.75f * 16.0f / 9.0f, 6.75f}));
}

TEST_F(DrawnWorld, TheMainCameraIsTheFirstMadeActiveMainOne)
{
    Object& second = world->CreateObject("second");
    Camera& secondCamera = second.AddComponent<Camera>();
    // This camera stays active to the end, so the final nullptr shows that a camera not marked
    // main is no fallback when the others are switched off.
    Camera& notMain = world->CreateObject("map").AddComponent<Camera>();
    notMain.main = false;
    EXPECT_EQ(Camera::Main(*world), camera);
    camera->Owner().SetActive(false);
    EXPECT_EQ(Camera::Main(*world), &secondCamera);
    second.SetActive(false);
    EXPECT_EQ(Camera::Main(*world), nullptr);
}

TEST_F(DrawnWorld, TheBackgroundIsTheScenesUnderTheCamerasAndOverlaysDrawLast)
{
    AddSprite(square, {}, kRed);
    std::vector<std::string> passes;
    draw->AddOverlay([&](Display& d) {
        passes.push_back("first");
        d.FillRect({0.0f, 0.0f, 160.0f, 240.0f}, kBlue);
    });
    draw->AddOverlay([&](Display&) { passes.push_back("second"); });
    // The square covers columns 135 to 185 or so and the first overlay fills the left 160. Column
    // 159 shows which of them is drawn last, column 170 shows the sprite beside the overlay, and
    // column 300 shows bare background.
    Frame();
    EXPECT_EQ(passes, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(Near(frame.At(159, 120), kBluePixel)) << "the overlay covers the sprite";
    EXPECT_TRUE(Near(frame.At(170, 120), kRedPixel));
    EXPECT_TRUE(Near(frame.At(300, 10), kScenePixel));

    // A see-through camera background is blended over the scene's: 0.5 × 1 + 0.5 × 0.2 = 0.6, or
    // 153, in red and green, and 0.5 × 0.2 = 0.1, or 26, in blue. With an alpha of 1 it replaces
    // the scene's colour.
    camera->background = {1.0f, 1.0f, 0.0f, 0.5f};
    Frame();
    EXPECT_TRUE(Near(frame.At(300, 10), {153, 153, 26, 255}));
    camera->background.a = 1.0f;
    Frame();
    EXPECT_TRUE(Near(frame.At(300, 10), {255, 255, 0, 255}));

    // Without an active camera the sprites are left out, but the scene's background and both
    // overlays are still drawn.
    camera->Owner().SetActive(false);
    passes.clear();
    Frame();
    EXPECT_TRUE(Near(frame.At(170, 120), kScenePixel)) << "no camera, no world";
    EXPECT_EQ(passes.size(), 2u);
}

TEST_F(DrawnWorld, SpritesOutOfViewHiddenOrClearCostNoDrawing)
{
    AddSprite(square, {0.0f, 0.0f, 0.0f}, kRed);
    for (int i = 0; i < 40; ++i)
        AddSprite(bar, {10.0f + static_cast<float>(i), 0.0f, 0.0f}, kBlue);
    AddSprite(square, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    AddSprite(square, {1.0f, 0.0f, 0.0f}, kBlue).Owner().SetActive(false);
    // Half a unit off the right edge (3.2 units from the centre) it still shows its rim.
    AddSprite(square, {3.6f, 0.0f, 0.0f}, kBlue);
    Frame();
    // Drawn are the square in the middle and the one across the right edge, which starts at 3.1
    // and so shows 0.1 units, or 5 pixels. The 41 culled are the 40 bars and one of the two
    // squares that cannot show.
    EXPECT_EQ(draw->LastStats().drawn, 2);
    EXPECT_EQ(draw->LastStats().culled, 41);
    // The single texture serves both the red and the blue square, since the colour is applied when
    // drawing and is not part of the raster.
    EXPECT_EQ(draw->CachedTextures(), 1u) << "the bars were never rasterised";
    EXPECT_TRUE(Near(frame.At(kWidth - 2, kHeight / 2), kBluePixel));
}

TEST_F(DrawnWorld, WhatSolidSpritesOnTopHideIsNotDrawn)
{
    // A red backdrop 6 × 4 units, a solid blue band over its lower half and wider than it, a
    // small square under the band, and a see-through band that hides nothing.
    AddSprite(square, {}, kRed).size = {6.0f, 4.0f};
    AddSprite(square, {0.0f, -1.5f, 0.0f}, kRed).size = {1.0f, 1.0f};
    Sprite& band = AddSprite(square, {0.0f, -1.25f, 0.0f}, kBlue, 1);
    band.size = {7.0f, 2.5f};
    AddSprite(square, {0.0f, 1.5f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.5f}, 2).size = {7.0f, 1.0f};
    Frame();
    // The count of drawn sprites includes the hidden one: there are four sprites in the scene and
    // all four are counted.
    EXPECT_EQ(draw->LastStats().drawn, 4);
    // The small square spans y from -2 to -1 and lies wholly under the blue band, which spans -2.5
    // to 0. The backdrop, from -2 to 2, is covered across its full width below 0, so it can be cut
    // down to its upper half. The green band lets the backdrop through and trims nothing.
    EXPECT_EQ(draw->LastStats().hidden, 1) << "the small square";
    EXPECT_EQ(draw->LastStats().trimmed, 1) << "the backdrop";
    EXPECT_TRUE(Near(At({0.0f, 0.5f}), kRedPixel));
    EXPECT_TRUE(Near(At({2.9f, 0.1f}), kRedPixel)) << "just above the band";
    EXPECT_TRUE(Near(At({0.0f, -0.1f}), kBluePixel));
    EXPECT_TRUE(Near(At({0.0f, -1.5f}), kBluePixel));
    EXPECT_TRUE(Near(At({0.0f, 1.5f}), {128, 128, 0, 255}, 3)) << "green over red";

    // Turned, the band hides nothing: it is not drawn pixel for pixel.
    band.Owner().SetRotation(10.0f);
    Frame();
    EXPECT_EQ(draw->LastStats().hidden, 0);
    EXPECT_EQ(draw->LastStats().trimmed, 0);
}

// A car of sprites: a red body, a tile on it (its blue half shows) and a white bar under it,
// placed whole pixels from the body's corner, and a wheel drawn apart whose bar lies over the
// body.
class GroupedCar : public DrawnWorld
{
protected:
    void Build(bool grouped)
    {
        // A test may call Build twice. Assigning the world first destroys the old one while its
        // draw system still exists, the same order the fixture's destructor keeps. The pointers
        // set below replace those into the old world.
        world = std::make_unique<platform::World>(log, 7);
        draw = std::make_unique<DrawSystem>(*world);
        draw->SetSceneBackground(kScene);
        camera = &world->CreateObject("camera").AddComponent<Camera>();
        camera->halfHeight = kHalfHeight;
        car = &world->CreateObject("car");
        // At 50 pixels per unit this is 6.5 pixels across and 3.5 up, so the car does not sit on
        // whole pixels. Its parts do, counted from the body's corner: the door starts 0.8 units
        // right and 0.4 up, 40 and 20 pixels, and the bar starts 25 pixels right and 8 down.
        car->SetLocalPosition({0.13f, 0.07f, 0.0f});
        body = &AddSprite(square, {}, kRed, 0, car);
        body->size = {2.0f, 1.0f};
        door = &AddSprite(tile, {0.3f, 0.1f, 0.0f}, {1, 1, 1, 1}, 1, car);
        door->size = {1.0f, 0.4f};
        underBar = &AddSprite(bar, {0.0f, -0.61f, 0.0f}, {1, 1, 1, 1}, 0, car);
        wheel = &world->CreateObject("F", car);
        wheel->SetLocalPosition({-0.6f, -0.3f, 0.0f});
        AddSprite(bar, {}, kBlue, 2, wheel).Owner().SetLocalRotation(30.0f);
        if (grouped)
            car->AddComponent<platform::SpriteGroup>().apart = {wheel};
    }
    Object* car = nullptr;
    Sprite* body = nullptr;
    Sprite* door = nullptr;
    Sprite* underBar = nullptr;
    Object* wheel = nullptr;
};

TEST_F(GroupedCar, IsDrawnAsOnePictureOfTheSamePixels)
{
    Build(false);
    Frame();
    // A copy, because the next Frame() overwrites the fixture's image.
    const platform::Image oneByOne = frame;
    Build(true);
    Frame();
    EXPECT_EQ(draw->LastStats().pictures, 1);
    EXPECT_EQ(draw->LastStats().inPictures, 3) << "the wheel's bar is drawn apart";
    int worst = 0;
    // Compares all channels of all pixels and keeps the largest difference, so a single stray
    // pixel is enough to fail.
    for (std::size_t i = 0; i < frame.rgba.size(); ++i)
        worst = std::max(worst, std::abs(frame.rgba[i] - oneByOne.rgba[i]));
    EXPECT_LE(worst, 2);
}

TEST_F(GroupedCar, IsPaintedAgainOnceAChangeHoldsStill)
{
    Build(true);
    Frame();
    ASSERT_EQ(draw->LastStats().picturesMade, 1);
    // Moving the whole car changes where the picture goes, not what is in it, and the wheel is
    // outside it.
    car->SetPosition({0.5f, -0.2f, 0.0f});
    wheel->SetLocalRotation(45.0f);
    Frame();
    EXPECT_EQ(draw->LastStats().picturesMade, 0) << "moved and turned wheels need no new one";
    EXPECT_EQ(draw->LastStats().pictures, 1);

    // A new colour is painted at once.
    const Vec2 onBody = car->TransformPoint({-0.5f, 0.2f});
    body->color = kBlue;
    Frame();
    EXPECT_EQ(draw->LastStats().picturesMade, 1);
    EXPECT_EQ(draw->LastStats().pictures, 1);
    EXPECT_TRUE(Near(At(onBody), kBluePixel));
    // A slider held: a colour that changes draw after draw is drawn sprite by sprite, until it
    // has held for ten draws.
    for (int frame = 0; frame < 30; ++frame) {
        body->color = {0.0f, 0.01f * static_cast<float>(frame), 0.0f, 1.0f};
        Frame();
        EXPECT_EQ(draw->LastStats().pictures, 0) << "a slider held";
        EXPECT_TRUE(
            Near(At(onBody), {0, static_cast<std::uint8_t>(std::lround(2.55f * frame)), 0, 255}));
    }

    // Any change of a sprite counts: a part hidden, another image, a new drawing order.
    const auto settle = [this] {
        int made = 0;
        for (int frame = 0; frame < 10; ++frame) {
            Frame();
            made += draw->LastStats().picturesMade;
        }
        return made;
    };
    ASSERT_EQ(settle(), 1);
    door->Owner().SetActive(false);
    EXPECT_EQ(settle(), 1);
    const Vec2 onDoor = car->TransformPoint({0.55f, 0.1f});
    // The body still has the slider's last colour, a green of 0.29, which is about 74 and within
    // the tolerance.
    EXPECT_TRUE(Near(At(onDoor), {0, 73, 0, 255})) << "the body shows where the door was";
    door->Owner().SetActive(true);
    door->image = square;
    EXPECT_EQ(settle(), 1);
    EXPECT_TRUE(Near(At(onDoor), kWhitePixel));

    // Turned, every sprite would be turned on its own: the picture is painted in every draw.
    car->SetRotation(10.0f);
    for (int frame = 0; frame < 5; ++frame) {
        body->color = {0.0f, 0.0f, 0.5f + 0.01f * static_cast<float>(frame), 1.0f};
        Frame();
        EXPECT_EQ(draw->LastStats().picturesMade, 1) << "a slider held on a turned car";
        EXPECT_EQ(draw->LastStats().pictures, 1);
    }
}

// The car turned at 120 pixels per unit, so that its picture is turned through a kept copy as a
// car on the screen is, through changes of its sprites, each frame drawn once: what it shows
// against the same car drawn sprite by sprite, within the bounds of the game's picture tests.
TEST_F(GroupedCar, TurnedItStaysOnePictureThroughChangesWithThePixelsDrawnOneByOne)
{
    struct Change
    {
        const char* what;
        std::function<void()> make;
        int inPicture;
    };
    // A pixel at 120 pixels per unit.
    constexpr float kPixel = 1.0f / 120.0f;
    // The changes build on each other: the door stays moved once it is moved, and the bar stays
    // lowered. The functions read door, underBar and car when they are called, not when the list
    // is made, so one list serves both builds of the car.
    const std::vector<Change> changes = {
        {"nothing", [] {}, 3},
        {"the door a pixel right",
         [this] {
             door->Owner().SetLocalPosition({0.3f + kPixel, 0.1f, 0.0f});
         },
         3},
        {"the bar a pixel lower, the picture a pixel taller",
         [this] {
             underBar->Owner().SetLocalPosition({0.0f, -0.61f - kPixel, 0.0f});
         },
         3},
        {"the door green",
         [this] {
             door->color = {0.0f, 1.0f, 0.0f, 1.0f};
         },
         3},
        {"the door hidden", [this] { door->Owner().SetActive(false); }, 2},
        {"the door shown", [this] { door->Owner().SetActive(true); }, 3},
        {"the car leaning further", [this] { car->SetRotation(7.5f); }, 3},
    };
    // Plays the whole list on a fresh car and returns one image per change. The half height of 1
    // gives 240 / 2 = 120 pixels per unit. A frame is drawn once per change, so a picture that
    // needed a second draw to catch up would show in the comparison.
    const auto frames = [&](bool grouped) {
        Build(grouped);
        camera->halfHeight = 1.0f;
        car->SetRotation(6.0f);
        std::vector<platform::Image> drawn;
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            change.make();
            Frame();
            display->Present();
            drawn.push_back(frame);
            if (!grouped)
                continue;
            EXPECT_EQ(draw->LastStats().pictures, 1);
            EXPECT_EQ(draw->LastStats().inPictures, change.inPicture);
            // Turning goes through a copy of the picture, and a frame may make one new copy at
            // most.
            EXPECT_LE(display->FrameStats().turnedCopiesMade, 1) << "one large image turned";
        }
        return drawn;
    };
    const std::vector<platform::Image> oneByOne = frames(false);
    const std::vector<platform::Image> pictured = frames(true);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const pictures::Difference d = pictures::Compare(pictured[i], oneByOne[i]);
        EXPECT_TRUE(d.failing.empty()) << changes[i].what << ": worst region at " << d.worst.x
                                       << ", " << d.worst.y << " scores " << d.worst.score;
    }
}

TEST_F(GroupedCar, KeepsWhatIsDrawnBetweenItsSpritesInBetween)
{
    Build(true);
    // Another object's sprite, ordered between the body and the door, over the door: the
    // door cannot join the body's picture without covering it.
    Sprite& between = AddSprite(square, {0.55f, 0.1f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 0);
    between.size = {0.2f, 0.2f};
    between.order = 0;
    // The drawing order is now body (-1), bar and green square (0), door (1) and wheel (2). The
    // picture is drawn at one point in that order, so with the door in it the green would lie
    // either over the door or under the body. Body and bar can share a picture, and the door is
    // drawn after the green.
    body->order = -1;
    Frame();
    EXPECT_EQ(draw->LastStats().pictures, 1) << "the body and the bar";
    EXPECT_EQ(draw->LastStats().inPictures, 2);
    EXPECT_TRUE(Near(At({0.55f, 0.1f}), kBluePixel)) << "the door's blue half over the green";
    // Moved off the door, it no longer stands in the way: the door stays apart for two
    // seconds (a gloss grazing a turning rim would remake the picture every frame otherwise),
    // then joins, and once that holds the picture is made again.
    between.Owner().SetPosition({-0.8f, 0.3f, 0.0f});
    Frame();
    EXPECT_EQ(draw->LastStats().inPictures, 2);
    // The world does not run here, so the wait passes in draws alone: two seconds at 60 a second
    // are 120, and ten more let the change hold. 135 draws go just past these 130.
    for (int frame = 0; frame < 135; ++frame)
        draw->Draw(*display);
    Frame();
    EXPECT_EQ(draw->LastStats().inPictures, 3);
    EXPECT_TRUE(Near(At({-0.8f, 0.3f}), {0, 255, 0, 255}));
}

TEST_F(DrawnWorld, AZoomRasterisesAgainOnlyAcrossAStepAndLetsTheOldOneGo)
{
    AddSprite(square, {}, kRed);
    Frame();
    ASSERT_EQ(draw->CachedTextures(), 1u);
    // From 50 pixels per unit these zooms go down to 240 / 5.3, about 45, and the first raster
    // still serves. The half height of 0.6 needs 200 pixels per unit, which takes a new raster,
    // and both are kept for a time.
    for (const float halfHeight : {2.45f, 2.55f, 2.65f}) {
        camera->halfHeight = halfHeight;
        Frame();
    }
    EXPECT_EQ(draw->CachedTextures(), 1u) << "a small zoom out keeps the raster";
    camera->halfHeight = 0.6f;
    Frame();
    EXPECT_EQ(draw->CachedTextures(), 2u);
    EXPECT_TRUE(Near(At({0.3f, 0.3f}), kRedPixel));
    // The old raster is let go only after a run of draws that do not use it, so a zoom that swings
    // back soon finds it still there.
    for (int i = 0; i < 250; ++i)
        draw->Draw(*display);
    EXPECT_EQ(draw->CachedTextures(), 1u) << "the raster of the old zoom is released";
}

TEST_F(DrawnWorld, AnImageThatCannotBeRasterisedIsSkippedWithOneWarning)
{
    // The text is cut off and cannot be read as SVG. Two sprites over two frames give four chances
    // to warn, and the test wants one line.
    const ImageRef broken = folder.Image("broken.svg", "<svg", 100, 100);
    AddSprite(broken, {}, kRed);
    AddSprite(broken, {0.5f, 0.0f, 0.0f}, kRed);
    Frame();
    Frame();
    EXPECT_TRUE(Near(At({0.0f, 0.0f}), kScenePixel));
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("cannot draw art/broken.svg") != std::string::npos;
                            }),
              1);
}

// Art that reaches the game after it starts, as a web page loads it: the loader knows each late
// image's size from the list, and the image arrives in the last root, or never.
class LateArt : public DrawnWorld
{
protected:
    LateArt()
    {
        folder.Write("content/art/here.svg", kSquareSvg);
        std::filesystem::create_directories(folder.Path() / "late");
        loader = std::make_unique<platform::ContentLoader>(
            registry, std::vector{folder.Path() / "content", folder.Path() / "late"});
        // The entry for the sound carries no width or height, which the last test uses to ask for
        // an image of unknown size.
        loader->ExpectLater({{"art/late.svg", 100, 100},
                             {"art/never.svg", 100, 100},
                             {"art/resized.svg", 100, 100},
                             {"sounds/song.wav"}});
    }
    ImageRef Load(const std::string& path)
    {
        platform::ContentProblems problems;
        // LoadAsset returns a pointer without the asset's type. The cast fits because the type
        // asked for is ImageAsset.
        auto image = std::static_pointer_cast<const platform::ImageAsset>(
            loader->LoadAsset(typeid(platform::ImageAsset), path, problems));
        // The message is evaluated only when the check fails, so front() is not reached with an
        // empty list.
        EXPECT_TRUE(problems.Empty()) << problems.lines.front();
        return image;
    }
    // The problems of the image's arrival, one a line; empty when it is drawn from now on.
    std::string Arrived(const std::string& path)
    {
        platform::ContentProblems problems;
        const bool ok = loader->ImageArrived(path, problems);
        std::string all;
        for (const std::string& line : problems.lines)
            all += line + "\n";
        // Success and an empty list of problems have to go together: an arrival that fails without
        // saying why fails the test, as does one that succeeds with complaints.
        EXPECT_EQ(ok, all.empty()) << all;
        return all;
    }
    std::size_t Warnings() const
    {
        const std::vector<std::string> lines = log.Lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("art/") != std::string::npos;
            }));
    }

    platform::ComponentRegistry registry;
    std::unique_ptr<platform::ContentLoader> loader;
};

TEST_F(LateArt, AnImageThatArrivesLateIsDrawnFromThenOnAndOneThatNeverDoesIsNothing)
{
    const ImageRef late = Load("art/late.svg");
    const ImageRef never = Load("art/never.svg");
    ASSERT_NE(late, nullptr);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(late->width, 100);
    EXPECT_EQ(late->height, 100);
    EXPECT_TRUE(late->waiting);
    EXPECT_FALSE(Load("art/here.svg")->waiting);
    AddSprite(late, {}, kRed);
    AddSprite(never, {2.0f, 0.0f, 0.0f}, kBlue);
    // Several frames, because a waiting image must cost nothing however often it is drawn: no
    // texture and, as checked at the end, no warning.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(Near(At({0.0f, 0.0f}), kScenePixel)) << "nothing of a late image before it is here";
    EXPECT_EQ(draw->CachedTextures(), 0u);

    // The file must be in the late root before the loader is told of its arrival, since the loader
    // checks it there. The arrival then clears the waiting mark on the asset the sprite already
    // holds, so no sprite has to be given a new image.
    folder.Write("late/art/late.svg", kSquareSvg);
    EXPECT_EQ(Arrived("art/late.svg"), "");
    EXPECT_FALSE(late->waiting);
    Frame();
    EXPECT_TRUE(Near(At({0.0f, 0.0f}), kRedPixel)) << "drawn from the frame it arrived";
    EXPECT_EQ(Load("art/late.svg"), late) << "every holder has the same asset";

    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(Near(At({2.0f, 0.0f}), kScenePixel));
    EXPECT_TRUE(never->waiting);
    EXPECT_EQ(Warnings(), 0u) << "an image on its way is no fault of the art";
    EXPECT_EQ(Arrived("art/never.svg"), "the late image art/never.svg has not arrived\n");
}

TEST_F(LateArt, AnArrivalThatIsNotTheListedImageIsOneLineAndTheImageGoesOnWaiting)
{
    const ImageRef resized = Load("art/resized.svg");
    ASSERT_NE(resized, nullptr);
    // The bar is 100 × 10 where the list promised 100 × 100. The size was handed out before the
    // file came, so one that disagrees is refused and the image stays as it was.
    folder.Write("late/art/resized.svg", kBarSvg);
    EXPECT_EQ(Arrived("art/resized.svg"), "the late image art/resized.svg is 100 x 10 pixels, "
                                          "the list of late files says 100 x 100\n");
    EXPECT_TRUE(resized->waiting);
    EXPECT_EQ(Arrived("art/here.svg"), "the image art/here.svg was not expected later\n");
    platform::ContentProblems problems;
    EXPECT_EQ(loader->LoadAsset(typeid(platform::ImageAsset), "sounds/song.wav", problems),
              nullptr);
    EXPECT_EQ(problems.lines,
              std::vector<std::string>{"the image sounds/song.wav comes later but the list of late "
                                       "files gives no size"});
}

TEST(DisplayImageRelease, ATextureLivesUntilItsLastHoldGoes)
{
    platform::Log log;
    log.SetQuiet(true);
    platform::DisplayConfig config;
    config.mode = platform::DisplayMode::Offscreen;
    const auto display = Display::Create(config, log);
    ASSERT_NE(display, nullptr);
    ImageFolder folder;
    const fs::path file = folder.Write("square.svg", kSquareSvg);
    const platform::TextureId first = display->LoadImage(file, 0.5f);
    // Loading the same file at the same scale again returns the same id and adds a hold, so two
    // releases are needed to free it. Half of 100 × 100 pixels gives the size of 50 × 50 seen
    // below.
    const platform::TextureId again = display->LoadImage(file, 0.5f);
    ASSERT_TRUE(first.Valid());
    EXPECT_EQ(again, first);
    display->ReleaseImage(first);
    EXPECT_TRUE(Near(display->ImageSize(first), {50.0f, 50.0f})) << "one hold is left";
    display->ReleaseImage(first);
    EXPECT_TRUE(Near(display->ImageSize(first), {0.0f, 0.0f}));
    EXPECT_EQ(display->NativeTexture(first), nullptr);
    // A release beyond the last hold does nothing. The reload after it gets a new id, so code that
    // kept the old one cannot reach the new texture by accident.
    display->ReleaseImage(first);
    const platform::TextureId remade = display->LoadImage(file, 0.5f);
    EXPECT_TRUE(remade.Valid());
    EXPECT_NE(remade, first);
    EXPECT_TRUE(Near(display->ImageSize(remade), {50.0f, 50.0f}));

    // The freed texture's slot goes to the next one made, and its old id names nothing still:
    // releasing it again leaves the new texture alone.
    display->ReleaseImage(remade);
    platform::Image pixel;
    pixel.width = 1;
    pixel.height = 1;
    pixel.rgba = {255, 0, 0, 255};
    const platform::TextureId made = display->CreateTexture(pixel);
    ASSERT_TRUE(made.Valid());
    EXPECT_NE(made, remade);
    display->ReleaseImage(remade);
    EXPECT_TRUE(Near(display->ImageSize(remade), {0.0f, 0.0f}));
    EXPECT_TRUE(Near(display->ImageSize(made), {1.0f, 1.0f})) << "a stale id released it";
    display->ReleaseImage(made);

    // A game makes and frees textures all evening (every composed car picture, every scaled
    // copy): what a freed one leaves behind is nothing, not a record per texture ever made.
#if defined(__GLIBC__)
    const auto heap = platform::HeapBytesInUse;
    const std::size_t heapBefore = heap();
    // The limit of 1 MiB over 20000 textures allows about 52 bytes for each, so even a small
    // record left behind per texture would go over it.
    for (int i = 0; i < 20000; ++i)
        display->ReleaseImage(display->CreateTexture(pixel));
    EXPECT_LT(heap(), heapBefore + (std::size_t{1} << 20)) << "freed textures kept their records";
#endif
}

// An emitter in a world whose frames run by hand at 60 Hz.
class Particles : public ::testing::Test
{
protected:
    Particles()
    {
        log.SetQuiet(true);
        world = std::make_unique<platform::World>(log, 99);
        draw = std::make_unique<DrawSystem>(*world);
        emitter = &world->CreateObject("exhaust").AddComponent<ParticleEmitter>();
        emitter->startColor = {1.0f, 0.5f, 0.0f, 1.0f};
        emitter->endColor = {1.0f, 1.0f, 1.0f, 0.0f};
        emitter->gravity = {0.0f, -4.0f};
        world->RunFrame(0);
    }
    // The draw system is declared after the world and would be destroyed first, so the world is
    // reset by hand here too.
    ~Particles() override { world.reset(); }
    void RunSeconds(float seconds)
    {
        // Rounding matters because 0.45 × 60 may come out just under 27 in floating point, and
        // cutting it off would lose a frame.
        const int frames = static_cast<int>(std::lround(seconds * 60.0f));
        for (int i = 0; i < frames; ++i) {
            world->RunFrame(platform::kTicksPerSecond / 60);
            world->EndFrame();
        }
    }

    platform::Log log;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<DrawSystem> draw;
    ParticleEmitter* emitter = nullptr;
};

TEST_F(Particles, EmittedParticlesFlyFadeGrowAndDieAfterTheirLifetime)
{
    emitter->Owner().SetPosition({2.0f, 1.0f, 0.0f});
    emitter->Emit(3);
    ASSERT_EQ(emitter->Particles().size(), 3u);
    for (const platform::Particle& p : emitter->Particles()) {
        EXPECT_TRUE(Near(p.position, {2.0f, 1.0f}));
        EXPECT_NEAR(p.velocity.Length(), 2.0f, 1e-4f);
        // Within 15° of the emitter's +x axis.
        EXPECT_GE(p.velocity.x, 2.0f * std::cos(15.5f / platform::kDegreesPerRadian));
        EXPECT_FLOAT_EQ(p.color.a, 1.0f);
        EXPECT_FLOAT_EQ(p.size, 0.5f);
    }
    const Vec2 launch = emitter->Particles()[0].velocity;
    // Particles live in the world: the emitter moving away takes none of them along.
    emitter->Owner().SetPosition({-20.0f, 5.0f, 0.0f});
    // After half of the one-second lifetime, alpha has gone from 1 to 0.5, green from 0.5 to 0.75
    // and the size from 0.5 to 1. Stepping gravity at 60 Hz misses the exact fall by about 0.5 × 4
    // × 0.5 / 60 = 0.017 units, hence the wider tolerance on y.
    RunSeconds(0.5f);
    ASSERT_EQ(emitter->Particles().size(), 3u);
    const platform::Particle& p = emitter->Particles()[0];
    EXPECT_NEAR(p.age, 0.5f, 1e-4f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.g, 0.75f, 1e-3f);
    EXPECT_NEAR(p.size, 1.0f, 1e-3f);
    EXPECT_NEAR(p.position.x, 2.0f + launch.x * 0.5f, 1e-3f);
    // Half a second under 4 units/s² of gravity, stepped per frame: about 0.5 units lower.
    EXPECT_NEAR(p.position.y, 1.0f + launch.y * 0.5f - 0.5f, 0.02f);
    // This brings the age to 0.95 seconds, just short of the lifetime. The next 0.1 seconds go
    // past it.
    RunSeconds(0.45f);
    EXPECT_EQ(emitter->Particles().size(), 3u);
    RunSeconds(0.1f);
    EXPECT_TRUE(emitter->Particles().empty());
}

TEST_F(Particles, EachEmissionKeepsTheStartColourItWasGiven)
{
    // A particle keeps the start colour of the moment it was emitted. If it read the emitter's
    // colour while fading, the first one would turn out blue like the second.
    emitter->SetStartColor(kRed);
    emitter->Emit(1);
    emitter->SetStartColor(kBlue);
    emitter->Emit(1);
    RunSeconds(0.25f);
    ASSERT_EQ(emitter->Particles().size(), 2u);
    // A quarter of the way from each start colour to the white end colour.
    EXPECT_NEAR(emitter->Particles()[0].color.r, 1.0f, 1e-3f);
    EXPECT_NEAR(emitter->Particles()[0].color.b, 0.25f, 1e-3f);
    EXPECT_NEAR(emitter->Particles()[1].color.r, 0.25f, 1e-3f);
    EXPECT_NEAR(emitter->Particles()[1].color.b, 1.0f, 1e-3f);
}

TEST_F(Particles, AMirroredEmitterLaunchesAlongItsOwnFrame)
{
    emitter->Owner().SetLocalScale({-1.0f, 1.0f, 1.0f});
    emitter->angle = 30.0f;
    emitter->spread = 0.0f;
    emitter->Emit(1);
    // The angle of 30° is taken in the emitter's own frame and then mirrored with it, which turns
    // (1.73, 1) into (-1.73, 1).
    EXPECT_TRUE(Near(emitter->Particles()[0].velocity,
                     {-2.0f * std::cos(30.0f / platform::kDegreesPerRadian),
                      2.0f * std::sin(30.0f / platform::kDegreesPerRadian)}));
}

TEST_F(Particles, ARateLaysParticlesAlongAMovingEmittersPath)
{
    emitter->rate = 30.0f;
    emitter->gravity = {};
    emitter->speed = 0.0f;
    emitter->lifetime = 5.0f;
    // The emitter moves 0.5 units before each frame, 30 units in the second. At 30 particles a
    // second, one is due every other frame. With no speed and no gravity they stay where they were
    // laid, and the lifetime of 5 seconds keeps them alive to the end.
    for (int i = 1; i <= 60; ++i) {
        emitter->Owner().SetPosition({0.5f * static_cast<float>(i), 0.0f, 0.0f});
        RunSeconds(1.0f / 60.0f);
    }
    const auto& particles = emitter->Particles();
    ASSERT_NEAR(static_cast<double>(particles.size()), 30.0, 1.0);
    // At 30 units/s and 30 particles/s they lie about one unit apart, oldest first.
    for (std::size_t i = 1; i < particles.size(); ++i)
        EXPECT_NEAR(particles[i].position.x - particles[i - 1].position.x, 1.0f, 0.05f) << i;
    emitter->Owner().SetActive(false);
    RunSeconds(0.5f);
    EXPECT_NEAR(static_cast<double>(particles.size()), 30.0, 1.0) << "inactive: none emitted";
}

TEST_F(Particles, TheOldestMakeWayBeyondTheMaximum)
{
    emitter->maxParticles = 5;
    emitter->Emit(3);
    RunSeconds(0.1f);
    emitter->Emit(4);
    // Seven particles were emitted and five may stay, so the two oldest go. The list stays in
    // order of age, with the survivor of the first three in front.
    ASSERT_EQ(emitter->Particles().size(), 5u);
    EXPECT_NEAR(emitter->Particles()[0].age, 0.1f, 1e-4f) << "one of the first three is left";
    EXPECT_FLOAT_EQ(emitter->Particles()[1].age, 0.0f);
}

TEST_F(Particles, EmittingDrawsNothingFromTheGamesRandomSource)
{
    // A copy of the generator from before the emission. If emitting took even one number from the
    // world's own source, the next numbers would differ, and effects on the screen could change
    // how the game plays out.
    platform::Random twin = world->GetRandom();
    emitter->spread = 90.0f;
    emitter->rate = 100.0f;
    emitter->Emit(50);
    RunSeconds(0.5f);
    EXPECT_EQ(world->GetRandom().Next(), twin.Next());
}

TEST_F(Particles, TheSameSeedGivesTheSameParticles)
{
    // The draw system outlives its world, which tells it of every object it frees.
    std::unique_ptr<DrawSystem> otherDraw;
    platform::World other(log, 99);
    otherDraw = std::make_unique<DrawSystem>(other);
    auto& twin = other.CreateObject("exhaust").AddComponent<ParticleEmitter>();
    emitter->spread = 90.0f;
    twin.spread = 90.0f;
    emitter->Emit(5);
    twin.Emit(5);
    std::vector<float> mine;
    std::vector<float> theirs;
    for (std::size_t i = 0; i < 5; ++i) {
        mine.push_back(emitter->Particles()[i].velocity.y);
        theirs.push_back(twin.Particles()[i].velocity.y);
    }
    EXPECT_EQ(mine, theirs);
    // Guards the comparison above: without a spread the two lists would match whatever the seed.
    EXPECT_NE(mine[0], mine[1]) << "the spread is drawn per particle";
}

TEST_F(DrawnWorld, ParticlesDrawInTheirColourAndSkipWhenFaded)
{
    auto& emitter = world->CreateObject("smoke").AddComponent<ParticleEmitter>();
    emitter.speed = 0.0f;
    emitter.startSize = 1.0f;
    emitter.endSize = 1.0f;
    emitter.startColor = kBlue;
    emitter.endColor = {0.0f, 0.0f, 1.0f, 0.0f};
    emitter.Emit(1);
    Frame();
    EXPECT_TRUE(Near(At({0.3f, 0.3f}), kBluePixel)) << "a square without an image";
    emitter.image = square;
    // The world runs no frames in this test, so the particle ages only through these calls. At
    // half its life the alpha is 0.5, which gives 0.5 × 51 = 26 in red and green and 0.5 × 255 +
    // 26 = 153 in blue.
    emitter.Advance(0.5f);
    Frame();
    EXPECT_TRUE(Near(At({0.3f, 0.3f}), {26, 26, 153, 255})) << "half faded over the scene";
    emitter.Advance(0.5f);
    Frame();
    EXPECT_TRUE(Near(At({0.3f, 0.3f}), kScenePixel));
}

struct BadContentCase
{
    const char* name;
    const char* component;
    // A part of the message and not the whole of it, so the wording around it may change without
    // breaking the table.
    const char* problem;
};

void PrintTo(const BadContentCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.component;
}

const BadContentCase kBadContent[] = {
    {"ZeroPixelsPerUnit", R"({"type": "Sprite", "pixelsPerUnit": 0})", "pixels per world unit"},
    {"NegativeSize", R"({"type": "Sprite", "size": [1, -2]})", "a size of 0 or more"},
    {"FlatCamera", R"({"type": "Camera", "halfHeight": 0})", "half the visible height"},
    {"NoLifetime", R"({"type": "ParticleEmitter", "lifetime": 0})", "a lifetime above 0"},
    {"NegativeRate", R"({"type": "ParticleEmitter", "rate": -1})", "a rate of 0 or more"},
    {"NegativeMaximum", R"({"type": "ParticleEmitter", "maxParticles": -5})", "particle count"},
};

class SpriteContent : public ::testing::TestWithParam<BadContentCase>
{
protected:
    SpriteContent()
    {
        platform::RegisterSpriteComponents(registry);
        // The content check looks up the images that components name, so this file has to exist
        // for "art/dot.svg" to pass.
        folder.Write("content/art/dot.svg", kSquareSvg);
        loader = std::make_unique<platform::ContentLoader>(
            registry, std::vector<fs::path>{folder.Path() / "content"});
    }
    std::string Problems(const std::string& components)
    {
        platform::ContentProblems problems;
        // Wraps the text in a minimal object, so a caller passes one component or several
        // separated by commas. An empty result means the content was accepted.
        loader->CheckText("content/t.json", R"({"name": "t", "components": [)" + components + "]}",
                          true, problems);
        std::string all;
        for (const std::string& line : problems.lines)
            all += line + "\n";
        return all;
    }

    ImageFolder folder;
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::ContentLoader> loader;
};

// A plain test on a fixture made for parameters. It runs once, outside the table, and must not
// call GetParam(), which has no value here.
TEST_F(SpriteContent, EveryFieldReadsFromContent)
{
    // Some values sit at the edge of what is allowed: a size of 0 passes where the table's -2 is
    // refused, and a colour may leave out its alpha.
    EXPECT_EQ(Problems(R"({"type": "Sprite", "image": "art/dot.svg", "color": [1, 0, 0, 0.5],
        "order": 3, "size": [2, 0], "pixelsPerUnit": 50, "pivot": [0, 1], "flipX": true},
        {"type": "Camera", "halfHeight": 4, "main": false, "background": [0, 0, 1, 1]},
        {"type": "ParticleEmitter", "image": "art/dot.svg", "startColor": [1, 1, 1],
        "endColor": [1, 1, 1, 0], "lifetime": 0.5, "speed": 3, "spread": 10, "angle": 180,
        "gravity": [0, -2], "startSize": 0.1, "endSize": 0.4, "rate": 20, "order": 2,
        "maxParticles": 50})"),
              "");
    const platform::ComponentType* emitter = registry.Find("ParticleEmitter");
    ASSERT_NE(emitter, nullptr);
    // Emit must also be registered by name as an operation, not just the emitter's fields.
    EXPECT_NE(emitter->FindOperation("Emit"), nullptr);
}

TEST_P(SpriteContent, RefusesValuesTheDrawingCannotUse)
{
    const std::string problems = Problems(GetParam().component);
    EXPECT_NE(problems.find(GetParam().problem), std::string::npos) << problems;
}

INSTANTIATE_TEST_SUITE_P(Table, SpriteContent, ::testing::ValuesIn(kBadContent),
                         [](const auto& i) { return std::string(i.param.name); });

}
