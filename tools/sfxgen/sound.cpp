/*
 * Turns a generated clip into the bytes of a WAV file, as plain 16-bit PCM or as 4-bit IMA ADPCM,
 * and writes bytes to disk. Both encoders pass each float through ToPcm16 and build the header
 * with the little-endian Put helpers, which append to a vector, so the order of the calls is the
 * file layout. The ADPCM encoder compresses the data first, because its header needs the final
 * size.
 */
#include "sfxgen/sound.h"

#include "platform/audio/ima_adpcm.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace sfxgen {

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFFU));
    out.push_back(static_cast<std::uint8_t>((v >> 8U) & 0xFFU));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFFU);
    PutU16(out, v >> 16U);
}

// The array bound admits only four-character tags; the terminating zero is not written.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The code that brings the decoder's sample nearest to `target`, applied to `state` as the
// decoder applies it.
int EncodeIma(platform::ima::State& state, int target)
{
    const int step = state.Step();
    int diff = target - state.sample;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // Bits 4, 2 and 1 stand for a whole, a half and a quarter step, taken greedily. With step 16
    // and a difference of −21, the code is 8 + 4 + 1 = 13.
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2)
        code |= 1;
    // The next difference is measured from the decoded value, not the true input, so rounding
    // errors don't pile up.
    state.Apply(code);
    return code;
}

}

std::int16_t ToPcm16(float sample)
{
    const double scaled = std::round(static_cast<double>(sample) * 32767.0);
    // Clamping must come before the cast, as converting an out-of-range double to an integer is
    // undefined.
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

std::vector<std::uint8_t> EncodeWav(const Sound& sound)
{
    constexpr std::uint32_t kBytesPerSample = 2;
    const auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * kBytesPerSample);
    const auto rate = static_cast<std::uint32_t>(sound.sampleRate);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 + 24 + 8 = 36 before the samples.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, 1); // mono
    PutU32(out, rate);
    PutU32(out, rate * kBytesPerSample);
    PutU16(out, kBytesPerSample);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (float s : sound.samples)
        PutU16(out, static_cast<std::uint16_t>(ToPcm16(s)));
    return out;
}

std::vector<std::uint8_t> EncodeImaAdpcmWav(const Sound& sound)
{
    constexpr std::uint32_t kHeader = 4;
    constexpr std::uint32_t kSamplesPerBlock = (kImaBlockBytes - kHeader) * 2 + 1;
    std::vector<std::uint8_t> data;
    platform::ima::State state;
    for (std::size_t start = 0; start < sound.samples.size(); start += kSamplesPerBlock) {
        const std::size_t end = std::min(sound.samples.size(), start + kSamplesPerBlock);
        // Each block starts afresh from its first sample, exact, and the step index so far.
        state.sample = ToPcm16(sound.samples[start]);
        PutU16(data, static_cast<std::uint16_t>(state.sample));
        data.push_back(static_cast<std::uint8_t>(state.index));
        data.push_back(0);
        for (std::size_t i = start + 1; i < end; i += 2) {
            const int low = EncodeIma(state, ToPcm16(sound.samples[i]));
            // An odd sample at the end leaves the high nibble zero; the 'fact' count excludes it.
            const int high = i + 1 < end ? EncodeIma(state, ToPcm16(sound.samples[i + 1])) : 0;
            data.push_back(static_cast<std::uint8_t>(low | (high << 4)));
        }
    }
    const auto dataBytes = static_cast<std::uint32_t>(data.size());
    const auto rate = static_cast<std::uint32_t>(sound.sampleRate);
    std::vector<std::uint8_t> out;
    out.reserve(60 + dataBytes + 1);
    PutTag(out, "RIFF");
    // A pad byte after odd-sized data counts here but not in the 'data' size.
    PutU32(out, 52 + dataBytes + (dataBytes & 1U));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 20);
    PutU16(out, 0x11); // IMA ADPCM
    PutU16(out, 1);    // mono
    PutU32(out, rate);
    // Multiplying first keeps precision: 22050 * 1024 / 2041 gives 11062.
    PutU32(out, rate * kImaBlockBytes / kSamplesPerBlock);
    PutU16(out, kImaBlockBytes);
    PutU16(out, 4);
    // Size of the format extension, which holds just the samples per block.
    PutU16(out, 2);
    PutU16(out, kSamplesPerBlock);
    PutTag(out, "fact");
    PutU32(out, 4);
    PutU32(out, static_cast<std::uint32_t>(sound.samples.size()));
    PutTag(out, "data");
    PutU32(out, dataBytes);
    out.insert(out.end(), data.begin(), data.end());
    if (dataBytes & 1U)
        out.push_back(0);
    return out;
}

bool WriteFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}
