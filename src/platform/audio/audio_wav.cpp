/*
 * Opens WAV files and turns their 16-bit PCM or mono IMA ADPCM data into 16-bit samples. OpenWav
 * walks the chunks through ReadLayout and keeps only the format, the place of the data and the
 * frame count. The samples are read later: ReadAll decodes the whole clip once into memory, while
 * ReadFrames copies from that memory or, before it exists, decodes just the frames asked for from
 * the file. Both go through ReadFromFile, and m_mutex guards m_read and the filling of m_samples.
 * Problems travel up as text, to which OpenWav and LoadWav add the path.
 */
#include "platform/audio/audio.h"
#include "platform/audio/ima_adpcm.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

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

// Builds the value low byte first, whatever the byte order of the machine: 0x44 0xAC gives 0xAC44,
// 44100.
std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p)
{
    // The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string ChunkName(const std::uint8_t* p)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(p[i]);
        // Keeps error messages printable: the bytes 'I', 'D', '3', 0x04 come out as 'ID3?'. Bytes
        // from 0x80 up fail the test whether char is signed or not.
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "'" + name + "'";
}

// Each block starts with its first sample and step index in 4 bytes.
constexpr std::uint32_t kImaBlockHeader = 4;

struct Format
{
    int channels = 0;
    int sampleRate = 0;
    bool adpcm = false;
    // IMA ADPCM only: bytes per block, and the samples a whole block holds.
    std::uint32_t blockAlign = 0;
    // Stays 0 for PCM, as does blockAlign.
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
    // The fields above lie in the 16 bytes that ReadFormat has checked; the samples per block at
    // bytes 18 and 19 need a chunk of 20.
    if (size < 20)
        return "the IMA ADPCM 'fmt ' chunk is " + std::to_string(size) + " bytes, expected 20";
    if (blockAlign <= kImaBlockHeader)
        return "has IMA ADPCM blocks of " + std::to_string(blockAlign) +
               " bytes, expected more than 4";
    // A block holds one sample in its header and two in each byte after it: 256 bytes give 252 * 2
    // + 1 = 505. The check above keeps the unsigned subtraction from wrapping.
    const std::uint32_t whole = (blockAlign - kImaBlockHeader) * 2u + 1u;
    // The field has 16 bits, so it can match blocks of at most 32771 bytes (65535 samples); larger
    // ones are refused here.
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
    // Must come before the PCM checks below, which would refuse its 4 bits a sample.
    if (tag == kFormatImaAdpcm)
        return ReadImaFormat(body, size, format);
    if (tag == kFormatExtensible) {
        if (size < 40)
            return "the extensible 'fmt ' chunk is " + std::to_string(size) + " bytes, expected 40";
        // The 16-byte GUID starts at byte 24 and ends at byte 40, hence the size check above.
        const std::uint8_t* guid = body + 24;
        if (std::memcmp(guid + 2, kSubFormatGuidTail.data(), kSubFormatGuidTail.size()) != 0)
            return "the extensible format has an unknown sub-format";
        // The real format tag replaces the extensible one, so the checks below serve both kinds of
        // header.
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
    // A rate of 0 would make the clip's length a division by zero, and the upper limit keeps the
    // cast to int in range.
    if (rate == 0 || rate > 1'000'000)
        return "has a sample rate of " + std::to_string(rate) + " Hz";
    // ReadFromFile takes frames as packed, 2 bytes a channel, so stereo must have a block align of
    // exactly 4.
    if (blockAlign != channels * 2)
        return "has a block align of " + std::to_string(blockAlign) + " bytes, expected " +
               std::to_string(channels * 2);
    format.channels = channels;
    format.sampleRate = static_cast<int>(rate);
    return {};
}

// Decodes one block of mono IMA ADPCM (`bytes` of it, the block at byte `at` of the samples)
// into `out`, at most `limit` samples, skipping the first `skip`; returns the problem, or an
// empty string. Each block starts anew from the sample and step index in its header.
std::string DecodeImaBlock(const std::uint8_t* block, std::uint32_t bytes, std::uint64_t at,
                           std::size_t skip, std::size_t limit, std::vector<std::int16_t>& out)
{
    // Bytes 0 and 1 are the signed first sample and byte 2 is the step index; byte 3 is not looked
    // at. The caller must supply at least the 4 header bytes.
    ima::State state{static_cast<std::int16_t>(ReadU16(block)), block[2]};
    if (state.index > ima::kLastIndex)
        return "has an IMA ADPCM block at byte " + std::to_string(at) + " with step index " +
               std::to_string(state.index) + ", above 88";
    std::size_t made = 0;
    // Skipped samples are still decoded, because each one builds on the state the previous one
    // left. `limit` bounds the total size of `out` over all blocks, not the samples of this block.
    const auto put = [&](int s) {
        if (made >= skip && out.size() < limit)
            out.push_back(static_cast<std::int16_t>(s));
        ++made;
    };
    put(state.sample);
    // Two codes a byte, the low nibble first.
    for (std::uint32_t i = 2 * kImaBlockHeader; i < 2 * bytes && out.size() < limit; ++i) {
        // `i` counts half bytes from the start of the block: 8 is the low nibble of byte 4, 9 its
        // high nibble, 10 the low nibble of byte 5.
        state.Apply((block[i / 2] >> (4 * (i % 2))) & 0x0F);
        put(state.sample);
    }
    return {};
}

// Where a WAV file's samples lie, and how many frames they make.
struct Layout
{
    Format format;
    // Counted from the start of the file, not of the chunk.
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t frames = 0;
};

// Reads `size` bytes at `at`; false when the file ends first.
bool ReadAt(std::ifstream& in, std::uint64_t at, std::uint8_t* bytes, std::size_t size)
{
    // A read that ran into the end of the file leaves error flags set, and the next read would
    // fail without this.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    // A failed seek makes the read take nothing, so it shows up here as a short count too.
    return static_cast<std::size_t>(in.gcount()) == size;
}

// Walks the chunks of a WAV file of `fileSize` bytes, reading only their headers, the format
// and the count of a compressed file's samples; sets `problem` when the game cannot play it.
bool ReadLayout(std::ifstream& in, std::uint64_t fileSize, Layout& layout, std::string& problem)
{
    std::array<std::uint8_t, 12> riff{};
    if (fileSize < riff.size() || !ReadAt(in, 0, riff.data(), riff.size())) {
        problem =
            "truncated: " + std::to_string(fileSize) + " bytes is too short for a WAV header (12)";
        return false;
    }
    // The size field in bytes 4 to 7 is not consulted; the walk below is bounded by the real file
    // size.
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        problem = "not a RIFF/WAVE file (it starts with " + ChunkName(riff.data()) + ")";
        return false;
    }
    std::optional<Format> format;
    bool data = false;
    // The number of samples of a compressed file, when its 'fact' chunk comes before them.
    std::optional<std::uint32_t> factCount;
    std::uint64_t at = 12;
    // Stops once both chunks are found, so a 'fact' chunk behind them is not seen. If 'data' comes
    // before 'fmt ', the walk goes on, and a further 'data' chunk on the way replaces the first.
    // Padding can carry `at` one byte past the end, which also ends the loop, so `left` below
    // cannot wrap.
    while (at < fileSize && !(format && data)) {
        const std::uint64_t left = fileSize - at;
        // Eight bytes for the chunk header, and four more for the count a 'fact' chunk holds.
        std::array<std::uint8_t, 12> header{};
        if (left < 8 || !ReadAt(in, at, header.data(), 8)) {
            problem = "truncated: a chunk header at byte " + std::to_string(at) + " has only " +
                      std::to_string(std::min<std::uint64_t>(left, 8)) + " of its 8 bytes";
            return false;
        }
        const std::uint32_t size = ReadU32(header.data() + 4);
        // `left` is at least 8 here, so the subtraction cannot wrap. With 64 bytes left, a chunk
        // may declare at most 56.
        if (size > left - 8) {
            problem = "truncated: the " + ChunkName(header.data()) + " chunk at byte " +
                      std::to_string(at) + " declares " + std::to_string(size) +
                      " bytes but only " + std::to_string(left - 8) + " follow";
            return false;
        }
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            // The fields the game reads lie in the first 40 bytes of the chunk.
            std::array<std::uint8_t, 40> body{};
            // Reads no more than the chunk has; the rest of `body` stays zero. ReadFormat gets the
            // declared size and refuses a chunk too short for its format.
            if (!ReadAt(in, at + 8, body.data(), std::min<std::size_t>(size, body.size()))) {
                problem = "cannot read the 'fmt ' chunk";
                return false;
            }
            Format f;
            problem = ReadFormat(body.data(), size, f);
            if (!problem.empty())
                return false;
            format = f;
        } else if (std::memcmp(header.data(), "fact", 4) == 0 && size >= 4) {
            if (!ReadAt(in, at + 8, header.data() + 8, 4)) {
                problem = "cannot read the 'fact' chunk";
                return false;
            }
            factCount = ReadU32(header.data() + 8);
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            data = true;
            // Only the place is noted; the samples stay in the file.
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
    const std::uint32_t size = layout.dataSize;
    // An absent 'fact' count does not compare equal to 0, so only a file that states zero samples
    // is refused by it.
    if (size == 0 || (format->adpcm && factCount == 0u)) {
        problem = "holds no samples";
        return false;
    }
    if (format->adpcm) {
        const std::uint32_t blocks = size / format->blockAlign;
        const std::uint32_t rest = size % format->blockAlign;
        // A short last block is accepted as long as its header is complete, since DecodeImaBlock
        // reads the header unconditionally.
        if (rest != 0 && rest < kImaBlockHeader) {
            problem = "truncated: the last IMA ADPCM block has " + std::to_string(rest) +
                      " bytes, fewer than its 4-byte header";
            return false;
        }
        // For 600 bytes in blocks of 256 there are 2 whole blocks and 88 bytes over: 2 * 505 + (84
        // * 2 + 1) = 1179 samples. The sum is 64-bit because nearly two samples a byte can exceed
        // 32 bits.
        const std::uint64_t held = static_cast<std::uint64_t>(blocks) * format->samplesPerBlock +
                                   (rest != 0 ? (rest - kImaBlockHeader) * 2u + 1u : 0u);
        if (factCount && *factCount > held) {
            problem = "truncated: the 'fact' chunk counts " + std::to_string(*factCount) +
                      " samples but the blocks hold " + std::to_string(held);
            return false;
        }
        // A smaller 'fact' count wins and cuts off the filler at the end of the last block: 1100
        // out of 1179 held gives 1100 frames. Mono makes samples and frames the same number.
        layout.frames = factCount.value_or(held);
        return true;
    }
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(format->channels) * 2u;
    // Ten bytes of stereo would end in the middle of a 4-byte frame and are refused.
    if (size % frameBytes != 0) {
        problem = "truncated: the 'data' chunk of " + std::to_string(size) +
                  " bytes is not a whole number of " + std::to_string(frameBytes) + "-byte frames";
        return false;
    }
    layout.frames = size / frameBytes;
    return true;
}

}

AudioClip::AudioClip(int sampleRate, int channels, std::size_t frames)
    : m_sampleRate(sampleRate), m_channels(channels), m_frames(frames)
{}

AudioClip::~AudioClip() = default;

std::shared_ptr<const AudioClip> AudioClip::FromPcm16(int sampleRate, int channels,
                                                      std::vector<std::int16_t> samples)
{
    // These are preconditions on the caller, checked only in builds that keep asserts.
    assert(sampleRate > 0);
    assert(channels == 1 || channels == 2);
    assert(samples.size() % static_cast<std::size_t>(channels) == 0);
    auto clip = std::shared_ptr<AudioClip>(
        new AudioClip(sampleRate, channels, samples.size() / static_cast<std::size_t>(channels)));
    clip->m_samples = std::move(samples);
    // Marks the samples as present, so ReadAll and ReadFrames do not turn to a file this clip does
    // not have. No lock is needed, as nobody else holds the clip yet.
    clip->m_read = true;
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::OpenWav(const std::filesystem::path& path,
                                                    std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // The overload with an error code reports a missing file through `ec` instead of throwing.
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
    auto clip = std::shared_ptr<AudioClip>(new AudioClip(
        layout.format.sampleRate, layout.format.channels, static_cast<std::size_t>(layout.frames)));
    // The stream closes when this function returns and ReadFromFile opens the path anew, so the
    // file must stay in place and unchanged until its samples have been read.
    clip->m_file = path;
    clip->m_dataOffset = layout.dataOffset;
    clip->m_dataSize = layout.dataSize;
    // PCM clips skip this, and ReadFromFile tells the two kinds apart by m_blockAlign being 0.
    if (layout.format.adpcm) {
        clip->m_blockAlign = layout.format.blockAlign;
        clip->m_samplesPerBlock = layout.format.samplesPerBlock;
    }
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& path,
                                                    std::string& error)
{
    auto clip = OpenWav(path, error);
    std::string problem;
    // Reading everything now lets a bad ADPCM block or a failed read be reported here. When
    // OpenWav fails, it has already set `error`, and the null clip is passed on.
    if (clip && !clip->ReadAll(problem)) {
        error = path.string() + ": " + problem;
        return nullptr;
    }
    return clip;
}

bool AudioClip::ReadAll(std::string& problem) const
{
    // Held for the whole read: a second thread waits, then finds m_read set and does not decode
    // again.
    const std::lock_guard lock(m_mutex);
    if (m_read)
        return true;
    // Set before the outcome is known, so the file is tried once. ReadFromFile writes its output
    // only on success, so after a failure m_samples keeps the zeros below: silence of the right
    // length. Later calls then return true.
    m_read = true;
    m_samples.assign(m_frames * static_cast<std::size_t>(m_channels), 0);
    return ReadFromFile(0, m_frames, m_samples.data(), problem);
}

std::span<const std::int16_t> AudioClip::Samples() const
{
    // The problem is dropped, so a caller gets silence when the file cannot be read. The span
    // stays valid while the clip lives, because m_samples no longer changes once m_read is set.
    std::string problem;
    ReadAll(problem);
    return m_samples;
}

bool AudioClip::ReadFromFile(std::size_t first, std::size_t frames, std::int16_t* out,
                             std::string& problem) const
{
    // Each call has its own stream, so reads on several threads do not disturb one another's
    // position.
    std::ifstream in(m_file, std::ios::binary);
    const auto channels = static_cast<std::size_t>(m_channels);
    if (m_blockAlign == 0) {
        // 16-bit PCM: one read of the frames' bytes.
        std::vector<std::uint8_t> bytes(frames * channels * 2);
        // Stereo frame 100 starts 100 * 2 * 2 = 400 bytes into the data.
        if (!in || !ReadAt(in, m_dataOffset + first * channels * 2, bytes.data(), bytes.size())) {
            problem = "cannot read the file";
            return false;
        }
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out[i / 2] = static_cast<std::int16_t>(ReadU16(bytes.data() + i));
        return true;
    }
    // IMA ADPCM: the blocks that hold the frames, read in one go and decoded one by one.
    const std::uint64_t firstBlock = first / m_samplesPerBlock;
    // `frames` must be at least 1, or this could wrap. With 505 samples a block, frames 1000 to
    // 1099 lie in blocks 1 and 2.
    const std::uint64_t lastBlock = (first + frames - 1) / m_samplesPerBlock;
    const std::uint64_t from = firstBlock * m_blockAlign;
    // The last block may be shorter than the others, so the end is capped at the data size: with
    // blocks of 256 bytes and 600 of data, blocks 1 and 2 span bytes 256 to 600.
    const std::uint64_t to = std::min<std::uint64_t>((lastBlock + 1) * m_blockAlign, m_dataSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    if (!in || !ReadAt(in, m_dataOffset + from, bytes.data(), bytes.size())) {
        problem = "cannot read the file";
        return false;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(frames);
    // Decoding can start only at a block header. For frame 1000 in block 1, the first 1000 - 505 =
    // 495 samples are thrown away; that block then yields 10 samples and block 2 the other 90.
    std::size_t skip = first - static_cast<std::size_t>(firstBlock * m_samplesPerBlock);
    for (std::uint64_t at = 0; at < bytes.size() && samples.size() < frames; at += m_blockAlign) {
        const auto size =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(m_blockAlign, bytes.size() - at));
        // `from + at` is the block's place within the whole data chunk, so the message names the
        // same byte whichever range was asked for.
        problem = DecodeImaBlock(bytes.data() + at, size, from + at, skip, frames, samples);
        if (!problem.empty())
            return false;
        // Only the first block is entered part of the way in.
        skip = 0;
    }
    // Copied only after every block has decoded, so a failure leaves `out` untouched.
    std::copy(samples.begin(), samples.end(), out);
    return true;
}

std::size_t AudioClip::ReadFrames(std::size_t first, std::span<std::int16_t> out) const
{
    const auto channels = static_cast<std::size_t>(m_channels);
    // A span that ends in part of a frame is rounded down: 5 samples of stereo take 2 frames. At
    // or past the end of the clip the answer is 0.
    const std::size_t frames =
        first < m_frames ? std::min(out.size() / channels, m_frames - first) : 0;
    // ReadFromFile relies on a count above 0.
    if (frames == 0)
        return 0;
    {
        // The lock covers only the test and the copy from memory. It is released before the file
        // is read, so slow reads do not hold up other threads.
        const std::lock_guard lock(m_mutex);
        if (m_read) {
            std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(first * channels),
                        frames * channels, out.begin());
            return frames;
        }
    }
    std::string problem;
    // On failure the frames become silence and still count as delivered. What is decoded here is
    // not kept, so asking for the same frames again reads the file again.
    if (!ReadFromFile(first, frames, out.data(), problem))
        std::fill_n(out.begin(), frames * channels, std::int16_t{0});
    return frames;
}

std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file, std::string& error)
{
    // Checks only the headers, so a wrong format is reported at loading, while the samples are
    // read when first needed. A damaged ADPCM block shows up only then, as silence.
    return AudioClip::OpenWav(file, error);
}

}
