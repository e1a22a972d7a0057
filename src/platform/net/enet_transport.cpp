#include "platform/net/enet_transport.h"

#include "platform/core/log.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <array>
#include <deque>
#include <string>

namespace platform {
namespace {

// A host takes one player and, beside it, one more connection at a time, only to tell it that
// the host is busy.
constexpr std::size_t kHostPeers = 2;
// Channel 0 carries the handshake and the reliable race messages, channel 1 the unreliable ones.
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kUnreliableChannel = 1;
constexpr std::size_t kChannels = 2;
// The largest packet either side takes: a handshake is at most 39 bytes, a race message
// kMaxMessageBytes. ENet's own default is 32 MB.
constexpr std::size_t kMaxPacketBytes = 128;
// What the other side may have in flight towards this device at once (ENet's default: 32 MB).
constexpr std::size_t kMaxWaitingBytes = 16 * 1024;
// A side that acknowledges nothing for this long is dropped, milliseconds: long enough for a
// busy phone's Wi-Fi, short enough that the one left behind is not kept waiting.
constexpr enet_uint32 kTimeoutMinimumMs = 3000;
constexpr enet_uint32 kTimeoutMaximumMs = 6000;
// A side that has not shown its versions this long after connecting is dropped, milliseconds.
constexpr enet_uint32 kHandshakeTimeoutMs = 5000;

// The handshake: "DRAG", the protocol (16 bits, little-endian), the game version's length and
// its bytes.
constexpr std::array<enet_uint8, 4> kMagic = {'D', 'R', 'A', 'G'};
constexpr std::size_t kHelloHeaderBytes = kMagic.size() + 3;

// Why a side ends a link, carried by ENet's disconnect; a timeout carries 0.
enum Reason : enet_uint32
{
    kLeft = 1,
    kRefusedVersion = 2,
    kNotThisGame = 3,
    kBusy = 4,
};

struct Hello
{
    std::uint16_t protocol = 0;
    std::string version;
};

std::vector<enet_uint8> EncodeHello(std::uint16_t protocol, const std::string& version)
{
    const std::size_t length = std::min(version.size(), kMaxGameVersionBytes);
    std::vector<enet_uint8> bytes(kMagic.begin(), kMagic.end());
    bytes.push_back(static_cast<enet_uint8>(protocol & 0xFF));
    bytes.push_back(static_cast<enet_uint8>(protocol >> 8));
    bytes.push_back(static_cast<enet_uint8>(length));
    bytes.insert(bytes.end(), version.begin(), version.begin() + static_cast<long>(length));
    return bytes;
}

std::optional<Hello> DecodeHello(const enet_uint8* data, std::size_t size)
{
    if (size < kHelloHeaderBytes || !std::equal(kMagic.begin(), kMagic.end(), data))
        return std::nullopt;
    const std::size_t length = data[6];
    if (length > kMaxGameVersionBytes || size != kHelloHeaderBytes + length)
        return std::nullopt;
    Hello hello;
    hello.protocol = static_cast<std::uint16_t>(data[4] | (data[5] << 8));
    for (std::size_t i = 0; i < length; ++i) {
        const enet_uint8 c = data[kHelloHeaderBytes + i];
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        hello.version += static_cast<char>(c);
    }
    return hello;
}

// An address one device can send to: not "any", not a broadcast, not a multicast group.
bool Unicast(enet_uint32 networkOrder)
{
    const std::uint32_t a = ntohl(networkOrder);
    return a != 0 && a != 0xFFFFFFFFu && (a >> 28) != 0xE;
}

// 10/8, 172.16/12, 192.168/16: where a phone or a PC on a home network sits.
bool Private(std::uint32_t a)
{
    return (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8;
}

int s_enetUsers = 0;

class EnetTransport final : public Transport
{
public:
    explicit EnetTransport(Log& log) : m_log(log)
    {
        m_initialised = s_enetUsers > 0 || enet_initialize() == 0;
        if (m_initialised)
            ++s_enetUsers;
        else
            m_log.Warn("the network could not be started: races over the local network are off");
    }

    ~EnetTransport() override
    {
        Leave();
        if (m_initialised && --s_enetUsers == 0)
            enet_deinitialize();
    }

    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    bool Available() const override { return m_initialised; }

    bool Host(std::uint16_t port) override
    {
        Restart();
        if (!m_initialised) {
            SetLastError("the network could not be started on this device");
            return false;
        }
        ENetAddress address{};
        address.host = ThisMachineOnly() ? htonl(INADDR_LOOPBACK) : ENET_HOST_ANY;
        address.port = port;
        m_host = enet_host_create(&address, kHostPeers, kChannels, 0, 0);
        if (!m_host) {
            SetLastError("cannot host a race on port " + std::to_string(port) +
                         ": another program may be using it");
            return false;
        }
        Configure();
        // A second device on one address (two games on one machine) is told it is busy too.
        m_host->duplicatePeers = kHostPeers;
        m_hosting = true;
        Raise(ConnectionEvent::HostingStarted);
        return true;
    }

    bool Join(std::string_view address, std::uint16_t port) override
    {
        Restart();
        if (!m_initialised) {
            SetLastError("the network could not be started on this device");
            return false;
        }
        const std::string text(address);
        ENetAddress target{};
        if (enet_address_set_host_ip(&target, text.c_str()) != 0 || !Unicast(target.host)) {
            SetLastError("\"" + text + "\" is not the address of a device, such as 192.168.1.20");
            return false;
        }
        if (ThisMachineOnly() && (ntohl(target.host) >> 24) != 127) {
            SetLastError("this run races on this machine only: join 127.0.0.1");
            return false;
        }
        if (port == 0) {
            SetLastError("joining needs the port the host races on (--race-port)");
            return false;
        }
        target.port = port;
        m_host = enet_host_create(nullptr, 1, kChannels, 0, 0);
        if (!m_host) {
            SetLastError("cannot open a connection on this device");
            return false;
        }
        Configure();
        m_peer = enet_host_connect(m_host, &target, kChannels, 0);
        if (!m_peer) {
            Leave();
            SetLastError("cannot open a connection on this device");
            return false;
        }
        enet_peer_timeout(m_peer, 0, kTimeoutMinimumMs, kTimeoutMaximumMs);
        m_link = Link::Connecting;
        m_target = text + ":" + std::to_string(port);
        return true;
    }

    void Leave() override
    {
        ++m_generation;
        m_pending.clear();
        if (m_host) {
            // One unsequenced goodbye, sent at once: the other side need not wait for a timeout.
            if (m_peer)
                enet_peer_disconnect_now(m_peer, kLeft);
            CountWire();
            enet_host_destroy(m_host);
        }
        m_host = nullptr;
        m_peer = nullptr;
        m_link = Link::None;
        m_hosting = false;
        m_inbox.clear();
    }

    bool Hosting() const override { return m_hosting; }
    std::uint16_t HostedPort() const override { return m_hosting ? m_host->address.port : 0; }
    bool Connected() const override { return m_link == Link::Linked; }

    std::string OwnAddress() const override
    {
        if (ThisMachineOnly())
            return "127.0.0.1";
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return "";
        std::string best;
        int bestRank = 0;
        for (const ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
                (a->ifa_flags & IFF_LOOPBACK))
                continue;
            const in_addr in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
            // A private address is the one the other device on a home network can reach.
            const int rank = Private(ntohl(in.s_addr)) ? 2 : 1;
            char text[INET_ADDRSTRLEN] = {};
            if (rank > bestRank && inet_ntop(AF_INET, &in, text, sizeof text)) {
                best = text;
                bestRank = rank;
            }
        }
        freeifaddrs(list);
        return best;
    }

    bool Send(std::span<const std::uint8_t> message, Delivery delivery) override
    {
        if (m_link != Link::Linked || message.empty() || message.size() > kMaxMessageBytes)
            return false;
        const bool reliable = delivery == Delivery::Reliable;
        ENetPacket* packet = enet_packet_create(message.data(), message.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!packet)
            return false;
        if (enet_peer_send(m_peer, reliable ? kReliableChannel : kUnreliableChannel, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        ++m_stats.messagesSent;
        m_stats.bytesSent += message.size();
        return true;
    }

    bool Receive(std::vector<std::uint8_t>& message) override
    {
        if (m_inbox.empty())
            return false;
        message = std::move(m_inbox.front());
        m_inbox.pop_front();
        ++m_stats.messagesReceived;
        m_stats.bytesReceived += message.size();
        return true;
    }

    TransportStats Stats() const override
    {
        TransportStats stats = m_stats;
        if (m_host) {
            stats.wireBytesSent += m_host->totalSentData;
            stats.wireBytesReceived += m_host->totalReceivedData;
        }
        return stats;
    }

    void EndFrame() override { Service(); }

private:
    enum class Link
    {
        None,
        // A joiner waiting for the host to answer.
        Connecting,
        // Linked by ENet, waiting for the other side's versions.
        Handshake,
        Linked,
        // This side refused the other and waits for the goodbye to go out.
        Closing,
    };

    // Ends what this device had and starts counting afresh, for Host and Join.
    void Restart()
    {
        Leave();
        m_stats = {};
        SetLastError("");
    }

    void Configure()
    {
        m_host->maximumPacketSize = kMaxPacketBytes;
        m_host->maximumWaitingData = kMaxWaitingBytes;
        m_host->duplicatePeers = 1;
    }

    // ENet's 32-bit counters are moved into the 64-bit totals before they can wrap.
    void CountWire()
    {
        m_stats.wireBytesSent += m_host->totalSentData;
        m_stats.wireBytesReceived += m_host->totalReceivedData;
        m_host->totalSentData = 0;
        m_host->totalReceivedData = 0;
    }

    void Service()
    {
        const std::uint64_t generation = m_generation;
        ENetEvent event;
        while (m_host && enet_host_service(m_host, &event, 0) > 0) {
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                OnConnect(event.peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnPacket(event.peer, *event.packet, event.channelID);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                OnDisconnect(event.peer, event.data);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
            }
        }
        if (m_host && m_link == Link::Handshake &&
            enet_time_get() - m_connectedAt > kHandshakeTimeoutMs)
            Refuse(kNotThisGame, m_hosting ? "Refused a connection that is not this game"
                                           : "Refused: the host is not this game");
        if (m_host) {
            enet_host_flush(m_host);
            CountWire();
        }
        // Heard after the ENet calls: a reaction may Leave or Host, which replaces the host.
        std::vector<ConnectionEvent> events;
        events.swap(m_pending);
        for (ConnectionEvent e : events)
            if (generation == m_generation)
                Raise(e);
    }

    void OnConnect(ENetPeer* peer)
    {
        if (m_peer && m_peer != peer) {
            // Said at once and forgotten: the slot is free for the next one.
            enet_peer_disconnect_now(peer, kBusy);
            return;
        }
        m_peer = peer;
        enet_peer_timeout(peer, 0, kTimeoutMinimumMs, kTimeoutMaximumMs);
        m_link = Link::Handshake;
        m_connectedAt = enet_time_get();
        const std::vector<enet_uint8> hello = EncodeHello(Protocol(), GameVersion());
        if (ENetPacket* packet =
                enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE);
            packet && enet_peer_send(peer, kReliableChannel, packet) != 0)
            enet_packet_destroy(packet);
    }

    void OnPacket(ENetPeer* peer, const ENetPacket& packet, enet_uint8 channel)
    {
        if (peer != m_peer) {
            ++m_stats.dropped;
            return;
        }
        if (m_link == Link::Handshake) {
            // A state sent right after the other side's handshake may overtake it.
            if (channel != kReliableChannel) {
                ++m_stats.dropped;
                return;
            }
            const std::optional<Hello> hello = DecodeHello(packet.data, packet.dataLength);
            if (!hello)
                Refuse(kNotThisGame, m_hosting ? "Refused a connection that is not this game"
                                               : "Refused: the host is not this game");
            else if (hello->protocol != Protocol() || hello->version != GameVersion())
                Refuse(kRefusedVersion, VersionLine(*hello));
            else {
                m_link = Link::Linked;
                m_pending.push_back(m_hosting ? ConnectionEvent::PlayerJoined
                                              : ConnectionEvent::ConnectedToHost);
            }
            return;
        }
        if (m_link != Link::Linked || packet.dataLength == 0 ||
            packet.dataLength > kMaxMessageBytes || m_inbox.size() >= kMaxUnreadMessages) {
            ++m_stats.dropped;
            return;
        }
        m_inbox.emplace_back(packet.data, packet.data + packet.dataLength);
    }

    // Both sides' game versions, or, between two builds of one version, their protocols.
    std::string VersionLine(const Hello& theirs) const
    {
        const bool sameVersion = theirs.version == GameVersion();
        const std::string other = sameVersion ? "protocol " + std::to_string(theirs.protocol)
                                              : "version " + theirs.version;
        const std::string mine =
            sameVersion ? "protocol " + std::to_string(Protocol()) : "version " + GameVersion();
        return m_hosting ? "Refused a player with game " + other + "; this game is " + mine
                         : "Refused: the host has game " + other + "; this game is " + mine;
    }

    void Refuse(Reason reason, std::string line)
    {
        SetLastError(std::move(line));
        enet_peer_disconnect_later(m_peer, reason);
        m_link = Link::Closing;
        m_pending.push_back(ConnectionEvent::Refused);
    }

    void OnDisconnect(ENetPeer* peer, enet_uint32 reason)
    {
        if (peer != m_peer)
            return;
        switch (m_link) {
        case Link::Connecting:
            SetLastError("No game answered at " + m_target);
            m_pending.push_back(ConnectionEvent::ConnectionLost);
            break;
        case Link::Handshake:
            if (reason == kRefusedVersion || reason == kNotThisGame) {
                SetLastError(m_hosting ? "Refused a player with another version of the game"
                                       : "Refused by the host: it has another version of the "
                                         "game");
                m_pending.push_back(ConnectionEvent::Refused);
            } else if (!m_hosting) {
                SetLastError(reason == kBusy ? "The host already has another player"
                                             : "The host closed the connection");
                m_pending.push_back(ConnectionEvent::ConnectionLost);
            }
            break;
        case Link::Linked:
            if (m_hosting) {
                SetLastError(reason == kLeft ? "The other player has left."
                                             : "The connection to the other player was lost.");
                m_pending.push_back(ConnectionEvent::PlayerLeft);
            } else {
                SetLastError(reason == kLeft ? "The host has left."
                                             : "The connection to the host was lost.");
                m_pending.push_back(ConnectionEvent::ConnectionLost);
            }
            break;
        case Link::Closing:
        case Link::None:
            break;
        }
        EndPeer();
    }

    // Forgets the other side: a host waits for the next player, a joiner's connection goes.
    void EndPeer()
    {
        m_peer = nullptr;
        m_link = Link::None;
        m_inbox.clear();
        if (!m_hosting && m_host) {
            CountWire();
            enet_host_destroy(m_host);
            m_host = nullptr;
        }
    }

    Log& m_log;
    bool m_initialised = false;
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
    bool m_hosting = false;
    Link m_link = Link::None;
    enet_uint32 m_connectedAt = 0;
    // "address:port" of the host being joined, for the line when nobody answers.
    std::string m_target;
    std::deque<std::vector<std::uint8_t>> m_inbox;
    TransportStats m_stats;
    // Events found while servicing, heard once ENet is done.
    std::vector<ConnectionEvent> m_pending;
    // Changes with every Leave (so with every Host and Join): events of an ended link are
    // not heard.
    std::uint64_t m_generation = 0;
};

}

std::unique_ptr<Transport> CreateEnetTransport(Log& log)
{
    return std::make_unique<EnetTransport>(log);
}

}
