// Frames that change nothing the player could see allocate no memory, and neither does
// drawing them: the engine keeps its lists, layouts, lookups and textures from one frame to
// the next instead of making them anew.
#include "../support/headless_game.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Counts the allocations made on this thread while it is set; what the counting operator new
// takes from malloc, the operators delete below give back to free.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

}

void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// GCC sees free() meet memory from operator new where it inlines these, not knowing that this
// operator new took it from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// Drawings in which the scene's textures, scaled copies and pictures are made, as what is
// drawn settles.
constexpr int kWarmUp = 20;

struct QuietCase
{
    const char* name;
    const char* scene;
    // Brings the scene to a moment where nothing changes from frame to frame.
    const char* script;
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.name;
}

const QuietCase kQuiet[] = {
    // The showcase left alone: its car at rest, its engine note looping, smoke rising.
    {"ShowcaseAtRest", "showcase", "frames 120\n"},
    // The result card after a race, both cars braked to a stop.
    {"RaceResult", "race_1",
     "touch-device true\nkey-set int Car 0\nkey-set int hatchNitrousStage 2\nseed 2\nload "
     "race_1\nframes 1\n"
     "seconds 1.5\npress HUD/GasButton\nseconds 2.55\ntouch-up\nframes 93\n"
     "click HUD/ShiftButton\nframes 75\nclick HUD/ShiftButton\nframes 84\n"
     "click HUD/ShiftButton\nframes 152\nclick HUD/ShiftButton\nseconds 25\n"
     "expect-active HUD/FinishTab true\n"},
};

class QuietFrames : public ::testing::TestWithParam<QuietCase>
{};

TEST_P(QuietFrames, AllocateNothing)
{
    const QuietCase& c = GetParam();
    testsupport::HeadlessGame game(c.scene);
    ASSERT_TRUE(game.started) << game.LogText();
    game.Run(c.script, "quiet.scenario");
    ASSERT_FALSE(::testing::Test::HasFailure());
    {
        // Headless frames draw nothing; drawn ones (as in a window) are counted apart.
        std::vector<long> perFrame;
        std::vector<long> perDrawing;
        for (int frame = 0; frame < 80; ++frame) {
            g_allocations = 0;
            t_counting = true;
            game.app->RunFrame();
            t_counting = false;
            perFrame.push_back(g_allocations.load());
            g_allocations = 0;
            t_counting = true;
            game.app->DrawCurrentFrame();
            t_counting = false;
            perDrawing.push_back(frame < kWarmUp ? 0 : g_allocations.load());
        }
        EXPECT_EQ(perFrame, std::vector<long>(perFrame.size(), 0));
        EXPECT_EQ(perDrawing, std::vector<long>(perDrawing.size(), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Game, QuietFrames, ::testing::ValuesIn(kQuiet),
                         [](const auto& i) { return std::string(i.param.name); });

}
