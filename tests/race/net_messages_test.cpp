/*
 * Tests the race's network messages at two levels. The codec is checked by encoding messages and
 * decoding them under a set of limits; NetSession is checked by feeding it encoded bytes with the
 * current step and reading back its bad-message count, agreed stake, finishes and winner. No
 * network is involved: Raced tells a session its own race step and whether its car has crossed,
 * and Receive delivers what the other side reports. The sessions get the hello first, then Start,
 * then race steps, and the tables of refused messages compare the reason word for word.
 */
#include "race/net_messages.h"
#include "race/net_session.h"

#include "platform/net/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using race::NetColors;
using race::NetDecal;
using race::NetHello;
using race::NetMessage;
using race::NetPing;
using race::NetPong;
using race::NetSession;
using race::NetStart;
using race::NetState;
using race::NetTuning;

// Comparisons with NaN are false, so a range check written as "below low or above high" would let
// it through. The NaN rows guard against that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The race director's list, and the other player's car: three variants of each part, six
// rims, four decal images.
constexpr int kCars = 5;
// How far from its start point a car is when its finish is called, world units.
constexpr float kFinish = 400.0f;

// These are counts, so the highest valid index is one less: 6 rims allow 0 to 5. The car count is
// left out because a session gets it through its constructor; the codec test sets it by hand.
race::NetLimits PeerCar()
{
    race::NetLimits limits;
    limits.variants = {3, 3, 3, 3, 3, 3};
    limits.rims = 6;
    limits.decals = 4;
    return limits;
}

// Taking the common NetMessage type lets callers pass a single message struct straight in.
std::vector<std::uint8_t> Bytes(const NetMessage& m)
{
    return race::Encode(m);
}

// Every value here lies inside the accepted ranges, so a test that changes one field knows which
// field caused the refusal. Race and finish keep their defaults; a finish of 0 means no crossing
// yet.
NetState Moving(std::uint32_t step)
{
    NetState s;
    s.step = step;
    s.position = {12.5f, 0.3f};
    s.angle = -1.5f;
    s.velocity = {40.0f, -0.2f};
    s.pitch = 0.8f;
    return s;
}

// Uses the highest indexes the limits allow, such as car 4 of 5, rim 5 of 6 and decal 3 of 4, so a
// limit that is off by one fails here. The state keeps finish 650 <= race 700 <= step 900, the
// order the decoder insists on.
TEST(NetMessages, EveryKindReadsBackAsItWasWrittenWithinTheLinksSize)
{
    race::NetLimits limits = PeerCar();
    limits.cars = kCars;
    limits.carKnown = true;
    NetState state = Moving(900);
    state.race = 700;
    state.finish = 650;
    state.backFires = 2;
    state.blowOffs = 1;
    state.nitrous = 8;
    const std::vector<NetMessage> all = {
        NetHello{4, 2500},
        NetTuning{2, 1, 0, 2, 1, 0, 5, true},
        NetColors{{1.0f, 0.25f, 0.0f}, {0.0f, 0.5f, 1.0f}},
        NetDecal{3, {-2.5f, 0.75f}, 1.25f, -37.0f},
        state,
        NetStart{2500},
        NetPing{123456},
        NetPong{123450},
    };
    for (const NetMessage& m : all) {
        const std::vector<std::uint8_t> bytes = Bytes(m);
        EXPECT_LE(bytes.size(), platform::kMaxMessageBytes);
        std::string why;
        const std::optional<NetMessage> back = race::Decode(bytes, limits, why);
        ASSERT_TRUE(back) << "kind " << int(bytes[0]) << ": " << why;
        EXPECT_EQ(back->index(), m.index());
        // Encoding the decoded message again compares the written fields byte for byte, without
        // needing an equality operator on the message types.
        EXPECT_EQ(Bytes(*back), bytes);
    }
}

// What the session has seen before the hostile message arrives.
enum class Before
{
    Nothing,
    Hello,       // the other player's hello, and its car made
    Looks,       // hello, body kit, colours and decal 1
    States,      // hello, the start, and a state of step 500 that crossed the finish at race step
                 // 300
    StartedRace, // hello and the start
};

struct HostileCase
{
    const char* name;
    // The role of the session under test; the message comes from the opposite role. With true, a
    // start arrives from the joiner and is refused.
    bool hosting;
    Before before;
    std::vector<std::uint8_t> bytes;
    // The complete reason text, compared exactly, so rewording a refusal means changing its row
    // too.
    const char* why;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.bytes.size() << " bytes, kind "
        << (c.bytes.empty() ? -1 : int(c.bytes[0])) << ")";
}

// Cuts the message when the size is smaller and pads it with 0xFF when larger, so one helper makes
// both the truncated rows and the row with a tail.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(size, 0xFF);
    return bytes;
}

// Starts from a valid state of step 600 and applies one change. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
NetState StateWith(void (*change)(NetState&))
{
    NetState s = Moving(600);
    change(s);
    return s;
}

// The numbers in the reasons follow from the fixtures: three variants make wing index 3 fall
// outside 0 to 2, and stakes of 100 and 250 agree on 100, so a start for 1000 is refused.
const HostileCase kHostile[] = {
    {"Empty", false, Before::Nothing, {}, "an empty message"},
    {"UnknownKind", false, Before::Hello, {0}, "a message of unknown kind 0"},
    {"KindFromTheFuture", false, Before::Hello, Resized({200}, 40),
     "a message of unknown kind 200"},
    {"TruncatedHello", false, Before::Nothing, Resized(Bytes(NetHello{0, 10}), 6),
     "a message of kind 1 with 6 bytes instead of 7"},
    {"TruncatedState", false, Before::Hello, Resized(Bytes(Moving(600)), 39),
     "a message of kind 5 with 39 bytes instead of 40"},
    {"StateWithATail", false, Before::Hello, Resized(Bytes(Moving(600)), 41),
     "a message of kind 5 with 41 bytes instead of 40"},
    {"HugeCarIndex", false, Before::Nothing, Bytes(NetHello{65535, 10}),
     "car index 65535 outside 0 to 4"},
    {"CarPastTheList", false, Before::Nothing, Bytes(NetHello{5, 10}),
     "car index 5 outside 0 to 4"},
    {"NegativeStake", false, Before::Nothing, Bytes(NetHello{1, -100}), "a stake of -100 dollars"},
    {"HugeRimIndex", false, Before::Hello, Bytes(NetTuning{0, 0, 0, 0, 0, 0, 65535, false}),
     "rim index 65535 outside 0 to 5"},
    {"WingPastTheList", false, Before::Hello, Bytes(NetTuning{0, 0, 0, 3, 0, 0, 0, false}),
     "wing index 3 outside 0 to 2"},
    {"DragFlagNeitherYesNorNo", false, Before::Hello,
     [] {
         // A bool field cannot carry the value 2, so the encoded bytes are patched directly. The
         // flag is the last byte of the message.
         std::vector<std::uint8_t> b = Bytes(NetTuning{});
         b.back() = 2;
         return b;
     }(),
     "drag-tire flag 2 neither 0 nor 1"},
    {"NaNColour", false, Before::Hello, Bytes(NetColors{{kNaN, 0, 0}, {0, 0, 0}}),
     "body colour channel nan outside 0 to 1"},
    {"TooBrightNeon", false, Before::Hello, Bytes(NetColors{{0, 0, 0}, {0, 1.5f, 0}}),
     "neon colour channel 1.5 outside 0 to 1"},
    {"HugeDecalIndex", false, Before::Hello, Bytes(NetDecal{40000, {0, 0}, 1, 0}),
     "decal index 40000 outside 0 to 3"},
    {"DecalScaleZero", false, Before::Hello, Bytes(NetDecal{0, {0, 0}, 0, 0}),
     "decal scale 0 outside 0 (excluded) to 20"},
    {"DecalScaleNaN", false, Before::Hello, Bytes(NetDecal{0, {0, 0}, kNaN, 0}),
     "decal scale nan outside 0 (excluded) to 20"},
    {"DecalFarOffTheCar", false, Before::Hello, Bytes(NetDecal{0, {1e9f, 0}, 1, 0}),
     "decal x 1e+09 outside -20 to 20"},
    {"DecalRotationInfinite", false, Before::Hello, Bytes(NetDecal{0, {0, 0}, 1, kInf}),
     "decal rotation inf outside -36000 to 36000"},
    {"StateAtNaN", false, Before::Hello, Bytes(StateWith([](NetState& s) { s.position.x = kNaN; })),
     "car x nan outside -100 to 2000"},
    {"StateFarPastTheStrip", false, Before::Hello,
     Bytes(StateWith([](NetState& s) { s.position.x = 1e7f; })),
     "car x 1e+07 outside -100 to 2000"},
    {"StateInfiniteSpeed", false, Before::Hello,
     Bytes(StateWith([](NetState& s) { s.velocity.x = kInf; })),
     "car x velocity inf outside -300 to 300"},
    {"StateNegativePitch", false, Before::Hello,
     Bytes(StateWith([](NetState& s) { s.pitch = -1.0f; })), "engine pitch -1 outside 0 to 4"},
    {"StateFloodOfBackfires", false, Before::Hello,
     Bytes(StateWith([](NetState& s) { s.backFires = 200; })),
     "200 backfires in one step, above 8"},
    {"StateRaceAheadOfItsClock", false, Before::Hello,
     Bytes(StateWith([](NetState& s) { s.race = 601; })),
     "a state at step 600 with race step 601 and finish step 0"},
    {"StateFinishAheadOfTheRace", false, Before::Hello, Bytes(StateWith([](NetState& s) {
         s.race = 10;
         s.finish = 11;
     })),
     "a state at step 600 with race step 10 and finish step 11"},
    {"StartFromTheJoiner", true, Before::Hello, Bytes(NetStart{0}),
     "a start from the joining player: only the host starts"},
    {"StartBeforeTheHello", false, Before::Nothing, Bytes(NetStart{0}), "a start before the hello"},
    {"StartForAnotherStake", false, Before::Hello, Bytes(NetStart{1000}),
     "a start for a stake of 1000 dollars, not the agreed 100"},
    {"StartForANegativeStake", false, Before::Hello, Bytes(NetStart{-1}), "a stake of -1 dollars"},
    {"SecondStart", false, Before::StartedRace, Bytes(NetStart{100}), "a second start"},
    {"SecondHello", false, Before::Hello, Bytes(NetHello{0, 100}), "a second hello"},
    {"LooksBeforeTheHello", false, Before::Nothing, Bytes(NetTuning{}),
     "the looks of a car that has not been named yet"},
    {"StateOlderThanTheLast", false, Before::States, Bytes(Moving(499)),
     "a car state of step 499 after one of step 500"},
    {"StateRepeated", false, Before::States, Bytes(Moving(500)),
     "a car state of step 500 after one of step 500"},
    {"FinishMovedLater", false, Before::States, Bytes(StateWith([](NetState& s) {
         // Step 600 is newer than the session's last state of step 500, so the age check passes
         // and the refusal comes from the finish moving from 300 to 350.
         s.race = 400;
         s.finish = 350;
     })),
     "a finish step of 350 after one of 300"},
    {"SecondBodyKit", false, Before::Looks, Bytes(NetTuning{}), "a second body kit"},
    {"SecondColours", false, Before::Looks, Bytes(NetColors{}), "a second set of colours"},
    {"SameDecalTwice", false, Before::Looks, Bytes(NetDecal{1, {0, 0}, 1, 0}),
     "decal 1 a second time"},
    {"PongFromTheFuture", false, Before::Hello, Bytes(NetPong{2000}),
     "a pong for step 2000 at step 1000"},
};

class HostileMessage : public ::testing::TestWithParam<HostileCase>
{};

// Brings a session to the row's starting point with good messages, then delivers the bad one and
// expects one refusal, one count and the exact reason. The current step is 1000 throughout, which
// is why a pong for step 2000 is from the future.
TEST_P(HostileMessage, IsDroppedAndCounted)
{
    const HostileCase& c = GetParam();
    // This player set a stake of 100, the other one 250.
    NetSession session(c.hosting, 100, kCars, kFinish);
    // A failed ASSERT leaves only this lambda, not the test. The zero count required after the
    // set-up stops a row whose earlier messages were counted as bad.
    const auto feed = [&session](const NetMessage& m) {
        std::string why;
        ASSERT_TRUE(session.Receive(Bytes(m), 1000, why)) << why;
    };
    // The other starting points build on this one. The peer car's limits are set after the hello
    // that names the car, and before the looks that are checked against them.
    if (c.before != Before::Nothing) {
        feed(NetHello{2, 250});
        session.SetPeerCar(PeerCar());
    }
    if (c.before == Before::Looks) {
        feed(NetTuning{1, 1, 1, 1, 1, 1, 1, false});
        feed(NetColors{});
        feed(NetDecal{1, {0, 0}, 1, 0});
    }
    if (c.before == Before::States) {
        session.Start();
        // Moves this race's clock to 350 before the claim arrives, so the reported crossing at 300
        // does not lie ahead of it.
        session.Raced(350, false);
        NetState crossed = Moving(500);
        crossed.race = 350;
        crossed.finish = 300;
        // Puts the car at x 480, past the line at 400, because a crossing reported from short of
        // the line is refused.
        crossed.position.x = kFinish + 80.0f;
        feed(crossed);
    }
    if (c.before == Before::StartedRace) {
        // Must name the agreed stake, the smaller of 100 and 250; another amount would be refused
        // and break the set-up.
        feed(NetStart{100});
        session.Start();
    }
    ASSERT_EQ(session.BadMessages(), 0);

    std::string why;
    EXPECT_FALSE(session.Receive(c.bytes, 1000, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(session.BadMessages(), 1);
    // The peer was not dropped for one bad message, and a good one still goes through.
    EXPECT_FALSE(session.Misbehaving());
    // A ping is accepted at each starting point, even before the hello, so the same check serves
    // every row.
    EXPECT_TRUE(session.Receive(Bytes(NetPing{7}), 1000, why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMessage, ::testing::ValuesIn(kHostile),
                         [](const auto& i) { return std::string(i.param.name); });

// Pins the exact threshold: one bad message below it the session still tolerates the peer, and the
// next one tips it over. Unknown kinds and empty messages add to the same count.
TEST(NetSession, APeerThatKeepsSendingBadMessagesIsToBeDropped)
{
    NetSession session(true, 0, kCars, kFinish);
    std::string why;
    for (int i = 0; i < NetSession::kBadMessagesToDrop - 1; ++i)
        EXPECT_FALSE(session.Receive(std::vector<std::uint8_t>{0xEE}, 10, why));
    EXPECT_FALSE(session.Misbehaving());
    EXPECT_FALSE(session.Receive({}, 10, why));
    EXPECT_TRUE(session.Misbehaving());
    EXPECT_EQ(session.BadMessages(), NetSession::kBadMessagesToDrop);
}

// Tries the smaller stake on each side: 300 against 120 gives 120, and 50 against 5000 gives 50.
// Before the hello there is no agreed stake to report.
TEST(NetSession, TheStakeIsTheSmallerOfTheTwo)
{
    NetSession session(false, 300, kCars, kFinish);
    EXPECT_FALSE(session.AgreedStake());
    std::string why;
    ASSERT_TRUE(session.Receive(Bytes(NetHello{0, 120}), 10, why));
    EXPECT_EQ(session.AgreedStake(), 120);
    NetSession rich(false, 50, kCars, kFinish);
    ASSERT_TRUE(rich.Receive(Bytes(NetHello{0, 5000}), 10, why));
    EXPECT_EQ(rich.AgreedStake(), 50);
}

// Both sides of a race: each hears the other's states, race step by race step, from one start.
struct RaceCase
{
    const char* name;
    std::uint32_t hostCrossing; // race steps
    std::uint32_t joinerCrossing;
    bool hostWins;
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.name << ": host " << c.hostCrossing << ", joiner " << c.joinerCrossing;
}

// OneStepApart and TieGoesToTheHost mark the boundary: crossings at 611 and 612 are decided by the
// single step, while 615 on both sides falls to the host.
const RaceCase kRaces[] = {
    {"HostFaster", 610, 640, true},
    {"JoinerFaster", 700, 612, false},
    {"OneStepApart", 611, 612, true},
    {"TieGoesToTheHost", 615, 615, true},
};

class BothSides : public ::testing::TestWithParam<RaceCase>
{};

// Runs two sessions in lockstep, passing the states by hand, and records the race step at which
// each first has a result. Agreement on the winner is not enough: both must also know it at the
// earlier crossing, so with 610 and 640 both decide at 610.
TEST_P(BothSides, AgreeOnOneWinnerAsSoonAsTheTimesDecide)
{
    const RaceCase& c = GetParam();
    NetSession host(true, 100, kCars, kFinish);
    NetSession joiner(false, 100, kCars, kFinish);
    std::string why;
    // The hellos come before the race because a car state that arrives ahead of the hello is
    // dropped.
    ASSERT_TRUE(host.Receive(Bytes(NetHello{0, 100}), 0, why));
    ASSERT_TRUE(joiner.Receive(Bytes(NetHello{0, 100}), 0, why));
    host.Start();
    joiner.Start();
    const std::uint32_t last = std::max(c.hostCrossing, c.joinerCrossing);
    std::optional<std::uint32_t> hostDecided;
    std::optional<std::uint32_t> joinerDecided;
    // Both clocks advance before either state is delivered, so a state never arrives from a race
    // step the receiver has not reached.
    for (std::uint32_t race = 1; race <= last + 1; ++race) {
        host.Raced(race, race >= c.hostCrossing);
        joiner.Raced(race, race >= c.joinerCrossing);
        // Each sends its state of this step, its car past the line from its crossing on; the
        // other hears it at once.
        for (auto [from, to, crossing] : {std::tuple{&host, &joiner, c.hostCrossing},
                                          std::tuple{&joiner, &host, c.joinerCrossing}}) {
            NetState s = Moving(race + 100);
            s.race = race;
            // A missing crossing is sent as 0, the value that means not finished.
            s.finish = from->OwnFinish().value_or(0);
            // Scales the position so that the car is at x 400 at its own crossing step and beyond
            // it afterwards. A finish sent with the car short of the line would be refused.
            s.position.x = kFinish * static_cast<float>(race) / static_cast<float>(crossing);
            ASSERT_TRUE(to->Receive(Bytes(s), race + 100, why)) << why;
        }
        // AgreedWin holds a value only once the race is decided, so this tests whether there is an
        // answer and not who won. A known loss also counts as decided.
        if (!hostDecided && host.AgreedWin())
            hostDecided = race;
        if (!joinerDecided && joiner.AgreedWin())
            joinerDecided = race;
    }
    ASSERT_TRUE(host.AgreedWin() && joiner.AgreedWin());
    EXPECT_EQ(*host.AgreedWin(), c.hostWins);
    EXPECT_EQ(*joiner.AgreedWin(), !c.hostWins) << "one winner, one loser";
    // Both know as soon as the first crossing is known and the other side's clock has
    // reached it: the first to cross from the other's state of that step, the other from its
    // own clock.
    const std::uint32_t first = std::min(c.hostCrossing, c.joinerCrossing);
    EXPECT_EQ(*hostDecided, first);
    EXPECT_EQ(*joinerDecided, first);
}

INSTANTIATE_TEST_SUITE_P(Table, BothSides, ::testing::ValuesIn(kRaces),
                         [](const auto& i) { return std::string(i.param.name); });

// Seen from the joiner, who loses a tie. Its own crossing at 520 wins only when the host's state
// of race step 520 arrives without a crossing; the last one heard, from step 500, leaves the steps
// between open.
TEST(NetSession, NoResultWhileEitherCarMightStillHaveCrossedFirst)
{
    NetSession session(false, 0, kCars, kFinish);
    std::string why;
    ASSERT_TRUE(session.Receive(Bytes(NetHello{0, 0}), 0, why));
    session.Start();
    session.Raced(500, false);
    NetState ahead = Moving(600);
    ahead.race = 500;
    ASSERT_TRUE(session.Receive(Bytes(ahead), 600, why)) << why;
    EXPECT_FALSE(session.AgreedWin()) << "neither car has crossed";
    session.Raced(520, true);
    EXPECT_FALSE(session.AgreedWin()) << "the other car may have crossed between 500 and 520";
    // Reports false after an earlier true, to show that the session keeps the first crossing step
    // and does not clear it.
    session.Raced(530, false);
    EXPECT_EQ(session.OwnFinish(), 520u) << "the first crossing stands";
    ahead = Moving(620);
    ahead.race = 520;
    ASSERT_TRUE(session.Receive(Bytes(ahead), 620, why)) << why;
    EXPECT_EQ(session.AgreedWin(), true);
}

// Seen from the host, who wins a tie. The peer's crossing at 601 settles nothing while this clock
// stands at 600, since crossing at 601 would still win; reaching 601 without crossing makes it a
// loss.
TEST(NetSession, TheLoserKnowsOnceItsClockPassesTheOthersCrossingWithoutItsOwn)
{
    NetSession session(true, 100, kCars, kFinish);
    std::string why;
    ASSERT_TRUE(session.Receive(Bytes(NetHello{0, 100}), 0, why));
    session.Start();
    session.Raced(600, false);
    NetState crossed = Moving(700);
    crossed.race = 602;
    crossed.finish = 601;
    crossed.position.x = kFinish + 1.0f;
    ASSERT_TRUE(session.Receive(Bytes(crossed), 700, why)) << why;
    EXPECT_FALSE(session.AgreedWin()) << "this car may still cross at 601 too, a tie";
    session.Raced(601, false);
    // Compares with false on purpose: an undecided result would not equal it, whereas EXPECT_FALSE
    // above accepts only the undecided one.
    EXPECT_EQ(session.AgreedWin(), false) << "decided before this car crosses";
    session.Raced(640, true);
    EXPECT_EQ(session.AgreedWin(), false) << "a decided result never changes";
}

// Sends twice the number of messages that would get a peer dropped, to prove that early states do
// not count as bad. They are still refused, with an empty reason, and states are accepted once the
// hello is in.
TEST(NetSession, CarStatesThatOvertookTheHelloAreDroppedQuietly)
{
    NetSession session(false, 100, kCars, kFinish);
    std::string why;
    for (std::uint32_t step = 1; step <= 2 * NetSession::kBadMessagesToDrop; ++step) {
        EXPECT_FALSE(session.Receive(Bytes(Moving(step)), step, why));
        EXPECT_EQ(why, "");
    }
    EXPECT_EQ(session.BadMessages(), 0);
    EXPECT_FALSE(session.Misbehaving());
    ASSERT_TRUE(session.Receive(Bytes(NetHello{0, 100}), 40, why)) << why;
    EXPECT_TRUE(session.Receive(Bytes(Moving(41)), 41, why)) << why;
}

// A crossing the other side reports that its own car states deny: this race has started and
// stands at race step 852; `earlier` states came first, then `claim`.
struct ForgedCase
{
    const char* name;
    // When false, neither Start nor Raced is called before the claim, so a reported crossing is
    // refused because there is no race yet.
    bool started;
    std::vector<NetState> earlier;
    NetState claim;
    const char* why;
};

void PrintTo(const ForgedCase& c, std::ostream* os)
{
    *os << c.name << ": a crossing at race step " << c.claim.finish;
}

// Sets the step 100 above the race step, which keeps the race clock from running ahead of the
// state's own step. Leaving out the finish makes a state without a crossing.
NetState At(std::uint32_t race, float x, std::uint32_t finish = 0)
{
    NetState s = Moving(race + 100);
    s.race = race;
    s.position.x = x;
    s.finish = finish;
    return s;
}

// The earliest possible steps fit a top speed of 6 units per race step, rounded down: 400 units
// from the start take 66 steps, and the 300 units left from x 100 at step 700 take 50, giving step
// 750. The ShortOfTheLine claim leaves enough time, 200 units in 100 steps, so its position is
// what refuses it.
const ForgedCase kForged[] = {
    {"BeforeTheStart",
     false,
     {},
     At(1, kFinish, 1),
     "a crossing at race step 1 before this race "
     "started"},
    {"AtStepOne",
     true,
     {},
     At(852, kFinish + 1.0f, 1),
     "a crossing at race step 1 sooner than its car could get to the line (race step 66)"},
    {"AfterAStateWithout",
     true,
     {At(790, kFinish - 30.0f)},
     At(800, kFinish + 2.0f, 786),
     "a crossing at race step 786 after a state of race step 790 without one"},
    {"ShortOfTheLine",
     true,
     {At(600, 200.0f)},
     At(700, 250.0f, 700),
     "a crossing at race step 700 with the car at x 250.0, short of the line at 400.0"},
    {"SoonerThanItsStatesAllow",
     true,
     {At(700, 100.0f)},
     At(760, kFinish + 1.0f, 720),
     "a crossing at race step 720 sooner than its car could get to the line (race step 750)"},
    {"AheadOfThisRace",
     true,
     {},
     At(900, kFinish + 1.0f, 890),
     "a crossing at race step 890 while this race is at step 852"},
};

class ForgedCrossing : public ::testing::TestWithParam<ForgedCase>
{};

// Expects a refused claim to leave no trace except the count: no peer finish, no result, and no
// effect on the later state that reports a believable crossing.
TEST_P(ForgedCrossing, IsRefusedCountedAndDecidesNothing)
{
    const ForgedCase& c = GetParam();
    NetSession session(true, 300, kCars, kFinish);
    std::string why;
    ASSERT_TRUE(session.Receive(Bytes(NetHello{0, 300}), 0, why)) << why;
    if (c.started) {
        session.Start();
        session.Raced(852, false);
    }
    for (const NetState& s : c.earlier)
        ASSERT_TRUE(session.Receive(Bytes(s), 1000, why)) << why;
    EXPECT_FALSE(session.Receive(Bytes(c.claim), 1000, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(session.BadMessages(), 1);
    EXPECT_FALSE(session.PeerFinish());
    EXPECT_FALSE(session.AgreedWin());
    // The same car's honest crossing still counts.
    session.Start();
    session.Raced(853, true);
    // This state has step 960, older than the refused AheadOfThisRace claim of step 1000, so it
    // passes there only because a refused state is not kept as the latest. A crossing slightly
    // ahead of this clock is allowed, 855 against 853, and this side wins by two steps.
    ASSERT_TRUE(session.Receive(Bytes(At(860, kFinish + 3.0f, 855)), 1100, why)) << why;
    EXPECT_EQ(session.AgreedWin(), true);
}

INSTANTIATE_TEST_SUITE_P(Table, ForgedCrossing, ::testing::ValuesIn(kForged),
                         [](const auto& i) { return std::string(i.param.name); });

}
