/*
 * Judges the other player's messages and settles who won, without moving any car. Received bytes
 * go through the decoder to Accept, which compares them with what the session already holds and
 * hands car states on to AcceptState; an accepted message may complete the result, so Decide
 * follows. Raced feeds this side's clock and crossing into the same session and ends in Decide
 * too. A refusal gives its reason and changes nothing but the count of bad messages.
 */
#include "race/net_session.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

namespace race {
namespace {

// The furthest a car can travel in one step at the largest speed a state may carry.
constexpr double kMaxUnitsPerStep =
    static_cast<double>(net_limits::kMaxAbsVelocity) * platform::kStepSeconds;

std::string Units(float x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(x));
    return text;
}

}

// A negative own stake is taken as 0, which also keeps AgreedStake from rising above 0.
NetSession::NetSession(bool hosting, int ownStake, int cars, float finishDistance)
    : m_hosting(hosting), m_ownStake(std::max(ownStake, 0)), m_finishDistance(finishDistance)
{
    m_limits.cars = cars;
    // The other car stands at its start point when its race begins.
    m_peerEarliestCrossing = finishDistance / kMaxUnitsPerStep;
}

std::optional<NetMessage> NetSession::Receive(std::span<const std::uint8_t> bytes,
                                              std::uint32_t localStep, std::string& why)
{
    why.clear();
    std::optional<NetMessage> message = Decode(bytes, m_limits, why);
    // This return comes before the counting below, so an early state adds nothing to m_bad. Bytes
    // that failed to decode hold no message, skip this test and are counted.
    if (message && !m_peerStake && std::holds_alternative<NetState>(*message))
        return std::nullopt; // overtook the hello
    if (!message || !Accept(*message, localStep, why)) {
        ++m_bad;
        return std::nullopt;
    }
    Decide();
    return message;
}

void NetSession::SetPeerCar(const NetLimits& carLimits)
{
    // The car count given to the constructor is put back after carLimits has overwritten the whole
    // struct.
    const int cars = m_limits.cars;
    m_limits = carLimits;
    m_limits.cars = cars;
    m_limits.carKnown = true;
    // One flag per decal index, all cleared; a negative count gives no flags. Calling this again
    // forgets which decals have come.
    m_decalsSeen.assign(static_cast<std::size_t>(std::max(carLimits.decals, 0)), false);
}

bool NetSession::Accept(const NetMessage& message, std::uint32_t localStep, std::string& why)
{
    const auto refuse = [&why](std::string line) {
        why = std::move(line);
        return false;
    };
    // The last branch takes whatever type is not named before it and reads its step as a pong's,
    // so a new message type needs a branch of its own.
    return std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, NetHello>) {
                if (m_peerStake)
                    return refuse("a second hello");
                m_peerStake = m.stake;
                return true;
            } else if constexpr (std::is_same_v<T, NetTuning>) {
                if (m_tuningSeen)
                    return refuse("a second body kit");
                m_tuningSeen = true;
                return true;
            } else if constexpr (std::is_same_v<T, NetColors>) {
                if (m_colorsSeen)
                    return refuse("a second set of colours");
                m_colorsSeen = true;
                return true;
            } else if constexpr (std::is_same_v<T, NetDecal>) {
                const auto i = static_cast<std::size_t>(m.index);
                if (m_decalsSeen[i])
                    return refuse("decal " + std::to_string(m.index) + " a second time");
                m_decalsSeen[i] = true;
                return true;
            } else if constexpr (std::is_same_v<T, NetState>) {
                return AcceptState(m, why);
            } else if constexpr (std::is_same_v<T, NetStart>) {
                if (m_hosting)
                    return refuse("a start from the joining player: only the host starts");
                if (!m_peerStake)
                    return refuse("a start before the hello");
                // m_started is set by Start(), not by accepting this message. Until the caller has
                // called it, a second start passes this test and a reported crossing is refused.
                if (m_started)
                    return refuse("a second start");
                // The hello test above makes sure AgreedStake holds a value. With stakes of 500
                // here and 300 there, a start must name 300.
                if (m.stake != *AgreedStake())
                    return refuse("a start for a stake of " + std::to_string(m.stake) +
                                  " dollars, not the agreed " + std::to_string(*AgreedStake()));
                return true;
            } else if constexpr (std::is_same_v<T, NetPing>) {
                return true;
            } else {
                // The first test keeps the unsigned subtraction from wrapping. At local step 5000,
                // steps 2000 to 5000 pass and 1999 is refused.
                if (m.step > localStep || localStep - m.step > kMaxRoundTripSteps)
                    return refuse("a pong for step " + std::to_string(m.step) + " at step " +
                                  std::to_string(localStep));
                return true;
            }
        },
        message);
}

std::optional<int> NetSession::AgreedStake() const
{
    if (!m_peerStake)
        return std::nullopt;
    return std::min(m_ownStake, *m_peerStake);
}

bool NetSession::AcceptState(const NetState& m, std::string& why)
{
    const auto refuse = [&why](std::string line) {
        why = std::move(line);
        return false;
    };
    if (m_lastStep && m.step <= *m_lastStep)
        return refuse("a car state of step " + std::to_string(m.step) + " after one of step " +
                      std::to_string(*m_lastStep));
    // Once a crossing is stored, later states must repeat it; going back to 0 is refused as well.
    if (m_peerFinish && m.finish != *m_peerFinish)
        return refuse("a finish step of " + std::to_string(m.finish) + " after one of " +
                      std::to_string(*m_peerFinish));
    // The first crossing is tested in full before any field is written, so a refused one leaves no
    // trace in later checks.
    if (m.finish != 0 && !m_peerFinish) {
        const std::string crossing = "a crossing at race step " + std::to_string(m.finish);
        if (!m_started)
            return refuse(crossing + " before this race started");
        // With this side's clock at 100, a crossing at 125 passes and one at 126 does not.
        if (m.finish > m_ownRace + kMaxRaceLeadSteps)
            return refuse(crossing + " while this race is at step " + std::to_string(m_ownRace));
        if (m.finish <= m_peerRaceUncrossed)
            return refuse(crossing + " after a state of race step " +
                          std::to_string(m_peerRaceUncrossed) + " without one");
        if (m.position.x < m_finishDistance - kLineTolerance)
            return refuse(crossing + " with the car at x " + Units(m.position.x) +
                          ", short of the line at " + Units(m_finishDistance));
        // The added 1 allows a step of rounding: with an earliest crossing of 400.6, step 400
        // passes and 399 is refused.
        if (static_cast<double>(m.finish) + 1.0 < m_peerEarliestCrossing)
            return refuse(crossing + " sooner than its car could get to the line (race step " +
                          std::to_string(static_cast<long long>(m_peerEarliestCrossing)) + ")");
    }
    m_lastStep = m.step;
    if (m.finish != 0) {
        m_peerFinish = m.finish;
        return true;
    }
    m_peerRaceUncrossed = std::max(m_peerRaceUncrossed, m.race);
    const double toGo = static_cast<double>(m_finishDistance - m.position.x);
    // The largest bound is the strictest, so it is kept. A state at race step 100 with 50
    // full-speed steps to go gives 150; one at 120 with 40 to go raises it to 160.
    m_peerEarliestCrossing =
        std::max(m_peerEarliestCrossing, static_cast<double>(m.race) + toGo / kMaxUnitsPerStep);
    return true;
}

void NetSession::Raced(std::uint32_t raceStep, bool crossed)
{
    m_ownRace = std::max(m_ownRace, raceStep);
    // Step 0 cannot be stored as a crossing because a finish of 0 means "not crossed" in the
    // states. The crossing is set before Decide runs, so a car crossing at the same step as the
    // other reaches the tie rule instead of losing on the clock.
    if (crossed && !m_ownFinish && raceStep > 0)
        m_ownFinish = raceStep;
    Decide();
}

// If this car crossed at 500 and the other reported step 500 uncrossed, AcceptState refuses any
// later claim of 500 or less, so the win can be fixed without waiting for the other's crossing. On
// equal counts the host gets true and the joiner false.
void NetSession::Decide()
{
    if (m_result)
        return;
    if (m_ownFinish && m_peerFinish)
        m_result = *m_ownFinish < *m_peerFinish || (*m_ownFinish == *m_peerFinish && m_hosting);
    // The other car had not crossed by a race step at or past this one's crossing.
    else if (m_ownFinish && m_peerRaceUncrossed >= *m_ownFinish)
        m_result = true;
    // This car had not crossed by the other's crossing.
    else if (!m_ownFinish && m_peerFinish && m_ownRace >= *m_peerFinish)
        m_result = false;
}

}
