#include "platform/net/transport.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::array<std::string_view, 5> kNames = {"hosting", "joined", "connected", "left",
                                                    "lost"};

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
    std::string OwnAddress() const override { return ""; }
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
        ConnectionEvent::HostingStarted, ConnectionEvent::PlayerJoined,
        ConnectionEvent::ConnectedToHost, ConnectionEvent::PlayerLeft,
        ConnectionEvent::ConnectionLost};
    return all;
}

void Transport::Listen(ConnectionListener& listener)
{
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
    for (ConnectionListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnConnectionEvent(event);
}

std::unique_ptr<Transport> CreateOfflineTransport()
{
    return std::make_unique<OfflineTransport>();
}

}
