#pragma once

#include "race/net_messages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace race {

/// The rules of one networked race as this device sees them, without the game world: which
/// message the other player may send when, the stake both agreed, and the result both sides
/// reach from the two crossing times.
///
/// The result: each side counts race steps from its own start (the two starts lie within one
/// step of each other) and reports the step at which its car crossed the finish. The lower
/// count wins; equal counts go to the host. A side that has crossed also wins once the other
/// side reports a race step at or past that count without having crossed. Both sides reach
/// the same result from the same two counts, so they never both win or both lose.
class NetSession
{
public:
    /// Bad messages after which the other player is dropped.
    static constexpr int kBadMessagesToDrop = 16;
    /// How old a pong's step may be, steps (a minute): older ones answer no ping of this race.
    static constexpr std::uint32_t kMaxRoundTripSteps = 3000;

    /// `hosting`: this device hosts (and starts) the race; `ownStake`: the stake this player
    /// set, dollars; `cars`: templates in the director's list.
    NetSession(bool hosting, int ownStake, int cars);

    /// Checks one received message: against the decoder's rules and against what this race
    /// has seen so far (a second hello, looks before the car, a start from the joiner or for
    /// another stake, a state older than the last). An accepted message updates the session
    /// and is returned; a refused one is counted, with `why` set.
    std::optional<NetMessage> Receive(std::span<const std::uint8_t> bytes, std::uint32_t localStep,
                                      std::string& why);
    /// The other player's car has been made with these lists: its looks may come now.
    void SetPeerCar(const NetLimits& carLimits);

    int BadMessages() const { return m_bad; }
    /// The other player keeps sending bad messages: time to drop them.
    bool Misbehaving() const { return m_bad >= kBadMessagesToDrop; }
    bool Hosting() const { return m_hosting; }
    /// The other player's hello has arrived.
    bool PeerKnown() const { return m_peerStake.has_value(); }
    /// The smaller of the two players' stakes, once the other's is known: neither risks more
    /// than they set.
    std::optional<int> AgreedStake() const;

    /// The race has started on this side.
    void Start() { m_started = true; }
    bool Started() const { return m_started; }
    /// This side's car crossed the finish at race step `raceStep` (1 or more); later calls
    /// change nothing.
    void Crossed(std::uint32_t raceStep);
    std::optional<std::uint32_t> OwnFinish() const { return m_ownFinish; }
    /// The race step at which the other side's car crossed, once it has said so.
    std::optional<std::uint32_t> PeerFinish() const { return m_peerFinish; }
    /// Whether this side won, once the two crossing times decide it; empty until then.
    std::optional<bool> AgreedWin() const;

private:
    bool Accept(const NetMessage& message, std::uint32_t localStep, std::string& why);

    bool m_hosting;
    int m_ownStake;
    NetLimits m_limits;
    int m_bad = 0;
    std::optional<int> m_peerStake;
    bool m_tuningSeen = false;
    bool m_colorsSeen = false;
    std::vector<bool> m_decalsSeen;
    bool m_started = false;
    std::optional<std::uint32_t> m_lastStep;
    std::optional<std::uint32_t> m_ownFinish;
    std::optional<std::uint32_t> m_peerFinish;
    // The furthest race step the other side reported without having crossed.
    std::uint32_t m_peerRaceUncrossed = 0;
};

}
