#include "platform/audio/audio.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace platform {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatImaAdpcm = 0x11;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2 to 15 of every WAVE_FORMAT_EXTENSIBLE sub-format GUID; bytes 0 and 1 hold the format
// tag (1 for PCM).
constexpr std::array<std::uint8_t, 14> kSubFormatGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string ChunkName(const std::uint8_t* p)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(p[i]);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "'" + name + "'";
}

// IMA ADPCM: each 4-bit code moves the sample by a step from this table, and the step index
// follows the code's size.
constexpr std::array<std::int16_t, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> kImaIndexMoves = {-1, -1, -1, -1, 2, 4, 6, 8};
// Each block starts with its first sample and step index in 4 bytes.
constexpr std::uint32_t kImaBlockHeader = 4;

struct Format
{
    int channels = 0;
    int sampleRate = 0;
    bool adpcm = false;
    // IMA ADPCM only: bytes per block, and the samples a whole block holds.
    std::uint32_t blockAlign = 0;
    std::uint32_t samplesPerBlock = 0;
};

// Checks the 'fmt ' chunk of IMA ADPCM (mono, 4 bits a sample, blocks of any size).
std::string ReadImaFormat(const std::uint8_t* body, std::uint32_t size, Format& format)
{
    const std::uint16_t channels = ReadU16(body + 2);
    const std::uint32_t rate = ReadU32(body + 4);
    const std::uint16_t blockAlign = ReadU16(body + 12);
    const std::uint16_t bits = ReadU16(body + 14);
    if (bits != 4)
        return "holds " + std::to_string(bits) + "-bit IMA ADPCM; the game reads 4-bit";
    if (channels != 1)
        return "has " + std::to_string(channels) + " channels of IMA ADPCM; the game reads mono";
    if (rate == 0 || rate > 1'000'000)
        return "has a sample rate of " + std::to_string(rate) + " Hz";
    if (size < 20)
        return "the IMA ADPCM 'fmt ' chunk is " + std::to_string(size) + " bytes, expected 20";
    if (blockAlign <= kImaBlockHeader)
        return "has IMA ADPCM blocks of " + std::to_string(blockAlign) +
               " bytes, expected more than 4";
    const std::uint32_t whole = (blockAlign - kImaBlockHeader) * 2u + 1u;
    if (ReadU16(body + 18) != whole)
        return "has " + std::to_string(ReadU16(body + 18)) + " samples in a block of " +
               std::to_string(blockAlign) + " bytes, expected " + std::to_string(whole);
    format.channels = 1;
    format.sampleRate = static_cast<int>(rate);
    format.adpcm = true;
    format.blockAlign = blockAlign;
    format.samplesPerBlock = whole;
    return {};
}

// Checks a 'fmt ' chunk body; returns the problem, or an empty string when the game can play it.
std::string ReadFormat(const std::uint8_t* body, std::uint32_t size, Format& format)
{
    if (size < 16)
        return "the 'fmt ' chunk is " + std::to_string(size) + " bytes, expected at least 16";
    std::uint16_t tag = ReadU16(body);
    const std::uint16_t channels = ReadU16(body + 2);
    const std::uint32_t rate = ReadU32(body + 4);
    const std::uint16_t blockAlign = ReadU16(body + 12);
    const std::uint16_t bits = ReadU16(body + 14);
    if (tag == kFormatImaAdpcm)
        return ReadImaFormat(body, size, format);
    if (tag == kFormatExtensible) {
        if (size < 40)
            return "the extensible 'fmt ' chunk is " + std::to_string(size) + " bytes, expected 40";
        const std::uint8_t* guid = body + 24;
        if (std::memcmp(guid + 2, kSubFormatGuidTail.data(), kSubFormatGuidTail.size()) != 0)
            return "the extensible format has an unknown sub-format";
        tag = ReadU16(guid);
    }
    if (tag == kFormatFloat)
        return "holds floating-point samples; the game reads 16-bit PCM";
    if (tag != kFormatPcm)
        return "has format tag " + std::to_string(tag) + ", not PCM (1) or IMA ADPCM (17)";
    if (bits != 16)
        return "holds " + std::to_string(bits) + "-bit samples; the game reads 16-bit PCM";
    if (channels != 1 && channels != 2)
        return "has " + std::to_string(channels) + " channels; the game reads mono or stereo";
    if (rate == 0 || rate > 1'000'000)
        return "has a sample rate of " + std::to_string(rate) + " Hz";
    if (blockAlign != channels * 2)
        return "has a block align of " + std::to_string(blockAlign) + " bytes, expected " +
               std::to_string(channels * 2);
    format.channels = channels;
    format.sampleRate = static_cast<int>(rate);
    return {};
}

// Decodes mono IMA ADPCM blocks into `samples`, `count` of them (the 'fact' chunk's count, or
// every sample the blocks hold); returns the problem, or an empty string.
std::string DecodeIma(const Format& format, const std::uint8_t* data, std::uint32_t size,
                      std::optional<std::uint32_t> count, std::vector<std::int16_t>& samples)
{
    const std::uint32_t blocks = size / format.blockAlign;
    const std::uint32_t rest = size % format.blockAlign;
    if (rest != 0 && rest < kImaBlockHeader)
        return "truncated: the last IMA ADPCM block has " + std::to_string(rest) +
               " bytes, fewer than its 4-byte header";
    const std::uint64_t held = static_cast<std::uint64_t>(blocks) * format.samplesPerBlock +
                               (rest != 0 ? (rest - kImaBlockHeader) * 2u + 1u : 0u);
    if (count && *count > held)
        return "truncated: the 'fact' chunk counts " + std::to_string(*count) +
               " samples but the blocks hold " + std::to_string(held);
    const std::uint64_t wanted = count.value_or(held);
    samples.reserve(static_cast<std::size_t>(wanted));
    for (std::uint32_t at = 0; at < size && samples.size() < wanted; at += format.blockAlign) {
        const std::uint8_t* block = data + at;
        const std::uint32_t bytes = std::min(format.blockAlign, size - at);
        int sample = static_cast<std::int16_t>(ReadU16(block));
        int index = block[2];
        if (index >= static_cast<int>(kImaSteps.size()))
            return "has an IMA ADPCM block at byte " + std::to_string(at) + " with step index " +
                   std::to_string(index) + ", above 88";
        samples.push_back(static_cast<std::int16_t>(sample));
        // Two codes a byte, the low nibble first.
        for (std::uint32_t i = 2 * kImaBlockHeader; i < 2 * bytes && samples.size() < wanted; ++i) {
            const int code = (block[i / 2] >> (4 * (i % 2))) & 0x0F;
            const int step = kImaSteps[static_cast<std::size_t>(index)];
            int move = step >> 3;
            if (code & 4)
                move += step;
            if (code & 2)
                move += step >> 1;
            if (code & 1)
                move += step >> 2;
            sample = std::clamp(sample + ((code & 8) ? -move : move), -32768, 32767);
            index = std::clamp(index + kImaIndexMoves[static_cast<std::size_t>(code & 7)], 0,
                               static_cast<int>(kImaSteps.size()) - 1);
            samples.push_back(static_cast<std::int16_t>(sample));
        }
    }
    return {};
}

// Decodes the bytes of a WAV file; returns the clip or sets `problem`.
std::shared_ptr<const AudioClip> DecodeWav(const std::vector<std::uint8_t>& bytes,
                                           std::string& problem)
{
    if (bytes.size() < 12) {
        problem = "truncated: " + std::to_string(bytes.size()) +
                  " bytes is too short for a WAV header (12)";
        return nullptr;
    }
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        problem = "not a RIFF/WAVE file (it starts with " + ChunkName(bytes.data()) + ")";
        return nullptr;
    }
    std::optional<Format> format;
    const std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    // The number of samples of a compressed file, when its 'fact' chunk comes before them.
    std::optional<std::uint32_t> factCount;
    std::size_t at = 12;
    while (at < bytes.size() && !(format && data)) {
        const std::size_t left = bytes.size() - at;
        if (left < 8) {
            problem = "truncated: a chunk header at byte " + std::to_string(at) + " has only " +
                      std::to_string(left) + " of its 8 bytes";
            return nullptr;
        }
        const std::uint8_t* header = bytes.data() + at;
        const std::uint32_t size = ReadU32(header + 4);
        if (size > left - 8) {
            problem = "truncated: the " + ChunkName(header) + " chunk at byte " +
                      std::to_string(at) + " declares " + std::to_string(size) +
                      " bytes but only " + std::to_string(left - 8) + " follow";
            return nullptr;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            Format f;
            problem = ReadFormat(header + 8, size, f);
            if (!problem.empty())
                return nullptr;
            format = f;
        } else if (std::memcmp(header, "fact", 4) == 0 && size >= 4) {
            factCount = ReadU32(header + 8);
        } else if (std::memcmp(header, "data", 4) == 0) {
            data = header + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length.
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    if (!format) {
        problem = "has no 'fmt ' chunk";
        return nullptr;
    }
    if (!data) {
        problem = "has no 'data' chunk";
        return nullptr;
    }
    if (dataSize == 0 || (format->adpcm && factCount == 0u)) {
        problem = "holds no samples";
        return nullptr;
    }
    if (format->adpcm) {
        std::vector<std::int16_t> samples;
        problem = DecodeIma(*format, data, dataSize, factCount, samples);
        if (!problem.empty())
            return nullptr;
        return AudioClip::FromPcm16(format->sampleRate, 1, std::move(samples));
    }
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(format->channels) * 2u;
    if (dataSize % frameBytes != 0) {
        problem = "truncated: the 'data' chunk of " + std::to_string(dataSize) +
                  " bytes is not a whole number of " + std::to_string(frameBytes) + "-byte frames";
        return nullptr;
    }
    std::vector<std::int16_t> samples(dataSize / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(ReadU16(data + 2 * i));
    return AudioClip::FromPcm16(format->sampleRate, format->channels, std::move(samples));
}

}

AudioClip::AudioClip(int sampleRate, int channels, std::vector<std::int16_t> samples)
    : m_sampleRate(sampleRate), m_channels(channels), m_samples(std::move(samples))
{}

std::shared_ptr<const AudioClip> AudioClip::FromPcm16(int sampleRate, int channels,
                                                      std::vector<std::int16_t> samples)
{
    assert(sampleRate > 0);
    assert(channels == 1 || channels == 2);
    assert(samples.size() % static_cast<std::size_t>(channels) == 0);
    return std::shared_ptr<const AudioClip>(
        new AudioClip(sampleRate, channels, std::move(samples)));
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& path,
                                                    std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot open the file";
        return nullptr;
    }
    // One read of the whole file: the songs are megabytes, and a byte at a time through the
    // stream costs a large share of the game's start.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    std::vector<std::uint8_t> bytes(sizeError ? 0 : static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (sizeError || in.bad() || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = path.string() + ": cannot read the file";
        return nullptr;
    }
    std::string problem;
    auto clip = DecodeWav(bytes, problem);
    if (!clip)
        error = path.string() + ": " + problem;
    return clip;
}

std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file, std::string& error)
{
    return AudioClip::LoadWav(file, error);
}

}
