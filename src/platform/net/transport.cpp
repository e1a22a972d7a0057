/*
 * Holds what the transports share: the names of connection events, the list of listeners and the
 * choice of implementation for this build. Raise hands an event to the listeners one by one, on
 * the caller's stack, so a reaction runs before Raise returns. The offline transport turns down
 * Host and Join with a reason but inherits listening and raising unchanged. A build with
 * DRAGRACE_NETWORK gets the ENet transport instead.
 */
#include "platform/net/transport.h"

#if DRAGRACE_NETWORK
#include "platform/net/enet_transport.h"
#endif

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Indexed by the value of the enum, so the order must follow ConnectionEvent: "left" is entry 3
// because PlayerLeft is 3. A new event needs a name here and an entry in AllConnectionEvents.
constexpr std::array<std::string_view, 6> kNames = {"hosting", "joined", "connected",
                                                    "left",    "lost",   "refused"};

class OfflineTransport final : public Transport
{
public:
    bool Available() const override { return false; }
    bool Host(std::uint16_t) override
    {
        SetLastError("no network in this build of the game");
        return false;
    }
    bool Join(std::string_view, std::uint16_t) override
    {
        SetLastError("no network in this build of the game");
        return false;
    }
    void Leave() override {}
    bool Hosting() const override { return false; }
    std::uint16_t HostedPort() const override { return 0; }
    bool Connected() const override { return false; }
    std::string OwnAddress() const override { return ""; }
    bool Send(std::span<const std::uint8_t>, Delivery) override { return false; }
    bool Receive(std::vector<std::uint8_t>&) override { return false; }
    TransportStats Stats() const override { return {}; }
};

}

std::string_view ConnectionEventName(ConnectionEvent event)
{
    return kNames[static_cast<std::size_t>(event)];
}

std::optional<ConnectionEvent> ConnectionEventFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name)
            return static_cast<ConnectionEvent>(i);
    return std::nullopt;
}

const std::vector<ConnectionEvent>& AllConnectionEvents()
{
    static const std::vector<ConnectionEvent> all = {
        ConnectionEvent::HostingStarted,  ConnectionEvent::PlayerJoined,
        ConnectionEvent::ConnectedToHost, ConnectionEvent::PlayerLeft,
        ConnectionEvent::ConnectionLost,  ConnectionEvent::Refused};
    return all;
}

void Transport::JoinWorld(World& world)
{
    world.SetService<Transport>(this);
    world.AddSystem(*this);
}

void Transport::Listen(ConnectionListener& listener)
{
    // Listening twice keeps the first place in the order and one entry; a second entry would
    // deliver each event twice.
    if (std::find(m_listeners.begin(), m_listeners.end(), &listener) == m_listeners.end())
        m_listeners.push_back(&listener);
}

void Transport::Forget(ConnectionListener& listener)
{
    std::erase(m_listeners, &listener);
}

void Transport::Raise(ConnectionEvent event)
{
    // A reaction may load a scene or stop listening: walk a copy, skipping the ones that left.
    const std::vector<ConnectionListener*> listeners = m_listeners;
    // Pointers are compared with the current list before use, so a listener destroyed after Forget
    // is not touched. One added during the delivery is missing from the copy and first hears the
    // next event.
    for (ConnectionListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnConnectionEvent(event);
}

void Transport::SetIdentity(std::uint16_t protocol, std::string gameVersion)
{
    m_protocol = protocol;
    m_gameVersion = std::move(gameVersion);
}

std::unique_ptr<Transport> CreateOfflineTransport()
{
    return std::make_unique<OfflineTransport>();
}

std::unique_ptr<Transport> CreateNetworkTransport(Log& log)
{
#if DRAGRACE_NETWORK
    return CreateEnetTransport(log);
#else
    (void)log;
    return CreateOfflineTransport();
#endif
}

}
