#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// What the link of a networked race reports to the game.
enum class ConnectionEvent
{
    /// Hosting has started on this device.
    HostingStarted,
    /// Another player has joined this device.
    PlayerJoined,
    /// This device has connected to a host.
    ConnectedToHost,
    /// The other player has left.
    PlayerLeft,
    /// The connection to the host was lost.
    ConnectionLost,
};

/// The names scripts use for the events: "hosting", "joined", "connected", "left", "lost".
std::string_view ConnectionEventName(ConnectionEvent event);
std::optional<ConnectionEvent> ConnectionEventFromName(std::string_view name);
/// Every event, in the order of the enum.
const std::vector<ConnectionEvent>& AllConnectionEvents();

/// Hears connection events, on the game thread. A component that listens starts in its set-up
/// (Transport::Listen) and stops when its object goes (Transport::Forget in OnDestroy).
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;
    virtual void OnConnectionEvent(ConnectionEvent event) = 0;
};

/// The link of a networked race: a service of the world (World::FindService<Transport>()).
/// Events reach the listeners on the game thread, in the order they happened, each listener in
/// the order it started listening.
class Transport
{
public:
    virtual ~Transport() = default;

    void Listen(ConnectionListener& listener);
    void Forget(ConnectionListener& listener);
    /// Delivers `event` to every listener now: the transport's own events, and scripted ones. A
    /// listener that stops listening during the delivery hears nothing more of it.
    void Raise(ConnectionEvent event);

    /// Whether this build can carry a networked race at all (a browser cannot).
    virtual bool Available() const = 0;
    /// Starts hosting a race on `port`. False, with the reason in LastError(), when it cannot.
    virtual bool Host(std::uint16_t port) = 0;
    /// Starts connecting to the host at `address` ("192.168.1.20") and `port`; the outcome
    /// arrives later as ConnectedToHost or ConnectionLost. False, with the reason in
    /// LastError(), when it cannot even start.
    virtual bool Join(std::string_view address, std::uint16_t port) = 0;
    /// Ends hosting or the connection, without raising an event on this device.
    virtual void Leave() = 0;
    /// This device's address on the local network, for the lobby's own-address line; "" when
    /// unknown.
    virtual std::string OwnAddress() const = 0;
    /// Why the last Host or Join failed, one line for the lobby's status line.
    const std::string& LastError() const { return m_lastError; }

protected:
    void SetLastError(std::string error) { m_lastError = std::move(error); }

private:
    std::vector<ConnectionListener*> m_listeners;
    std::string m_lastError;
};

/// The UDP port a race is hosted on unless the player says otherwise.
constexpr std::uint16_t kDefaultRacePort = 27960;

/// A transport without a network: Host and Join fail with a clear reason; scripted events are
/// still delivered (Raise), so every reaction to them can be played and tested.
std::unique_ptr<Transport> CreateOfflineTransport();

}
