#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/// The game's one random source (xoshiro256**), seeded once per run; the same seed gives the
/// same game. Every draw is uniform.
class Random
{
public:
    explicit Random(std::uint64_t seed = 1);
    void Seed(std::uint64_t seed);

    /// An integer from `first` to `last`, both included (Range(-500, 499) can give both ends).
    int Range(int first, int last);
    /// A real number from `lo` to `hi`, both ends included.
    float RangeReal(float lo, float hi);
    /// A real number from 0 to 1, both ends included.
    float Unit();
    std::uint64_t Next();

    /// The whole state of the source: a source given it back draws what this one draws next.
    using State = std::array<std::uint64_t, 4>;
    State GetState() const;
    /// Puts the source in `state`; an all-zero state (which would draw only zeros) seeds it as
    /// Seed(0) does instead.
    void SetState(const State& state);

private:
    State m_state{};
};

/// `bytes` bytes from the system's source of unpredictable numbers (not the game's seeded one),
/// as lower-case hexadecimal digits: a secret such as the club's player key.
std::string SecretHex(std::size_t bytes);

}
