#include "app/app.h"

#include "../support/temp_folder.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"
#include "platform/store/profile_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The int that the profile file at `path` holds under `key`, read with SQLite itself; -1 when
// there is none.
std::int64_t SavedInt(const fs::path& path, const char* key)
{
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM profile_keys WHERE key = ?1", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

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
        EXPECT_EQ(SavedInt(folder / "profile.db", "Cash"), 4321);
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
