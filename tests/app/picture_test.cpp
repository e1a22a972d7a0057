// Whole pictures of the game against reference pictures kept in tests/data/pictures: the race
// at the line, at the launch, mid-race on the dusk strip and at the result, the engine showcase,
// the garage's car as the shops change it, and the garage's shops, map and lobby, drawn headless
// at 640 × 360 as the game draws them. The drawing may get faster; what the player sees must not
// change beyond a few levels on the edges of shapes.
//
// After a change that is meant to change the picture, look at the new pictures and write them
// as the references with DRAGRACE_UPDATE_PICTURES=1 set for one run of this test;
// DRAGRACE_PICTURE_FAILURES=folder keeps the pictures that differ there.
#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
// A pixel differs when one of its channels is more than this many levels (of 255) away from
// the reference.
constexpr int kLevels = 24;
// At most this share of the picture may differ so: anti-aliased edges of shapes drawn from
// another raster of the same drawing. A moved, missing or recoloured layer covers far more.
constexpr double kDifferingShare = 0.004;
// And the picture as a whole stays this close, in levels per channel on average.
constexpr double kMeanLevels = 0.6;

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

// How a picture differs from its reference.
struct Difference
{
    // Pixels with a channel more than kLevels away, and the worst channel's distance.
    long differing = 0;
    int worst = 0;
    double meanLevels = 0.0;
    // The box around the differing pixels (empty when none differ).
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

Difference Compare(const platform::Image& picture, const platform::Image& reference)
{
    Difference d;
    d.left = picture.width;
    d.top = picture.height;
    double total = 0.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const platform::Rgba8 a = picture.At(x, y);
            const platform::Rgba8 b = reference.At(x, y);
            const int distance =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            total += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            d.worst = std::max(d.worst, distance);
            if (distance > kLevels) {
                ++d.differing;
                d.left = std::min(d.left, x);
                d.top = std::min(d.top, y);
                d.right = std::max(d.right, x);
                d.bottom = std::max(d.bottom, y);
            }
        }
    }
    d.meanLevels = total / (3.0 * picture.width * picture.height);
    return d;
}

class Pictures : public ::testing::TestWithParam<PictureCase>
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("dragrace_pictures_" + std::to_string(getpid()) + "_" + GetParam().name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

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

    fs::path m_folder;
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
    const Difference d = Compare(picture, reference);
    // DRAGRACE_PICTURE_FAILURES=folder keeps the pictures that differ, to look at.
    if (const char* kept = std::getenv("DRAGRACE_PICTURE_FAILURES"); kept && d.differing > 0) {
        std::string ignored;
        platform::WritePng(picture, fs::path(kept) / (std::string(c.name) + ".png"), ignored);
    }
    EXPECT_LE(static_cast<double>(d.differing) / (kWidth * kHeight), kDifferingShare)
        << d.differing << " pixels differ by more than " << kLevels << " levels (at most "
        << d.worst << "), between (" << d.left << ", " << d.top << ") and (" << d.right << ", "
        << d.bottom << ")";
    EXPECT_LE(d.meanLevels, kMeanLevels);
}

INSTANTIATE_TEST_SUITE_P(Game, Pictures, ::testing::ValuesIn(kPictures),
                         [](const auto& i) { return std::string(i.param.name); });

}
