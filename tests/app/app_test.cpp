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
#include <string>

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

}
