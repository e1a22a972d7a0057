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
/// count wins; equal counts go to the host. The result is also decided when one side has
/// crossed and the other is known to be behind at that step: a side that has crossed wins
/// once the other side reports a race step at or past that count without having crossed, and
/// a side whose race clock passes the other's crossing without having crossed loses. Both
/// sides reach the same result from the same two counts, so they never both win or both lose;
/// once decided, a result never changes.
///
/// A crossing the other side reports must agree with its own car states: never before this
/// side's start nor further ahead of this side's race clock than the starts can lie apart, not
/// at or before a race step it reported without a crossing, with its car at the line, and not
/// sooner than the car could have got there from any state it sent (at the largest speed a
/// state may carry). Otherwise the state is refused and counted.
class NetSession
{
public:
    /// Bad messages after which the other player is dropped.
    static constexpr int kBadMessagesToDrop = 16;
    /// How old a pong's step may be, steps (a minute): older ones answer no ping of this race.
    static constexpr std::uint32_t kMaxRoundTripSteps = 3000;
    /// How far the other side's race clock may run ahead of this one's, steps: the two starts
    /// lie about a step apart; this leaves room for a round trip measured badly.
    static constexpr std::uint32_t kMaxRaceLeadSteps = 25;
    /// How far short of the line a car that reports its crossing may stand, world units: the
    /// two sides work out the line's place each with its own rounding.
    static constexpr float kLineTolerance = 0.5f;

    /// `hosting`: this device hosts (and starts) the race; `ownStake`: the stake this player
    /// set, dollars; `cars`: templates in the director's list; `finishDistance`: how far past
    /// its start point a car is when the finish is called, world units (the same strip on
    /// both devices).
    NetSession(bool hosting, int ownStake, int cars, float finishDistance);

    /// Checks one received message: against the decoder's rules and against what this race
    /// has seen so far (a second hello, looks before the car, a start from the joiner or for
    /// another stake, a state older than the last, a crossing its car states deny). An
    /// accepted message updates the session and is returned; a refused one is counted, with
    /// `why` set. A car state before the hello is dropped quietly: states travel unreliably
    /// and may overtake a hello that had to be sent again; nothing is returned, nothing is
    /// counted and `why` is left empty.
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
    /// This side's race clock reads `raceStep` (0 before the start); `crossed`: its car has
    /// crossed the finish (the first such step is its crossing). Once a step, before this
    /// side's state of that step goes out.
    void Raced(std::uint32_t raceStep, bool crossed);
    std::optional<std::uint32_t> OwnFinish() const { return m_ownFinish; }
    /// The race step at which the other side's car crossed, once it has said so.
    std::optional<std::uint32_t> PeerFinish() const { return m_peerFinish; }
    /// Whether this side won, once the result is decided; empty until then.
    std::optional<bool> AgreedWin() const { return m_result; }

private:
    bool Accept(const NetMessage& message, std::uint32_t localStep, std::string& why);
    bool AcceptState(const NetState& m, std::string& why);
    void Decide();

    bool m_hosting;
    int m_ownStake;
    float m_finishDistance;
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
    std::uint32_t m_ownRace = 0;
    // The furthest race step the other side reported without having crossed.
    std::uint32_t m_peerRaceUncrossed = 0;
    // The earliest race step at which the other car could reach the line, from its states.
    double m_peerEarliestCrossing = 0.0;
    std::optional<bool> m_result;
};

}
