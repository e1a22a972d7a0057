// Whole pictures of the game against reference pictures kept in tests/data/pictures: the race
// at the line, at the launch, mid-race on the dusk strip and at the result, the engine showcase,
// the garage's car as the shops change it, and the garage's shops, map and lobby, drawn headless
// at 640 × 360 as the game draws them. The drawing may get faster; what the player sees must not
// change: each region of the picture is compared on its own (picture_compare.h), so a missing
// label, a moved control or a recoloured one fails while the edges of shapes may differ a little.
//
// After a change that is meant to change the picture, look at the new pictures and write them
// as the references with DRAGRACE_UPDATE_PICTURES=1 set for one run of this test;
// DRAGRACE_PICTURE_FAILURES=folder keeps there each picture that fails, NAME.png, and
// NAME.difference.png showing where it differs.
#include "picture_compare.h"

#include "../support/temp_folder.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// The profile and the driving of the race screenshots of docs/race.md.
constexpr const char* kRaceProfile = R"(touch-device true
key-set int Car 0
key-set int Prize 250
key-set int Cash 1000
key-set int hatchNitrousStage 2
key-set int hatchTurboStage 3
key-set int hatchTiresStage 5
key-set int hatchClutchStage 5
)";

// A player who has raced a little and bought a few things, in the garage.
constexpr const char* kGarageProfile = R"(touch-device true
key-set int NewGame 1
key-set int hatch 1
key-set int Cash 12450
key-set int hatchAirStage 2
key-set int hatchTurboStage 1
key-set int hatchNitrousStage 2
key-set int hatchRims2 1
key-set int hatchRims 2
key-set int hatchDecal1 1
key-set float hatchDecal1PosX -1.25
key-set float hatchDecal1PosY -0.5
key-set float hatchDecal1Scale 0.8
key-set float hatchDecal1Rotate 0
key-set string LastIP 192.168.1.20
key-set int Bet 500
load garage
frames 3
)";

struct PictureCase
{
    const char* name;
    // The scene the game starts in, and the script that brings the picture about.
    const char* scene;
    std::string script;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

const PictureCase kPictures[] = {
    // Three ambers lit, the player revving at the limiter.
    {"RaceCountdown", "race_1",
     std::string(kRaceProfile) + "seed 2\nload race_1\nframes 1\nseconds 1.5\n"
                                 "press HUD/GasButton\nseconds 1.8\n"},
    // A fifth of a second after the green: both cars squat and lean back on their springs.
    {"RaceLaunch", "race_1",
     std::string(kRaceProfile) + "seed 2\nload race_1\nframes 1\nseconds 1.5\n"
                                 "press HUD/GasButton\nseconds 2.55\ntouch-up\n"
                                 "frames 12\n"},
    // The dusk strip in second gear with nitrous (the nitrous button's centre at 640 × 360 is
    // held by a second finger), exhaust flames and tyre smoke.
    {"RaceDusk", "race_2",
     std::string(kRaceProfile) + "seed 2\nload race_2\nframes 1\nseconds 1.5\n"
                                 "press HUD/GasButton\nseconds 2.55\ntouch-up\n"
                                 "frames 93\nclick HUD/ShiftButton\ntouch-down 65 61 1\n"
                                 "frames 40\n"},
    // The result card over the finish, the flash faded.
    {"RaceResult", "race_1",
     std::string(kRaceProfile) +
         "seed 2\nload race_1\nframes 1\nseconds 1.5\npress HUD/GasButton\nseconds 2.55\n"
         "touch-up\nframes 93\nclick HUD/ShiftButton\ntouch-down 65 61 1\n"
         "frames 75\nclick HUD/ShiftButton\nframes 84\nclick HUD/ShiftButton\nframes 152\n"
         "click HUD/ShiftButton\nseconds 8\ntouch-up 1\n"
         "expect-active HUD/FinishTab true\n"},
    // Racing the best pass: the race of RaceResult sets the best, and the next one, shifted
    // into third gear later, runs behind its ghost, the gap in red under the timers.
    {"RaceGhost", "race_1",
     std::string(kRaceProfile) +
         "seed 2\nload race_1\nframes 1\nseconds 1.5\npress HUD/GasButton\nseconds 2.55\n"
         "touch-up\nframes 93\nclick HUD/ShiftButton\ntouch-down 65 61 1\n"
         "frames 75\nclick HUD/ShiftButton\nframes 84\nclick HUD/ShiftButton\nframes 152\n"
         "click HUD/ShiftButton\nseconds 8\ntouch-up 1\n"
         "setting-set raceBestPass true\nload race_1\nframes 1\nseconds 1.5\n"
         "press HUD/GasButton\nseconds 2.55\ntouch-up\nframes 93\nclick HUD/ShiftButton\n"
         "touch-down 65 61 1\nframes 95\nclick HUD/ShiftButton\nframes 130\n"
         "expect ghost pass_ghost gaps == 2\n"},
    // The showcase's car driven into the middle of the screen, smoking, its dial turning.
    {"Showcase", "showcase", "press Deck/drive/button\nframes 90\nrelease Deck/drive/button\n"},
    // The garage's car, after a paint job dragged to blue on its hue track and saved, and two
    // rims along: the car as the shops change it while it stands there.
    {"GaragePaintAndRims", "garage",
     "touch-device true\nload garage\nframes 30\nclick UI/Menu/paint\nframes 2\n"
     "drag 500 150 562 150 8\nframes 30\nexpect hatch Sprite color ~= \"0 0 1 1\" 0.001\n"
     "click UI/PaintTab/choose/save\nframes 2\nclick UI/Menu/rims\nframes 2\n"
     "click UI/RimsTab/next\nframes 2\nclick UI/RimsTab/next\nframes 30\n"
     "expect-active hatch/F/rim_2 true\n"},
    // A decal dragged, grown and turned on the garage's car.
    {"GarageDecal", "garage",
     "touch-device true\nload garage\nframes 30\nclick UI/Menu/decals\nframes 2\n"
     "exists hatch/decals/0\ndrag 320 115 400 131 10\nframes 2\n"
     "click UI/DecalsTab/modes/scale\nframes 2\ndrag 320 115 320 123 4\nframes 2\n"
     "click UI/DecalsTab/modes/rotate\nframes 2\ndrag 320 115 320 107 4\nframes 30\n"},
    // The showroom on a car not yet bought.
    {"GarageShowroom", "garage",
     std::string(kGarageProfile) + "click UI/Menu/showroom\n"
                                   "frames 2\n"
                                   "click UI/Garage/next\n"
                                   "frames 2\n"
                                   "click UI/Garage/next\n"
                                   "frames 30\n"},
    // The body-kit shop over the car.
    {"GarageBodyKit", "garage",
     std::string(kGarageProfile) + "click UI/Menu/body_kit\n"
                                   "frames 30\n"},
    // The nitrous stages in the engine shop.
    {"GarageEngineStage", "garage",
     std::string(kGarageProfile) + "click UI/Menu/engine\n"
                                   "frames 2\n"
                                   "click UI/Engine/nitrous\n"
                                   "frames 30\n"},
    // The gearbox tune with its fifth gear moved.
    {"GarageGearbox", "garage",
     std::string(kGarageProfile) + "click UI/Menu/gearbox\n"
                                   "frames 2\n"
                                   "slide UI/Setup/gearbox/gear5 0.8\n"
                                   "frames 2\n"},
    // The race map.
    {"GarageRaceMap", "garage",
     std::string(kGarageProfile) + "click UI/Menu/race\n"
                                   "frames 2\n"},
    // The local race's join card.
    {"GarageLobby", "garage",
     std::string(kGarageProfile) + "click UI/Menu/local_race\n"
                                   "frames 2\n"
                                   "click UI/LocalRaceTab/card/join\n"
                                   "frames 2\n"},
};

fs::path ReferenceOf(const PictureCase& c)
{
    return fs::path(DRAGRACE_TEST_DATA_DIR) / "pictures" / (std::string(c.name) + ".png");
}

class Pictures : public ::testing::TestWithParam<PictureCase>
{
protected:
    // The picture the game shows at the end of the case's script.
    platform::Image Draw(const PictureCase& c)
    {
        app::Options options;
        options.headless = true;
        options.scene = c.scene;
        options.profile = (m_folder / "profile.db").string();
        app::App game(options);
        game.GetLog().SetQuiet(true);
        if (!game.Start()) {
            ADD_FAILURE() << "the game did not start in " << c.scene;
            return {};
        }
        game.GetDisplay()->SetSize(kWidth, kHeight);
        app::Scenario scenario;
        std::vector<std::string> errors;
        if (!app::ParseScenario(c.script, std::string(c.name) + ".scenario", scenario, errors)) {
            ADD_FAILURE() << errors.front();
            return {};
        }
        std::ostringstream out;
        std::ostringstream err;
        if (app::RunScenario(scenario, game, out, err) != app::kScenarioPassed) {
            ADD_FAILURE() << err.str();
            return {};
        }
        game.DrawCurrentFrame();
        return game.GetDisplay()->ReadPixels();
    }

    const testsupport::TempFolder m_temp{"dragrace_pictures"};
    const fs::path m_folder = m_temp.Path();
};

TEST_P(Pictures, LookAsTheReferenceDoes)
{
    const PictureCase& c = GetParam();
    const platform::Image picture = Draw(c);
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    if (std::getenv("DRAGRACE_UPDATE_PICTURES") != nullptr) {
        const fs::path reference = ReferenceOf(c);
        fs::create_directories(reference.parent_path());
        std::string error;
        ASSERT_TRUE(platform::WritePng(picture, reference, error)) << error;
        GTEST_SKIP() << "wrote " << reference;
    }
    std::string error;
    const platform::Image reference = platform::ReadPng(ReferenceOf(c), error);
    ASSERT_EQ(reference.width, kWidth) << error;
    ASSERT_EQ(reference.height, kHeight);
    const pictures::Difference d = pictures::Compare(picture, reference);
    const pictures::TileScore& worst = d.worst;
    // The worst region of every picture, to see how close an unchanged build comes to the
    // bounds.
    std::cout << c.name << ": worst region at (" << worst.x << ", " << worst.y << "), score "
              << worst.score << " (" << 100.0 * worst.share << " % of its pixels differ, "
              << worst.meanLevels << " levels on average)\n";
    // DRAGRACE_PICTURE_FAILURES=folder keeps the picture that differs and where it does.
    if (const char* kept = std::getenv("DRAGRACE_PICTURE_FAILURES"); kept && !d.failing.empty()) {
        const fs::path folder(kept);
        fs::create_directories(folder);
        std::string ignored;
        platform::WritePng(picture, folder / (std::string(c.name) + ".png"), ignored);
        platform::WritePng(pictures::DifferenceImage(reference, d),
                           folder / (std::string(c.name) + ".difference.png"), ignored);
    }
    EXPECT_TRUE(d.failing.empty())
        << d.failing.size() << " regions of " << pictures::kTile << " × " << pictures::kTile
        << " pixels differ; the worst at (" << worst.x << ", " << worst.y << "), score "
        << worst.score << ": " << 100.0 * worst.share << " % of its pixels lie more than "
        << pictures::kLevels << " levels outside the reference's neighbourhood (at most "
        << 100.0 * pictures::kTileShare << " %), " << worst.meanLevels
        << " levels on average (at most " << pictures::kTileMeanLevels << ")";
}

INSTANTIATE_TEST_SUITE_P(Game, Pictures, ::testing::ValuesIn(kPictures),
                         [](const auto& i) { return std::string(i.param.name); });

// The comparison itself, on a made-up screen drawn the way the game draws: a backdrop shading
// across, an orange button with a light label on it and a light line of text below it, their
// edges anti-aliased by how much of each pixel they cover.
struct Shape
{
    platform::RectPx box;
    platform::Rgba8 colour;
};

constexpr platform::Rgba8 kOrange{230, 120, 30, 255};
constexpr platform::Rgba8 kLight{225, 225, 215, 255};

// Upright strokes of a line of text-sized letters: `letters` of them from (x, y), each 1.6
// pixels wide and 8 high, four pixels apart.
std::vector<Shape> TextLine(float x, float y, int letters)
{
    std::vector<Shape> strokes;
    for (int i = 0; i < letters; ++i)
        strokes.push_back({{x + 4.0f * i, y, 1.6f, 8.0f}, kLight});
    return strokes;
}

struct Screen
{
    // The button's top left, its colour, and whether the line of text below it is there.
    float buttonX = 40.3f;
    float buttonY = 24.6f;
    platform::Rgba8 button = kOrange;
    bool textLine = true;
    // What another raster of the same drawing moves: every shape by a part of a pixel, and
    // every pixel by a few levels.
    float subpixel = 0.0f;
    int grain = 0;
};

platform::Image Paint(const Screen& s)
{
    std::vector<Shape> shapes = {{{s.buttonX, s.buttonY, 64.0f, 24.0f}, s.button}};
    for (const Shape& stroke : TextLine(s.buttonX + 12.0f, s.buttonY + 8.0f, 10))
        shapes.push_back(stroke);
    if (s.textLine) {
        for (const Shape& stroke : TextLine(24.4f, 70.2f, 8))
            shapes.push_back(stroke);
    }
    platform::Image image{160, 96, std::vector<std::uint8_t>(160 * 96 * 4, 255)};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float rgb[3] = {20.0f + x / 4.0f, 30.0f + y / 4.0f, 40.0f};
            for (const Shape& shape : shapes) {
                const float left = shape.box.x + s.subpixel;
                const float top = shape.box.y + s.subpixel;
                const float across = std::clamp(
                    std::min(x + 1.0f, left + shape.box.w) - std::max(x * 1.0f, left), 0.0f, 1.0f);
                const float down = std::clamp(
                    std::min(y + 1.0f, top + shape.box.h) - std::max(y * 1.0f, top), 0.0f, 1.0f);
                const float cover = across * down;
                const int colour[3] = {shape.colour.r, shape.colour.g, shape.colour.b};
                for (int c = 0; c < 3; ++c)
                    rgb[c] += (colour[c] - rgb[c]) * cover;
            }
            const int grain = s.grain * (((x * 7 + y * 13) % 3) - 1);
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[c]) + grain, 0L, 255L));
        }
    }
    return image;
}

struct ComparisonCase
{
    const char* name;
    Screen changed;
    bool fails;
    // Where the change is, which the worst region must overlap when it fails.
    platform::RectPx where;
};

void PrintTo(const ComparisonCase& c, std::ostream* os)
{
    *os << c.name;
}

const ComparisonCase kComparisons[] = {
    {"AnotherRasterOfTheSameDrawing", {.subpixel = 0.45f, .grain = 3}, false, {}},
    {"TextLineMissing", {.textLine = false}, true, {24.0f, 70.0f, 31.0f, 9.0f}},
    {"ButtonFourPixelsRight", {.buttonX = 44.3f}, true, {40.0f, 24.0f, 69.0f, 25.0f}},
    {"ButtonFourPixelsDown", {.buttonY = 28.6f}, true, {40.0f, 24.0f, 65.0f, 29.0f}},
    {"ButtonRecoloured", {.button = {40, 130, 220, 255}}, true, {40.0f, 24.0f, 65.0f, 25.0f}},
};

class Comparison : public ::testing::TestWithParam<ComparisonCase>
{};

TEST_P(Comparison, FailsWhereThePlayerSeesAChange)
{
    const ComparisonCase& c = GetParam();
    const platform::Image reference = Paint({});
    // Either way round: a thing missing from the picture, or a thing the picture adds.
    const platform::Image changed = Paint(c.changed);
    for (const bool added : {false, true}) {
        const pictures::Difference d =
            added ? pictures::Compare(reference, changed) : pictures::Compare(changed, reference);
        const pictures::TileScore& worst = d.worst;
        EXPECT_EQ(!d.failing.empty(), c.fails)
            << (added ? "added" : "missing") << ": worst region at (" << worst.x << ", " << worst.y
            << "), score " << worst.score;
        if (c.fails) {
            EXPECT_LT(worst.x, c.where.x + c.where.w);
            EXPECT_GT(worst.x + pictures::kTile, c.where.x);
            EXPECT_LT(worst.y, c.where.y + c.where.h);
            EXPECT_GT(worst.y + pictures::kTile, c.where.y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Comparison, ::testing::ValuesIn(kComparisons),
                         [](const auto& i) { return std::string(i.param.name); });

}
