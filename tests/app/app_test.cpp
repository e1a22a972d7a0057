#include "app/app.h"

#include "../support/saved_int.h"
#include "../support/temp_folder.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/store/profile_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program's own App, headless, with a profile and a settings file in a folder of the test's
// own.
class AppTest : public ::testing::Test
{
protected:
    AppTest() : folder(testsupport::NewTempFolder("dragrace_app")) {}
    ~AppTest() override { fs::remove_all(folder); }

    std::unique_ptr<app::App> Game()
    {
        app::Options options;
        options.headless = true;
        options.profile = (folder / "profile.db").string();
        options.settings = (folder / "settings.json").string();
        auto game = std::make_unique<app::App>(options);
        game->GetLog().SetQuiet(true);
        return game;
    }

    fs::path folder;
};

TEST_F(AppTest, ClosingTheWindowFlushesTheProfileAndSavesTheSettings)
{
    {
        auto game = Game();
        ASSERT_TRUE(game->Start());
        game->Store().SetInt("Cash", 4321);
        game->GetSettings().Change([](platform::SettingsValues& v) { v.musicVolume = 0.5f; });
        ASSERT_TRUE(game->GetDisplay()->PushEvent(platform::QuitEvent{}));
        EXPECT_EQ(game->Play(), app::kExitOk);
        EXPECT_TRUE(game->QuitRequested());
        EXPECT_FALSE(game->GetSettings().Unsaved());
        // The files hold it all before the game is even torn down. The game still holds the
        // profile, so another program reads it: SQLite itself.
        EXPECT_EQ(testsupport::SavedInt((folder / "profile.db").string(), "Cash"), 4321);
    }
    auto again = Game();
    ASSERT_TRUE(again->Start());
    EXPECT_FLOAT_EQ(again->GetSettings().Values().musicVolume, 0.5f);
}

TEST_F(AppTest, ABadSettingsFileStartsTheGameWithTheDefaultsAndOneLine)
{
    std::ofstream(folder / "settings.json") << "{\"speedUnits\": 7}";
    auto game = Game();
    ASSERT_TRUE(game->Start());
    const auto& lines = game->GetLog().Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("settings") != l.npos; }),
              1);
    EXPECT_EQ(game->GetSettings().Values(), game->GetSettings().Defaults());
    EXPECT_TRUE(fs::exists(folder / "settings.json.bad"));
}

struct BoxCase
{
    const char* name;
    std::vector<const char*> arguments;
    bool box;
};
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}
const BoxCase kBoxes[] = {
    {"FromTheDesktop", {}, true},
    {"WithAProfileOfItsOwn", {"--profile", "other.db"}, true},
    {"Headless", {"--headless"}, false},
    {"Scenario", {"--scenario", "a.scenario"}, false},
    {"ScenarioInAWindow", {"--window", "--scenario", "a.scenario"}, false},
    {"Strip", {"--strip", "coupe"}, false},
};
class StartFailureBox : public ::testing::TestWithParam<BoxCase>
{};

// A second copy refused at the start tells the player in the system's error box only when its
// window is what the player would have looked at; a run read in the terminal never waits on a
// box.
TEST_P(StartFailureBox, OnlyWhereTheWindowWouldHaveShown)
{
    std::vector<char*> argv{const_cast<char*>("dragrace")};
    for (const char* a : GetParam().arguments)
        argv.push_back(const_cast<char*>(a));
    app::Options options;
    std::string error;
    ASSERT_TRUE(app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error))
        << error;
    EXPECT_EQ(app::TellsStartFailureInABox(options), GetParam().box);
}

INSTANTIATE_TEST_SUITE_P(Table, StartFailureBox, ::testing::ValuesIn(kBoxes),
                         [](const auto& i) { return std::string(i.param.name); });

// A second copy on the same profile is refused at the start, and says why in one line.
TEST_F(AppTest, ASecondCopyOnTheSameProfileIsRefusedWithOneLine)
{
    auto first = Game();
    ASSERT_TRUE(first->Start());
    auto second = Game();
    EXPECT_FALSE(second->Start());
    const std::vector<std::string> lines = second->GetLog().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("being played by another copy of the game"), std::string::npos)
        << lines.back();
}

}
