#include "../support/temp_folder.h"
#include "app/app.h"
#include "app/command_line.h"
#include "app/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The whole race of race_win.scenario (a seed, a prepared profile, the load of race_1, the
// player's input frame by frame, and the result it must give, to the step) played again and
// again in one run of the game. A different number of frames before each load puts the load at
// each phase of the 50 Hz step against the 60 Hz frame: a replay, a ghost and a networked start
// all rest on the race coming out the same whatever ran before it.
TEST(RaceReplay, TheSameSeedAndInputGiveTheSameRaceWhateverRanBefore)
{
    const testsupport::TempFolder folder("dragrace_replay");
    app::Options options;
    options.headless = true;
    options.profile = (folder.Path() / "profile.db").string();
    app::App game(options);
    game.GetLog().SetQuiet(true);
    ASSERT_TRUE(game.Start());
    const std::filesystem::path script =
        std::filesystem::path(DRAGRACE_TEST_DATA_DIR).parent_path() / "scenarios" /
        "race_win.scenario";
    app::Scenario race;
    std::vector<std::string> errors;
    ASSERT_TRUE(app::LoadScenario(script, race, errors)) << errors.front();
    for (const int framesBefore : {0, 1, 2, 0, 2, 1}) {
        for (int i = 0; i < framesBefore; ++i)
            game.RunFrame();
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(app::RunScenario(race, game, out, err), app::kScenarioPassed)
            << "after " << framesBefore << " more frames: " << err.str();
    }
}

}
