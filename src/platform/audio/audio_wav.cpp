#include "platform/audio/audio.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace platform {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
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

struct Format
{
    int channels = 0;
    int sampleRate = 0;
};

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
        return "has format tag " + std::to_string(tag) + ", not PCM (1)";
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

// Where a WAV file's samples lie.
struct Layout
{
    Format format;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};

// Reads `size` bytes at `at`; false when the file ends first.
bool ReadAt(std::ifstream& in, std::uint64_t at, std::uint8_t* bytes, std::size_t size)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

// Walks the chunks of a WAV file of `fileSize` bytes, reading only their headers and the
// format; sets `problem` when the game cannot play it.
bool ReadLayout(std::ifstream& in, std::uint64_t fileSize, Layout& layout, std::string& problem)
{
    std::array<std::uint8_t, 12> riff{};
    if (fileSize < riff.size() || !ReadAt(in, 0, riff.data(), riff.size())) {
        problem =
            "truncated: " + std::to_string(fileSize) + " bytes is too short for a WAV header (12)";
        return false;
    }
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        problem = "not a RIFF/WAVE file (it starts with " + ChunkName(riff.data()) + ")";
        return false;
    }
    std::optional<Format> format;
    bool data = false;
    std::uint64_t at = 12;
    while (at < fileSize && !(format && data)) {
        const std::uint64_t left = fileSize - at;
        std::array<std::uint8_t, 8> header{};
        if (left < header.size() || !ReadAt(in, at, header.data(), header.size())) {
            problem = "truncated: a chunk header at byte " + std::to_string(at) + " has only " +
                      std::to_string(std::min<std::uint64_t>(left, 8)) + " of its 8 bytes";
            return false;
        }
        const std::uint32_t size = ReadU32(header.data() + 4);
        if (size > left - 8) {
            problem = "truncated: the " + ChunkName(header.data()) + " chunk at byte " +
                      std::to_string(at) + " declares " + std::to_string(size) +
                      " bytes but only " + std::to_string(left - 8) + " follow";
            return false;
        }
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            // The fields the game reads lie in the first 40 bytes of the chunk.
            std::array<std::uint8_t, 40> body{};
            const std::size_t read = std::min<std::size_t>(size, body.size());
            if (!ReadAt(in, at + 8, body.data(), read)) {
                problem = "cannot read the 'fmt ' chunk";
                return false;
            }
            Format f;
            problem = ReadFormat(body.data(), size, f);
            if (!problem.empty())
                return false;
            format = f;
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            data = true;
            layout.dataOffset = at + 8;
            layout.dataSize = size;
        }
        // Chunks are padded to an even length.
        at += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    if (!format) {
        problem = "has no 'fmt ' chunk";
        return false;
    }
    if (!data) {
        problem = "has no 'data' chunk";
        return false;
    }
    layout.format = *format;
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(format->channels) * 2u;
    if (layout.dataSize == 0) {
        problem = "holds no samples";
        return false;
    }
    if (layout.dataSize % frameBytes != 0) {
        problem = "truncated: the 'data' chunk of " + std::to_string(layout.dataSize) +
                  " bytes is not a whole number of " + std::to_string(frameBytes) + "-byte frames";
        return false;
    }
    return true;
}

// Little-endian 16-bit samples into `out`.
void ToSamples(const std::vector<std::uint8_t>& bytes, std::int16_t* out)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out[i / 2] = static_cast<std::int16_t>(ReadU16(bytes.data() + i));
}

}

AudioClip::AudioClip(int sampleRate, int channels, std::size_t frames)
    : m_sampleRate(sampleRate), m_channels(channels), m_frames(frames)
{}

AudioClip::~AudioClip() = default;

std::shared_ptr<const AudioClip> AudioClip::FromPcm16(int sampleRate, int channels,
                                                      std::vector<std::int16_t> samples)
{
    assert(sampleRate > 0);
    assert(channels == 1 || channels == 2);
    assert(samples.size() % static_cast<std::size_t>(channels) == 0);
    auto clip = std::shared_ptr<AudioClip>(
        new AudioClip(sampleRate, channels, samples.size() / static_cast<std::size_t>(channels)));
    clip->m_samples = std::move(samples);
    clip->m_read = true;
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::OpenWav(const std::filesystem::path& path,
                                                    std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        error = path.string() + ": cannot open the file";
        return nullptr;
    }
    Layout layout;
    std::string problem;
    if (!ReadLayout(in, fileSize, layout, problem)) {
        error = path.string() + ": " + problem;
        return nullptr;
    }
    const auto frameBytes = static_cast<std::size_t>(layout.format.channels) * 2;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip(
        layout.format.sampleRate, layout.format.channels, layout.dataSize / frameBytes));
    clip->m_file = path;
    clip->m_dataOffset = layout.dataOffset;
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& path,
                                                    std::string& error)
{
    auto clip = OpenWav(path, error);
    if (clip)
        clip->Samples();
    return clip;
}

std::span<const std::int16_t> AudioClip::Samples() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_read) {
        m_read = true;
        m_samples.assign(m_frames * static_cast<std::size_t>(m_channels), 0);
        std::vector<std::uint8_t> bytes(m_samples.size() * 2);
        std::ifstream in(m_file, std::ios::binary);
        if (in && ReadAt(in, m_dataOffset, bytes.data(), bytes.size()))
            ToSamples(bytes, m_samples.data());
    }
    return m_samples;
}

std::size_t AudioClip::ReadFrames(std::size_t first, std::span<std::int16_t> out) const
{
    const auto channels = static_cast<std::size_t>(m_channels);
    const std::size_t frames =
        first < m_frames ? std::min(out.size() / channels, m_frames - first) : 0;
    if (frames == 0)
        return 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_read) {
            std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(first * channels),
                        frames * channels, out.begin());
            return frames;
        }
    }
    std::vector<std::uint8_t> bytes(frames * channels * 2);
    std::ifstream in(m_file, std::ios::binary);
    if (!in || !ReadAt(in, m_dataOffset + first * channels * 2, bytes.data(), bytes.size())) {
        std::fill_n(out.begin(), frames * channels, std::int16_t{0});
        return frames;
    }
    ToSamples(bytes, out.data());
    return frames;
}

std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file, std::string& error)
{
    return AudioClip::OpenWav(file, error);
}

}
