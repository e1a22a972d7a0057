#pragma once

#include "platform/core/world.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log;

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
    /// A link was refused because the two games speak different versions (Transport::LastError
    /// says which); a host goes on waiting for another player.
    Refused,
};

/// The names scripts use for the events: "hosting", "joined", "connected", "left", "lost",
/// "refused".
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

/// How a race message travels to the other player.
enum class Delivery
{
    /// Arrives exactly once, in the order sent among reliable messages: looks, the start.
    Reliable,
    /// May be lost, and an older one never arrives after a newer one: the car's state, sent
    /// many times a second.
    Unreliable,
};

/// The UDP port a race is hosted on unless the player says otherwise.
constexpr std::uint16_t kDefaultRacePort = 27960;
/// The longest game version a handshake carries, bytes of printable ASCII.
constexpr std::size_t kMaxGameVersionBytes = 32;

/// The largest race message the link carries, bytes.
constexpr std::size_t kMaxMessageBytes = 64;
/// Unread messages a transport keeps (more than ten seconds of the other car's states); later
/// ones are dropped and counted until the game reads again.
constexpr std::size_t kMaxUnreadMessages = 600;

/// What went over the link since the last Host or Join.
struct TransportStats
{
    /// Race messages handed to Send and taken by Receive, and their bytes.
    std::uint64_t messagesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    /// Bytes of the datagrams sent and received, with the link's own headers, handshake,
    /// acknowledgements and pings (not counting the IP and UDP headers).
    std::uint64_t wireBytesSent = 0;
    std::uint64_t wireBytesReceived = 0;
    /// Packets from the other side thrown away before they became messages: too large, empty,
    /// before the handshake, or arriving while the queue of unread messages was full.
    std::uint64_t dropped = 0;
};

/// The link of a networked race: a service of the world (World::FindService<Transport>()) and
/// one of its systems, serviced once per frame at the end of the frame. Every call is for the
/// game thread. Events reach the listeners on the game thread, in the order they happened, each
/// listener in the order it started listening.
///
/// A link carries race messages only after a handshake in which both sides show their
/// protocol and game version (SetIdentity); a side whose versions differ is refused, on both
/// devices, with ConnectionEvent::Refused and a line in LastError().
class Transport : public WorldSystem
{
public:
    ~Transport() override = default;

    /// Makes this the transport of `world` (its Transport service) and hooks the transport's
    /// servicing into the world's frames. The transport must outlive the world's frames.
    void JoinWorld(World& world);

    void Listen(ConnectionListener& listener);
    void Forget(ConnectionListener& listener);
    /// Delivers `event` to every listener now: the transport's own events, and scripted ones. A
    /// listener that stops listening during the delivery hears nothing more of it.
    void Raise(ConnectionEvent event);

    /// Whether this build can carry a networked race at all (a browser cannot).
    virtual bool Available() const = 0;
    /// Starts hosting a race on `port` (0: a free port the system picks, see HostedPort), ending
    /// any link this device had; HostingStarted has been heard when it returns true. False,
    /// with the reason in LastError(), when it cannot.
    virtual bool Host(std::uint16_t port) = 0;
    /// Starts connecting to the host at the IPv4 `address` ("192.168.1.20") and `port`, ending
    /// any link this device had; the outcome arrives later as ConnectedToHost (the handshake
    /// passed), Refused or ConnectionLost. False, with the reason in LastError(), when it
    /// cannot even start (an address that is not one).
    virtual bool Join(std::string_view address, std::uint16_t port) = 0;
    /// Ends hosting or the connection, without raising an event on this device; the other
    /// player hears that this one has left. Unread messages are thrown away.
    virtual void Leave() = 0;
    /// This device hosts a race (from a successful Host until Leave).
    virtual bool Hosting() const = 0;
    /// The port this device hosts on; 0 when it does not host.
    virtual std::uint16_t HostedPort() const = 0;
    /// Another player is linked to this device and passed the handshake.
    virtual bool Connected() const = 0;
    /// This device's address on the local network, for the lobby's own-address line; "" when
    /// unknown. Found without sending anything.
    virtual std::string OwnAddress() const = 0;

    /// Sends one race message (1 to kMaxMessageBytes bytes) to the other player. False, and
    /// nothing is sent, when no player is linked or the size is out of range.
    virtual bool Send(std::span<const std::uint8_t> message, Delivery delivery) = 0;
    /// Takes the oldest message received and not yet taken. Messages wait here across scene
    /// loads (the next scene reads what the other player sent while it loaded) until Host,
    /// Join or Leave, kMaxUnreadMessages at most. False when there is none.
    virtual bool Receive(std::vector<std::uint8_t>& message) = 0;
    virtual TransportStats Stats() const = 0;

    /// Why the last Host or Join failed, why the link was refused, or why it ended: one line
    /// for a lobby's status line; "" when nothing went wrong.
    const std::string& LastError() const { return m_lastError; }

    /// What this device shows in the handshake: the version of the race messages it speaks and
    /// the game's version ("0.1.0"). Both must equal the other side's.
    void SetIdentity(std::uint16_t protocol, std::string gameVersion);
    std::uint16_t Protocol() const { return m_protocol; }
    const std::string& GameVersion() const { return m_gameVersion; }

    /// Links on this machine only: hosting listens on 127.0.0.1 alone, joining takes only
    /// 127.x.x.x addresses and the own address is 127.0.0.1, so that a run can never send
    /// anything to another device (headless runs: tests and scripts). Off unless set.
    void SetThisMachineOnly(bool only) { m_thisMachineOnly = only; }
    bool ThisMachineOnly() const { return m_thisMachineOnly; }

    /// The port the lobby hosts on and joins to: kDefaultRacePort unless the game was told
    /// another one (0: hosting picks a free port).
    std::uint16_t RacePort() const { return m_racePort; }
    void SetRacePort(std::uint16_t port) { m_racePort = port; }

protected:
    void SetLastError(std::string error) { m_lastError = std::move(error); }

private:
    std::vector<ConnectionListener*> m_listeners;
    std::string m_lastError;
    std::uint16_t m_protocol = 0;
    std::string m_gameVersion;
    std::uint16_t m_racePort = kDefaultRacePort;
    bool m_thisMachineOnly = false;
};

/// A transport without a network: Host and Join fail with a clear reason; scripted events are
/// still delivered (Raise), so every reaction to them can be played and tested.
std::unique_ptr<Transport> CreateOfflineTransport();

/// The transport of this build: over the local network (UDP, on ENet), or the offline one in a
/// build without a network. Its warnings go to `log`, which must outlive it.
std::unique_ptr<Transport> CreateNetworkTransport(Log& log);

}
