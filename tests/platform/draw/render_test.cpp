#include "../../support/temp_folder.h"
#include "platform/core/log.h"
#include "platform/draw/render.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Display;
using platform::DisplayConfig;
using platform::DisplayMode;
using platform::Image;
using platform::ImageDraw;
using platform::InputEvent;
using platform::RectPx;
using platform::Rgba8;
using platform::TextAlign;
using platform::TextStyle;
using platform::TextureId;
using platform::Vec2;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const Color kSlate{0.12f, 0.14f, 0.18f, 1.0f};
// kSlate as stored in bytes: 0.12 × 255 = 30.6 gives 31, 0.14 gives 36 and 0.18 gives 46. The two
// constants must be changed together, since many checks compare with a tolerance of 0.
const Rgba8 kSlatePixel{31, 36, 46, 255};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// A white bar 100 × 10 px, and a 40 × 20 px tile whose left half is red and right half blue.
constexpr const char* kBarSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="10">
<rect width="100" height="10" fill="#ffffff"/></svg>)";
constexpr const char* kTileSvg = R"(<?xml version="1.0"?>
<!-- left red, right blue -->
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 4 2">
<rect width="2" height="2" fill="#ff0000"/><rect x="2" width="2" height="2" fill="#0000ff"/>
</svg>)";

using testsupport::TempFolder;

DisplayConfig OffscreenConfig()
{
    DisplayConfig config;
    config.mode = DisplayMode::Offscreen;
    config.width = kWidth;
    config.height = kHeight;
    return config;
}

::testing::AssertionResult Near(Rgba8 actual, Rgba8 expected, int tolerance)
{
    // The bytes are widened to int before the subtraction, so 3 - 5 is -2 and not 254.
    const auto off = [&](std::uint8_t a, std::uint8_t b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b) ||
        off(actual.a, expected.a))
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
               << int(actual.a) << "), expected (" << int(expected.r) << "," << int(expected.g)
               << "," << int(expected.b) << "," << int(expected.a) << ") ±" << tolerance;
    return ::testing::AssertionSuccess();
}

// The frame that the offscreen and the Xvfb window runs both draw: a tinted bar turned 45°,
// a half-transparent green rectangle and a white label.
void DrawReferenceScene(Display& display, const fs::path& barSvg)
{
    // LoadImage is given the same path by each caller's own display, so the bar file must exist
    // before this is called.
    const TextureId bar = display.LoadImage(barSvg);
    display.Clear(kSlate);
    ImageDraw draw;
    draw.position = {100.0f, 120.0f};
    draw.size = {120.0f, 12.0f};
    draw.rotation = 45.0f;
    draw.tint = {1.0f, 0.5f, 0.0f, 1.0f};
    display.DrawImage(bar, draw);
    display.FillRect({200.0f, 30.0f, 80.0f, 60.0f}, {0.0f, 1.0f, 0.0f, 0.5f});
    TextStyle style;
    style.sizePx = 40;
    style.bold = true;
    style.color = kWhite;
    // The box spans x 20..140 and y 180..230; the text test counts white pixels in exactly that
    // area.
    display.DrawText("88", style, {20.0f, 180.0f, 120.0f, 50.0f});
}

// Gives each test its own display with no events waiting. The display is made in SetUp because a
// fatal assertion cannot be used in a constructor. It is declared last, so it is destroyed before
// the folder and the log it was given.
class HeadlessDisplay : public ::testing::Test
{
protected:
    HeadlessDisplay() { log.SetQuiet(true); }
    void SetUp() override
    {
        display = Display::Create(OffscreenConfig(), log);
        // On failure the log's last line is shown, guarded because back() on an empty list is
        // undefined.
        ASSERT_NE(display, nullptr) << (log.Lines().empty() ? "" : log.Lines().back());
        // Takes out the events that opening the display caused; the event tests below expect to
        // find just what they pushed.
        std::vector<InputEvent> startup;
        display->PollEvents(startup);
    }

    platform::Log log;
    TempFolder folder;
    std::unique_ptr<Display> display;
};

// A 60 × 40 image, transparent but for a 40 × 20 green block from (10, 10) whose top 4 rows
// are half transparent; and a detailed 50 × 30 drawing of thin stripes and a circle, which
// shows every difference of scaling.
constexpr const char* kFramedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40">
<rect x="10" y="10" width="40" height="4" fill="#00ff00" fill-opacity="0.5"/>
<rect x="10" y="14" width="40" height="16" fill="#00ff00"/></svg>)";
constexpr const char* kDetailedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="30">
<rect x="3" y="2" width="2" height="26" fill="#ff0000"/><rect x="9" y="2" width="1" height="26"
fill="#00ff00"/><rect x="14" y="2" width="3" height="26" fill="#0000ff" fill-opacity="0.6"/>
<circle cx="34" cy="15" r="11" fill="#ffcc00" stroke="#333333" stroke-width="2"/></svg>)";

// Covers the split of an unscaled image into parts: transparent borders are skipped, solid pixels
// are copied and only the half transparent rows are blended. The statistics prove the saving and
// the pixels prove that the picture is still right.
TEST_F(HeadlessDisplay, AnImageAtItsOwnSizeIsDrawnOnlyWhereItHasContentBlendingItsEdges)
{
    const TextureId framed = display->LoadImage(folder.Write("framed.svg", kFramedSvg));
    const platform::ImageCoverage coverage = display->Coverage(framed);
    EXPECT_FALSE(coverage.opaque);
    EXPECT_EQ(coverage.content.x, 10.0f);
    EXPECT_EQ(coverage.content.y, 10.0f);
    EXPECT_EQ(coverage.content.w, 40.0f);
    EXPECT_EQ(coverage.content.h, 20.0f);
    EXPECT_EQ(coverage.solid.y, 14.0f) << "the half transparent rows are not solid";
    // The solid part is the 40 × 16 block below the four half transparent rows.
    EXPECT_EQ(coverage.solid.w * coverage.solid.h, 40.0f * 16.0f);

    display->Clear(kSlate);
    ImageDraw draw;
    // The default pivot is the image's middle, so the content covers x 80..120 and y 90..110 of
    // the frame.
    draw.position = {100.0f, 100.0f};
    draw.size = {60.0f, 40.0f};
    display->DrawImage(framed, draw);
    EXPECT_EQ(display->FrameStats().pixelsCovered, 40.0 * 20.0);
    // Four rows of 40 pixels are blended; the other 16 rows of the 800 covered pixels are not.
    EXPECT_EQ(display->FrameStats().pixelsBlended, 40.0 * 4.0);
    const Image picture = display->ReadPixels();
    // The drawn rectangle's top left is at (70, 80).
    EXPECT_TRUE(Near(picture.At(100, 105), {0, 255, 0, 255}, 1)) << "the solid block";
    // Row 91 lies in the half transparent rows 90..93: half of green 255 plus half of slate 36 is
    // 145.5, stored as 146.
    EXPECT_TRUE(Near(picture.At(100, 91), {16, 146, 23, 255}, 2)) << "half over the slate";
    EXPECT_TRUE(Near(picture.At(100, 85), kSlatePixel, 0)) << "transparent";

    // Turned, scaled or half transparent it is blended whole.
    display->Clear(kSlate);
    draw.tint.a = 0.5f;
    display->DrawImage(framed, draw);
    // With a tint alpha of 0.5 nothing is solid any more, so the whole content of 800 pixels is
    // blended. The count holds just the draws since the last Clear.
    EXPECT_EQ(display->FrameStats().pixelsBlended, 40.0 * 20.0);
    draw.tint.a = 1.0f;
    draw.size = {90.0f, 60.0f};
    display->Clear(kSlate);
    display->DrawImage(framed, draw);
    // Scaled, the image is no longer cut to its content: the transparent border counts as well, 90
    // × 60 = 5400 pixels.
    EXPECT_EQ(display->FrameStats().pixelsBlended, 90.0 * 60.0);
}

// One way to draw the detailed image. The sizes in the table have fractions on purpose, as the
// test is about what happens to them.
struct ResampleCase
{
    const char* name;
    Vec2 size;
    Vec2 pivot;
    float rotation;
    bool flipX;
    Color tint;
};

// GoogleTest finds this by argument type and prints the name for a failing case instead of the
// struct's raw bytes. It must stay in the namespace of the type it prints.
void PrintTo(const ResampleCase& c, std::ostream* os)
{
    *os << c.name;
}

const ResampleCase kResamples[] = {
    {"ShrunkUpright", {37.4f, 22.6f}, {0.5f, 0.5f}, 0.0f, false, kWhite},
    {"GrownAndTinted", {81.7f, 47.2f}, {0.2f, 0.9f}, 0.0f, false, {0.6f, 0.3f, 1.0f, 1.0f}},
    {"ShrunkAndTurned", {41.3f, 25.8f}, {0.5f, 0.7f}, 3.5f, false, kWhite},
    {"MirroredAndTurned", {41.3f, 25.8f}, {0.5f, 0.5f}, -12.0f, true, kWhite},
    {"HalfTransparent", {37.4f, 22.6f}, {0.5f, 0.5f}, 0.0f, false, {1.0f, 1.0f, 1.0f, 0.5f}},
};

class ResampledTexture : public HeadlessDisplay, public ::testing::WithParamInterface<ResampleCase>
{};

// A texture scaled once to the whole pixels a draw covers, then drawn at its own size from
// the same top left corner, shows the very pixels of the scaled draw.
TEST_P(ResampledTexture, DrawsWhatTheScaledDrawDid)
{
    const ResampleCase& c = GetParam();
    const TextureId detailed = display->LoadImage(folder.Write("detailed.svg", kDetailedSvg));
    ImageDraw draw;
    draw.position = {150.3f, 110.6f};
    draw.size = c.size;
    draw.pivot = c.pivot;
    draw.rotation = c.rotation;
    draw.flipX = c.flipX;
    draw.tint = c.tint;
    display->Clear(kSlate);
    display->DrawImage(detailed, draw);
    // The reference: the original image scaled by the draw itself.
    const Image scaled = display->ReadPixels();

    // The cast drops the fraction, so 37.4 × 22.6 becomes 37 × 22 whole pixels. Rounding up
    // instead would give the copy a row or column that the scaled draw does not have.
    const platform::PixelSize pixels{static_cast<int>(c.size.x), static_cast<int>(c.size.y)};
    const TextureId copy = display->Resample(detailed, pixels);
    ASSERT_TRUE(copy.Valid()) << display->LastError();
    EXPECT_EQ(display->ImageSize(copy),
              (Vec2{static_cast<float>(pixels.width), static_cast<float>(pixels.height)}));
    const Vec2 own{static_cast<float>(pixels.width), static_cast<float>(pixels.height)};
    // Keeps the pivot at the same distance in pixels from the top left corner although the size
    // has shrunk. For a width of 37.4 and a pivot of 0.5 that is 18.7 px, so on 37 px the pivot
    // becomes 18.7 / 37 = 0.505.
    draw.pivot = {c.pivot.x * c.size.x / own.x, c.pivot.y * c.size.y / own.y};
    draw.size = own;
    display->Clear(kSlate);
    display->DrawImage(copy, draw);
    const Image copied = display->ReadPixels();
    ASSERT_EQ(copied.rgba.size(), scaled.rgba.size());
    // No tolerance here: the copy may stand in for the scaled draw only if each byte agrees.
    EXPECT_TRUE(copied.rgba == scaled.rgba);
    display->ReleaseImage(copy);
    // A released id is no longer known, and asking for its size gives zero instead of the old
    // size.
    EXPECT_EQ(display->ImageSize(copy), Vec2{});
}

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ResampledTexture, ::testing::ValuesIn(kResamples),
                         [](const auto& i) { return std::string(i.param.name); });

struct CoveredCase
{
    const char* name;
    const char* svg;
    bool trim;
    platform::PixelSize size;
};

void PrintTo(const CoveredCase& c, std::ostream* os)
{
    *os << c.name;
}

const CoveredCase kCovered[] = {
    {"DetailedShrunk", kDetailedSvg, false, {37, 22}},
    {"DetailedGrown", kDetailedSvg, false, {83, 47}},
    {"FramedTrimmedShrunk", kFramedSvg, true, {37, 22}},
    {"FramedTrimmedGrown", kFramedSvg, true, {97, 71}},
    {"FramedTrimmedTiny", kFramedSvg, true, {7, 5}},
    {"DetailedTrimmedThin", kDetailedSvg, true, {120, 9}},
};

class ResampledCoverage : public HeadlessDisplay, public ::testing::WithParamInterface<CoveredCase>
{};

// A resampled copy's coverage, found without reading its pixels back, holds every pixel of
// the picture the scaling made (composed, and so read back, here), and drawn upright at its
// own size, which draws only its content and its solid part without blending, the copy of a
// whole image shows the pixels of the scaled draw; a trimmed image's copy is trimmed too.
TEST_P(ResampledCoverage, HoldsEveryPixelTheScalingPainted)
{
    const CoveredCase& c = GetParam();
    const auto file = folder.Write("image.svg", c.svg);
    const TextureId copy = display->Resample(display->LoadImage(file, 1.0f, c.trim), c.size);
    // A trimmed image's copy is made from the image put back whole.
    const TextureId image = display->LoadImage(file);
    ASSERT_TRUE(copy.Valid()) << display->LastError();
    const Vec2 size{static_cast<float>(c.size.width), static_cast<float>(c.size.height)};
    ASSERT_EQ(display->ImageSize(copy), size);
    ImageDraw scaled;
    scaled.position = {20.0f, 10.0f};
    scaled.pivot = {0.0f, 0.0f};
    scaled.size = size;
    ImageDraw atOrigin = scaled;
    atOrigin.position = {};
    const TextureId exact = display->Compose(c.size, {{image, atOrigin}});
    ASSERT_TRUE(exact.Valid()) << display->LastError();
    for (int y = 0; y < c.size.height; ++y)
        for (int x = 0; x < c.size.width; ++x) {
            const RectPx pixel{static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f};
            if (display->HasContentIn(exact, pixel)) {
                EXPECT_TRUE(display->HasContentIn(copy, pixel)) << x << ", " << y;
            }
        }
    const RectPx held = display->Coverage(copy).content;
    const RectPx painted = display->Coverage(exact).content;
    EXPECT_LE(held.x, painted.x);
    EXPECT_LE(held.y, painted.y);
    EXPECT_GE(held.x + held.w, painted.x + painted.w);
    EXPECT_GE(held.y + held.h, painted.y + painted.h);

    if (c.trim) {
        // A trimmed image's copy keeps only its painted box; put back whole, the image's
        // transparent edge pixels lose the colour the rasteriser gave them, so its pixels are
        // not compared with the whole image's.
        EXPECT_LT(display->TextureBytes(copy), std::size_t{4} * c.size.width * c.size.height);
        return;
    }
    display->Clear(kSlate);
    display->DrawImage(image, scaled);
    const Image byScaling = display->ReadPixels();
    display->Clear(kSlate);
    display->DrawImage(copy, scaled);
    EXPECT_TRUE(display->ReadPixels().rgba == byScaling.rgba);
}

INSTANTIATE_TEST_SUITE_P(Table, ResampledCoverage, ::testing::ValuesIn(kCovered),
                         [](const auto& i) { return std::string(i.param.name); });

// Half transparent and tinted layers composed into one picture, drawn in one piece, show what
// drawing them one by one shows.
TEST_F(HeadlessDisplay, AComposedPictureShowsItsLayersAsTheyWouldBeDrawn)
{
    const TextureId detailed = display->LoadImage(folder.Write("detailed.svg", kDetailedSvg));
    const TextureId framed = display->LoadImage(folder.Write("framed.svg", kFramedSvg));
    // Layer positions are in the composed picture's own pixels. The three overlap each other, so a
    // wrong order or a wrong blend of one over another shows in the result.
    std::vector<platform::ComposedLayer> layers(3);
    layers[0] = {detailed, {}};
    layers[0].draw.position = {25.0f, 15.0f};
    layers[0].draw.size = {50.0f, 30.0f};
    layers[1] = {framed, {}};
    layers[1].draw.position = {40.0f, 25.0f};
    layers[1].draw.size = {60.0f, 40.0f};
    layers[1].draw.tint = {1.0f, 0.4f, 0.8f, 0.7f};
    layers[2] = {detailed, {}};
    layers[2].draw.position = {50.0f, 30.0f};
    layers[2].draw.size = {50.0f, 30.0f};
    layers[2].draw.rotation = 20.0f;
    // Where the picture's top left corner goes in the frame. The layers drawn singly are moved by
    // the same amount, and the picture below is placed with its pivot at that corner.
    const Vec2 at{60.0f, 70.0f};
    display->Clear(kSlate);
    // Taken by copy, so the shift does not reach the list that Compose reads afterwards.
    for (platform::ComposedLayer layer : layers) {
        layer.draw.position = layer.draw.position + at;
        display->DrawImage(layer.texture, layer.draw);
    }
    const Image oneByOne = display->ReadPixels();

    // Large enough to hold the layers whole: the turned one reaches from about x 21 to 79 and y 7
    // to 53, so nothing is cut off that the single draws would show.
    const TextureId picture = display->Compose({100, 60}, layers);
    ASSERT_TRUE(picture.Valid()) << display->LastError();
    display->Clear(kSlate);
    ImageDraw draw;
    draw.position = at;
    draw.size = {100.0f, 60.0f};
    draw.pivot = {0.0f, 0.0f};
    display->DrawImage(picture, draw);
    const Image composed = display->ReadPixels();
    int worst = 0;
    for (std::size_t i = 0; i < composed.rgba.size(); ++i)
        worst = std::max(worst, std::abs(composed.rgba[i] - oneByOne.rgba[i]));
    EXPECT_LE(worst, 2);
}

// A point of the picture and the colour it must have. The words in `what` name the test as well,
// so within a table of single probes they must differ.
struct Probe
{
    const char* what;
    int x;
    int y;
    Rgba8 expected;
};

void PrintTo(const Probe& p, std::ostream* os)
{
    *os << p.what << " at " << p.x << "," << p.y;
}

// (128, 92) is 28 px right of and 28 px above the bar's centre, 39.6 px away along the diagonal
// and so within its half length of 60. The other three places around the bar tell a missing turn
// and a turn the wrong way from the right one.
const Probe kReferenceProbes[] = {
    // Along the bar, 40 px from its centre, up and to the right: covered only because the bar
    // is turned counter-clockwise.
    {"turned bar", 128, 92, {255, 128, 0, 255}},
    {"bar centre", 100, 120, {255, 128, 0, 255}},
    // Where a clockwise turn would have put it.
    {"clockwise place", 128, 148, kSlatePixel},
    // Where the bar lies before it is turned.
    {"unturned place", 150, 120, kSlatePixel},
    // Half green over slate.
    {"rectangle centre", 240, 60, {16, 146, 23, 255}},
    {"beside the rectangle", 190, 60, kSlatePixel},
};

class ReferenceScene : public HeadlessDisplay, public ::testing::WithParamInterface<Probe>
{};

// Draws the whole scene anew for each probe, so a failure names the one place that is wrong.
TEST_P(ReferenceScene, ReadsBackTheExpectedColour)
{
    DrawReferenceScene(*display, folder.Write("bar.svg", kBarSvg));
    const Image image = display->ReadPixels();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    const Probe& probe = GetParam();
    EXPECT_TRUE(Near(image.At(probe.x, probe.y), probe.expected, 2));
}

INSTANTIATE_TEST_SUITE_P(Probes, ReferenceScene, ::testing::ValuesIn(kReferenceProbes),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             // Test names may not contain spaces, so "turned bar" becomes
                             // "turnedbar".
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(HeadlessDisplay, TextOfTheReferenceSceneIsDrawnInsideItsBox)
{
    DrawReferenceScene(*display, folder.Write("bar.svg", kBarSvg));
    const Image image = display->ReadPixels();
    int white = 0;
    // Glyph edges are blended with the slate, so only pixels within 8 of pure white are counted as
    // the body of a glyph.
    for (int y = 180; y < 230; ++y)
        for (int x = 20; x < 140; ++x)
            white += Near(image.At(x, y), {255, 255, 255, 255}, 8) ? 1 : 0;
    EXPECT_GT(white, 100) << "the label's glyphs should be solid white";
    // Ten pixels to the right of the box, at half its height: text running over the edge would
    // colour it.
    EXPECT_TRUE(Near(image.At(150, 205), kSlatePixel, 0));
}

TEST_F(HeadlessDisplay, TheFrameSurvivesPresentWithTheSoftwareRenderer)
{
    // SDL in general counts a frame's contents as lost after a present. The check holds for the
    // software renderer, so the test first makes sure it has that one.
    ASSERT_TRUE(display->IsSoftware());
    DrawReferenceScene(*display, folder.Write("bar.svg", kBarSvg));
    const Image before = display->ReadPixels();
    display->Present();
    EXPECT_EQ(display->ReadPixels().rgba, before.rgba);
}

TEST_F(HeadlessDisplay, TwoRunsGiveIdenticalPixels)
{
    const fs::path bar = folder.Write("bar.svg", kBarSvg);
    DrawReferenceScene(*display, bar);
    const Image first = display->ReadPixels();
    // The first display is closed before the second is made, so the second run starts without
    // anything the first one cached.
    display.reset();
    display = Display::Create(OffscreenConfig(), log);
    ASSERT_NE(display, nullptr);
    DrawReferenceScene(*display, bar);
    EXPECT_EQ(display->ReadPixels().rgba, first.rgba);
}

// One image drawn one way over slate, and what two points must show.
struct DrawCase
{
    const char* name;
    ImageDraw draw;
    Probe a;
    Probe b;
};

void PrintTo(const DrawCase& c, std::ostream* os)
{
    *os << c.name;
}

// Draws the 40 × 20 tile at twice its size, so each coloured half is 40 px square and the points
// probed lie well inside it.
ImageDraw Tile(Vec2 position, Vec2 pivot, float rotation, bool flipX, bool flipY, Color tint)
{
    ImageDraw draw;
    draw.position = position;
    draw.size = {80.0f, 40.0f};
    draw.rotation = rotation;
    draw.tint = tint;
    draw.flipX = flipX;
    draw.flipY = flipY;
    draw.pivot = pivot;
    return draw;
}

const Rgba8 kRed{255, 0, 0, 255};
const Rgba8 kBlue{0, 0, 255, 255};
const Vec2 kMiddle{0.5f, 0.5f};
const Vec2 kCentre{160.0f, 120.0f};

// Centred on (160, 120), the tile covers x 120..200 and y 100..140. With the pivot at the left
// edge and a quarter turn it reaches from y 120 up to y 40, red below y 80's end and blue above. A
// tint of 0.5 on red 255 gives 127.5, stored as 128. An alpha of 0.5 over slate gives (255 + 31) /
// 2 = 143 for the red channel.
const DrawCase kDrawCases[] = {
    {"Plain",
     Tile(kCentre, kMiddle, 0, false, false, kWhite),
     {"left half", 140, 120, kRed},
     {"right half", 180, 120, kBlue}},
    {"FlipX",
     Tile(kCentre, kMiddle, 0, true, false, kWhite),
     {"left half", 140, 120, kBlue},
     {"right half", 180, 120, kRed}},
    // Upside down the halves stay where they are.
    {"FlipY",
     Tile(kCentre, kMiddle, 0, false, true, kWhite),
     {"left half", 140, 120, kRed},
     {"right half", 180, 120, kBlue}},
    // A quarter turn counter-clockwise brings the right (blue) half to the top.
    {"QuarterTurn",
     Tile(kCentre, kMiddle, 90, false, false, kWhite),
     {"top", 160, 100, kBlue},
     {"bottom", 160, 140, kRed}},
    // Pivot at the left edge's middle: the tile swings up about the position.
    {"PivotAtLeftEdge",
     Tile(kCentre, {0.0f, 0.5f}, 90, false, false, kWhite),
     {"just above", 160, 110, kRed},
     {"far above", 160, 50, kBlue}},
    {"PivotTopLeftPlacesTheCorner",
     Tile({10.0f, 10.0f}, {0.0f, 0.0f}, 0, false, false, kWhite),
     {"inside the corner", 12, 12, kRed},
     {"before the corner", 8, 8, kSlatePixel}},
    {"TintMultiplies",
     Tile(kCentre, kMiddle, 0, false, false, {0.5f, 1.0f, 1.0f, 1.0f}),
     {"left half", 140, 120, {128, 0, 0, 255}},
     {"right half", 180, 120, kBlue}},
    {"TintAlphaBlends",
     Tile(kCentre, kMiddle, 0, false, false, {1.0f, 1.0f, 1.0f, 0.5f}),
     {"left half", 140, 120, {143, 18, 23, 255}},
     {"right half", 180, 120, {16, 18, 151, 255}}},
};

class ImageDrawing : public HeadlessDisplay, public ::testing::WithParamInterface<DrawCase>
{};

// Checks two points for each case, since one alone could be right by chance: under a mirrored
// tile, for example, each half has a colour that the other should have.
TEST_P(ImageDrawing, PutsTheImageWhereAndHowItIsAsked)
{
    const TextureId tile = display->LoadImage(folder.Write("tile.svg", kTileSvg));
    ASSERT_TRUE(tile.Valid()) << display->LastError();
    display->Clear(kSlate);
    display->DrawImage(tile, GetParam().draw);
    const Image image = display->ReadPixels();
    for (const Probe& probe : {GetParam().a, GetParam().b})
        EXPECT_TRUE(Near(image.At(probe.x, probe.y), probe.expected, 2)) << probe.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ImageDrawing, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In software a large image is turned once and its turned copy kept while the turn stays
// within a step (a turn that moves no corner by a quarter of a pixel) of the copy's: a car
// leaning on its springs.
TEST_F(HeadlessDisplay, ALargeTurnedImageIsTurnedOnceWhileItsTurnHolds)
{
    // 200 × 100 pixels, above the size that keeps a turned copy.
    const TextureId tile = display->LoadImage(folder.Write("tile.svg", kTileSvg), 5.0f);
    ASSERT_EQ(display->ImageSize(tile).x, 200.0f);
    ASSERT_EQ(display->ImageSize(tile).y, 100.0f);
    // A whole number of steps for the corners' reach, so that the kept copy is turned by what
    // was asked and the pictures can be compared.
    const double step = 0.25 / std::hypot(100.0, 50.0) * 180.0 / 3.14159265358979323846;
    ImageDraw draw;
    draw.position = {160.4f, 120.7f};
    draw.size = {200.0f, 100.0f};
    draw.rotation = static_cast<float>(40.0 * step);

    // Turned as it is drawn, inside a composed picture, for the reference.
    const TextureId direct = display->Compose({kWidth, kHeight}, {{tile, draw}});
    ASSERT_TRUE(direct.Valid()) << display->LastError();
    ImageDraw whole;
    whole.size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    whole.pivot = {0.0f, 0.0f};
    display->Clear(kSlate);
    display->DrawImage(direct, whole);
    const Image reference = display->ReadPixels();

    for (const int made : {1, 0}) {
        display->Clear(kSlate);
        display->DrawImage(tile, draw);
        EXPECT_EQ(display->FrameStats().turnedCopiesMade, made);
        const Image shown = display->ReadPixels();
        int worst = 0;
        for (std::size_t i = 0; i < shown.rgba.size(); ++i)
            worst = std::max(worst, std::abs(shown.rgba[i] - reference.rgba[i]));
        EXPECT_LE(worst, 2);
        display->Present();
    }

    // Moved and turned by less than half a step: the same copy, in its new place.
    ImageDraw moved = draw;
    moved.position = draw.position + Vec2{-37.3f, 20.2f};
    moved.rotation = static_cast<float>(40.4 * step);
    display->Clear(kSlate);
    display->DrawImage(tile, moved);
    EXPECT_EQ(display->FrameStats().turnedCopiesMade, 0);
    const Image movedImage = display->ReadPixels();
    EXPECT_TRUE(Near(movedImage.At(160 - 37 - 30, 121 + 20), kRed, 2));
    EXPECT_TRUE(Near(movedImage.At(160 - 37 + 30, 121 + 20), kBlue, 2));
    display->Present();
    // A lean that wavers about the edge of its step, and a pivot whose last bits of rounding
    // change as the car moves along: the same copy still.
    for (const double steps : {40.6, 39.5, 40.9}) {
        moved.rotation = static_cast<float>(steps * step);
        moved.pivot = {0.5f + 1e-5f * static_cast<float>(steps - 40.0), 0.5f};
        display->Clear(kSlate);
        display->DrawImage(tile, moved);
        EXPECT_EQ(display->FrameStats().turnedCopiesMade, 0) << steps << " steps";
        display->Present();
    }
    moved.pivot = draw.pivot;

    // Turned on by a degree, frame after frame (a car rocking): made again for the first new
    // turn, then, as no copy outlasts its frame, turned straight onto the screen; a turn held
    // for a second frame is kept again.
    for (const int made : {1, 0, 0}) {
        moved.rotation += 1.0f;
        display->Clear(kSlate);
        display->DrawImage(tile, moved);
        EXPECT_EQ(display->FrameStats().turnedCopiesMade, made);
        EXPECT_TRUE(Near(display->ReadPixels().At(160 - 37 - 30, 121 + 20), kRed, 2));
        display->Present();
    }
    display->Clear(kSlate);
    display->DrawImage(tile, moved);
    EXPECT_EQ(display->FrameStats().turnedCopiesMade, 1);
}

TEST_F(HeadlessDisplay, DrawsInCallOrder)
{
    const TextureId tile = display->LoadImage(folder.Write("tile.svg", kTileSvg));
    display->Clear(kSlate);
    display->FillRect({0, 0, 100, 100}, {0, 1, 0, 1});
    // The tile covers x 10..90 and y 30..70. That leaves the first rectangle visible at (30, 90),
    // while the white band from x 45 to 55 crosses the tile.
    display->DrawImage(tile, Tile({50, 50}, kMiddle, 0, false, false, kWhite));
    display->FillRect({45, 0, 10, 100}, {1, 1, 1, 1});
    const Image image = display->ReadPixels();
    EXPECT_TRUE(Near(image.At(30, 50), kRed, 2)) << "the image covers the first rectangle";
    EXPECT_TRUE(Near(image.At(50, 50), {255, 255, 255, 255}, 0)) << "the last rectangle is on top";
    EXPECT_TRUE(Near(image.At(30, 90), {0, 255, 0, 255}, 0)) << "the first rectangle shows";
}

// A screen at rest costs no drawing: a frame whose draws are those of the frame on the screen
// is neither drawn nor presented, and the screen still holds it; any change, a texture gone, a
// window event or a read-back draws the next one afresh.
TEST_F(HeadlessDisplay, AFrameTheScreenShowsAlreadyIsNeitherDrawnNorPresented)
{
    const fs::path bar = folder.Write("bar.svg", kBarSvg);
    const auto frame = [&](float x) {
        DrawReferenceScene(*display, bar);
        display->FillRect({x, 10.0f, 10.0f, 10.0f}, kWhite);
        display->Present();
    };
    const auto counts = [&] {
        return std::pair{display->FramesPresented(), display->FramesUnchanged()};
    };
    frame(10.0f);
    const Image first = display->ReadPixels();
    ASSERT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
    frame(10.0f);
    frame(10.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{1, 2})) << "the same frame";
    EXPECT_TRUE(display->ReadPixels().rgba == first.rgba) << "the screen holds the frame";

    frame(30.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{2, 2})) << "a square moved";
    const Image moved = display->ReadPixels();
    EXPECT_TRUE(Near(moved.At(15, 15), kSlatePixel, 0));
    EXPECT_TRUE(Near(moved.At(35, 15), {255, 255, 255, 255}, 0));
    frame(30.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));

    // A texture let go: a later one may take its place in memory, and the frame on the screen
    // can no longer be told by its draws.
    display->ReleaseImage(display->LoadImage(folder.Write("other.svg", kTileSvg)));
    frame(30.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{3, 3})) << "a texture went";
    // What the window shows may be stale after a window event.
    ASSERT_TRUE(display->PushEvent(platform::WindowResizedEvent{kWidth, kHeight}));
    std::vector<InputEvent> events;
    display->PollEvents(events);
    frame(30.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{4, 3})) << "a window event";
    // A frame read back is drawn, and presented.
    DrawReferenceScene(*display, bar);
    display->FillRect({30.0f, 10.0f, 10.0f, 10.0f}, kWhite);
    EXPECT_TRUE(display->ReadPixels().rgba == moved.rgba);
    display->Present();
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{5, 3})) << "a frame read back";
    frame(30.0f);
    EXPECT_EQ(counts(), (std::pair<std::uint64_t, std::uint64_t>{5, 4}));
}

// A chart's line is no held copy: it lands over what the frame drew before it, and a frame
// after one with a line is drawn again though its copies are the same.
TEST_F(HeadlessDisplay, ALineDrawsOverTheFrameBeforeItAndIsNeverTakenForTheFrameShown)
{
    const fs::path bar = folder.Write("bar.svg", kBarSvg);
    const auto frame = [&](bool line) {
        DrawReferenceScene(*display, bar);
        display->FillRect({10.0f, 10.0f, 40.0f, 10.0f}, kWhite);
        if (line)
            display->DrawPolyline({{5.0f, 15.0f}, {55.0f, 15.0f}}, 4.0f, {1.0f, 0.0f, 0.0f, 1.0f});
    };
    frame(true);
    EXPECT_TRUE(Near(display->ReadPixels().At(30, 15), {255, 0, 0, 255}, 0)) << "over the fill";
    display->Present();
    const std::uint64_t presented = display->FramesPresented();
    frame(false);
    display->Present();
    EXPECT_EQ(display->FramesPresented(), presented + 1) << "the line's frame is not this one";
    EXPECT_TRUE(Near(display->ReadPixels().At(30, 15), {255, 255, 255, 255}, 0));
}

// Shades laid one over the other (a dialog's over the HUD's) look as they would drawn one by
// one, though they are blended once; a clear one draws nothing.
TEST_F(HeadlessDisplay, FillsOverEachOtherShowWhatEachWouldOverTheOther)
{
    const RectPx screen{-20.0f, -20.0f, kWidth + 40.0f, kHeight + 40.0f};
    const Color red{1.0f, 0.0f, 0.0f, 0.4f};
    const Color blue{0.0f, 0.0f, 1.0f, 0.5f};
    display->Clear(kSlate);
    display->FillRect(screen, red);
    display->FillRect(screen, {1.0f, 1.0f, 1.0f, 0.0f});
    display->FillRect(screen, blue);
    const Rgba8 shown = display->ReadPixels().At(100, 100);
    // Slate under 40 % red, then that under 50 % blue.
    const auto over = [](float under, float top, float alpha) {
        return under + (top - under) * alpha;
    };
    const Rgba8 expected{
        static_cast<std::uint8_t>(std::lround(over(over(31.0f, 255.0f, 0.4f), 0.0f, 0.5f))),
        static_cast<std::uint8_t>(std::lround(over(over(36.0f, 0.0f, 0.4f), 0.0f, 0.5f))),
        static_cast<std::uint8_t>(std::lround(over(over(46.0f, 0.0f, 0.4f), 255.0f, 0.5f))), 255};
    EXPECT_TRUE(Near(shown, expected, 3));
    EXPECT_EQ(display->FrameStats().draws, 2) << "the clear fill is drawn";
}

TEST_F(HeadlessDisplay, InvalidTextureDrawsNothing)
{
    display->Clear(kSlate);
    display->DrawImage(TextureId{}, Tile(kCentre, kMiddle, 0, false, false, kWhite));
    display->DrawImage(TextureId{99, 1}, Tile(kCentre, kMiddle, 0, false, false, kWhite));
    EXPECT_TRUE(Near(display->ReadPixels().At(160, 120), kSlatePixel, 0));
}

TEST_F(HeadlessDisplay, SvgRasterisedAtTwiceTheScaleHasTwiceThePixels)
{
    const fs::path tile = folder.Write("tile.svg", kTileSvg);
    const TextureId single = display->LoadImage(tile);
    const TextureId twice = display->LoadImage(tile, 2.0f);
    ASSERT_TRUE(single.Valid() && twice.Valid()) << display->LastError();
    EXPECT_EQ(display->ImageSize(single), (Vec2{40.0f, 20.0f}));
    EXPECT_EQ(display->ImageSize(twice), (Vec2{80.0f, 40.0f}));
    // Each scale is a raster of its own, so the scale has to be part of what identifies a cached
    // image.
    EXPECT_NE(single, twice);
    EXPECT_EQ(display->LoadImage(tile, 2.0f), twice) << "the same path and scale are cached";
    // The same file by a roundabout path: it must be recognised and not loaded a second time.
    EXPECT_EQ(display->LoadImage(folder.Path() / "." / "tile.svg", 2.0f), twice);

    // The larger raster is the same drawing, not the small one on a larger canvas.
    display->Clear(kSlate);
    ImageDraw draw;
    // Centred on half its size, the 80 × 40 image fills the frame's top left corner. The points
    // then fall in the middle of each half; a small drawing on a larger canvas would show nothing
    // at (60, 20).
    draw.position = {40.0f, 20.0f};
    draw.size = display->ImageSize(twice);
    display->DrawImage(twice, draw);
    const Image image = display->ReadPixels();
    EXPECT_TRUE(Near(image.At(20, 20), kRed, 2));
    EXPECT_TRUE(Near(image.At(60, 20), kBlue, 2));
}

// Read in the background, an image is on its way for a frame or more and then gives the very
// texture LoadImage makes at once: its size, what it covers and its pixels; a file that cannot
// be read fails as it does at once, with its name.
TEST_F(HeadlessDisplay, AnImageReadInTheBackgroundArrivesAsTheImageReadAtOnce)
{
    const fs::path detailed = folder.Write("detailed.svg", kDetailedSvg);
    const auto drawn = [this](TextureId texture) {
        display->Clear(kSlate);
        ImageDraw draw;
        draw.position = {7.0f, 5.0f};
        draw.size = display->ImageSize(texture);
        display->DrawImage(texture, draw);
        return display->ReadPixels();
    };
    const auto arrived = [this](const fs::path& file, float scale) {
        TextureId id = display->LoadImage(file, scale, true);
        EXPECT_TRUE(display->ImagePending()) << "asked for, not read yet";
        for (int tries = 0; tries < 500 && display->ImagePending(); ++tries) {
            usleep(10000);
            id = display->LoadImage(file, scale, true);
        }
        EXPECT_FALSE(display->ImagePending());
        return id;
    };

    display->RasteriseInBackground(true);
    const TextureId late = arrived(detailed, 2.5f);
    ASSERT_TRUE(late.Valid()) << display->LastError();
    EXPECT_EQ(display->LoadImage(detailed, 2.5f, true), late) << "kept as LoadImage keeps it";
    EXPECT_FALSE(display->ImagePending());
    const Image lateImage = drawn(late);
    const platform::ImageCoverage lateCover = display->Coverage(late);
    const Vec2 lateSize = display->ImageSize(late);

    EXPECT_FALSE(arrived(folder.Path() / "missing.svg", 1.0f).Valid());
    EXPECT_THAT(display->LastError(), ::testing::HasSubstr("missing.svg"));

    display->RasteriseInBackground(false);
    display->ReleaseImage(late);
    display->ReleaseImage(late);
    const TextureId now = display->LoadImage(detailed, 2.5f, true);
    ASSERT_TRUE(now.Valid()) << display->LastError();
    EXPECT_FALSE(display->ImagePending());
    EXPECT_NE(now, late);
    EXPECT_EQ(display->ImageSize(now), lateSize);
    const platform::ImageCoverage nowCover = display->Coverage(now);
    EXPECT_EQ(nowCover.opaque, lateCover.opaque);
    EXPECT_EQ(nowCover.content.x, lateCover.content.x);
    EXPECT_EQ(nowCover.content.w, lateCover.content.w);
    EXPECT_EQ(nowCover.solid.y, lateCover.solid.y);
    EXPECT_EQ(nowCover.solid.h, lateCover.solid.h);
    const Image nowImage = drawn(now);
    EXPECT_TRUE(nowImage.rgba == lateImage.rgba) << "the same pixels";
}

TEST_F(HeadlessDisplay, ScreenshotSavedAsPngLoadsBackAsTheSamePicture)
{
    DrawReferenceScene(*display, folder.Write("bar.svg", kBarSvg));
    const Image shot = display->ReadPixels();
    const fs::path png = folder.Path() / "shot.png";
    ASSERT_TRUE(display->SavePng(png)) << display->LastError();

    const TextureId loaded = display->LoadImage(png);
    ASSERT_TRUE(loaded.Valid()) << display->LastError();
    EXPECT_EQ(display->ImageSize(loaded), (Vec2{float(kWidth), float(kHeight)}));
    // Black replaces the scene before the loaded file is drawn; otherwise the comparison would
    // succeed even if the draw did nothing.
    display->Clear({0, 0, 0, 1});
    ImageDraw draw;
    // The centre of the frame with an image of the frame's size: each pixel lands on its own
    // place, so the comparison can be exact.
    draw.position = {kWidth / 2.0f, kHeight / 2.0f};
    draw.size = display->ImageSize(loaded);
    display->DrawImage(loaded, draw);
    EXPECT_EQ(display->ReadPixels().rgba, shot.rgba);
}

// Screenshots to what is not a regular file go into it as it is; everything here lives in the
// test's own folder, and a link stands for a device (/dev/null), which no test writes over.
TEST_F(HeadlessDisplay, AScreenshotIntoAFifoOrALinkToADeviceIsWrittenIntoItNeverReplacingIt)
{
    display->Clear(kSlate);
    const fs::path fifo = folder.Path() / "shots.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The picture of a small display fits in the pipe, so that one thread can read it after.
    ASSERT_TRUE(display->SavePng(fifo)) << display->LastError();
    std::string got(1 << 16, '\0');
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    ASSERT_GT(n, 8);
    EXPECT_EQ(got.substr(1, 3), "PNG");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << "the FIFO is still there";
    EXPECT_FALSE(fs::exists(folder.Path() / "shots.fifo.partial"));

    EXPECT_FALSE(display->SavePng(fifo)) << "a FIFO that nothing reads is not waited for";
    EXPECT_THAT(display->LastError(), ::testing::HasSubstr("nothing reads from it"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    const fs::path sink = folder.Path() / "sink.png";
    fs::create_symlink("/dev/null", sink);
    ASSERT_TRUE(display->SavePng(sink)) << display->LastError();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(sink)));
    EXPECT_EQ(fs::read_symlink(sink), "/dev/null");

    // A link to a regular file keeps pointing at it, which takes the picture whole.
    const fs::path real = folder.Write("real.png", "an earlier picture");
    const fs::path link = folder.Path() / "latest.png";
    fs::create_symlink(real, link);
    ASSERT_TRUE(display->SavePng(link)) << display->LastError();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    std::ifstream in(real, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved.substr(1, 3), "PNG");
}

TEST_F(HeadlessDisplay, SavingIntoAMissingFolderFailsWithTheFileName)
{
    // The folder is not created on the way; saving must fail and name the full path.
    const fs::path png = folder.Path() / "no such folder" / "shot.png";
    display->Clear(kSlate);
    EXPECT_FALSE(display->SavePng(png));
    EXPECT_THAT(display->LastError(), ::testing::HasSubstr(png.string()));
}

// A file that cannot be loaded and a part of the message it must cause.
struct BadImage
{
    const char* name;
    const char* file;
    std::optional<std::string> contents; // nothing: the file does not exist
    const char* says;
};

void PrintTo(const BadImage& b, std::ostream* os)
{
    *os << b.name;
}

// The truncated PNG is built with an explicit length of 16 because its text contains zero bytes:
// without the length the string would end at the first of them.
const BadImage kBadImages[] = {
    {"MissingPng", "gone.png", std::nullopt, "not found"},
    {"MissingSvg", "gone.svg", std::nullopt, "not found"},
    {"GarbagePng", "junk.png", "this is not a picture", "not a readable PNG"},
    {"TruncatedPng", "cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
     "not a readable PNG"},
    {"TextAsSvg", "junk.svg", "this is not a picture", "no <svg> root element"},
    {"HtmlAsSvg", "page.svg", "<html><body>hi</body></html>", "no <svg> root element"},
    {"SvgWithoutSize", "nosize.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>",
     "no usable size"},
    {"SvgWithBrokenTag", "tag.svg", "<svg width=\"10 height=\"10\"></svg>", "cannot be read"},
};

class BrokenImages : public HeadlessDisplay, public ::testing::WithParamInterface<BadImage>
{};

// The message must begin with the file's path and a colon, then give the reason, so a line in the
// log is enough to find the file at fault.
TEST_P(BrokenImages, GiveTheInvalidIdAndSayWhatIsWrongWithWhichFile)
{
    const BadImage& bad = GetParam();
    // Without contents nothing is written and the path points to a file that is not there.
    const fs::path path =
        bad.contents ? folder.Write(bad.file, *bad.contents) : folder.Path() / bad.file;
    EXPECT_FALSE(display->LoadImage(path).Valid());
    EXPECT_THAT(display->LastError(), ::testing::StartsWith(path.string() + ": "));
    EXPECT_THAT(display->LastError(), ::testing::HasSubstr(bad.says));
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenImages, ::testing::ValuesIn(kBadImages),
                         [](const auto& info) { return std::string(info.param.name); });

// An SVG text, the scale to apply and the fragments that must and must not be in the rewritten
// text.
struct SvgResize
{
    const char* name;
    const char* svg;
    float scale;
    std::vector<std::string> has; // every one of these must be in the result
    std::vector<std::string> hasNot;
};

void PrintTo(const SvgResize& s, std::ostream* os)
{
    *os << s.name;
}

// Sizes are multiplied by the scale while the drawing's own coordinates stay. A 40 × 20 root at
// scale 2 becomes 80 × 40 and gains viewBox "0 0 40 20", without which the shapes would keep their
// old size on a larger canvas. An existing viewBox is left alone and supplies the size when width
// and height are missing or in percent: 50 × 2 = 100. The last case hides an <svg> tag in a
// comment, which must not be taken for the root.
const SvgResize kSvgResizes[] = {
    {"PixelsGainAViewBox",
     R"(<svg width="40" height="20"><g/></svg>)",
     2.0f,
     {R"(width="80")", R"(height="40")", R"(viewBox="0 0 40 20")", "<g/>"},
     {R"(width="40")"}},
    {"ViewBoxIsKept",
     R"(<svg viewBox="0 0 4 2" width="40px" height="20px"/>)",
     1.5f,
     {R"(width="60")", R"(height="30")", R"(viewBox="0 0 4 2")"},
     {"40px", R"(viewBox="0 0 40)"}},
    {"SizeFromTheViewBox",
     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0,300,150"></svg>)",
     2.0f,
     {R"(width="600")", R"(height="300")", R"(xmlns="http://www.w3.org/2000/svg")"},
     {}},
    {"InchesAreNinetySixPixels",
     R"(<svg width="1in" height="0.5in"/>)",
     1.0f,
     {R"(width="96")", R"(height="48")", R"(viewBox="0 0 96 48")"},
     {}},
    {"PercentFallsBackToTheViewBox",
     R"(<svg width="100%" height="100%" viewBox="0 0 50 25"/>)",
     2.0f,
     {R"(width="100")", R"(height="50")"},
     {"%"}},
    {"PrologAndCommentsBeforeTheRoot",
     "<?xml version=\"1.0\"?>\n<!-- <svg width=\"1\" height=\"1\"> -->\n<!DOCTYPE svg>\n"
     "<svg height='10' width='30'/>",
     3.0f,
     {R"(width="90")", R"(height="30")", "<?xml version=\"1.0\"?>", "<!DOCTYPE svg>"},
     {"'10'", "'30'"}},
};

class SvgResizing : public ::testing::TestWithParam<SvgResize>
{};

TEST_P(SvgResizing, ScalesTheRootSizeAndKeepsTheDrawing)
{
    std::string error;
    const auto out = platform::ResizeSvg(GetParam().svg, GetParam().scale, error);
    ASSERT_TRUE(out) << error;
    for (const std::string& part : GetParam().has)
        EXPECT_THAT(*out, ::testing::HasSubstr(part));
    // Catches an old size left standing beside the new one, which would give the root the same
    // attribute twice.
    for (const std::string& part : GetParam().hasNot)
        EXPECT_THAT(*out, ::testing::Not(::testing::HasSubstr(part)));
}

INSTANTIATE_TEST_SUITE_P(Table, SvgResizing, ::testing::ValuesIn(kSvgResizes),
                         [](const auto& info) { return std::string(info.param.name); });

// Three refusals, each with its own reason: a percentage with no viewBox to fall back on, a
// viewBox with a negative width, and a scale of zero.
TEST(SvgResizing, RefusesWhatItCannotSize)
{
    std::string error;
    EXPECT_FALSE(platform::ResizeSvg(R"(<svg width="50%" height="10"/>)", 2.0f, error));
    EXPECT_THAT(error, ::testing::HasSubstr("no usable size"));
    EXPECT_FALSE(platform::ResizeSvg(R"(<svg viewBox="0 0 -4 2"/>)", 2.0f, error));
    EXPECT_THAT(error, ::testing::HasSubstr("viewBox"));
    EXPECT_FALSE(platform::ResizeSvg(R"(<svg width="4" height="2"/>)", 0.0f, error));
    EXPECT_THAT(error, ::testing::HasSubstr("scale"));
}

const InputEvent kRoundTrips[] = {
    platform::KeyEvent{platform::Key::LeftShift, true, false},
    platform::KeyEvent{platform::Key::LeftControl, false, false},
    platform::KeyEvent{platform::Key::Escape, true, true},
    platform::KeyEvent{platform::Key::Q, true, false},
    platform::KeyEvent{platform::Key::Num7, false, false},
    platform::KeyEvent{platform::Key::Down, true, false},
    platform::MouseButtonEvent{platform::MouseButton::Left, true, 120.0f, 45.0f, false},
    platform::MouseButtonEvent{platform::MouseButton::Right, false, 0.0f, 239.0f, true},
    platform::MouseMoveEvent{200.0f, 100.0f, -3.0f, 7.0f, false},
    platform::FingerEvent{platform::FingerPhase::Down, 3, 100.0f, 60.0f, 0.0f, 0.0f},
    platform::FingerEvent{platform::FingerPhase::Motion, 3, 123.5f, 61.25f, 23.5f, 1.25f},
    platform::FingerEvent{platform::FingerPhase::Up, 9, 319.0f, 1.0f, 0.0f, 0.0f},
    platform::TextInputEvent{"Ré 7"},
    platform::WindowResizedEvent{kWidth, kHeight},
    platform::QuitEvent{},
    platform::AppBackgroundEvent{},
    platform::AppTerminatingEvent{},
    platform::PadButtonEvent{4, platform::PadButton::DpadLeft, true},
    platform::PadButtonEvent{4, platform::PadButton::A, false},
    platform::PadAxisEvent{4, platform::PadAxis::RightTrigger, 1.0f},
    platform::PadAxisEvent{4, platform::PadAxis::LeftY, -1.0f},
};

class PushedEvents : public HeadlessDisplay, public ::testing::WithParamInterface<InputEvent>
{};

TEST_P(PushedEvents, ComeBackOutUnchanged)
{
    // Needed for the text sample: without text input a pushed text is refused, as a later test
    // checks.
    display->StartTextInput();
    ASSERT_TRUE(display->PushEvent(GetParam()));
    std::vector<InputEvent> events;
    display->PollEvents(events);
    // Exactly one event must come out, which relies on the fixture having emptied the queue.
    EXPECT_THAT(events, ::testing::ElementsAre(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Table, PushedEvents, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) {
                             // Builds the name from the letters and digits of the event's
                             // description and adds the index, since two descriptions could become
                             // equal once their signs are gone. The cast matters because isalnum
                             // is undefined for the negative chars that UTF-8 bytes can give.
                             std::string name;
                             for (char c : platform::Describe(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name + std::to_string(info.index);
                         });

// A pad plugged in while the game runs is opened through the game controller layer and heard
// as the game's own pad events; pulled out, it says so, and it can be plugged in again.
TEST_F(HeadlessDisplay, ASimulatedPadIsHeardFromItsPlugToItsUnplug)
{
    using platform::PadAxis;
    using platform::PadButton;
    ASSERT_TRUE(display->AttachVirtualPad()) << display->LastError();
    EXPECT_FALSE(display->AttachVirtualPad()) << "one simulated pad at a time";
    std::vector<InputEvent> events;
    display->PollEvents(events);
    ASSERT_FALSE(events.empty());
    const auto* plugged = std::get_if<platform::PadDeviceEvent>(&events.front());
    ASSERT_NE(plugged, nullptr) << platform::Describe(events.front());
    EXPECT_TRUE(plugged->added);
    const std::int64_t pad = plugged->pad;

    events.clear();
    ASSERT_TRUE(display->SetVirtualPadButton(PadButton::X, true));
    ASSERT_TRUE(display->SetVirtualPadAxis(PadAxis::RightTrigger, 1.0f));
    display->PollEvents(events);
    EXPECT_THAT(events,
                ::testing::Contains(InputEvent{platform::PadButtonEvent{pad, PadButton::X, true}}));
    EXPECT_THAT(events, ::testing::Contains(
                            InputEvent{platform::PadAxisEvent{pad, PadAxis::RightTrigger, 1.0f}}));

    events.clear();
    ASSERT_TRUE(display->DetachVirtualPad());
    display->PollEvents(events);
    EXPECT_THAT(events, ::testing::Contains(InputEvent{platform::PadDeviceEvent{pad, false}}));
    EXPECT_FALSE(display->SetVirtualPadButton(PadButton::X, false));
    EXPECT_FALSE(display->DetachVirtualPad());
    EXPECT_TRUE(display->AttachVirtualPad()) << display->LastError();
}

TEST_F(HeadlessDisplay, LongTypedTextArrivesWholeInOrder)
{
    display->StartTextInput();
    // Longer than 31 bytes and full of letters of two or three bytes, so pieces have to be cut and
    // joined without losing or reordering any byte.
    const std::string typed = "Ünderground Spëed Shöp № 42 — the quarter mile";
    ASSERT_TRUE(display->PushEvent(platform::TextInputEvent{typed}));
    std::vector<InputEvent> events;
    display->PollEvents(events);
    ASSERT_GT(events.size(), 1u) << "one system event holds at most 31 bytes";
    std::string joined;
    for (const InputEvent& event : events)
        joined += std::get<platform::TextInputEvent>(event).text;
    EXPECT_EQ(joined, typed);
}

TEST_F(HeadlessDisplay, TypedTextStopsWithTextInput)
{
    display->StopTextInput();
    // Text is refused while text input is off, yet keys still pass, so the queue below holds the
    // key event alone.
    EXPECT_FALSE(display->PushEvent(platform::TextInputEvent{"x"}));
    EXPECT_TRUE(display->PushEvent(platform::KeyEvent{platform::Key::X, true, false}));
    std::vector<InputEvent> events;
    display->PollEvents(events);
    // The expected event names just the key; it equals the pushed one because the remaining
    // members default to true and false.
    EXPECT_THAT(events, ::testing::ElementsAre(InputEvent{platform::KeyEvent{platform::Key::X}}));
}

TEST_F(HeadlessDisplay, ResizingChangesTheOutputAndSaysSo)
{
    display->SetSize(200, 400);
    EXPECT_EQ(display->OutputSize(), (platform::PixelSize{200, 400}));
    std::vector<InputEvent> events;
    display->PollEvents(events);
    // Contains, not ElementsAre: a change of size may bring other events along with this one.
    EXPECT_THAT(events, ::testing::Contains(InputEvent{platform::WindowResizedEvent{200, 400}}));
    display->Clear(kSlate);
    const Image image = display->ReadPixels();
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 400);
    // The last pixel of the new size; y 399 lies beyond the old height of 240.
    EXPECT_TRUE(Near(image.At(199, 399), kSlatePixel, 0));
}

TEST_F(HeadlessDisplay, MeasuredTextGrowsWithLengthSizeAndWeight)
{
    ASSERT_TRUE(display->TextAvailable());
    const Vec2 short24 = display->MeasureText("12", 24, false);
    const Vec2 long24 = display->MeasureText("1234", 24, false);
    const Vec2 short48 = display->MeasureText("12", 48, false);
    const Vec2 bold24 = display->MeasureText("12", 24, true);
    const Vec2 twoLines = display->MeasureText("12\n1234", 24, false);
    EXPECT_GT(short24.x, 0.0f);
    // Twice as many digits should be twice as wide. The 2 px allow for rounding to whole pixels,
    // here and for the doubled height below.
    EXPECT_NEAR(long24.x, 2.0f * short24.x, 2.0f);
    EXPECT_EQ(long24.y, short24.y);
    EXPECT_NEAR(short48.y, 2.0f * short24.y, 2.0f);
    EXPECT_GT(bold24.x, short24.x);
    // A text of two lines is as wide as its longest line and nearly twice as high as one line.
    EXPECT_GE(twoLines.x, long24.x);
    EXPECT_GT(twoLines.y, 1.8f * short24.y);
    EXPECT_EQ(display->MeasureText("", 24, false), (Vec2{0.0f, 0.0f}));
}

// Where the ink of a text lands in its box for each alignment.
struct AlignCase
{
    const char* name;
    TextAlign align;
    platform::TextVerticalAlign vertical;
    float inkCentreX; // pixels
    float inkCentreY;
};

void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

// The box is x 40..280, y 40..200; the text "MMMM" at 32 px is about 110 px wide.
const AlignCase kAlignCases[] = {
    {"LeftTop", TextAlign::Left, platform::TextVerticalAlign::Top, 95, 60},
    {"CentreMiddle", TextAlign::Centre, platform::TextVerticalAlign::Middle, 160, 120},
    {"RightBottom", TextAlign::Right, platform::TextVerticalAlign::Bottom, 225, 180},
};

class TextAlignment : public HeadlessDisplay, public ::testing::WithParamInterface<AlignCase>
{};

// Finds the rectangle around the pixels that differ from the background and compares its middle
// with the table, so the test does not depend on the exact shape of the glyphs.
TEST_P(TextAlignment, PlacesTheInkInsideTheBox)
{
    TextStyle style;
    style.sizePx = 32;
    style.align = GetParam().align;
    style.verticalAlign = GetParam().vertical;
    style.color = {1, 1, 0, 1};
    display->Clear(kSlate);
    display->DrawText("MMMM", style, {40, 40, 240, 160});
    const Image image = display->ReadPixels();
    // Each bound starts beyond the opposite side. If nothing is drawn, right stays -1 and is less
    // than left, which the check after the loops reports.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    int yellow = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // An exact comparison, so even faint edge pixels of a glyph count as ink.
            if (image.At(x, y) == kSlatePixel)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // Only nearly pure yellow is counted, which leaves out the blended edges and proves
            // the colour of the glyphs' bodies.
            yellow += Near(image.At(x, y), {255, 255, 0, 255}, 8) ? 1 : 0;
        }
    }
    ASSERT_GE(right, left) << "no ink at all";
    EXPECT_GT(yellow, 100) << "the glyphs take the style's colour";
    EXPECT_GE(left, 40);
    EXPECT_LE(right, 280);
    // For the left case the ink runs from 40 to about 150, with its middle at 95; for the right
    // case from about 170 to 280, with its middle at 225. The margin takes up the differences
    // between a glyph's box and its ink.
    EXPECT_NEAR((left + right) / 2.0f, GetParam().inkCentreX, 8.0f);
    EXPECT_NEAR((top + bottom) / 2.0f, GetParam().inkCentreY, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, TextAlignment, ::testing::ValuesIn(kAlignCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessDisplay, RunningTimerLabelDoesNotGrowTheTextCache)
{
    TextStyle style;
    // The timer's text is new in each of the 300 frames, so a cache that dropped nothing would end
    // with about 300 entries, far above the limit checked below.
    for (int frame = 0; frame < 300; ++frame) {
        display->Clear(kSlate);
        display->DrawText("Best", style, {0, 0, 100, 30});
        display->DrawText(std::to_string(frame * 0.01f) + " s", style, {0, 40, 100, 30});
        display->Present();
    }
    EXPECT_LE(display->TextCacheSize(), 62u);
    const Vec2 kept = display->MeasureText("Best", style.sizePx, false);
    EXPECT_GT(kept.x, 0.0f) << "the label drawn every frame stays";
}

TEST(DisplayWithoutFonts, SaysSoOnceAndDrawsNoText)
{
    platform::Log log;
    log.SetQuiet(true);
    const TempFolder empty;
    DisplayConfig config = OffscreenConfig();
    // Replaces the usual places to look for fonts with one folder that holds none.
    config.fontDirectories = {empty.Path()};
    const auto display = Display::Create(config, log);
    ASSERT_NE(display, nullptr) << "a display without text is still a display";
    EXPECT_FALSE(display->TextAvailable());
    // The one line is already there when Create returns. It must name both the font file and the
    // folder searched.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], ::testing::StartsWith("error: "));
    EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr("DejaVuSans.ttf"));
    EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr(empty.Path().string()));
    display->Clear(kSlate);
    display->DrawText("no font", TextStyle{}, {0, 0, kWidth, kHeight});
    // Without a font, measuring gives zero and drawing changes no pixel; neither may fail.
    EXPECT_EQ(display->MeasureText("no font", 24, false), (Vec2{0.0f, 0.0f}));
    EXPECT_TRUE(Near(display->ReadPixels().At(10, kHeight / 2), kSlatePixel, 0));
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv
{
public:
    // Keeps the pointer to the name, so the name must outlive the object; the callers here pass
    // string literals. The old value is copied instead, because the text that getenv points to may
    // change with the next setenv. A null value removes the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An optional tells a variable that was not set from one set to an empty text: the first
        // has to be removed again, the second restored.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(WindowDisplay, WithoutAnXServerFailsWithOneClearLine)
{
    const ScopedEnv noX("DISPLAY", nullptr);
    // Wayland is hidden as well, or a window could still open on a desktop that offers both.
    const ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    platform::Log log;
    log.SetQuiet(true);
    DisplayConfig config;
    config.mode = DisplayMode::Window;
    EXPECT_EQ(Display::Create(config, log), nullptr);
    // Failure must give a null display and a single line, not one line for each thing that was
    // tried.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_THAT(log.Lines()[0], ::testing::StartsWith("error: cannot open a window"));
    EXPECT_THAT(log.Lines()[0], ::testing::HasSubstr("DISPLAY"));
}

TEST(WindowDisplay, OffscreenNeedsNoXServer)
{
    const ScopedEnv noX("DISPLAY", nullptr);
    // With no driver named in the environment the display has to find one that works without a
    // screen by itself.
    const ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr);
    platform::Log log;
    log.SetQuiet(true);
    EXPECT_NE(Display::Create(OffscreenConfig(), log), nullptr);
    EXPECT_THAT(log.Lines(), ::testing::IsEmpty());
}

// Carries the path of the output file from the parent to the child. Its presence also tells the
// child test that it was started on purpose.
constexpr const char* kChildOutput = "DRAGRACE_RENDER_CHILD_OUT";
// Set for the child that lets the display choose its renderer.
constexpr const char* kChildChoosesRenderer = "DRAGRACE_RENDER_CHILD_CHOOSES";

// Runs only as the child that the Xvfb test starts: draws the reference scene in a real,
// software-rendered window and writes its pixels, raw, to the file the parent named.
TEST(RenderWindowChild, DrawsTheReferenceSceneInAWindow)
{
    const char* out = std::getenv(kChildOutput);
    if (out == nullptr)
        GTEST_SKIP() << "runs only under WindowUnderXvfb.GivesTheOffscreenPixels";
    platform::Log log;
    DisplayConfig config = OffscreenConfig();
    config.mode = DisplayMode::Window;
    // Asked for, or chosen by the display itself: Xvfb's OpenGL draws on the processor.
    config.softwareRenderer = std::getenv(kChildChoosesRenderer) == nullptr;
    config.resizable = false;
    const auto display = Display::Create(config, log);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->IsSoftware()) << display->RendererName();
    ASSERT_EQ(display->OutputSize(), (platform::PixelSize{kWidth, kHeight}));
    const fs::path bar = fs::path(out).parent_path() / "bar.svg";
    // Shown once, then left out as the frame the window shows already: the window's pixels
    // are the frame's still.
    DrawReferenceScene(*display, bar);
    display->Present();
    DrawReferenceScene(*display, bar);
    display->Present();
    ASSERT_EQ(display->FramesUnchanged(), 1u);
    const Image image = display->ReadPixels();
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.rgba.data()),
               static_cast<std::streamsize>(image.rgba.size()));
}

// The parameter says who picks the renderer: true leaves it to the display, false asks for the
// software one.
class WindowUnderXvfb : public ::testing::TestWithParam<bool>
{};

TEST_P(WindowUnderXvfb, GivesTheOffscreenPixels)
{
    if (!fs::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    const bool chosen = GetParam();
    const TempFolder folder;
    const fs::path bar = folder.Write("bar.svg", kBarSvg);
    const fs::path out = folder.Path() / "window.rgba";
    const fs::path childLog = folder.Path() / "child.log";
    // Runs this same program again, found through /proc/self/exe, with a filter for the one child
    // test. xvfb-run -a picks a free server number, and -u removes a renderer choice inherited
    // from the caller. The paths are in single quotes because the shell splits the command at
    // spaces, and both output streams go to the child's log.
    const std::string command =
        "/usr/bin/xvfb-run -a env -u SDL_RENDER_DRIVER SDL_VIDEODRIVER=x11 " +
        (chosen ? std::string(kChildChoosesRenderer) + "=1 " : std::string()) +
        std::string(kChildOutput) + "='" + out.string() + "' '" +
        fs::read_symlink("/proc/self/exe").string() +
        "' --gtest_filter=RenderWindowChild.DrawsTheReferenceSceneInAWindow > '" +
        childLog.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logFile(childLog);
    const std::string childOutput{std::istreambuf_iterator<char>(logFile), {}};
    ASSERT_EQ(status, 0) << childOutput;
    std::ifstream pixels(out, std::ios::binary);
    const std::vector<std::uint8_t> window{std::istreambuf_iterator<char>(pixels), {}};
    // A status of 0 is not enough, as a skipped test ends with it too. The file must hold 320 ×
    // 240 × 4 = 307200 bytes, which also keeps the comparison loop below within both pictures.
    ASSERT_EQ(window.size(), std::size_t{kWidth} * kHeight * 4) << childOutput;

    platform::Log log;
    log.SetQuiet(true);
    const auto display = Display::Create(OffscreenConfig(), log);
    ASSERT_NE(display, nullptr);
    DrawReferenceScene(*display, bar);
    const Image offscreen = display->ReadPixels();
    // Differences are counted instead of reported one by one, so a failure gives one number and
    // not thousands of lines.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < window.size(); ++i)
        differing += window[i] != offscreen.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes that differ between the window and the offscreen run";
}

// The software renderer asked for, and the renderer the display picks itself, which under
// Xvfb's OpenGL (drawn on the processor) is the software renderer too.
INSTANTIATE_TEST_SUITE_P(Renderer, WindowUnderXvfb, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ChosenByTheDisplay" : "Asked");
});

}

namespace {

// An address and whether it counts as a web page.
struct AddressCase
{
    const char* address;
    bool web;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << '"' << c.address << "\" " << (c.web ? "web" : "refused");
}

const AddressCase kAddresses[] = {
    {"https://example.org/privacy", true},
    {"http://example.org", true},
    {"HTTPS://Example.org/a?b=c#d", true},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"/usr/bin/xterm", false},
    {"https://", false},
    {"https:///path", false},
    {"https://example.org/a b", false},
    {"https://example.org/\n--flag", false},
    {"ftp://example.org", false},
    {"", false},
};

class WebAddresses : public ::testing::TestWithParam<AddressCase>
{};

// Checks the rule itself for each address, then checks that the opener keeps to it for the refused
// ones.
TEST_P(WebAddresses, OnlyHttpAndHttpsPagesReachTheSystemOpener)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(platform::IsWebAddress(c.address), c.web);
    // A refused address never reaches SDL, so this opens no browser.
    if (!c.web) {
        platform::SystemUrlOpener opener;
        EXPECT_FALSE(opener.OpenUrl(c.address));
    }
}

// No name function is given, so the cases are numbered; PrintTo supplies the address and the
// verdict for a failing one.
INSTANTIATE_TEST_SUITE_P(Table, WebAddresses, ::testing::ValuesIn(kAddresses));

// A page the system cannot open is told on the screen: a line in a band at the bottom of the
// frame, for a few seconds, and in the log; a page that opens says nothing.
TEST(TellingUrlOpener, SaysOnTheScreenWhenNoBrowserOpensThePage)
{
    class Opener final : public platform::UrlOpener
    {
    public:
        bool OpenUrl(const std::string&) override { return opens; }
        bool opens = true;
    };
    platform::Log log;
    log.SetQuiet(true);
    Opener system;
    platform::TellingUrlOpener opener(system, log);
    EXPECT_TRUE(opener.OpenUrl("https://example.org/privacy"));
    EXPECT_EQ(opener.Notice(), "");

    auto display = platform::Display::Create(
        {.width = 640, .height = 360, .mode = platform::DisplayMode::Offscreen}, log);
    ASSERT_NE(display, nullptr);
    display->Clear({1.0f, 0.0f, 0.0f, 1.0f});
    opener.Draw(*display);
    EXPECT_EQ(display->ReadPixels().At(320, 350).r, 255) << "no line while pages open";

    system.opens = false;
    EXPECT_FALSE(opener.OpenUrl("https://example.org/privacy"));
    EXPECT_EQ(opener.Notice(), "No web browser could open https://example.org/privacy");
    EXPECT_EQ(log.Lines().back(), "warning: no web browser could open https://example.org/privacy");
    display->Clear({1.0f, 0.0f, 0.0f, 1.0f});
    opener.Draw(*display);
    EXPECT_LT(display->ReadPixels().At(5, 350).r, 100) << "the dark band at the bottom";
    EXPECT_EQ(display->ReadPixels().At(5, 100).r, 255) << "over the bottom only";
}

}
