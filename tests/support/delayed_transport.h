#pragma once

#include "platform/core/world.h"
#include "platform/net/transport.h"

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// The game's own transport with a delay added inside this process: every race message the
/// other side sends is handed to the game `delay` seconds of game time after it arrived, as if
/// the network were that much slower. Everything else (events, hosting, joining, sending) goes
/// straight through. Set as the world's Transport service in place of the real one, which stays
/// among the world's systems and keeps the link.
class DelayedTransport final : public platform::Transport, private platform::ConnectionListener
{
public:
    DelayedTransport(platform::Transport& inner, const platform::World& world, double delay)
        : m_inner(inner), m_world(world), m_delay(delay)
    {
        m_inner.Listen(*this);
    }
    ~DelayedTransport() override
    {
        if (!m_innerGone)
            m_inner.Forget(*this);
    }
    /// The game that owned the inner transport has freed it: nothing of it may be touched again.
    void InnerGone() { m_innerGone = true; }

    bool Available() const override { return m_inner.Available(); }
    bool Host(std::uint16_t port) override { return Cleared(m_inner.Host(port)); }
    bool Join(std::string_view address, std::uint16_t port) override
    {
        return Cleared(m_inner.Join(address, port));
    }
    void Leave() override
    {
        m_inner.Leave();
        m_waiting.clear();
    }
    bool Hosting() const override { return m_inner.Hosting(); }
    std::uint16_t HostedPort() const override { return m_inner.HostedPort(); }
    bool Connected() const override { return m_inner.Connected(); }
    std::string OwnAddress() const override { return m_inner.OwnAddress(); }
    bool Send(std::span<const std::uint8_t> message, platform::Delivery delivery) override
    {
        return m_inner.Send(message, delivery);
    }
    bool Receive(std::vector<std::uint8_t>& message) override
    {
        std::vector<std::uint8_t> arrived;
        while (m_inner.Receive(arrived))
            m_waiting.push_back({m_world.Time() + m_delay, std::move(arrived)});
        if (m_waiting.empty() || m_waiting.front().first > m_world.Time() + 1e-9)
            return false;
        message = std::move(m_waiting.front().second);
        m_waiting.pop_front();
        return true;
    }
    platform::TransportStats Stats() const override { return m_inner.Stats(); }

private:
    void OnConnectionEvent(platform::ConnectionEvent event) override
    {
        SetLastError(m_inner.LastError());
        Raise(event);
    }
    bool Cleared(bool started)
    {
        m_waiting.clear();
        SetLastError(m_inner.LastError());
        return started;
    }

    platform::Transport& m_inner;
    bool m_innerGone = false;
    const platform::World& m_world;
    double m_delay;
    // Arrived messages and the game time at which the game may have them, seconds.
    std::deque<std::pair<double, std::vector<std::uint8_t>>> m_waiting;
};

}
