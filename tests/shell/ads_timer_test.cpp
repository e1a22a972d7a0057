/*
 * Steps the advert timer and its two companions, the advert button and the privacy opener, through
 * a headless world and checks what they ask of their services. ScriptedAdverts stands in for the
 * network: tests set its loaded flag and wait reason, raise its ready event, then read its
 * counters. AdsTimerTest registers it before creating the boot object, so the timer finds it when
 * its set-up runs in the first frame. After that, time moves through Frames alone, and results are
 * read from the counters, the timer's public fields and the log. Two tables add cases for the log
 * wording and for the addresses that may be opened.
 */
#include "shell/ads_timer.h"

#include "../support/game_fixture.h"
#include "platform/ads/adverts.h"
#include "platform/content/settings.h"
#include "platform/draw/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Object;
using testsupport::GameWorld;

// These must match the timer's log lines in full, because Lines compares whole strings.
constexpr const char* kReadyLine = "advert timer done: an advert is ready to show";
constexpr const char* kFetchLine = "advert timer done: no advert is loaded, a new one is requested";

// An advert network whose state the test sets: it keeps the ready handlers to raise them from a
// thread of its own, and counts what the game asks of it.
class ScriptedAdverts final : public platform::AdvertService
{
public:
    void Initialise(std::function<void()> onReady) override
    {
        ++initialised;
        // Handlers are kept for good, one per Initialise call. After a second boot object has come
        // and gone, raising the event therefore still calls the handler of the removed timer.
        handlers.push_back(std::move(onReady));
    }
    bool IsLoaded() const override { return loaded; }
    void Show() override
    {
        ++shown;
        // Showing uses the advert up, so a second ShowAd without a new load must not raise the
        // count.
        loaded = false;
    }
    void Fetch() override { ++fetches; }
    platform::AdvertWait Waiting() const override { return wait; }

    // Raises the ready event from another thread, as a network's callback does.
    void RaiseReadyFromItsOwnThread()
    {
        std::thread network([this] {
            for (const auto& handler : handlers)
                handler();
        });
        // The join means every handler has finished before the test reads the timer's fields, so
        // those reads do not race with the network thread.
        network.join();
    }

    std::vector<std::function<void()>> handlers;
    bool loaded = false;
    platform::AdvertWait wait;
    int initialised = 0;
    int shown = 0;
    int fetches = 0;
};

// The test scene with a boot object added, as the boot scene holds it, and the scripted network
// as the world's advert service. Time passes in 60 Hz frames.
class AdsTimerTest : public ::testing::Test
{
protected:
    AdsTimerTest()
    {
        // The explicit type files the script under the interface the game looks up, not under
        // ScriptedAdverts.
        game.GetWorld().SetService<platform::AdvertService>(&adverts);
        boot = &Boot();
    }

    Object& Boot()
    {
        Object& o = game.GetWorld().CreateObject("Boot");
        o.SetTag(shell::AdsTimer::kManagerTag);
        o.AddComponent<shell::AdsTimer>();
        return o;
    }
    // Reads through the first boot object. A further call to Boot leaves that pointer alone, so
    // tests with two copies still look at the original timer.
    shell::AdsTimer& Timer() const { return *boot->Get<shell::AdsTimer>(); }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            game.Frame(platform::kTicksPerSecond / 60);
    }
    int Lines(const std::string& text) const
    {
        const auto& lines = game.log.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    // Runs frames until the network has been asked for `fetches` adverts in all; returns the
    // game time then, seconds.
    double SecondsUntilFetch(int fetches, int limit)
    {
        // The limit ends the loop when the fetch never comes; the time returned is then that of
        // the last frame run. A fetch is noticed at the end of its frame, so the result is exact
        // to one frame.
        for (int i = 0; i < limit && adverts.fetches < fetches; ++i)
            Frames(1);
        return game.GetWorld().GetClock().Seconds();
    }

    // Declared before the world, so it is destroyed after it.
    ScriptedAdverts adverts; // outlives the world that holds it as a service
    GameWorld game;
    Object* boot = nullptr;
};

TEST_F(AdsTimerTest, BootStartsTheNetworkKeepsItsObjectAndLoadsSceneOneAtOnce)
{
    Frames(1);
    EXPECT_EQ(adverts.initialised, 1);
    // One frame is enough, because Frame also carries out the requested scene load before it
    // returns.
    EXPECT_EQ(game.Scenes().CurrentName(), game.Scenes().List()[1]);
    ASSERT_NE(game.GetWorld().FindByName("Boot"), nullptr) << "the boot object survives the load";
    EXPECT_EQ(game.GetWorld().FindByName("Boot"), boot);
    game.Scenes().Load(0);
    Frames(1);
    EXPECT_EQ(game.GetWorld().FindByName("Boot"), boot) << "and every later load";
}

TEST_F(AdsTimerTest, WithoutTheReadyEventTheTimerNeverRuns)
{
    // 200 s would cover the first check at 2 s and the second at 152 s, so a timer that ran
    // without the event would show up in the counts.
    Frames(60 * 200);
    EXPECT_EQ(adverts.fetches, 0);
    EXPECT_FLOAT_EQ(Timer().adTimeOut, 2.0f);
    EXPECT_EQ(Lines(kFetchLine) + Lines(kReadyLine), 0);
}

TEST_F(AdsTimerTest, ASecondBootObjectGoesAwayAfterDoingItsSteps)
{
    Frames(1);
    Object& second = Boot();
    // The plain reference dangles once the object is freed; the ObjectRef can still be asked and
    // turns false.
    const platform::ObjectRef secondRef(&second);
    Frames(1);
    EXPECT_FALSE(secondRef) << "the second copy is removed at the end of its first frame";
    EXPECT_EQ(game.GetWorld().FindByName("Boot"), boot);
    EXPECT_EQ(adverts.initialised, 2) << "its steps ran in any case";
    // Its handler reaches nothing once it is gone: the first timer alone counts.
    adverts.RaiseReadyFromItsOwnThread();
    EXPECT_TRUE(Timer().start);
    Frames(60 * 3);
    // Three seconds cover one 2 s countdown. Two live timers would have made two fetches.
    EXPECT_EQ(adverts.fetches, 1);
}

TEST_F(AdsTimerTest, TheReadyEventFromTheNetworksThreadIsPickedUpOnTheGameThread)
{
    Frames(1);
    ASSERT_EQ(adverts.handlers.size(), 1u);
    adverts.RaiseReadyFromItsOwnThread();
    EXPECT_TRUE(Timer().start) << "the handler only sets the flag";
    EXPECT_FLOAT_EQ(Timer().adTimeOut, 2.0f) << "nothing else happens off the game thread";
    Frames(1);
    // One 60 Hz frame takes the countdown from 2.0 to about 1.983.
    EXPECT_LT(Timer().adTimeOut, 2.0f) << "the next frame counts down";
}

TEST_F(AdsTimerTest, FirstCheckTwoSecondsAfterTheReadyEventThenEveryHundredFiftySeconds)
{
    // The garage has long been loaded when the network reports ready.
    Frames(60 * 30);
    adverts.RaiseReadyFromItsOwnThread();
    const double ready = game.GetWorld().GetClock().Seconds();
    const double frame = 1.0 / 60.0;

    const double first = SecondsUntilFetch(1, 60 * 10);
    // Frames are the unit of time here, so a check may fall up to one frame away from the exact 2
    // s.
    EXPECT_NEAR(first - ready, 2.0, frame + 1e-6);
    EXPECT_EQ(adverts.fetches, 1) << "one fetch per check, none per frame";
    // 100 s into the 150 s wait nothing may be fetched; the next call then has 100 s to find the
    // check due after the remaining 50 s.
    Frames(60 * 100);
    EXPECT_EQ(adverts.fetches, 1);

    const double second = SecondsUntilFetch(2, 60 * 100);
    // 150 s is about 9000 frames against 120 for the first wait, so more slack is left for
    // accumulated rounding.
    EXPECT_NEAR(second - first, 150.0, frame + 1e-3);
    const double third = SecondsUntilFetch(3, 60 * 200);
    EXPECT_NEAR(third - second, 150.0, frame + 1e-3);
    EXPECT_EQ(adverts.fetches, 3);
    EXPECT_EQ(Lines(kFetchLine), 3);
    EXPECT_EQ(Lines(kReadyLine), 0);
    EXPECT_EQ(Timer().counter, 0);
    EXPECT_EQ(adverts.shown, 0) << "the timer never shows an advert";
}

TEST_F(AdsTimerTest, ALoadedAdvertAtACheckWritesOnlyTheReadyLine)
{
    Frames(1);
    adverts.loaded = true;
    adverts.RaiseReadyFromItsOwnThread();
    Frames(60 * 3);
    EXPECT_EQ(Lines(kReadyLine), 1);
    EXPECT_EQ(Lines(kFetchLine), 0);
    EXPECT_EQ(adverts.fetches, 0);
    EXPECT_EQ(adverts.shown, 0);
    // The check falls 2 s into the 3 s run, leaving 1 s off a fresh 150 s countdown: 149. The
    // tolerance of 0.05 s is three frames.
    EXPECT_NEAR(Timer().adTimeOut, 149.0f, 0.05f) << "the countdown restarted at timeOutMax";
}

struct WaitCase
{
    const char* name;
    platform::AdvertWait wait;
    const char* line;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WaitCase; failures then print the case name instead of raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}
using Why = platform::AdvertWait::Why;
// For HeldBack the second value of the wait is spliced into the log line after "held back until",
// so the two texts must change together.
const WaitCase kWaits[] = {
    {"NothingLoaded", {Why::NothingLoaded, ""}, kFetchLine},
    {"Fetching",
     {Why::Fetching, ""},
     "advert timer done: no advert is loaded yet, the one asked for is on its way"},
    {"HeldBack",
     {Why::HeldBack, "120 s after the last advert"},
     "advert timer done: an advert is loaded and held back until 120 s after the last advert, "
     "nothing is requested"},
    {"Off", {Why::Off, ""}, "advert timer done: adverts are off, nothing is requested"},
};
class AdsTimerWait : public AdsTimerTest, public ::testing::WithParamInterface<WaitCase>
{};

// A check without a loaded advert still hands the fetch to the network, and its line says what
// that fetch does: a request only when nothing is loaded or on its way.
TEST_P(AdsTimerWait, TheLogSaysWhatTheFetchDoes)
{
    // The loaded flag stays false, so each case takes the branch that calls Fetch, and the wait
    // alone decides the wording.
    adverts.wait = GetParam().wait;
    Frames(1);
    adverts.RaiseReadyFromItsOwnThread();
    Frames(60 * 3);
    EXPECT_EQ(adverts.fetches, 1);
    EXPECT_EQ(Lines(GetParam().line), 1);
    EXPECT_EQ(Lines(kReadyLine), 0);
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, and they must be
// unique, which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(Table, AdsTimerWait, ::testing::ValuesIn(kWaits),
                         [](const auto& i) { return std::string(i.param.name); });

// From -2, two calls choose the minimum and the third chooses the maximum, leaving the counter at
// 0. With the counter at 0 from the start, as in the tests above, every check is followed by the
// long wait.
TEST_F(AdsTimerTest, SwitchTimeOutUsesTimeOutMinWhileTheCounterStaysAtOrBelowZero)
{
    shell::AdsTimer& timer = Timer();
    timer.timeOutMin = 30.0f;
    timer.timeOutMax = 90.0f;
    timer.counter = -2;
    timer.SwitchTimeOut();
    EXPECT_FLOAT_EQ(timer.adTimeOut, 30.0f);
    EXPECT_EQ(timer.counter, -1);
    timer.SwitchTimeOut();
    EXPECT_FLOAT_EQ(timer.adTimeOut, 30.0f);
    timer.SwitchTimeOut();
    EXPECT_FLOAT_EQ(timer.adTimeOut, 90.0f);
    EXPECT_EQ(timer.counter, 0);
}

TEST_F(AdsTimerTest, ShowAdShowsOnlyALoadedAdvertAndSaysNothing)
{
    auto& show = game.GetWorld().CreateObject("AdButton").AddComponent<shell::AdsShow>();
    // Counted after the component exists, so that only lines written by ShowAd could change the
    // number.
    const std::size_t lines = game.log.Lines().size();
    show.ShowAd();
    EXPECT_EQ(adverts.shown, 0);
    EXPECT_EQ(game.log.Lines().size(), lines);
    adverts.loaded = true;
    show.ShowAd();
    show.ShowAd();
    EXPECT_EQ(adverts.shown, 1) << "the advert shown is no longer loaded";
}

// The privacy link with the settings and a browser that only notes what it was asked to open.
struct PrivacyCase
{
    const char* name;
    const char* address;
    bool opened;
};
void PrintTo(const PrivacyCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.address << ")";
}
// The scheme is matched without regard to case, yet the address must reach the browser unchanged.
// The last two rows show that a web scheme alone is not enough: blanks with shell characters, or
// an empty host, are refused.
const PrivacyCase kPrivacyCases[] = {
    {"Https", "https://dragrace.example.org/privacy/adverts", true},
    {"Http", "http://dragrace.example.org/privacy", true},
    {"UpperCaseScheme", "HTTPS://dragrace.example.org/p", true},
    {"LocalFile", "file:///etc/passwd", false},
    {"Script", "javascript:alert(1)", false},
    {"Command", "https://x.example.org/;rm -rf ~", false},
    {"NoHost", "https:///privacy", false},
};
class PrivacyLink : public ::testing::TestWithParam<PrivacyCase>
{};

TEST_P(PrivacyLink, OpensOnlyWebAddressesInTheBrowser)
{
    const PrivacyCase& c = GetParam();
    GameWorld game;
    platform::SettingsValues values;
    values.privacyPolicy1 = c.address; // as a settings file might hold it
    // A valid second address makes a fallback visible: if a refused first address led to this one,
    // the browser's list would not be empty.
    values.privacyPolicy2 = "https://dragrace.example.org/privacy";
    platform::Settings settings(values, {}, game.log);
    platform::NotingUrlOpener browser;
    game.GetWorld().SetService(&settings);
    game.GetWorld().SetService<platform::UrlOpener>(&browser);
    // Called without running a frame, so OpenPP must work before any set-up of its component.
    game.GetWorld().CreateObject("Privacy").AddComponent<shell::PrivacyOpen>().OpenPP();
    if (c.opened)
        EXPECT_EQ(browser.opened, std::vector<std::string>{c.address});
    else
        EXPECT_TRUE(browser.opened.empty());
}
INSTANTIATE_TEST_SUITE_P(Table, PrivacyLink, ::testing::ValuesIn(kPrivacyCases),
                         [](const auto& i) { return std::string(i.param.name); });

}
