#pragma once

// IMA ADPCM, the code the game's songs are stored in (a quarter of the bytes of 16-bit PCM):
// each 4-bit code moves the sample by a step from a table, and the step index follows the
// code's size. The game's WAV reader decodes with it and the build's sound generator encodes
// with it, so that both apply a code the same way. Needs nothing but the standard library.

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform::ima {

inline constexpr std::array<int, 89> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr std::array<int, 8> kIndexMoves = {-1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr int kLastIndex = static_cast<int>(kSteps.size()) - 1;

/// What a decoder knows between two codes: the last sample and the step index (0 to
/// kLastIndex).
struct State
{
    int sample = 0;
    int index = 0;

    int Step() const { return kSteps[static_cast<std::size_t>(index)]; }

    /// Moves the sample and the step index by one 4-bit code (bit 3: down).
    void Apply(int code)
    {
        const int step = Step();
        int move = step >> 3;
        if (code & 4)
            move += step;
        if (code & 2)
            move += step >> 1;
        if (code & 1)
            move += step >> 2;
        sample = std::clamp(sample + ((code & 8) ? -move : move), -32768, 32767);
        index = std::clamp(index + kIndexMoves[static_cast<std::size_t>(code & 7)], 0, kLastIndex);
    }
};

}
