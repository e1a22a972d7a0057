#include "app/showcase.h"

#include "../support/headless_game.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/components.h"
#include "app/scenario.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"
#include "platform/ui/ui_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::Vec2;

// The engine showcase as the program runs it: the headless game started in the showcase scene,
// driven by scenario scripts as a player would drive it.
class ShowcaseGame : public testsupport::HeadlessGame
{
public:
    ShowcaseGame() : HeadlessGame("showcase") {}

    // Runs a script as the file "showcase.scenario" and returns what it printed.
    std::string Run(const std::string& script)
    {
        return HeadlessGame::Run(script, "showcase.scenario");
    }
};

// One showcase per test.
class Showcase : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(game.started) << game.LogText(); }

    std::string Run(const std::string& script) { return game.Run(script); }
    platform::Object& At(const std::string& path) { return game.At(path); }

    // The numbers a script's `print` lines showed, in order.
    static std::vector<float> Printed(const std::string& output)
    {
        std::vector<float> values;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t at = line.find(" = "); at != std::string::npos)
                values.push_back(std::stof(line.substr(at + 3)));
        return values;
    }

    ShowcaseGame game;
};

// A point of the first frames' picture and the colour the scene puts there.
struct PixelCase
{
    const char* name;
    // The object the point belongs to.
    const char* path;
    // World objects: a point in the object's own space, world units. UI objects (ui set): an
    // offset from the centre of the object's rectangle, reference pixels, y up.
    Vec2 at;
    bool ui;
    platform::Rgba8 expected;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.path << " (" << c.at.x << ", " << c.at.y << ")";
}

const PixelCase kPixels[] = {
    // Drawn first although the backdrop lists it last.
    {"DuskSky", "backdrop/sky_1", {3.0f, 2.5f}, false, {39, 36, 96, 255}},
    // Listed before the road it lies on; its higher order draws it over the asphalt.
    {"LaneDashOverTheRoad", "backdrop/lane_6", {-0.2f, 0.0f}, false, {134, 132, 164, 255}},
    // The last pixel column of a verge tile, where the next one begins: the tiles overlap, so no
    // sky shows through a seam.
    {"VergeTileSeam", "backdrop/verge_1", {3.99f, 0.9f}, false, {44, 69, 45, 255}},
    // The light grey body multiplied by the red paint.
    {"PaintedDoor", "car", {0.9f, -0.6f}, false, {177, 26, 22, 255}},
    // The underglow's cyan tint, on the ground beneath the car.
    {"Underglow", "car", {0.5f, -1.75f}, false, {4, 164, 220, 255}},
    // The painted sideskirt covers the underglow made after it, which is ordered beneath.
    {"SideskirtOverUnderglow", "car", {0.5f, -1.4f}, false, {159, 41, 39, 255}},
    // The glass's hub cap is drawn last over the dial and hides the turning needle's root.
    {"DialHub", "Deck/dial/face", {0.0f, 0.0f}, true, {169, 176, 186, 255}},
    // The rectangular button's face in the accent tint.
    {"DriveButtonTint", "Deck/drive/button", {-100.0f, 0.0f}, true, {222, 122, 28, 255}},
};

// Every point is read from the same picture: the frame drawn after 30 frames of one showcase.
class ShowcasePicture : public ::testing::TestWithParam<PixelCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_game = new ShowcaseGame;
        if (s_game->started)
            s_game->Run("frames 30");
    }
    static void TearDownTestSuite()
    {
        delete s_game;
        s_game = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_game->started) << s_game->LogText(); }

    static ShowcaseGame* s_game;
};

ShowcaseGame* ShowcasePicture::s_game = nullptr;

TEST_P(ShowcasePicture, ShowsTheSceneAtKnownPoints)
{
    const PixelCase& c = GetParam();
    platform::Display& display = *s_game->app->GetDisplay();
    s_game->app->DrawCurrentFrame(); // a headless run draws only the frames it looks at
    const platform::Image picture = display.ReadPixels();
    ASSERT_GT(picture.width, 0) << display.LastError();

    // Points with the origin at the bottom left, y up, as cameras and rectangles give them.
    Vec2 point;
    platform::Object& object = s_game->At(c.path);
    if (c.ui) {
        const auto* rect = object.Get<platform::UIRect>();
        ASSERT_TRUE(rect && rect->Placed());
        Vec2 centre;
        for (const Vec2& corner : rect->ScreenCorners())
            centre = centre + corner * 0.25f;
        point = centre + c.at;
    } else {
        const platform::Camera* camera = platform::Camera::Main(s_game->app->GetWorld());
        ASSERT_NE(camera, nullptr);
        point = camera->WorldToScreen(object.TransformPoint(c.at));
    }
    // The pixel that holds the point.
    const int x = static_cast<int>(std::floor(point.x));
    const int row = static_cast<int>(std::floor(static_cast<float>(picture.height) - point.y));
    ASSERT_TRUE(x >= 0 && x < picture.width && row >= 0 && row < picture.height)
        << x << ", " << row;
    const platform::Rgba8 seen = picture.At(x, row);
    // Antialiasing at a neighbouring edge moves a channel by a few steps; a wrong layer, tint
    // or place moves it by far more.
    constexpr int kTolerance = 12;
    EXPECT_NEAR(seen.r, c.expected.r, kTolerance) << "red at pixel " << x << ", " << row;
    EXPECT_NEAR(seen.g, c.expected.g, kTolerance) << "green at pixel " << x << ", " << row;
    EXPECT_NEAR(seen.b, c.expected.b, kTolerance) << "blue at pixel " << x << ", " << row;
}

INSTANTIATE_TEST_SUITE_P(Points, ShowcasePicture, ::testing::ValuesIn(kPixels),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Showcase, HeldDriveButtonRollsTheCarForwardAndItsReleaseStopsTheDrive)
{
    const std::vector<float> x = Printed(Run(R"(frames 30
print car showcase_motor x
frames 15
print car showcase_motor x
press Deck/drive/button
frames 1
expect car showcase_motor drive == true
seconds 1
expect car showcase_motor x > -2.5
print car showcase_motor x
release Deck/drive/button
frames 1
expect car showcase_motor drive == false
seconds 0.5
print car showcase_motor x
seconds 0.5
print car showcase_motor x
)"));
    ASSERT_EQ(x.size(), 5u);
    EXPECT_NEAR(x[1], x[0], 0.01f) << "the car creeps without the drive";
    const float held = x[2] - x[1];
    EXPECT_GT(held, 1.0f) << "world units in the held second";
    // The car rolls out, slower and slower: a drive left on would carry it further in each half
    // second, not less.
    const float firstHalf = x[3] - x[2];
    const float secondHalf = x[4] - x[3];
    EXPECT_GT(secondHalf, 0.0f);
    EXPECT_LT(secondHalf, 0.85f * firstHalf) << "world units in the half seconds after the release";
}

TEST_F(Showcase, PitchSliderSetsTheNoteOnlyWhenThePlayerMovesIt)
{
    Run(R"(frames 2
expect car/engine AudioSource pitch == 1
text-expect Deck/audio/value == "Pitch 1.00×"
call Deck/audio/slider Slider SetValueWithoutNotify 1.5
frames 1
expect Deck/audio/slider Slider value == 1.5
expect car/engine AudioSource pitch == 1
text-expect Deck/audio/value == "Pitch 1.00×"
slide Deck/audio/slider 1.73
expect car/engine AudioSource pitch ~= 1.75
text-expect Deck/audio/value == "Pitch 1.75×"
slide Deck/audio/slider 9
expect car/engine AudioSource pitch ~= 2
text-expect Deck/audio/value == "Pitch 2.00×"
# A press jumps to the pointed value: the middle of 0.5 to 2.
press Deck/audio/slider
frames 1
release Deck/audio/slider
frames 1
expect car/engine AudioSource pitch ~= 1.25
text-expect Deck/audio/value == "Pitch 1.25×"
)");
}

TEST_F(Showcase, TypedTextIsEchoedInTheLabel)
{
    Run(R"(frames 2
text-expect Deck/text/echo == "Tap the field and type"
click Deck/text/field
frames 1
type "Dee Dee"
frames 1
text-expect Deck/text/echo == "You typed: Dee Dee"
key-tap Backspace
frames 1
text-expect Deck/text/echo == "You typed: Dee De"
call Deck/text/field TextField SetTextWithoutNotify "quiet"
frames 1
text-expect Deck/text/echo == "You typed: Dee De"
)");
}

TEST_F(Showcase, NeedleAndItsShadowTurnClockwiseAtTheirRate)
{
    Run("frames 1");
    platform::Object& needle = At("Deck/dial/face/needle");
    platform::Object& shadow = At("Deck/dial/face/shadow");
    EXPECT_FLOAT_EQ(needle.LocalRotation(), 114.0f) << "the zero reading, at the first frame";
    const double from = game.World().Time();
    Run("frames 30");
    const double seconds = game.World().Time() - from;
    EXPECT_NEAR(needle.LocalRotation(), 114.0 - 60.0 * seconds, 1e-3);
    EXPECT_FLOAT_EQ(shadow.LocalRotation(), needle.LocalRotation());
}

// Content mistakes the showcase components refuse, one line each.
struct ShowcaseContentCase
{
    const char* name;
    const char* components;
    const char* line;
};

void PrintTo(const ShowcaseContentCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.components;
}

const ShowcaseContentCase kContent[] = {
    {"MeasuredXGiven", R"({"type": "showcase_motor", "wheels": ["car/F"], "x": 3})",
     "/objects/0/components/1/x: x is where the car is, measured each step: remove it"},
    {"NoWheels", R"({"type": "showcase_motor", "torque": 20})",
     "/objects/0/components/1: missing field \"wheels\" of showcase_motor"},
    {"WheelWithoutABody", R"({"type": "showcase_motor", "wheels": ["car/badge"]})",
     "/objects/0/components/1/wheels/0: the object at \"car/badge\" has no RigidBody"},
    {"PitchWithoutALabel", R"({"type": "showcase_pitch", "source": "car/engine"})",
     "/objects/0/components/1: missing field \"label\" of showcase_pitch"},
    {"PitchOfNoSound", R"({"type": "showcase_pitch", "source": "car/F", "label": "car/badge"})",
     "/objects/0/components/1/source: the object at \"car/F\" has no AudioSource"},
    {"EchoIntoNoLabel", R"({"type": "showcase_echo", "label": "car/engine"})",
     "/objects/0/components/1/label: the object at \"car/engine\" has no Label"},
};

class ShowcaseContent : public ::testing::TestWithParam<ShowcaseContentCase>
{};

TEST_P(ShowcaseContent, IsRefusedWithOneLine)
{
    platform::ComponentRegistry registry;
    app::RegisterComponents(registry);
    platform::ContentLoader loader(registry, {DRAGRACE_CONTENT_DIR});
    // A car with a wheel, an engine note and a label, and the component under test beside its
    // body.
    const std::string scene = std::string(R"({"objects": [{"name": "car", "components": [
        {"type": "RigidBody"}, )") +
                              GetParam().components + R"(],
        "children": [
            {"name": "F", "components": [{"type": "RigidBody"}]},
            {"name": "engine", "components": [{"type": "AudioSource"}]},
            {"name": "badge", "components": [{"type": "UIRect"}, {"type": "Label"}]}]}]})";
    platform::ContentProblems problems;
    EXPECT_FALSE(loader.CheckText("content/t.json", scene, false, problems));
    std::string all;
    for (const std::string& line : problems.lines)
        all += line + "\n";
    EXPECT_EQ(all, std::string("content/t.json:") + GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ShowcaseContent, ::testing::ValuesIn(kContent),
                         [](const auto& i) { return std::string(i.param.name); });

}
