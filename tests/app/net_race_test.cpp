// Two games in this process race each other over the network on 127.0.0.1, frame by frame in
// step, with a delay added inside this process to every message each side receives.
#include "app/app.h"
#include "app/command_line.h"

#include "../support/delayed_transport.h"
#include "../support/temp_folder.h"
#include "platform/audio/audio_components.h"
#include "platform/content/scene_manager.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/net/transport.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"
#include "race/net_race.h"
#include "race/net_session.h"
#include "race/race1.h"
#include "race/race_hud.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// One player's game: the app as the program runs it, headless, with a profile of its own, its
// transport behind a delay.
class Game
{
public:
    Game(const std::filesystem::path& folder, const std::string& name, double delay,
         const std::string& scene = "strip")
    {
        app::Options options;
        options.headless = true;
        options.scene = scene;
        options.profile = (folder / (name + ".db")).string();
        m_app = std::make_unique<app::App>(options);
        m_app->GetLog().SetQuiet(true);
        started = m_app->Start();
        if (!started)
            return;
        inner = World().FindService<platform::Transport>();
        delayed = std::make_unique<testsupport::DelayedTransport>(*inner, World(), delay);
        World().SetService<platform::Transport>(delayed.get());
    }
    ~Game()
    {
        // The scene goes (and leaves the link) while the delayed transport it uses still exists;
        // the game's own transport goes with the game.
        m_app.reset();
        if (delayed)
            delayed->InnerGone();
    }

    platform::World& World() { return m_app->GetWorld(); }
    platform::ProfileStore& Store() { return m_app->Store(); }
    void Frame() { m_app->RunFrame(); }
    void LoadRace()
    {
        platform::ContentProblems problems;
        ASSERT_TRUE(m_app->Scenes().LoadNow("race_1", problems));
    }
    race::race1& Director() { return *World().FindByPath("race1")->Get<race::race1>(); }
    race::net_race& Net() { return *World().FindByPath("race1")->Get<race::net_race>(); }
    race::race_hud& Hud() { return *World().FindByPath("HUD")->Get<race::race_hud>(); }
    std::string Text(const std::string& path)
    {
        platform::Object* o = World().FindByPath(path);
        const auto* label = o ? o->Get<platform::Label>() : nullptr;
        return label ? label->text : "(no label at " + path + ")";
    }
    vehicle::car* Own() { return Director().car ? Director().car->Get<vehicle::car>() : nullptr; }
    // The own car relative to the start point, and the other car as drawn relative to the
    // opponent's start point: the two lanes' own coordinates, which the other side sends.
    platform::Vec2 OwnOnLane()
    {
        return Director().car->Position().XY() - Director().Owner().Position().XY();
    }
    std::optional<platform::Vec2> RemoteOnLane()
    {
        platform::Object* remote = Net().RemoteCar();
        if (!remote)
            return std::nullopt;
        return remote->Position().XY() - Director().OpponentSpawnPosition().XY();
    }
    // A player at the wheel: revs at the line, shifts near the limiter.
    void Drive()
    {
        if (!World().FindByPath("race1"))
            return;
        vehicle::car* own = Own();
        if (!own || !own->EngineSound)
            return;
        if (!Hud().Started) {
            Hud().SetGas(true);
            return;
        }
        const float limiter = static_cast<float>(own->MaxRPM) / 7000.0f;
        if (!own->Clutch && own->EngineSound->pitch > 0.96f * limiter)
            Hud().ShiftUp();
    }

    bool started = false;
    platform::Transport* inner = nullptr;
    std::unique_ptr<testsupport::DelayedTransport> delayed;

private:
    std::unique_ptr<app::App> m_app;
};

// A host and a joiner in their race's lobbies, linked over 127.0.0.1, frames run in step.
struct Pair
{
    Pair(const std::filesystem::path& folder, double delay)
        : host(folder, "host", delay), joiner(folder, "joiner", delay)
    {
        for (Game* g : {&host, &joiner}) {
            // A profile played before: a garage start keeps its cash.
            g->Store().SetInt(profile::kNewGame, 1);
            g->Store().SetInt(profile::kCash, 1000);
            g->Store().SetInt(profile::kNetwork, 1);
        }
    }
    void Frame()
    {
        host.Frame();
        joiner.Frame();
        ++frames;
    }
    // Hosts, joins as the garage would, and runs frames until the host may start.
    void Link()
    {
        ASSERT_TRUE(host.started && joiner.started);
        ASSERT_TRUE(host.delayed->Host(0));
        host.LoadRace();
        ASSERT_TRUE(joiner.delayed->Join("127.0.0.1", host.delayed->HostedPort()));
        while (!joiner.delayed->Connected() && frames < 600)
            Frame();
        ASSERT_TRUE(joiner.delayed->Connected());
        joiner.LoadRace();
        while (!host.Director().start_bt->ActiveSelf() && frames < 1200)
            Frame();
        ASSERT_TRUE(host.Director().start_bt->ActiveSelf());
    }

    Game host;
    Game joiner;
    int frames = 0;
};

// Both players drive until both results are shown, or `done` holds first.
void Race(
    Pair& pair, const std::function<bool()>& done = [] { return false; })
{
    while (!(pair.host.Hud().Rewarded && pair.joiner.Hud().Rewarded) && !done() &&
           pair.frames < 6000) {
        pair.host.Drive();
        pair.joiner.Drive();
        pair.Frame();
    }
}

// Another program on this machine that speaks the race protocol, joined to a game that hosts:
// it sends what the test says, valid messages all, and reads nothing.
class HostilePeer
{
public:
    explicit HostilePeer(Game& host) : m_host(host)
    {
        m_log.SetQuiet(true);
        m_transport = platform::CreateNetworkTransport(m_log);
        m_transport->SetThisMachineOnly(true);
        m_transport->SetIdentity(host.inner->Protocol(), host.inner->GameVersion());
        joined = m_transport->Join("127.0.0.1", host.inner->HostedPort());
    }
    // Runs the host's frames, servicing this link as well, until `done` or `frames` have run.
    bool Frames(
        int frames, const std::function<bool()>& done = [] { return false; })
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            if (onFrame)
                onFrame();
            m_host.Drive();
            m_host.Frame();
            m_transport->EndFrame();
        }
        return done();
    }
    void Send(const race::NetMessage& m, platform::Delivery delivery)
    {
        m_transport->Send(race::Encode(m), delivery);
    }
    // A state of this peer's car at race step `race`, `x` units past its start point.
    void State(std::uint32_t race, float x, std::uint32_t finish = 0)
    {
        race::NetState s;
        s.step = ++m_step + race;
        s.race = race;
        s.finish = finish;
        s.position = {x, 0.0f};
        Send(s, platform::Delivery::Unreliable);
    }
    platform::Transport& Link() { return *m_transport; }

    bool joined = false;
    std::function<void()> onFrame;

private:
    Game& m_host;
    platform::Log m_log;
    std::unique_ptr<platform::Transport> m_transport;
    std::uint32_t m_step = 0;
};

// A game that hosts a race for a stake of 300 with 1000 in cash, in its race's lobby.
void HostInLobby(Game& host)
{
    host.Store().SetInt(profile::kNewGame, 1);
    host.Store().SetInt(profile::kCash, 1000);
    host.Store().SetInt(profile::kNetwork, 1);
    host.Store().SetInt(profile::kBet, 300);
    ASSERT_TRUE(host.started);
    ASSERT_TRUE(host.delayed->Host(0));
    host.LoadRace();
}

struct DelayCase
{
    const char* name;
    double delay; // seconds, each way
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.delay * 1000.0 << " ms each way";
}

const DelayCase kDelays[] = {
    {"NoDelay", 0.0},
    {"FiftyMilliseconds", 0.05},
    {"OneHundredFiftyMilliseconds", 0.15},
};

class NetRace : public ::testing::TestWithParam<DelayCase>
{
protected:
    const testsupport::TempFolder folder{"dragrace_netrace"};
};

TEST_P(NetRace, BothSidesSeeOneWinnerAndTheOtherCarWhereItIs)
{
    const DelayCase& c = GetParam();
    Pair pair(folder.Path(), c.delay);
    Game& host = pair.host;
    Game& joiner = pair.joiner;
    // The host races the hatch with a turbo for a stake of 300, the joiner a stock coupe for
    // 200: the race is for 200.
    host.Store().SetInt(profile::kCar, 0);
    host.Store().SetInt(profile::kBet, 300);
    host.Store().SetInt(profile::Key("hatch", "TurboStage"), 3);
    joiner.Store().SetInt(profile::kCar, 1);
    joiner.Store().SetInt(profile::kBet, 200);
    pair.Link();
    if (HasFatalFailure())
        return;
    host.Net().StartNetworkRace();
    int& frames = pair.frames;
    const auto both = [&pair] { pair.Frame(); };

    // Game time of the frame in which each side started, seconds: the two games run the same
    // frames, but each loaded the race at its own frame and so steps on a grid of its own.
    std::optional<double> hostStart;
    std::optional<double> joinerStart;
    float largestGap = 0.0f;
    float speedAtLargestGap = 0.0f;
    platform::TransportStats hostFrom;
    platform::TransportStats joinerFrom;
    double raceFrom = 0.0;
    float lastDrawnX = -1e9f;
    float lastSimulatedX = 0.0f;
    float largestJitter = 0.0f;
    while (!(host.Hud().Rewarded && joiner.Hud().Rewarded) && frames < 6000) {
        host.Drive();
        joiner.Drive();
        const std::int64_t hostSteps = host.World().GetClock().StepCount();
        const std::int64_t joinerSteps = joiner.World().GetClock().StepCount();
        both();
        // Whether this frame ran as many steps on both sides: the drawn car and the real one
        // then each moved by that many steps.
        const bool sameSteps = host.World().GetClock().StepCount() - hostSteps ==
                               joiner.World().GetClock().StepCount() - joinerSteps;
        for (auto [game, start] : {std::pair{&host, &hostStart}, std::pair{&joiner, &joinerStart}})
            if (!*start && game->Hud().Started)
                *start = game->World().Time();
        if (!hostStart || !joinerStart)
            continue;
        if (raceFrom == 0.0) {
            raceFrom = host.World().Time();
            hostFrom = host.inner->Stats();
            joinerFrom = joiner.inner->Stats();
        }
        // Both frames have run: the two games stand at the same moment.
        for (auto [drawnOn, simulatedOn] : {std::pair{&host, &joiner}, std::pair{&joiner, &host}}) {
            const std::optional<platform::Vec2> drawn = drawnOn->RemoteOnLane();
            ASSERT_TRUE(drawn);
            const float gap = (*drawn - simulatedOn->OwnOnLane()).Length();
            if (gap > largestGap) {
                largestGap = gap;
                speedAtLargestGap = simulatedOn->Own()->Speed;
            }
        }
        // Jitter: how much more or less the drawn car moved in this frame than the real one.
        const float drawnX = host.RemoteOnLane()->x;
        const float simulatedX = joiner.OwnOnLane().x;
        if (lastDrawnX > -1e8f && sameSteps)
            largestJitter = std::max(
                largestJitter, std::abs((drawnX - lastDrawnX) - (simulatedX - lastSimulatedX)));
        lastDrawnX = drawnX;
        lastSimulatedX = simulatedX;
    }
    ASSERT_TRUE(host.Hud().Rewarded && joiner.Hud().Rewarded) << "after " << frames << " frames";

    // The start reached both sides within one physics step: the joiner reads it at its next step,
    // on its own grid, and the start itself comes with a frame on each side.
    EXPECT_LE(std::abs(*hostStart - *joinerStart), platform::kStepSeconds + 1.0 / 60.0 + 1e-9);
    // One winner, on both screens, and the stake moved once on each side.
    EXPECT_NE(host.Hud().Win, joiner.Hud().Win);
    const int hostCash = host.Hud().Win ? 1200 : 800;
    EXPECT_EQ(host.Store().GetInt(profile::kCash), hostCash);
    EXPECT_EQ(joiner.Store().GetInt(profile::kCash), 2000 - hostCash);
    EXPECT_EQ(host.Store().GetInt(profile::kBet), 200);
    EXPECT_EQ(joiner.Net().badMessages, 0);
    EXPECT_EQ(host.Net().badMessages, 0);
    // Drawn moves follow the real ones within a hundredth of the car's travel in a frame at
    // top speed (about 1.4 units), in the frames that ran as many steps on both sides.
    EXPECT_LT(largestJitter, 0.1f);
    for (int i = 0; i < 100; ++i)
        both();
    EXPECT_EQ(host.Store().GetInt(profile::kCash), hostCash);
    EXPECT_EQ(joiner.Store().GetInt(profile::kCash), 2000 - hostCash);
    EXPECT_EQ(host.Store().GetInt(profile::kPendingBet), 0);
    EXPECT_EQ(joiner.Store().GetInt(profile::kPendingBet), 0);
    // Each slip shows the other car's quarter mile as the other game timed it, and its trap.
    for (auto [mine, theirs] : {std::pair{&host, &joiner}, std::pair{&joiner, &host}}) {
        EXPECT_EQ(mine->Text("HUD/FinishTab/Slip/opponent/quarter"),
                  theirs->Text("HUD/FinishTab/Slip/you/quarter"));
        EXPECT_NE(mine->Text("HUD/FinishTab/Slip/opponent/trap"), "\u2014");
    }

    // What one race costs and how close the other car is drawn, for the record.
    const double seconds = host.World().Time() - raceFrom;
    const platform::TransportStats h = host.inner->Stats();
    const platform::TransportStats j = joiner.inner->Stats();
    std::printf("[net race, %.0f ms each way] start %.3f s apart; host sends %.1f messages/s, "
                "%.0f B/s of messages, %.0f B/s on the wire; joiner sends %.1f messages/s, "
                "%.0f B/s of messages, %.0f B/s on the wire; largest gap between the other car "
                "as drawn and as simulated %.3f units (at %.0f km/h), largest jitter %.3f units; "
                "%s won\n",
                c.delay * 1000.0, std::abs(*hostStart - *joinerStart),
                static_cast<double>(h.messagesSent - hostFrom.messagesSent) / seconds,
                static_cast<double>(h.bytesSent - hostFrom.bytesSent) / seconds,
                static_cast<double>(h.wireBytesSent - hostFrom.wireBytesSent) / seconds,
                static_cast<double>(j.messagesSent - joinerFrom.messagesSent) / seconds,
                static_cast<double>(j.bytesSent - joinerFrom.bytesSent) / seconds,
                static_cast<double>(j.wireBytesSent - joinerFrom.wireBytesSent) / seconds,
                static_cast<double>(largestGap), static_cast<double>(speedAtLargestGap),
                static_cast<double>(largestJitter), host.Hud().Win ? "the host" : "the joiner");
}

INSTANTIATE_TEST_SUITE_P(Table, NetRace, ::testing::ValuesIn(kDelays),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(NetRaceLooks, TheOtherCarWearsThePlayersLooksOnce)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Pair pair(folder.Path(), 0.0);
    // The joiner's coupe: front bumper 1, rim 2, a blue body, a green underglow, decal 3.
    platform::ProfileStore& theirs = pair.joiner.Store();
    theirs.SetInt(profile::kCar, 1);
    theirs.SetInt(profile::Key("coupe", "front bumper"), 1);
    theirs.SetInt(profile::Key("coupe", "Rims"), 2);
    theirs.SetInt(profile::Key("coupe", "NewColor"), 1);
    for (const auto& [key, value] : {std::pair{"BodyColorR", 0.2f},
                                     {"BodyColorG", 0.4f},
                                     {"BodyColorB", 0.6f},
                                     {"NeonColorR", 0.0f},
                                     {"NeonColorG", 1.0f},
                                     {"NeonColorB", 0.5f}})
        theirs.SetFloat(profile::Key("coupe", key), value);
    theirs.SetInt(profile::Key("coupe", "Decal", 3), 1);
    theirs.SetFloat(profile::Key("coupe", "Decal", 3, "PosX"), 1.5f);
    theirs.SetFloat(profile::Key("coupe", "Decal", 3, "PosY"), 0.25f);
    theirs.SetFloat(profile::Key("coupe", "Decal", 3, "Scale"), 1.2f);
    theirs.SetFloat(profile::Key("coupe", "Decal", 3, "Rotate"), 15.0f);
    pair.Link();
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 10; ++i)
        pair.Frame();

    platform::Object* remote = pair.host.Net().RemoteCar();
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Name(), "coupe_bot");
    EXPECT_EQ(remote->Tag(), "bot");
    const vehicle::car& copy = *remote->Get<vehicle::car>();
    EXPECT_FALSE(copy.isMine);
    EXPECT_TRUE(copy.f_bumpers[1]->ActiveSelf());
    EXPECT_FALSE(copy.f_bumpers[0]->ActiveSelf());
    EXPECT_TRUE(copy.F.GetObject()->Child(2)->ActiveSelf());
    EXPECT_FALSE(copy.F.GetObject()->Child(0)->ActiveSelf());
    EXPECT_EQ(remote->Get<platform::Sprite>()->color, (platform::Color{0.2f, 0.4f, 0.6f, 1.0f}));
    ASSERT_TRUE(copy.Shadow);
    EXPECT_EQ(copy.Shadow->Get<platform::Sprite>()->color,
              (platform::Color{0.0f, 1.0f, 0.5f, 1.0f}));
    const platform::Object* decal = remote->FindChild("decals/3");
    ASSERT_TRUE(decal);
    EXPECT_NEAR(decal->LocalPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(decal->LocalPosition().y, 0.25f, 1e-5f);
    EXPECT_NEAR(decal->LocalScale().x, 1.2f, 1e-5f);
    EXPECT_EQ(decal->Get<platform::Sprite>()->order, 2);
    EXPECT_EQ(remote->FindChild("decals")->ChildCount(), 1u) << "looks come once";
    // The car stands on the far lane: the opponent's start point, two units deeper.
    const platform::Vec3 spawn = pair.host.Director().OpponentSpawnPosition();
    EXPECT_NEAR(remote->Position().x, spawn.x, 0.2f);
    EXPECT_NEAR(remote->Position().z, spawn.z + 2.0f, 1e-5f);
    // Revving at the line, its backfires are replayed on this side.
    pair.joiner.Hud().SetGas(true);
    for (int i = 0; i < 240; ++i)
        pair.Frame();
    EXPECT_GT(copy.Effects().backFires, 0);
    EXPECT_GT(copy.EngineSound->pitch, 0.5f) << "the engine note follows the other car's";
}

TEST(NetRaceBadData, APeerThatKeepsSendingBadMessagesIsDroppedWithALine)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Pair pair(folder.Path(), 0.0);
    pair.Link();
    if (HasFatalFailure())
        return;
    const std::vector<std::uint8_t> garbage = {0xEE, 1, 2, 3};
    for (int i = 0; i < race::NetSession::kBadMessagesToDrop; ++i)
        ASSERT_TRUE(pair.joiner.inner->Send(garbage, platform::Delivery::Reliable));
    while (pair.host.Net().badMessages < race::NetSession::kBadMessagesToDrop && pair.frames < 2000)
        pair.Frame();
    EXPECT_EQ(pair.host.Net().badMessages, race::NetSession::kBadMessagesToDrop);
    EXPECT_EQ(pair.host.Director().State->text,
              "The other player's game sent bad data and was disconnected.");
    EXPECT_TRUE(pair.host.Director().lobby->ActiveSelf());
    EXPECT_FALSE(pair.host.Director().start_bt->ActiveSelf());
    EXPECT_FALSE(pair.host.inner->Hosting());
    // The lobby says it for a moment, then both are back in the garage.
    for (int i = 0; i < 200; ++i)
        pair.Frame();
    EXPECT_FALSE(pair.host.World().FindByPath("HUD"));
    EXPECT_FALSE(pair.joiner.World().FindByPath("HUD"));
    EXPECT_TRUE(pair.host.World().FindByPath("main_menu"));
}

// The host's race steps so far, counted as its game counts them: from its start signal.
class RaceClock
{
public:
    explicit RaceClock(Game& game) : m_game(game) {}
    std::uint32_t Now()
    {
        const std::int64_t steps = m_game.World().GetClock().StepCount();
        if (!m_start && m_game.Hud().Started)
            m_start = steps;
        return m_start ? static_cast<std::uint32_t>(steps - *m_start) : 0;
    }

private:
    Game& m_game;
    std::optional<std::int64_t> m_start;
};

TEST(NetRaceHostilePeer, ACrossingItsOwnCarStatesDenyIsRefusedAndTheRaceGoesOn)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Game host(folder.Path(), "host", 0.0);
    HostInLobby(host);
    if (HasFatalFailure())
        return;
    HostilePeer peer(host);
    ASSERT_TRUE(peer.joined);
    ASSERT_TRUE(peer.Frames(600, [&] { return peer.Link().Connected(); }));
    peer.Send(race::NetHello{0, 300}, platform::Delivery::Reliable);
    ASSERT_TRUE(peer.Frames(600, [&] { return host.Director().start_bt->ActiveSelf(); }));
    // "Crossed at step 1", before the start.
    peer.State(1, 0.0f, 1);
    host.Net().StartNetworkRace();
    RaceClock clock(host);
    int forged = 1;
    // Its car creeps along, far behind, and claims a crossing at step 1 again after the start.
    peer.onFrame = [&] {
        const std::uint32_t race = clock.Now();
        if (race == 40 && forged == 1) {
            peer.State(race, 400.0f, 1);
            ++forged;
        } else {
            peer.State(race, 0.2f * static_cast<float>(race));
        }
    };
    ASSERT_TRUE(peer.Frames(6000, [&] { return host.Hud().Rewarded; }));
    EXPECT_EQ(host.Net().badMessages, 2);
    EXPECT_EQ(host.Net().theirFinish, 0);
    EXPECT_TRUE(host.Hud().Win);
    EXPECT_EQ(host.Store().GetInt(profile::kCash), 1300);
    EXPECT_TRUE(host.inner->Connected()) << "two refusals do not end the link";
}

TEST(NetRaceHostilePeer, CarStatesBeforeTheHelloAreDroppedQuietly)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Game host(folder.Path(), "host", 0.0);
    HostInLobby(host);
    if (HasFatalFailure())
        return;
    HostilePeer peer(host);
    ASSERT_TRUE(peer.Frames(600, [&] { return peer.Link().Connected(); }));
    // As when a lost hello is sent again: the states of the steps meanwhile arrive first.
    for (int i = 0; i < 2 * race::NetSession::kBadMessagesToDrop; ++i) {
        peer.State(0, 0.0f);
        peer.Frames(1);
    }
    peer.Send(race::NetHello{1, 300}, platform::Delivery::Reliable);
    ASSERT_TRUE(peer.Frames(600, [&] { return host.Net().RemoteCar() != nullptr; }));
    peer.Frames(10);
    EXPECT_EQ(host.Net().badMessages, 0);
    EXPECT_TRUE(host.inner->Connected());
    EXPECT_EQ(host.Director().State->text, "Player 2 Joined!");
}

TEST(NetRaceHostilePeer, AResultThatNeverComesEndsTheRaceWithNothingPaid)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Game host(folder.Path(), "host", 0.0);
    HostInLobby(host);
    if (HasFatalFailure())
        return;
    HostilePeer peer(host);
    ASSERT_TRUE(peer.Frames(600, [&] { return peer.Link().Connected(); }));
    peer.Send(race::NetHello{0, 300}, platform::Delivery::Reliable);
    ASSERT_TRUE(peer.Frames(600, [&] { return host.Director().start_bt->ActiveSelf(); }));
    host.Net().StartNetworkRace();
    RaceClock clock(host);
    // Its clock stops at race step 200: its states keep coming, their race step does not move.
    peer.onFrame = [&] { peer.State(std::min(clock.Now(), 200u), 10.0f); };
    ASSERT_TRUE(peer.Frames(6000, [&] { return host.Hud().Finish; }));
    const std::string line = "No result came from the other player's game. Nothing is paid.";
    ASSERT_TRUE(peer.Frames(600, [&] { return host.Director().State->text == line; }))
        << host.Director().State->text;
    peer.onFrame = nullptr;
    EXPECT_TRUE(host.Director().lobby->ActiveSelf());
    EXPECT_FALSE(host.Hud().Rewarded);
    EXPECT_FALSE(host.inner->Connected());
    ASSERT_TRUE(peer.Frames(600, [&] { return host.World().FindByPath("main_menu") != nullptr; }));
    peer.Frames(10);
    EXPECT_EQ(host.Store().GetInt(profile::kCash), 1000);
    EXPECT_EQ(host.Store().GetInt(profile::kPendingBet), 0);
}

TEST(NetRaceHostilePeer, PeersThatLinkAndDropBeforeTheStartLeaveTheHostHosting)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Game host(folder.Path(), "host", 0.0);
    HostInLobby(host);
    if (HasFatalFailure())
        return;
    for (int round = 0; round < 3; ++round) {
        HostilePeer peer(host);
        ASSERT_TRUE(peer.Frames(600, [&] { return peer.Link().Connected(); })) << round;
        peer.Send(race::NetHello{1, 300}, platform::Delivery::Reliable);
        ASSERT_TRUE(peer.Frames(600, [&] { return host.Net().RemoteCar() != nullptr; })) << round;
        EXPECT_TRUE(host.Director().start_bt->ActiveSelf());
        peer.Link().Leave();
        ASSERT_TRUE(peer.Frames(600, [&] { return !host.inner->Connected(); })) << round;
        peer.Frames(5);
        ASSERT_TRUE(host.World().FindByPath("race1")) << "still in the race's lobby";
        EXPECT_TRUE(host.inner->Hosting());
        EXPECT_EQ(host.Director().State->text,
                  "The other player has left. Waiting for a player...");
        EXPECT_FALSE(host.Director().start_bt->ActiveSelf());
        EXPECT_EQ(host.Net().RemoteCar(), nullptr);
        EXPECT_EQ(host.Director().YourIP->text, "Your IP: 127.0.0.1");
    }
    // A player who stays can still race.
    HostilePeer stays(host);
    ASSERT_TRUE(stays.Frames(600, [&] { return stays.Link().Connected(); }));
    stays.Send(race::NetHello{0, 300}, platform::Delivery::Reliable);
    ASSERT_TRUE(stays.Frames(600, [&] { return host.Director().start_bt->ActiveSelf(); }));
    host.Net().StartNetworkRace();
    EXPECT_TRUE(stays.Frames(600, [&] { return host.Hud().Started; }));
    EXPECT_EQ(host.Net().badMessages, 0);
}

struct CarCase
{
    const char* name;
    int stored;
};

void PrintTo(const CarCase& c, std::ostream* os)
{
    *os << c.name << ": \"Car\" " << c.stored;
}

const CarCase kBadCars[] = {
    {"PastTheList", 5},
    {"Largest", 2147483647},
    {"Negative", -3},
};

class NetRaceCar : public ::testing::TestWithParam<CarCase>
{
protected:
    const testsupport::TempFolder folder{"dragrace_netrace"};
};

TEST_P(NetRaceCar, ASavedCarThatIsNoCarRacesTheFirstCarAsTheGarageShows)
{
    Pair pair(folder.Path(), 0.0);
    pair.host.Store().SetInt(profile::kCar, GetParam().stored);
    pair.joiner.Store().SetInt(profile::kCar, 1);
    pair.Link();
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 10; ++i)
        pair.Frame();
    EXPECT_EQ(pair.host.Director().car->Name(), "hatch");
    ASSERT_TRUE(pair.joiner.Net().RemoteCar());
    EXPECT_EQ(pair.joiner.Net().RemoteCar()->Name(), "hatch_bot");
}

INSTANTIATE_TEST_SUITE_P(Table, NetRaceCar, ::testing::ValuesIn(kBadCars),
                         [](const auto& i) { return std::string(i.param.name); });

// The host races the hatch with a turbo against a stock coupe for 200 and wins.
void SetUpFasterHost(Pair& pair)
{
    pair.host.Store().SetInt(profile::kCar, 0);
    pair.host.Store().SetInt(profile::kBet, 200);
    pair.host.Store().SetInt(profile::Key("hatch", "TurboStage"), 3);
    pair.joiner.Store().SetInt(profile::kCar, 1);
    pair.joiner.Store().SetInt(profile::kBet, 200);
}

TEST(NetRaceSettlement, ALoserWhoLeavesOnceTheResultIsDecidedPaysAsTheWinnerCollects)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Pair pair(folder.Path(), 0.05);
    SetUpFasterHost(pair);
    pair.Link();
    if (HasFatalFailure())
        return;
    pair.host.Net().StartNetworkRace();
    // The joiner leaves with the back key as soon as it knows it has lost, before it crosses.
    Race(pair, [&] { return pair.joiner.Net().AgreedWin().has_value(); });
    ASSERT_EQ(pair.joiner.Net().AgreedWin(), false);
    ASSERT_FALSE(pair.joiner.Hud().Finish);
    EXPECT_EQ(pair.joiner.Store().GetInt(profile::kPendingBet), -200);
    pair.joiner.Hud().BackToGarage();
    for (int i = 0; i < 300 && !pair.host.Hud().Rewarded; ++i) {
        pair.host.Drive();
        pair.Frame();
    }
    for (int i = 0; i < 10; ++i)
        pair.Frame();
    EXPECT_TRUE(pair.host.Hud().Rewarded);
    EXPECT_TRUE(pair.host.Hud().Win);
    EXPECT_EQ(pair.host.Store().GetInt(profile::kCash), 1200);
    ASSERT_TRUE(pair.joiner.World().FindByPath("main_menu"));
    EXPECT_EQ(pair.joiner.Store().GetInt(profile::kCash), 800);
    EXPECT_EQ(pair.joiner.Store().GetInt(profile::kPendingBet), 0);
}

TEST(NetRaceSettlement, AGameKilledOnceTheResultIsDecidedPaysItWhenItNextRunsAndOnlyOnce)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    {
        Pair pair(folder.Path(), 0.0);
        SetUpFasterHost(pair);
        pair.Link();
        if (HasFatalFailure())
            return;
        pair.host.Net().StartNetworkRace();
        Race(pair, [&] { return pair.joiner.Net().AgreedWin().has_value(); });
        ASSERT_EQ(pair.joiner.Net().AgreedWin(), false);
        pair.Frame(); // the frame that decided it is kept
        EXPECT_EQ(pair.joiner.Store().GetInt(profile::kCash), 1000);
    }
    for (int run = 0; run < 2; ++run) {
        Game again(folder.Path(), "joiner", 0.0, "garage");
        ASSERT_TRUE(again.started);
        for (int i = 0; i < 30; ++i)
            again.Frame();
        EXPECT_EQ(again.Store().GetInt(profile::kCash), 800) << "run " << run;
        EXPECT_EQ(again.Store().GetInt(profile::kPendingBet), 0);
    }
}

TEST(NetRaceAfterTheResult, TheHostsRestartHostsAgainAndTheJoinersResultStaysOnScreen)
{
    const testsupport::TempFolder folder{"dragrace_netrace"};
    Pair pair(folder.Path(), 0.0);
    SetUpFasterHost(pair);
    pair.Link();
    if (HasFatalFailure())
        return;
    pair.host.Net().StartNetworkRace();
    Race(pair);
    ASSERT_TRUE(pair.host.Hud().Rewarded && pair.joiner.Hud().Rewarded);
    const std::uint16_t port = pair.host.inner->HostedPort();
    pair.host.Hud().Restart();
    for (int i = 0; i < 300; ++i)
        pair.Frame();
    // The host's new lobby waits for a player on the same port.
    EXPECT_TRUE(pair.host.inner->Hosting());
    EXPECT_EQ(pair.host.inner->HostedPort(), port);
    EXPECT_EQ(pair.host.Director().YourIP->text, "Your IP: 127.0.0.1");
    EXPECT_TRUE(pair.host.Director().lobby->ActiveSelf());
    EXPECT_FALSE(pair.host.Director().start_bt->ActiveSelf());
    EXPECT_EQ(pair.host.Store().GetInt(profile::kCash), 1200);
    // The joiner keeps its result until it leaves it.
    ASSERT_TRUE(pair.joiner.World().FindByPath("HUD"));
    EXPECT_TRUE(pair.joiner.Hud().FinishTab->ActiveSelf());
    EXPECT_FALSE(pair.joiner.Director().lobby->ActiveSelf());
    EXPECT_EQ(pair.joiner.Text("HUD/FinishTab/Dialog/state"), "YOU LOSE.");
    EXPECT_EQ(pair.joiner.Store().GetInt(profile::kCash), 800);
    // Its own restart cannot start a race without the host: back to the garage.
    pair.joiner.Hud().Restart();
    for (int i = 0; i < 10; ++i)
        pair.Frame();
    EXPECT_TRUE(pair.joiner.World().FindByPath("main_menu"));
    EXPECT_EQ(pair.joiner.Store().GetInt(profile::kCash), 800);
}

}
