/*
 * Draws repeatable pseudo-random numbers from a four-word state, and separately makes hexadecimal
 * secrets from std::random_device. Seed fills the state through SplitMix, Next advances it, and
 * the integer and real draws all go through Next. The order and number of draws therefore decide
 * what later draws give.
 */
#include "platform/core/random.h"

#include <cassert>
#include <random>

namespace platform {
namespace {

std::uint64_t SplitMix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// `k` must be 1 to 63, since a shift by 64 is undefined.
std::uint64_t Rotl(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

}

Random::Random(std::uint64_t seed)
{
    Seed(seed);
}

void Random::Seed(std::uint64_t seed)
{
    // SplitMix advances the local copy of `seed`, so each word comes from a different step.
    for (auto& s : m_state)
        s = SplitMix(seed);
}

Random::State Random::GetState() const
{
    return m_state;
}

void Random::SetState(const State& state)
{
    if (state == State{})
        Seed(0);
    else
        m_state = state;
}

std::uint64_t Random::Next()
{
    // The result is taken from the state before the lines below change it.
    const std::uint64_t result = Rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = Rotl(m_state[3], 45);
    return result;
}

int Random::Range(int first, int last)
{
    assert(first <= last);
    // Widened before subtracting: the full int range gives a span of 2^32, which would overflow an
    // int.
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(last) - first) + 1;
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t x = Next();
    while (x >= limit)
        x = Next();
    return static_cast<int>(static_cast<std::int64_t>(first) + static_cast<std::int64_t>(x % span));
}

float Random::Unit()
{
    // 24 random bits over 2^24 - 1 steps: 0.0 and 1.0 are both reachable.
    constexpr float kSteps = 16777215.0f;
    return static_cast<float>(Next() >> 40) / kSteps;
}

float Random::RangeReal(float lo, float hi)
{
    if (hi <= lo)
        return lo;
    const float v = lo + (hi - lo) * Unit();
    // Rounding in the line above may land just past `hi`.
    return v > hi ? hi : v;
}

}

namespace platform {

std::string SecretHex(std::size_t bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string out;
    out.reserve(bytes * 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned byte = source() & 0xffu;
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

}
