/*
 * Checks what needs no network: the names of events, the bookkeeping of listeners and the refusals
 * of the offline transport. Raise delivers events by hand, so no link is needed to test listening.
 */
#include "platform/net/transport.h"

#include <gtest/gtest.h>

#include <functional>

#include <vector>

namespace {

// Stores the event before it runs onHear, so a reaction that changes the listeners in the middle
// of a Raise still leaves its own event recorded.
struct Recorder : platform::ConnectionListener
{
    void OnConnectionEvent(platform::ConnectionEvent event) override
    {
        heard.push_back(event);
        if (onHear)
            onHear();
    }
    std::vector<platform::ConnectionEvent> heard;
    std::function<void()> onHear;
};

TEST(Transport, EventNamesRoundTripAndUnknownNamesAreRefused)
{
    // Going through the full list of events covers a newly listed one without a change here.
    for (platform::ConnectionEvent event : platform::AllConnectionEvents())
        EXPECT_EQ(platform::ConnectionEventFromName(platform::ConnectionEventName(event)), event);
    EXPECT_FALSE(platform::ConnectionEventFromName("Joined").has_value());
    EXPECT_FALSE(platform::ConnectionEventFromName("").has_value());
}

TEST(Transport, ListenersHearEventsInOrderUntilTheyStop)
{
    auto transport = platform::CreateOfflineTransport();
    Recorder first;
    Recorder second;
    transport->Listen(first);
    transport->Listen(second);
    transport->Listen(first); // listening twice still hears each event once
    // The first listener's reaction makes the second stop listening: it hears nothing more.
    first.onHear = [&] { transport->Forget(second); };
    transport->Raise(platform::ConnectionEvent::PlayerLeft);
    // Exactly one entry, although first was registered twice.
    EXPECT_EQ(first.heard, std::vector{platform::ConnectionEvent::PlayerLeft});
    EXPECT_TRUE(second.heard.empty());
}

TEST(Transport, OfflineTransportRefusesToHostOrJoinWithAReason)
{
    auto transport = platform::CreateOfflineTransport();
    EXPECT_FALSE(transport->Available());
    EXPECT_FALSE(transport->Host(platform::kDefaultRacePort));
    // The wording is left open; there only has to be a reason.
    EXPECT_FALSE(transport->LastError().empty());
    EXPECT_FALSE(transport->Join("192.168.1.20", platform::kDefaultRacePort));
    EXPECT_EQ(transport->OwnAddress(), "");
}

}
