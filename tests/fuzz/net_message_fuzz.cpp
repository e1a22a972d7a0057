// Feeds arbitrary bytes to a networked race's checks as what the other player's game sends: a
// run of messages, each a length byte (0 to 64) and that many bytes, the first byte choosing
// whether this device hosts. Whatever arrives, each message is refused and counted, with one
// line saying why, or accepted; an accepted message holds only what the checks allow and is
// exactly the bytes that encode it. Never a crash, a hang or undefined behaviour.
#include "race/net_messages.h"
#include "race/net_session.h"

#include "platform/net/transport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

// The director's list and the other player's car, as the game would know them.
constexpr int kCars = 5;

race::NetLimits PeerCar()
{
    race::NetLimits limits;
    limits.variants = {3, 1, 4, 3, 3, 2};
    limits.rims = 6;
    limits.decals = 10;
    return limits;
}

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

bool Within(float v, float lo, float hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

void CheckAccepted(const race::NetMessage& message)
{
    using namespace race::net_limits;
    const race::NetLimits car = PeerCar();
    if (const auto* hello = std::get_if<race::NetHello>(&message)) {
        Require(hello->car >= 0 && hello->car < kCars && hello->stake >= 0);
    } else if (const auto* tuning = std::get_if<race::NetTuning>(&message)) {
        const int indices[] = {tuning->f, tuning->r, tuning->s, tuning->w, tuning->h, tuning->t};
        for (std::size_t i = 0; i < 6; ++i)
            Require(indices[i] >= 0 && indices[i] < car.variants[i]);
        Require(tuning->rim >= 0 && tuning->rim < car.rims);
    } else if (const auto* colors = std::get_if<race::NetColors>(&message)) {
        for (float v : {colors->body.x, colors->body.y, colors->body.z, colors->neon.x,
                        colors->neon.y, colors->neon.z})
            Require(Within(v, 0.0f, 1.0f));
    } else if (const auto* decal = std::get_if<race::NetDecal>(&message)) {
        Require(decal->index >= 0 && decal->index < car.decals);
        Require(Within(decal->pos.x, -kMaxAbsDecalOffset, kMaxAbsDecalOffset) &&
                Within(decal->pos.y, -kMaxAbsDecalOffset, kMaxAbsDecalOffset) &&
                Within(decal->scale, 0.0f, kMaxDecalScale) && decal->scale > 0.0f &&
                Within(decal->rot, -kMaxAbsDecalRotation, kMaxAbsDecalRotation));
    } else if (const auto* state = std::get_if<race::NetState>(&message)) {
        Require(state->race <= state->step && state->finish <= state->race);
        Require(Within(state->position.x, kMinX, kMaxX) &&
                Within(state->position.y, -kMaxAbsY, kMaxAbsY) &&
                Within(state->angle, -kMaxAbsAngle, kMaxAbsAngle) &&
                Within(state->velocity.x, -kMaxAbsVelocity, kMaxAbsVelocity) &&
                Within(state->velocity.y, -kMaxAbsVelocity, kMaxAbsVelocity) &&
                Within(state->pitch, 0.0f, kMaxPitch));
        Require(state->backFires <= kMaxEffects && state->blowOffs <= kMaxEffects &&
                state->nitrous <= kMaxEffects);
    } else if (const auto* start = std::get_if<race::NetStart>(&message)) {
        Require(start->stake >= 0);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    race::NetSession session((data[0] & 1) != 0, 100, kCars, 400.0f);
    std::uint32_t step = 1000;
    int refused = 0;
    std::size_t at = 1;
    while (at < size) {
        const std::size_t length =
            std::min<std::size_t>(data[at] % (platform::kMaxMessageBytes + 1), size - at - 1);
        ++at;
        const std::span<const std::uint8_t> bytes(data + at, length);
        at += length;
        std::string why;
        const std::optional<race::NetMessage> message = session.Receive(bytes, step++, why);
        if (!message && why.empty()) {
            // A state that overtook the hello: dropped without counting.
            Require(!session.PeerKnown() && session.BadMessages() == refused);
            continue;
        }
        if (!message) {
            Require(!why.empty() && why.find('\n') == std::string::npos);
            Require(session.BadMessages() == ++refused);
            continue;
        }
        CheckAccepted(*message);
        Require(race::Encode(*message) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (std::holds_alternative<race::NetHello>(*message))
            session.SetPeerCar(PeerCar());
        if (std::holds_alternative<race::NetStart>(*message))
            session.Start();
    }
    const std::optional<int> stake = session.AgreedStake();
    Require(!stake || (*stake >= 0 && *stake <= 100));
    session.Raced(step, true);
    (void)session.AgreedWin();
    return 0;
}
