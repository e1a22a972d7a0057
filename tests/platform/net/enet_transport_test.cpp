/*
 * Runs real network transports against each other over this machine's loopback interface and
 * checks linking, refusal, leaving, limits and error texts. A test builds one Side per game,
 * starts it with Host or Join, then pumps two sides through Until until a condition on their
 * events, counters or messages holds. Nothing runs in the background here: a side that is not
 * serviced makes no EndFrame calls, so a wait has to include both ends of the link it watches.
 * Hosting asks for port 0 and reads the port back, which keeps tests from colliding on a fixed
 * number.
 */
#include "platform/core/log.h"
#include "platform/net/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ConnectionEvent;
using platform::Delivery;
using platform::Transport;

// Keeps events in arrival order with duplicates, so a test can compare the whole list and catch an
// extra event as well as a missing one.
struct Heard : platform::ConnectionListener
{
    void OnConnectionEvent(ConnectionEvent event) override { events.push_back(event); }
    // Stays true once the event has been heard, which makes it fit as a wait condition: an event
    // that arrives between two checks is not missed.
    bool Got(ConnectionEvent event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<ConnectionEvent> events;
};

// One game's side of a link on this machine: the network transport, serviced by hand as the
// world's end of frame would, and what its listener heard.
struct Side
{
    // The defaults make two plain sides compatible; a test passes other values to get a mismatch.
    // Identity and listener are set before the caller can host or join, so no event of a link goes
    // unheard.
    explicit Side(std::uint16_t protocol = 1, std::string version = "1.0")
        : transport(platform::CreateNetworkTransport(log))
    {
        log.SetQuiet(true);
        transport->SetIdentity(protocol, std::move(version));
        transport->Listen(heard);
    }
    void Service() { transport->EndFrame(); }
    // Takes one waiting message, or returns an empty vector when there is none. The two cases
    // cannot be confused because Send refuses empty messages.
    std::vector<std::uint8_t> Next()
    {
        std::vector<std::uint8_t> message;
        return transport->Receive(message) ? message : std::vector<std::uint8_t>{};
    }

    // Declared before the transport, which is built from it: members are initialised in this order
    // and destroyed in reverse, so the log outlives the transport.
    platform::Log log;
    std::unique_ptr<Transport> transport;
    Heard heard;
};

// Services both sides until `done` holds, for at most `seconds` of wall time (the link runs on
// the real clock); false when it never did.
bool Until(Side& a, Side& b, const std::function<bool()>& done, double seconds = 3.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // servicing, and one met by the last pass still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        a.Service();
        b.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A host on a free port of this machine and a joiner linked to it through 127.0.0.1.
bool Link(Side& host, Side& joiner)
{
    // The order matters: HostedPort is read only after Host(0) has succeeded, when there is a real
    // port to join.
    if (!host.transport->Host(0) ||
        !joiner.transport->Join("127.0.0.1", host.transport->HostedPort()))
        return false;
    // Both events are awaited because the two ends learn of the link at different moments;
    // stopping at the first would leave the other side half linked.
    return Until(host, joiner, [&] {
        return host.heard.Got(ConnectionEvent::PlayerJoined) &&
               joiner.heard.Got(ConnectionEvent::ConnectedToHost);
    });
}

TEST(EnetTransport, HostAndJoinerLinkOnThisMachineAndCarryMessagesBothWays)
{
    Side host;
    Side joiner;
    ASSERT_TRUE(host.transport->Available());
    ASSERT_TRUE(host.transport->Host(0));
    // Heard straight from the Host call, before any servicing.
    EXPECT_EQ(host.heard.events, std::vector{ConnectionEvent::HostingStarted});
    EXPECT_TRUE(host.transport->Hosting());
    EXPECT_NE(host.transport->HostedPort(), 0);
    EXPECT_FALSE(host.transport->Connected());
    ASSERT_TRUE(joiner.transport->Join("127.0.0.1", host.transport->HostedPort()));
    ASSERT_TRUE(Until(host, joiner, [&] {
        return host.transport->Connected() && joiner.transport->Connected();
    }));
    EXPECT_EQ(host.heard.events,
              (std::vector{ConnectionEvent::HostingStarted, ConnectionEvent::PlayerJoined}));
    EXPECT_EQ(joiner.heard.events, std::vector{ConnectionEvent::ConnectedToHost});
    EXPECT_FALSE(joiner.transport->Hosting());

    const std::vector<std::uint8_t> look = {1, 2, 3};
    // Exactly the largest message allowed; one byte more is refused further down.
    const std::vector<std::uint8_t> state(platform::kMaxMessageBytes, 7);
    EXPECT_TRUE(host.transport->Send(look, Delivery::Reliable));
    EXPECT_TRUE(joiner.transport->Send(state, Delivery::Unreliable));
    std::vector<std::uint8_t> atJoiner;
    std::vector<std::uint8_t> atHost;
    ASSERT_TRUE(Until(host, joiner, [&] {
        // Poll only while empty: Next removes the message, so a later poll would overwrite it with
        // an empty result while the other direction is still pending.
        if (atJoiner.empty())
            atJoiner = joiner.Next();
        if (atHost.empty())
            atHost = host.Next();
        return !atJoiner.empty() && !atHost.empty();
    }));
    EXPECT_EQ(atJoiner, look);
    EXPECT_EQ(atHost, state);
    // Only the test's own message is counted, not the traffic that set up the link. Likewise
    // bytesReceived is the bare payload, while wireBytesSent exceeds the 3 bytes of the message.
    EXPECT_EQ(host.transport->Stats().messagesSent, 1u);
    EXPECT_EQ(host.transport->Stats().bytesReceived, platform::kMaxMessageBytes);
    EXPECT_GT(host.transport->Stats().wireBytesSent, look.size());

    // Nothing too large or empty goes out.
    EXPECT_FALSE(host.transport->Send(std::vector<std::uint8_t>(platform::kMaxMessageBytes + 1),
                                      Delivery::Reliable));
    EXPECT_FALSE(host.transport->Send({}, Delivery::Unreliable));
}

// Each row differs from the default side (protocol 1, version 1.0) in one field, and both expected
// lines name that field, each from its own end.
struct IdentityCase
{
    const char* name;
    std::uint16_t protocol;
    const char* version;
    const char* hostLine;
    const char* joinerLine;
};

// GoogleTest finds this by argument lookup and prints a failing case with it instead of raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << c.name << ": protocol " << c.protocol << ", version " << c.version;
}

const IdentityCase kIdentities[] = {
    {"AnotherGameVersion", 1, "1.1",
     "Refused a player with game version 1.1; this game is version 1.0",
     "Refused: the host has game version 1.0; this game is version 1.1"},
    {"AnotherProtocol", 2, "1.0", "Refused a player with game protocol 2; this game is protocol 1",
     "Refused: the host has game protocol 1; this game is protocol 2"},
};

class EnetIdentity : public ::testing::TestWithParam<IdentityCase>
{};

TEST_P(EnetIdentity, APlayerOfAnotherVersionIsRefusedOnBothSidesAndTheHostWaitsOn)
{
    const IdentityCase& c = GetParam();
    Side host;
    Side stranger(c.protocol, c.version);
    ASSERT_TRUE(host.transport->Host(0));
    ASSERT_TRUE(stranger.transport->Join("127.0.0.1", host.transport->HostedPort()));
    ASSERT_TRUE(Until(host, stranger, [&] {
        return host.heard.Got(ConnectionEvent::Refused) &&
               stranger.heard.Got(ConnectionEvent::Refused);
    }));
    EXPECT_EQ(host.transport->LastError(), c.hostLine);
    EXPECT_EQ(stranger.transport->LastError(), c.joinerLine);
    EXPECT_FALSE(host.heard.Got(ConnectionEvent::PlayerJoined));
    EXPECT_FALSE(stranger.heard.Got(ConnectionEvent::ConnectedToHost));
    EXPECT_FALSE(stranger.transport->Send(std::vector<std::uint8_t>{1}, Delivery::Reliable));

    // The host still hosts: a player of the same version joins once the stranger has gone.
    Side friendly;
    // The stranger must be serviced until its link is down, since the next wait pumps only the
    // host and the new player.
    ASSERT_TRUE(Until(host, stranger, [&] { return !stranger.transport->Connected(); }));
    EXPECT_TRUE(host.transport->Hosting());
    ASSERT_TRUE(friendly.transport->Join("127.0.0.1", host.transport->HostedPort()));
    EXPECT_TRUE(Until(
        host, friendly, [&] { return friendly.transport->Connected(); }, 8.0));
}

// The row's name becomes the test's suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EnetIdentity, ::testing::ValuesIn(kIdentities),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(EnetTransport, LeavingIsHeardOnTheOtherSideWithItsLine)
{
    {
        Side host;
        Side joiner;
        ASSERT_TRUE(Link(host, joiner));
        joiner.transport->Leave();
        EXPECT_FALSE(joiner.transport->Connected());
        ASSERT_TRUE(
            Until(host, joiner, [&] { return host.heard.Got(ConnectionEvent::PlayerLeft); }));
        EXPECT_EQ(host.transport->LastError(), "The other player has left.");
        EXPECT_TRUE(host.transport->Hosting());
        EXPECT_FALSE(joiner.heard.Got(ConnectionEvent::ConnectionLost))
            << "no event for the leaver";
    }
    Side host;
    Side joiner;
    ASSERT_TRUE(Link(host, joiner));
    const std::vector<std::uint8_t> late = {9};
    ASSERT_TRUE(host.transport->Send(late, Delivery::Reliable));
    // Gives the message a service pass before the link closes, so the final check concerns a
    // message that was already handed on, not one still queued from Send.
    host.Service();
    host.transport->Leave();
    EXPECT_FALSE(host.transport->Hosting());
    ASSERT_TRUE(
        Until(host, joiner, [&] { return joiner.heard.Got(ConnectionEvent::ConnectionLost); }));
    EXPECT_EQ(joiner.transport->LastError(), "The host has left.");
    EXPECT_FALSE(joiner.transport->Connected());
    EXPECT_TRUE(joiner.Next().empty()) << "what the host sent before it left goes with the link";
}

TEST(EnetTransport, MessagesNobodyReadsAreKeptUpToALimitAndTheRestCounted)
{
    Side host;
    Side joiner;
    ASSERT_TRUE(Link(host, joiner));
    // Twelve seconds of car states and more: the joiner's game reads nothing meanwhile.
    constexpr int kSent = 700;
    // The second byte numbers the messages modulo 256: message 300 carries 44.
    for (int i = 0; i < kSent; ++i)
        ASSERT_TRUE(host.transport->Send(std::vector<std::uint8_t>{7, std::uint8_t(i)},
                                         Delivery::Reliable));
    // The joiner must not call Next during this wait, as reading would free room and lower the
    // drop count. Equality holds only once all 700 have arrived.
    ASSERT_TRUE(Until(host, joiner, [&] {
        return joiner.transport->Stats().dropped == kSent - platform::kMaxUnreadMessages;
    }));
    std::size_t kept = 0;
    std::uint8_t last = 0;
    // An empty message ends the loop before m[1] is read, and kept rises once per message taken.
    for (std::vector<std::uint8_t> m = joiner.Next(); !m.empty(); m = joiner.Next(), ++kept)
        last = m[1];
    EXPECT_EQ(kept, platform::kMaxUnreadMessages);
    // The cast wraps as the sender's did: were 600 kept, the last would be message 599, carrying
    // 87.
    EXPECT_EQ(last, static_cast<std::uint8_t>(kept - 1)) << "the first ones are kept, in order";
}

TEST(EnetTransport, AnAddressThatIsNoDevicesIsRefusedAtOnce)
{
    Side joiner;
    // Too few parts, a name, and the broadcast, unspecified and multicast addresses: a parser that
    // only checked for four numbers would let the last three through.
    for (const char* address :
         {"", "192.168.1", "lan-party", "255.255.255.255", "0.0.0.0", "224.0.0.1"}) {
        EXPECT_FALSE(joiner.transport->Join(address, platform::kDefaultRacePort)) << address;
        EXPECT_EQ(joiner.transport->LastError(), "\"" + std::string(address) +
                                                     "\" is not the address of a device, such as "
                                                     "192.168.1.20");
    }
    EXPECT_FALSE(joiner.transport->Join("127.0.0.1", 0));
    EXPECT_EQ(joiner.transport->LastError(),
              "joining needs the port the host races on (--race-port)");
    // These refusals show in the return value and LastError alone; the listener hears nothing.
    EXPECT_TRUE(joiner.heard.events.empty());
}

TEST(EnetTransport, ARunOnThisMachineOnlyNeverReachesAnotherDevice)
{
    Side host;
    Side joiner;
    // Set on both sides before any Host or Join, so the restriction covers everything they open.
    for (Side* side : {&host, &joiner})
        side->transport->SetThisMachineOnly(true);
    // A well-formed device address, so it is the restriction that refuses it and not the address
    // check.
    EXPECT_FALSE(joiner.transport->Join("192.168.1.20", platform::kDefaultRacePort));
    EXPECT_EQ(joiner.transport->LastError(), "this run races on this machine only: join 127.0.0.1");
    EXPECT_EQ(host.transport->OwnAddress(), "127.0.0.1");
    // Hosting listens on 127.0.0.1, which the joiner reaches.
    EXPECT_TRUE(Link(host, joiner));
}

TEST(EnetTransport, AJoinThatNobodyAnswersEndsAsALostConnection)
{
    // A port that was just free: nobody hosts on it.
    std::uint16_t port = 0;
    {
        // The probe's scope ends before the join, which releases the port.
        Side probe;
        ASSERT_TRUE(probe.transport->Host(0));
        port = probe.transport->HostedPort();
    }
    Side joiner;
    // Takes no part in the link; Until needs a second side to service.
    Side idle;
    // Join succeeds here because it only starts the attempt. That nobody answers comes later as an
    // event, hence the wait of up to 10 seconds.
    ASSERT_TRUE(joiner.transport->Join("127.0.0.1", port));
    ASSERT_TRUE(Until(
        joiner, idle, [&] { return joiner.heard.Got(ConnectionEvent::ConnectionLost); }, 10.0));
    EXPECT_EQ(joiner.transport->LastError(),
              "No game answered at 127.0.0.1:" + std::to_string(port));
}

TEST(EnetTransport, TwoHostsCannotShareAPort)
{
    Side first;
    Side second;
    ASSERT_TRUE(first.transport->Host(0));
    EXPECT_FALSE(second.transport->Host(first.transport->HostedPort()));
    EXPECT_EQ(second.transport->LastError(), "cannot host a race on port " +
                                                 std::to_string(first.transport->HostedPort()) +
                                                 ": another program may be using it");
    EXPECT_FALSE(second.transport->Hosting());
}

TEST(EnetTransport, ASecondJoinerIsToldTheHostIsBusyAndTheFirstStaysLinked)
{
    Side host;
    Side first;
    ASSERT_TRUE(Link(host, first));
    // The second round shows that turning one joiner away leaves the host able to answer the next
    // in the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Side second;
        ASSERT_TRUE(second.transport->Join("127.0.0.1", host.transport->HostedPort()));
        ASSERT_TRUE(Until(host, second,
                          [&] {
                              // Until services just two sides, so the first player is pumped from
                              // inside the condition to keep its link alive meanwhile.
                              first.Service();
                              // A busy host ends the attempt as ConnectionLost; Refused is what
                              // the identity tests wait for.
                              return second.heard.Got(ConnectionEvent::ConnectionLost);
                          }))
            << "attempt " << attempt;
        EXPECT_EQ(second.transport->LastError(), "The host already has another player");
        EXPECT_FALSE(second.transport->Connected());
    }
    EXPECT_TRUE(host.transport->Connected());
    EXPECT_TRUE(first.transport->Connected());
    // The exact list shows that the host's listener heard nothing of the two joiners turned away.
    EXPECT_EQ(host.heard.events,
              (std::vector{ConnectionEvent::HostingStarted, ConnectionEvent::PlayerJoined}));
    const std::vector<std::uint8_t> still = {9};
    ASSERT_TRUE(first.transport->Send(still, Delivery::Reliable));
    std::vector<std::uint8_t> atHost;
    ASSERT_TRUE(Until(host, first, [&] {
        // Overwriting on each poll is fine here, as the wait ends at the first message that is not
        // empty.
        atHost = host.Next();
        return !atHost.empty();
    }));
    EXPECT_EQ(atHost, still);
}

}
