/*
 * Tests the house advert provider, the switch that wraps a provider, and the factory that picks
 * one by name. A provider is taken through Initialise, Fetch, Show, CoverFrame and Close, with
 * Settle after each step that finishes on the worker thread, since a check made earlier would race
 * with it. The worker's delays are real but only hundredths of a second, while play time is the
 * fixture's field `now`, so minutes between adverts pass by an assignment. The switch is tested
 * with a fake that counts its calls, and the factory by the lines it leaves in the log.
 */
#include "platform/ads/adverts.h"
#include "platform/ads/house_adverts.h"

#include "platform/core/log.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace {

using platform::HouseAdverts;
using platform::InputEvent;

// DRAGRACE_TEST_DATA_DIR is a macro that the build has to define for this target.
std::filesystem::path TestArt(const char* file)
{
    return std::filesystem::path(DRAGRACE_TEST_DATA_DIR) / "content" / "art" / file;
}

// The house provider with short delays, a game clock the test moves by hand, and one card.
class HouseAdvertsTest : public ::testing::Test
{
protected:
    HouseAdvertsTest() { log.SetQuiet(true); }

    // The gameTime callback captures the fixture, so a provider made from this config must not
    // outlive the test. Tests that need other rules change the returned copy before they hand it
    // over.
    platform::HouseAdvertConfig Config()
    {
        platform::HouseAdvertConfig config;
        config.cards = {{TestArt("dot.svg"), "THE GT IS IN", "Find it in the showroom."}};
        config.closeImage = TestArt("dot.svg");
        config.readyDelay = 0.02;
        // Both ends are equal, so the delay is 0.05 s each time and the timing test can count on
        // it.
        config.fetchDelayMin = 0.05;
        config.fetchDelayMax = 0.05;
        config.closeAfter = 5.0;
        config.gameTime = [this] { return now; };
        // A player past the first minutes of play; the first races are not counted.
        config.firstAfter = 0.0;
        return config;
    }
    // Uses EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    std::unique_ptr<HouseAdverts> Started()
    {
        auto ads = std::make_unique<HouseAdverts>(Config(), log);
        ads->Initialise([] {});
        EXPECT_TRUE(ads->Settle(5.0));
        return ads;
    }
    // Needs a started provider and a clock that allows an advert, because IsLoaded also answers
    // false while a fetched card is held back.
    static void Loaded(HouseAdverts& ads)
    {
        ads.Fetch();
        ASSERT_TRUE(ads.Settle(5.0));
        ASSERT_TRUE(ads.IsLoaded());
    }

    // A fixture member, so it is still there when the providers made in the test bodies are
    // destroyed.
    platform::Log log;
    // Seconds of play. The provider reads it through the callback, so an assignment takes effect
    // at its next look at the clock.
    double now = 0.0;
};

TEST_F(HouseAdvertsTest, RaisesTheReadyEventFromItsOwnThreadOncePerHandler)
{
    HouseAdverts ads(Config(), log);
    std::mutex mutex;
    std::vector<std::thread::id> raisedOn;
    const auto handler = [&] {
        // The handler runs on the provider's thread while the vector belongs to the test, so both
        // sides take the lock.
        std::lock_guard lock(mutex);
        raisedOn.push_back(std::this_thread::get_id());
    };
    ads.Initialise(handler);
    ASSERT_TRUE(ads.Settle(5.0));
    ads.Initialise(handler); // a second subscriber after the start hears it too
    ASSERT_TRUE(ads.Settle(5.0));
    std::lock_guard lock(mutex);
    // One entry for each Initialise: the second call neither replaces the first handler nor raises
    // the event for it again.
    ASSERT_EQ(raisedOn.size(), 2u);
    EXPECT_NE(raisedOn[0], std::this_thread::get_id());
    // Both calls came from the same thread, which is not the one running the test.
    EXPECT_EQ(raisedOn[0], raisedOn[1]);
}

TEST_F(HouseAdvertsTest, AFetchLoadsOnTheWorkerWithoutHoldingUpTheGame)
{
    auto ads = Started();
    const auto before = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 20; ++frame)
        ads->Fetch(); // a fetch asked every frame is still one fetch
    const auto spent = std::chrono::steady_clock::now() - before;
    // The limit lies below the single 50 ms delay, so even one call that waited for its card would
    // fail here.
    EXPECT_LT(spent, std::chrono::milliseconds(40)) << "fetching must not wait out the delay";
    EXPECT_FALSE(ads->IsLoaded());
    ASSERT_TRUE(ads->Settle(5.0));
    EXPECT_TRUE(ads->IsLoaded());
    // The 20 calls were made while the first fetch was under way, so they count as one.
    EXPECT_EQ(ads->FetchesDone(), 1);
    ads->Fetch(); // one is loaded: nothing more to fetch
    ASSERT_TRUE(ads->Settle(5.0));
    EXPECT_EQ(ads->FetchesDone(), 1);
}

TEST_F(HouseAdvertsTest, FetchBeforeTheStartAndShowWithoutAnAdvertDoNothing)
{
    HouseAdverts ads(Config(), log);
    ads.Fetch();
    // With nothing started there is nothing to wait for, and Settle answers true.
    EXPECT_TRUE(ads.Settle(1.0));
    EXPECT_EQ(ads.FetchesDone(), 0);
    ads.Show();
    EXPECT_FALSE(ads.Covering());
}

TEST_F(HouseAdvertsTest, TheCloseControlWorksOnlyAfterTheCountdown)
{
    auto ads = Started();
    Loaded(*ads);
    ads->Show();
    ASSERT_TRUE(ads->Covering());
    EXPECT_FALSE(ads->IsLoaded()) << "the advert shown is used up";
    ASSERT_NE(ads->ShownCard(), nullptr);
    EXPECT_EQ(ads->ShownCard()->title, "THE GT IS IN");
    const InputEvent escape = platform::KeyEvent{platform::Key::Escape, true, false};
    // The key arrives in the same frame that takes 1.0 s off the 5.0 s countdown, which leaves
    // 4.0.
    ads->CoverFrame({escape}, 1.0);
    EXPECT_TRUE(ads->Covering()) << "back does not close it before the countdown ends";
    EXPECT_FALSE(ads->CloseControl());
    EXPECT_DOUBLE_EQ(ads->CloseCountdown(), 4.0);
    // 1.0 + 4.0 reaches closeAfter, and only then does CloseControl return a rectangle.
    ads->CoverFrame({}, 4.0);
    const auto close = ads->CloseControl();
    ASSERT_TRUE(close);
    // A click beside the control does nothing; a click on it closes the advert.
    const float x = close->x + close->w * 0.5f;
    // Aims at the middle of the control; 200 to the left of that is outside it as long as the
    // control is less than 400 wide.
    const float y = close->y + close->h * 0.5f;
    ads->CoverFrame({platform::MouseButtonEvent{platform::MouseButton::Left, false, x - 200.0f, y}},
                    0.016);
    EXPECT_TRUE(ads->Covering());
    ads->CoverFrame({platform::MouseButtonEvent{platform::MouseButton::Left, false, x, y}}, 0.016);
    EXPECT_FALSE(ads->Covering());
}

TEST_F(HouseAdvertsTest, BackClosesTheAdvertOnceItCanBeClosed)
{
    auto ads = Started();
    Loaded(*ads);
    ads->Show();
    // One long frame uses up the countdown, so the key in the next frame finds the advert ready to
    // close.
    ads->CoverFrame({}, 5.0);
    ads->CoverFrame({platform::KeyEvent{platform::Key::Escape, true, false}}, 0.016);
    EXPECT_FALSE(ads->Covering());
}

TEST_F(HouseAdvertsTest, NeverTwoAdvertsWithinTwoMinutes)
{
    auto ads = Started();
    // Show and Close both happen at 30, so the gap of 120 s ends at 150. Config sets no gap, which
    // makes this the provider's default.
    now = 30.0;
    Loaded(*ads);
    ads->Show();
    ads->CoverFrame({}, 5.0);
    ASSERT_TRUE(ads->Close());
    // A fetch inside the gap is still carried out; what waits is the showing.
    ads->Fetch();
    ASSERT_TRUE(ads->Settle(5.0));
    now = 149.9;
    EXPECT_FALSE(ads->IsLoaded()) << "119.9 s after the last advert";
    ads->Show();
    EXPECT_FALSE(ads->Covering());
    // The limit itself counts as over: 150 - 30 is exactly 120.
    now = 150.0;
    EXPECT_TRUE(ads->IsLoaded());
}

struct HoldCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int races;   // finished on the profile
    double now;  // seconds of play
    bool loaded; // what IsLoaded answers with a card fetched
    // The text Waiting gives for a held card; not compared when `loaded` is true.
    const char* until;
};
// GoogleTest finds this by argument lookup and prints the row's name instead of its bytes.
void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}
// Each rule is tried on both sides of its limit while the other is met: 2 and 3 races at 900 s,
// then 299.9 and 300 s with 8 races.
const HoldCase kHolds[] = {
    {"NewPlayersFirstRace", 0, 900.0, false, "the player has finished 3 races"},
    {"SecondRace", 2, 900.0, false, "the player has finished 3 races"},
    {"ThirdRace", 3, 900.0, true, ""},
    {"FirstFiveMinutes", 8, 299.9, false, "300 s of play"},
    {"AfterFiveMinutes", 8, 300.0, true, ""},
};
class HouseAdvertsHold : public HouseAdvertsTest, public ::testing::WithParamInterface<HoldCase>
{};

// No advert before the player's third race, nor in the first five minutes of play: the card is
// fetched but held back, and the provider says until when.
TEST_P(HouseAdvertsHold, NewPlayersAndNewSessionsSeeNoAdvert)
{
    const HoldCase& c = GetParam();
    platform::HouseAdvertConfig config = Config();
    // Config switches this rule off with 0, so it is set again here.
    config.firstAfter = 300.0;
    config.firstRace = 3;
    config.racesFinished = [&c] { return c.races; };
    HouseAdverts ads(std::move(config), log);
    ads.Initialise([] {});
    ASSERT_TRUE(ads.Settle(5.0));
    now = c.now;
    ads.Fetch();
    ASSERT_TRUE(ads.Settle(5.0));
    // Shows that the card was fetched in each row, so a false IsLoaded below means held back and
    // not missing.
    ASSERT_EQ(ads.FetchesDone(), 1);
    EXPECT_EQ(ads.IsLoaded(), c.loaded);
    ads.Show();
    EXPECT_EQ(ads.Covering(), c.loaded);
    if (!c.loaded) {
        EXPECT_EQ(ads.Waiting().why, platform::AdvertWait::Why::HeldBack);
        EXPECT_EQ(ads.Waiting().until, c.until);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HouseAdvertsHold, ::testing::ValuesIn(kHolds),
                         [](const auto& i) { return std::string(i.param.name); });

// What a fetch would do, told for the advert timer's log: ask for a card, nothing while one is
// on its way, nothing while a loaded one waits out the gap after the last advert.
TEST_F(HouseAdvertsTest, WaitingSaysWhatAFetchWouldDo)
{
    using Why = platform::AdvertWait::Why;
    HouseAdverts idle(Config(), log);
    EXPECT_EQ(idle.Waiting().why, Why::Off) << "not started: a fetch is ignored";
    auto ads = Started();
    EXPECT_EQ(ads->Waiting().why, Why::NothingLoaded);
    ads->Fetch();
    EXPECT_EQ(ads->Waiting().why, Why::Fetching);
    ASSERT_TRUE(ads->Settle(5.0));
    ads->Show();
    ads->CoverFrame({}, 5.0);
    ASSERT_TRUE(ads->Close());
    ads->Fetch();
    ASSERT_TRUE(ads->Settle(5.0));
    // The advert was shown and closed at 0, so 60 is halfway through the gap.
    now = 60.0;
    EXPECT_EQ(ads->Waiting().why, Why::HeldBack);
    EXPECT_EQ(ads->Waiting().until, "120 s after the last advert");

    platform::AdvertSwitch off(std::make_unique<HouseAdverts>(Config(), log), false);
    EXPECT_EQ(off.Waiting().why, Why::Off);
}

TEST_F(HouseAdvertsTest, DrawsTheCardOverTheFrameAndItsTextures)
{
    auto display = platform::Display::Create(
        {.width = 640, .height = 360, .mode = platform::DisplayMode::Offscreen}, log);
    ASSERT_NE(display, nullptr);
    auto ads = Started();
    Loaded(*ads);
    // Red has no green in it and the white card has full green, so the green value alone tells
    // whether the card was drawn.
    display->Clear({1.0f, 0.0f, 0.0f, 1.0f});
    ads->Draw(*display);
    EXPECT_EQ(display->ReadPixels().At(320, 350).g, 0) << "nothing covers the game yet";
    ads->Show();
    display->Clear({1.0f, 0.0f, 0.0f, 1.0f});
    ads->Draw(*display);
    const platform::Image frame = display->ReadPixels();
    EXPECT_EQ(frame.At(320, 350).g, 255) << "the card (all white) covers the whole frame";
}

TEST(AdvertSwitch, OffLoadsShowsAndFetchesNothingAndStartsTheProviderWhenTurnedOn)
{
    // Calls onReady at once on the caller's thread and claims to be loaded at all times, so a
    // false from the switch can only be the switch's own answer.
    struct Network final : platform::AdvertService
    {
        void Initialise(std::function<void()> onReady) override
        {
            ++starts;
            onReady();
        }
        bool IsLoaded() const override { return true; }
        void Show() override { ++shows; }
        void Fetch() override { ++fetches; }
        int starts = 0;
        int shows = 0;
        int fetches = 0;
    };
    auto owned = std::make_unique<Network>();
    // Taken before the pointer is moved away; valid as long as the switch owns the fake.
    Network& network = *owned;
    platform::AdvertSwitch adverts(std::move(owned), false);
    bool ready = false;
    adverts.Initialise([&ready] { ready = true; });
    adverts.Fetch();
    adverts.Show();
    EXPECT_FALSE(adverts.IsLoaded());
    // No counter can be negative, so a sum of 0 means that each is 0.
    EXPECT_EQ(network.starts + network.shows + network.fetches, 0);
    EXPECT_FALSE(ready);
    // Turning it on starts the provider with the handler given to Initialise while the switch was
    // off.
    adverts.SetOn(true);
    EXPECT_EQ(network.starts, 1);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(adverts.IsLoaded());
    adverts.SetOn(false);
    adverts.SetOn(true);
    EXPECT_EQ(network.starts, 1) << "the provider starts once";
}

TEST(CreateAdvertService, AnUnknownProviderPlaysWithoutAdvertsAfterOneWarning)
{
    platform::Log log;
    log.SetQuiet(true);
    auto adverts = platform::CreateAdvertService("web-network", true, {}, log);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("web-network"), std::string::npos);
    bool ready = false;
    adverts->Initialise([&ready] { ready = true; });
    EXPECT_TRUE(adverts->Settle(0.1));
    // Without a provider the ready handler is accepted but not called.
    EXPECT_FALSE(ready);
    EXPECT_FALSE(adverts->IsLoaded());
    auto none = platform::CreateAdvertService(platform::kNoAdverts, true, {}, log);
    EXPECT_EQ(log.Lines().size(), 1u) << "unavailable is a provider the game knows";
}

}
