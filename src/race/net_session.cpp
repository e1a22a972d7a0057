/*
 * Judges the other player's messages in a networked race and works out the stake and the result.
 * Bytes pass through Decode and then Accept, which compares the message with what the session has
 * recorded and records what later checks need. The hello comes first, because states and starts
 * are refused without the peer's stake. SetPeerCar replaces the decoder's limits once the other
 * car exists. Crossed and the finish steps in received states then feed AgreedWin.
 */
#include "race/net_session.h"

#include <algorithm>
#include <type_traits>

namespace race {

NetSession::NetSession(bool hosting, int ownStake, int cars)
    : m_hosting(hosting), m_ownStake(std::max(ownStake, 0))
{
    m_limits.cars = cars;
}

std::optional<NetMessage> NetSession::Receive(std::span<const std::uint8_t> bytes,
                                              std::uint32_t localStep, std::string& why)
{
    // Decode failures and refusals by Accept land in the same counter, so Misbehaving() adds up
    // both kinds.
    std::optional<NetMessage> message = Decode(bytes, m_limits, why);
    if (!message || !Accept(*message, localStep, why)) {
        ++m_bad;
        return std::nullopt;
    }
    return message;
}

void NetSession::SetPeerCar(const NetLimits& carLimits)
{
    // The car count belongs to this session, not to one car, so it survives the replacement of the
    // limits.
    const int cars = m_limits.cars;
    m_limits = carLimits;
    m_limits.cars = cars;
    m_limits.carKnown = true;
    // One flag per decal of the new car, all cleared. A negative count becomes 0, since the cast
    // to size_t would turn it into a huge size.
    m_decalsSeen.assign(static_cast<std::size_t>(std::max(carLimits.decals, 0)), false);
}

// Each branch makes its checks before it records anything, so a refused message leaves the
// session's state as it was.
bool NetSession::Accept(const NetMessage& message, std::uint32_t localStep, std::string& why)
{
    const auto refuse = [&why](std::string line) {
        why = std::move(line);
        return false;
    };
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
                // Not range-checked here: m_decalsSeen has one entry per decal in the limits, so
                // this relies on the index already being within them.
                const auto i = static_cast<std::size_t>(m.index);
                if (m_decalsSeen[i])
                    return refuse("decal " + std::to_string(m.index) + " a second time");
                m_decalsSeen[i] = true;
                return true;
            } else if constexpr (std::is_same_v<T, NetState>) {
                if (!m_peerStake)
                    return refuse("a car state before the hello");
                if (m_lastStep && m.step <= *m_lastStep)
                    return refuse("a car state of step " + std::to_string(m.step) +
                                  " after one of step " + std::to_string(*m_lastStep));
                // A finish of 0 means not crossed. Once 2000 has been reported, later states must
                // repeat 2000; even a 0 is refused.
                if (m_peerFinish && m.finish != *m_peerFinish)
                    return refuse("a finish step of " + std::to_string(m.finish) +
                                  " after one of " + std::to_string(*m_peerFinish));
                m_lastStep = m.step;
                if (m.finish != 0)
                    m_peerFinish = m.finish;
                else
                    m_peerRaceUncrossed = std::max(m_peerRaceUncrossed, m.race);
                return true;
            } else if constexpr (std::is_same_v<T, NetStart>) {
                if (m_hosting)
                    return refuse("a start from the joining player: only the host starts");
                if (!m_peerStake)
                    return refuse("a start before the hello");
                if (m_started)
                    return refuse("a second start");
                if (m.stake != *AgreedStake())
                    return refuse("a start for a stake of " + std::to_string(m.stake) +
                                  " dollars, not the agreed " + std::to_string(*AgreedStake()));
                // Accepting a start records nothing; m_started changes in Start().
                return true;
            } else if constexpr (std::is_same_v<T, NetPing>) {
                return true;
            } else {
                // The first test keeps the unsigned subtraction from wrapping. At local step 5000,
                // pongs for steps 2000 to 5000 pass and 1999 is refused.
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

void NetSession::Crossed(std::uint32_t raceStep)
{
    // The first crossing stands. Step 0 is ignored because a finish of 0 stands for no crossing in
    // the messages.
    if (!m_ownFinish && raceStep > 0)
        m_ownFinish = raceStep;
}

std::optional<bool> NetSession::AgreedWin() const
{
    // No verdict comes before this side's own crossing, even if the peer has already finished.
    // With both at 1500, the host gets true and the joiner false.
    if (!m_ownFinish)
        return std::nullopt;
    if (m_peerFinish)
        return *m_ownFinish < *m_peerFinish || (*m_ownFinish == *m_peerFinish && m_hosting);
    // The other car had not crossed by a race step at or past this one's crossing.
    if (m_peerRaceUncrossed >= *m_ownFinish)
        return true;
    return std::nullopt;
}

}
