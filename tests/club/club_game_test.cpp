// The drag club played from the game against a real server on the tests' throwaway
// PostgreSQL: two fresh profiles race and send their best passes, the CLUB panel ranks them,
// and one player races the other's pass, downloaded, as the opponent in the far lane.
#include "../support/headless_game.h"
#include "../support/key_driver.h"
#include "club_db.h"

#include "club/club_server.h"
#include "club/replay_checker.h"

#include "app/services.h"
#include "platform/audio/audio_components.h"
#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "profile/rules.h"
#include "race/club.h"
#include "race/race_hud.h"
#include "race/replayed_car.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A fresh profile named `name` whose hatch has `turbo` turbo stages.
std::function<void(platform::ProfileStore&)> Profile(const std::string& name, int turbo)
{
    return [name, turbo](platform::ProfileStore& store) {
        store.SetString(profile::kName, name);
        store.SetInt(profile::kCar, 0);
        for (const profile::EngineStage& stage : profile::kEngineStages)
            if (stage.effect != profile::StageEffect::Nitrous)
                store.SetInt(profile::StageKey("hatch", stage), turbo);
    };
}

// Revs at the line, lets go at the green and shifts near the limiter with the keys, to the
// finish.
void RaceToTheFinish(testsupport::HeadlessGame& game)
{
    testsupport::DriveToTheFinishByKeys(game, false);
    auto* hud = game.At("HUD").Get<race::race_hud>();
    ASSERT_TRUE(hud->Finish);
    game.Frames(2);
}

std::string Text(testsupport::HeadlessGame& game, const std::string& path)
{
    return game.At(path).Get<platform::Label>()->text;
}

class ClubGame : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_db.Url().empty()) << m_db.Problem();
        m_log.SetQuiet(true);
        club::ClubOptions options;
        options.db = m_db.Url();
        options.port = 0;
        options.verifiers = 2;
        options.httpWorkers = 4;
        options.addressRate = 0.0;
        options.keyRate = 0.0;
        options.answerSeconds = 20.0;
        m_server = std::make_unique<club::ClubServer>(
            options, [] { return std::make_unique<club::ReplayChecker>(); }, m_log);
        std::string error;
        ASSERT_TRUE(m_server->Start(error)) << error;
        m_address = "http://127.0.0.1:" + std::to_string(m_server->Port());
    }

    // A player's first race, with the club's address set and sending on: the pass is sent.
    void RaceAndSend(testsupport::HeadlessGame& game)
    {
        ASSERT_TRUE(game.started) << game.LogText();
        game.Run("touch-device false\nframes 3\ncall KeyboardHelp keyboard_help Close\n"
                 "setting-set clubAddress " +
                 m_address + "\nsetting-set clubSend true\nload race_1\n");
        RaceToTheFinish(game);
        game.Run("club-wait\n");
        const race::Club& club = game.app->Services().GetClub();
        EXPECT_EQ(club.Answered(), 1) << game.LogText();
        EXPECT_EQ(club.Accepted(), 1) << game.LogText();
    }

    clubtest::TestDatabase m_db;
    platform::Log m_log;
    std::unique_ptr<club::ClubServer> m_server;
    std::string m_address;
};

TEST_F(ClubGame, TwoPlayersSendTheirPassesTheBoardRanksThemAndOneRacesTheOthers)
{
    testsupport::HeadlessGame ana("garage", Profile("Ana", 0), 5);
    testsupport::HeadlessGame bo("garage", Profile("Bo", 4), 6);
    RaceAndSend(ana);
    RaceAndSend(bo);
    EXPECT_EQ(ana.Store().GetString(profile::kClubKey).size(), 64u) << "a key made to send";
    EXPECT_NE(ana.Store().GetString(profile::kClubKey), bo.Store().GetString(profile::kClubKey));

    // Ana's CLUB panel: Bo's quicker hatch first, her own second and marked as hers.
    ana.Run("load garage\nframes 3\nclick UI/Menu/club\nframes 1\n");
    EXPECT_TRUE(ana.At("UI/Club/spinner").ActiveSelf()) << "a spinner while the club is asked";
    ana.Run("club-wait\nframes 1\n");
    EXPECT_FALSE(ana.At("UI/Club/spinner").ActiveSelf());
    EXPECT_EQ(Text(ana, "UI/Club/title/caption"), "CLUB: HATCH TOP 10");
    EXPECT_EQ(Text(ana, "UI/Club/rows/entry1/name"), "Bo");
    EXPECT_EQ(Text(ana, "UI/Club/rows/entry2/name"), "Ana");
    EXPECT_EQ(Text(ana, "UI/Club/rows/entry2/rank"), "2");
    EXPECT_FALSE(ana.At("UI/Club/rows/entry3").ActiveSelf());
    EXPECT_TRUE(ana.At("UI/Club/rows/entry2/mine").ActiveSelf());
    EXPECT_FALSE(ana.At("UI/Club/rows/entry1/mine").ActiveSelf());
    EXPECT_EQ(Text(ana, "UI/Club/card/mine").rfind("YOUR BEST: #2", 0), 0u)
        << Text(ana, "UI/Club/card/mine");
    EXPECT_EQ(Text(ana, "UI/Club/status"), "");
    // The picture of the panel in docs/garage-club.png is this screen.
    if (const char* picture = std::getenv("DRAGRACE_CLUB_PICTURE"))
        ana.Run(std::string("screenshot ") + picture + "\n");

    // RACE beside Bo's entry: his pass downloaded and raced in the far lane, for nothing.
    const int cash = ana.Store().GetInt(profile::kCash);
    ana.Run("click UI/Club/rows/entry1/race\nclub-wait\nframes 1\n");
    for (int i = 0; i < 600 && !ana.World().FindByPath("HUD"); ++i)
        ana.Frames(1);
    ana.Frames(2);
    race::replayed_car* replayed = nullptr;
    for (race::replayed_car* r : ana.World().ComponentsOf<race::replayed_car>())
        replayed = r;
    ASSERT_NE(replayed, nullptr) << ana.LogText();
    ASSERT_NE(replayed->Car(), nullptr);
    EXPECT_EQ(replayed->Car()->Tag(), "bot");
    EXPECT_EQ(ana.Store().GetInt(profile::kPrize), 0);
    RaceToTheFinish(ana);
    for (int i = 0; i < 60 * 20 && replayed->FinishStep() < 0; ++i)
        ana.Frames(1);
    EXPECT_GE(replayed->FinishStep(), 0) << "Bo's car crosses the line";
    ana.Frames(60 * 3);
    EXPECT_EQ(ana.Store().GetInt(profile::kCash), cash) << "nothing at stake";
}

// With no address the panel says how to set one; with one that nobody answers it says the
// club cannot be reached, and the garage goes on.
TEST_F(ClubGame, WithoutAClubThePanelSaysSo)
{
    testsupport::HeadlessGame game("garage", Profile("Cy", 0), 7);
    ASSERT_TRUE(game.started) << game.LogText();
    game.Run("touch-device false\nframes 3\ncall KeyboardHelp keyboard_help Close\nframes 1\n"
             "click UI/Menu/club\nframes 1\n");
    EXPECT_NE(Text(game, "UI/Club/status").find("type the club's address"), std::string::npos);
    EXPECT_FALSE(game.At("UI/Club/spinner").ActiveSelf());
    // A port nothing listens on: the server's, stopped.
    m_server->Stop();
    game.Run("setting-set clubAddress " + m_address + "\nkey-tap Escape\nframes 2\n" +
             "click UI/Menu/club\nframes 1\nclub-wait\nframes 1\n");
    EXPECT_EQ(Text(game, "UI/Club/status"), "The club cannot be reached");
    EXPECT_FALSE(game.At("UI/Club/rows/entry1").ActiveSelf());
    game.Run("key-tap Escape\nframes 2\nexpect main_menu main_menu MenuBool == true\n");
}

}
