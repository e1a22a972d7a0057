/*
 * Checks WAV reading and voice playback by building sounds in memory, handing them to the audio
 * library and measuring what comes back. The reader tests assemble RIFF files byte by byte, write
 * them to a temporary folder and compare the decoded samples or the error text. The playback tests
 * drive a service in two ways: the silent one moves only with the game time given to Update, while
 * the OpenAL one runs in real time and has to be polled. Tests that need another OpenAL driver run
 * in a child process, because the driver choice is fixed at first use. The last test records
 * OpenAL's output to a file, reads it back through the same reader and measures its pitch and
 * loudness.
 */
#include "../../support/temp_folder.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::AudioClip;
using platform::AudioMode;
using platform::AudioService;
using platform::CreateAudioService;
using platform::Log;
using platform::VoiceId;

constexpr double kTwoPi = 6.283185307179586;
// Rate of the generated effect clips and of the shared tenth of a second of samples. Tests that
// need another rate build their own files.
constexpr int kEffectRate = 44100;

// Interleaved 16-bit samples of a sine of `amplitude` (full scale 1.0). In stereo the right
// channel carries the inverted wave, so that a reader that mixes up the channels shows it.
std::vector<std::int16_t> Sine(double hz, double amplitude, int rate, int channels,
                               std::size_t frames)
{
    std::vector<std::int16_t> samples;
    // The count is in samples, not frames: 11025 stereo frames take 22050 entries.
    samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / rate);
        // Scaling by 32767 rather than 32768 keeps a full-scale wave within -32767..32767, so the
        // negation for the right channel below cannot overflow 16 bits.
        const auto pcm = static_cast<std::int16_t>(std::lround(s * 32767.0));
        samples.push_back(pcm);
        // Only a count of exactly 2 adds a second sample, so this helper serves mono and stereo
        // and nothing wider.
        if (channels == 2)
            samples.push_back(static_cast<std::int16_t>(-pcm));
    }
    return samples;
}

// Makes a mono 440 Hz clip in memory, without a file. The default amplitude of 0.5 is for tests
// that look only at timing; the capture test passes 0.1 to leave room for a gain of 3.
std::shared_ptr<const AudioClip> ToneClip(double seconds, double amplitude = 0.5)
{
    // Rounds instead of truncating, since a product such as 0.05 * 44100 may land a hair below
    // 2205 and would otherwise lose a frame.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * kEffectRate));
    return AudioClip::FromPcm16(kEffectRate, 1, Sine(440.0, amplitude, kEffectRate, 1, frames));
}

// Frequency of channel 0 between two frames, Hz, from its rising zero crossings, each placed
// between its two samples by linear interpolation.
double MeasureHz(const AudioClip& clip, std::size_t fromFrame, std::size_t toFrame)
{
    const auto s = clip.Samples();
    // Steps by the channel count, so that a frame index always lands on channel 0 of the
    // interleaved data.
    const auto at = [&](std::size_t frame) {
        return static_cast<double>(s[frame * static_cast<std::size_t>(clip.Channels())]);
    };
    // A negative value marks that no crossing has been found yet; real crossings lie at frame 0 or
    // later.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = fromFrame + 1; i < toFrame; ++i) {
        // The strict test on one side and the inclusive one on the other count a sample of exactly
        // zero once. They also make the difference below positive, so the division is never by
        // zero.
        if (at(i - 1) < 0.0 && at(i) >= 0.0) {
            // Samples of -100 and 300 at frames 9 and 10 put the crossing at 9 + 100 / 400 = 9.25.
            // Without this the result would be tied to whole frames.
            const double t = static_cast<double>(i - 1) + -at(i - 1) / (at(i) - at(i - 1));
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods, hence the subtraction. With fewer than two there is no
    // period to measure and the result is 0, which fails any comparison with a real tone.
    return crossings > 1 ? (crossings - 1) * clip.SampleRate() / (last - first) : 0.0;
}

// Root mean square of channel 0 between two frames, full-scale units.
double Rms(const AudioClip& clip, std::size_t fromFrame, std::size_t toFrame)
{
    // The range must hold at least one frame and end within the clip: an empty one would divide
    // zero by zero, and a reversed one would wrap the unsigned difference. A sine of amplitude 0.1
    // gives about 0.1 / sqrt(2) = 0.071.
    const auto s = clip.Samples();
    double sum = 0.0;
    for (std::size_t i = fromFrame; i < toFrame; ++i) {
        const double v = s[i * static_cast<std::size_t>(clip.Channels())] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(toFrame - fromFrame));
}

// Writes the low 16 bits in little-endian order, as RIFF wants: 0x1234 becomes 34 12. Higher bits
// are dropped silently, which lets callers pass a wider value that is known to fit.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first, so the whole value is little-endian: 88200, which is 0x00015888, becomes 88 58
// 01 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Appends the characters alone, with no terminator and no length, so chunk names come out as
// exactly their four bytes.
void PutText(std::vector<std::uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A RIFF/WAVE file built chunk by chunk, so that tests can also build broken ones.
class WavFile
{
public:
    // Appends a chunk; `declaredSize` overrides the size written in its header. Odd-sized
    // bodies get their pad byte.
    WavFile& Chunk(std::string_view id, std::vector<std::uint8_t> body,
                   std::optional<std::uint32_t> declaredSize = {})
    {
        // The name must have four characters. This is not checked, and another length would shift
        // everything after it.
        PutText(m_chunks, id);
        // The size leaves out both the 8-byte header and the pad byte. An override changes only
        // this field, never the bytes that follow, which is how a test declares more data than it
        // supplies.
        PutU32(m_chunks, declaredSize.value_or(static_cast<std::uint32_t>(body.size())));
        m_chunks.insert(m_chunks.end(), body.begin(), body.end());
        // RIFF chunks start at even offsets, so a 3-byte body is followed by one zero while its
        // header still says 3. A chunk with an overridden size gets no pad, so that exactly the
        // given bytes follow its header.
        if (body.size() % 2 == 1 && !declaredSize)
            m_chunks.push_back(0);
        // Returning the object lets a test chain its chunks in file order.
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> out;
        PutText(out, "RIFF");
        // The RIFF size counts the four bytes of "WAVE" and the chunks, but not the 8 bytes before
        // them. The first chunk therefore starts at byte 12, and a chunk that follows a 16-byte
        // 'fmt ' body starts at 12 + 8 + 16 = 36, the offset that the expected errors quote.
        PutU32(out, static_cast<std::uint32_t>(4 + m_chunks.size()));
        PutText(out, "WAVE");
        out.insert(out.end(), m_chunks.begin(), m_chunks.end());
        return out;
    }

private:
    // Finished chunks with their headers and pad bytes. The file header is added only in Bytes(),
    // when the total size is known.
    std::vector<std::uint8_t> m_chunks;
};

// Builds the basic 16-byte body of a 'fmt ' chunk. Nothing is checked, so the tests can ask for
// formats that the reader has to refuse.
std::vector<std::uint8_t> Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                              std::uint16_t bits)
{
    std::vector<std::uint8_t> body;
    // Bytes in one frame: 2 channels of 16 bits give 4. The byte rate and the alignment field both
    // come from it, so the fields agree with each other even in a refused format.
    const std::uint32_t blockAlign = channels * bits / 8u;
    PutU16(body, tag);
    PutU16(body, channels);
    PutU32(body, rate);
    PutU32(body, rate * blockAlign);
    PutU16(body, blockAlign);
    PutU16(body, bits);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE, as OpenAL's own wave writer makes it, around `subFormat`.
std::vector<std::uint8_t> ExtensibleFmt(std::uint16_t subFormat, std::uint16_t channels,
                                        std::uint32_t rate, std::uint16_t bits)
{
    // The outer tag says only that the real format is given further on, so a reader has to look
    // past the first 16 bytes to learn it.
    std::vector<std::uint8_t> body = Fmt(0xFFFE, channels, rate, bits);
    // Bytes of extension after this field: 2 for the valid bits, 4 for the speaker mask and 16 for
    // the format identifier. The whole body comes to 40 bytes.
    PutU16(body, 22);
    PutU16(body, bits);
    // The speaker mask: front centre for mono, front left plus front right for anything else.
    PutU32(body, channels == 1 ? 0x4u : 0x3u);
    // The format code fills the first two bytes of the 16-byte identifier, and the loop below
    // supplies the other fourteen.
    PutU16(body, subFormat);
    for (std::uint8_t b :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        body.push_back(b);
    return body;
}

// The 'fmt ' chunk of IMA ADPCM with blocks of `blockAlign` bytes that hold `samplesPerBlock`.
std::vector<std::uint8_t> ImaFmt(std::uint16_t blockAlign, std::uint16_t samplesPerBlock,
                                 std::uint16_t channels = 1, std::uint16_t bits = 4)
{
    // A mono block opens with a 4-byte header that already holds one sample, and each later byte
    // holds two, so a block of B bytes has (B - 4) * 2 + 1 samples: 9 for 8 bytes, 2041 for 1024.
    // Callers pass both numbers, so that a test can make them disagree.
    std::vector<std::uint8_t> body;
    PutU16(body, 0x11);
    PutU16(body, channels);
    PutU32(body, 22050);
    // The average byte rate, rounded down: blocks of 8 bytes with 9 samples give 22050 * 8 / 9 =
    // 19600.
    PutU32(body, 22050u * blockAlign / samplesPerBlock);
    PutU16(body, blockAlign);
    PutU16(body, bits);
    // Size of the extension that follows, which is the two bytes of the samples-per-block field.
    PutU16(body, 2);
    PutU16(body, samplesPerBlock);
    return body;
}

// Body of a 'fact' chunk, which says how many samples the compressed data stands for. The last
// block may hold more than that.
std::vector<std::uint8_t> Count(std::uint32_t samples)
{
    std::vector<std::uint8_t> body;
    PutU32(body, samples);
    return body;
}

// The cast to unsigned keeps the bit pattern of negative samples, so -200 is written as 38 FF.
std::vector<std::uint8_t> Pcm(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> body;
    for (std::int16_t s : samples)
        PutU16(body, static_cast<std::uint16_t>(s));
    return body;
}

// A folder for one test's files, removed afterwards.
class ScratchDir
{
public:
    ScratchDir() : m_path(testsupport::NewTempFolder("dragrace_audio")) {}
    // Adopts a given folder, which may exist already, and removes it at the end just as if it had
    // made it. The capture test uses this to share one folder between parent and child.
    explicit ScratchDir(std::filesystem::path path) : m_path(std::move(path))
    {
        std::filesystem::create_directories(m_path);
    }
    // Not copyable, because each copy would delete the same folder in its destructor.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        // The overload with an error code does not throw on a file-system error, so failed cleanup
        // cannot end the test program from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& Path() const { return m_path; }

    // Replaces a file of the same name, which one test relies on to change a clip's file while the
    // clip is open. The stream closes on return, so the bytes are handed over before a reader
    // opens the path.
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
        // ends.
        const auto file = m_path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path m_path;
};

// Turns the log into one string for failure messages, so that an unexpected warning shows up in
// the test output.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    return all;
}

// Runs the game clock forward in 0.02 s fixed steps, as the frame loop would.
void Advance(AudioService& audio, double seconds)
{
    // Only whole steps are taken, so the clock can pass the requested time by up to one step: 0.05
    // s takes three steps, 0.06 s in all. Limits in the timing tests have to leave room for that.
    constexpr float kStep = 0.02f;
    for (double t = 0.0; t + 1e-9 < seconds; t += kStep)
        audio.Update(kStep);
}

// One readable file: the values to build it from are also the values the reader must report.
struct GoodWav
{
    // Becomes part of the test's name, so it has to be unique in the table and made only of
    // characters GoogleTest accepts there.
    const char* name;
    int rate;
    int channels;
    std::size_t frames;
    // Chooses the 40-byte format body with an inner format code instead of the plain 16-byte one.
    bool extensible;
    // An odd-sized chunk before the samples, whose pad byte the reader must skip.
    bool oddChunkFirst;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter, in place of a dump
// of the struct's bytes.
void PrintTo(const GoodWav& c, std::ostream* os)
{
    *os << c.name << " (" << c.rate << " Hz, " << c.channels << " ch, " << c.frames << " frames)";
}

const GoodWav kGoodWavs[] = {
    {"MonoA440OneSecond", 44100, 1, 44100, false, false},
    {"StereoAt22050", 22050, 2, 11025, false, false},
    {"ExtensibleMonoAt48000", 48000, 1, 4800, true, false},
    {"OddChunkBeforeTheSamples", 8000, 1, 801, false, true},
};

class WavReaderReads : public ::testing::TestWithParam<GoodWav>
{};

// Writes a known wave, loads it and demands the very same samples back, so that channel order,
// chunk skipping and byte order are checked together.
TEST_P(WavReaderReads, RateLengthChannelsAndSamples)
{
    const GoodWav& c = GetParam();
    const auto samples = Sine(440.0, 0.5, c.rate, c.channels, c.frames);
    WavFile wav;
    // Goes first, ahead of the format. Its 3 bytes and the pad put the next header at 12 + 8 + 4 =
    // 24; a reader that trusts the size alone would look at byte 23.
    if (c.oddChunkFirst)
        wav.Chunk("LIST", {'a', 'b', 'c'});
    const auto ch = static_cast<std::uint16_t>(c.channels);
    const auto rate = static_cast<std::uint32_t>(c.rate);
    wav.Chunk("fmt ", c.extensible ? ExtensibleFmt(1, ch, rate, 16) : Fmt(1, ch, rate, 16));
    wav.Chunk("data", Pcm(samples));
    ScratchDir dir;
    const auto file = dir.Write("tone.wav", wav.Bytes());

    std::string error;
    const auto clip = AudioClip::LoadWav(file, error);
    // Has to be fatal, since the checks below dereference the clip.
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->SampleRate(), c.rate);
    EXPECT_EQ(clip->Channels(), c.channels);
    EXPECT_EQ(clip->FrameCount(), c.frames);
    EXPECT_NEAR(clip->Seconds(), static_cast<double>(c.frames) / c.rate, 1e-9);
    EXPECT_TRUE(
        std::equal(samples.begin(), samples.end(), clip->Samples().begin(), clip->Samples().end()));
    // The samples are already known to match, so this also proves the frequency meter that the
    // capture test depends on.
    EXPECT_NEAR(MeasureHz(*clip, 0, clip->FrameCount()), 440.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Table, WavReaderReads, ::testing::ValuesIn(kGoodWavs),
                         [](const auto& i) { return std::string(i.param.name); });

// Two blocks of 8 bytes (9 samples each) and a last one of 5 bytes, decoded by the format's
// rules: each block starts at its own sample and step index, and each code moves the sample
// by the step and the step index by the code's size.
TEST(WavReader, DecodesImaAdpcmBlockByBlockUpToTheCountOfItsFactChunk)
{
    // Each block opens with its start sample in little-endian order, then the step index and a
    // spare byte. In the code bytes the low half comes first, so 0xF7 means code 7 and then code
    // 15.
    const std::vector<std::uint8_t> data = {
        // 1000 at step index 0 (step 7): code 7 adds 7 + 3 + 1 and moves to index 8 (step 16);
        // code 15 takes 2 + 16 + 8 + 4 and moves to index 16 (step 34); code 0 adds 34 / 8 and
        // moves one step down; code 8 takes 31 / 8; the zeros that follow creep up.
        0xE8, 0x03, 0, 0, 0xF7, 0x80, 0x00, 0x00,
        // -200 at index 88 (step 32767): code 1 adds 4095 + 8191; code 9 takes an eighth and a
        // quarter of the next step down (29794); the zeros add an eighth of each smaller step.
        0x38, 0xFF, 88, 0, 0x91, 0x00, 0x00, 0x00,
        // 32767 at index 88: code 7 would pass full scale and stops there; the count ends it.
        0xFF, 0x7F, 88, 0, 0x07};
    ScratchDir dir;
    // The blocks hold 9 + 9 + 3 = 21 samples: the last one has 5 bytes, a header with one sample
    // and a single byte with two more. A count of 20 makes the reader drop the final one.
    const auto file = dir.Write(
        "song.wav",
        WavFile().Chunk("fmt ", ImaFmt(8, 9)).Chunk("fact", Count(20)).Chunk("data", data).Bytes());
    std::string error;
    const auto clip = AudioClip::LoadWav(file, error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->SampleRate(), 22050);
    EXPECT_EQ(clip->Channels(), 1);
    // The first block's opening moves can be followed by hand: 1000 + 11 = 1011, then 1011 - 30 =
    // 981, then 981 + 4 = 985 and 985 - 3 = 982.
    const std::vector<std::int16_t> expected = {
        1000,  1011,  981, 985,  982,  985,   988,   990,   992,   // first block
        -200,  12086, 914, 4299, 7376, 10174, 12717, 15029, 17131, // second block
        32767, 32767};
    EXPECT_EQ(std::vector<std::int16_t>(clip->Samples().begin(), clip->Samples().end()), expected);

    // Without a 'fact' chunk, every sample the blocks hold.
    const auto uncounted = dir.Write(
        "uncounted.wav", WavFile().Chunk("fmt ", ImaFmt(8, 9)).Chunk("data", data).Bytes());
    const auto all = AudioClip::LoadWav(uncounted, error);
    ASSERT_NE(all, nullptr) << error;
    EXPECT_EQ(all->FrameCount(), 21u);
}

// One file that must be refused, with the reason the reader has to give.
struct BadWav
{
    const char* name;
    // A function rather than the bytes themselves, so each file is built only when its own test
    // runs. Lambdas without captures convert to this pointer type.
    std::vector<std::uint8_t> (*bytes)();
    // Part of the one-line error that must follow "<file>: ".
    const char* problem;
};

void PrintTo(const BadWav& c, std::ostream* os)
{
    *os << c.name << " (expects \"" << c.problem << "\")";
}

// A tenth of a second of ordinary sound, 4410 samples, for files whose fault lies outside their
// sample data.
const std::vector<std::int16_t> kTenthSecond = Sine(440.0, 0.5, kEffectRate, 1, 4410);

// Apart from the files that are not WAV at all, each entry aims at one fault and keeps the rest of
// the file plausible, so that the expected message can come only from the check it is meant for.
const BadWav kBadWavs[] = {
    {"TextFile",
     [] {
         std::vector<std::uint8_t> b;
         PutText(b, "engine: v8\nvolume: loud\n");
         return b;
     },
     "not a RIFF/WAVE file (it starts with 'engi')"},
    {"RiffOfAnotherKind",
     [] {
         auto b = WavFile().Chunk("data", Pcm(kTenthSecond)).Bytes();
         // Byte 8 follows "RIFF" and its size and holds the kind of RIFF file. Only those four
         // bytes change.
         std::copy_n("AVI ", 4, b.begin() + 8);
         return b;
     },
     "not a RIFF/WAVE file"},
    {"ShorterThanAHeader", [] { return std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0x10, 0}; },
     "truncated: 6 bytes is too short"},
    {"SamplesCutShort",
     [] {
         // The header promises one second of 16-bit mono, 44100 * 2 = 88200 bytes, and the file
         // ends after 1000.
         return WavFile()
             .Chunk("fmt ", Fmt(1, 1, 44100, 16))
             .Chunk("data", std::vector<std::uint8_t>(1000), 88200)
             .Bytes();
     },
     "truncated: the 'data' chunk at byte 36 declares 88200 bytes but only 1000 follow"},
    {"ChunkHeaderCutShort",
     [] {
         auto b = WavFile().Chunk("fmt ", Fmt(1, 1, 44100, 16)).Bytes();
         // Adds four name bytes and one byte of the size at offset 36, so the file ends three
         // bytes short of a full chunk header.
         PutText(b, "data\x10");
         return b;
     },
     "truncated: a chunk header at byte 36 has only 5 of its 8 bytes"},
    {"HalfAStereoFrame",
     [] {
         // Six bytes are one and a half stereo frames of 4 bytes each.
         return WavFile()
             .Chunk("fmt ", Fmt(1, 2, 44100, 16))
             .Chunk("data", std::vector<std::uint8_t>(6))
             .Bytes();
     },
     "not a whole number of 4-byte frames"},
    {"EightBitSamples",
     [] {
         return WavFile()
             .Chunk("fmt ", Fmt(1, 1, 44100, 8))
             .Chunk("data", std::vector<std::uint8_t>(100))
             .Bytes();
     },
     "holds 8-bit samples; the game reads 16-bit PCM"},
    {"FloatSamples",
     [] {
         // Format code 3 is floating point. The 100 bytes make 25 whole frames, so the length
         // gives no cause for complaint.
         return WavFile()
             .Chunk("fmt ", Fmt(3, 1, 44100, 32))
             .Chunk("data", std::vector<std::uint8_t>(100))
             .Bytes();
     },
     "holds floating-point samples"},
    {"ExtensibleFloatSamples",
     [] {
         // Here the code 3 stands only in the extension. A reader that stopped at the outer tag
         // could not tell these samples from integers.
         return WavFile()
             .Chunk("fmt ", ExtensibleFmt(3, 1, 44100, 32))
             .Chunk("data", std::vector<std::uint8_t>(100))
             .Bytes();
     },
     "holds floating-point samples"},
    {"FourChannels",
     [] {
         // 800 bytes are 100 whole frames of 8 bytes, which leaves the channel count as the only
         // fault.
         return WavFile()
             .Chunk("fmt ", Fmt(1, 4, 44100, 16))
             .Chunk("data", std::vector<std::uint8_t>(800))
             .Bytes();
     },
     "has 4 channels; the game reads mono or stereo"},
    {"ThreeBitAdpcm",
     [] {
         // 2041 samples is the right number for 1024 bytes of 4-bit codes, so the bit depth alone
         // is wrong.
         return WavFile()
             .Chunk("fmt ", ImaFmt(1024, 2041, 1, 3))
             .Chunk("data", std::vector<std::uint8_t>(1024))
             .Bytes();
     },
     "holds 3-bit IMA ADPCM; the game reads 4-bit"},
    {"StereoAdpcm",
     [] {
         return WavFile()
             .Chunk("fmt ", ImaFmt(1024, 2041, 2))
             .Chunk("data", std::vector<std::uint8_t>(1024))
             .Bytes();
     },
     "has 2 channels of IMA ADPCM; the game reads mono"},
    {"AdpcmBlocksOfOnlyAHeader",
     [] {
         // One sample in 4 bytes obeys the block formula, yet such a block has no room for any
         // code.
         return WavFile()
             .Chunk("fmt ", ImaFmt(4, 1))
             .Chunk("data", std::vector<std::uint8_t>(8))
             .Bytes();
     },
     "has IMA ADPCM blocks of 4 bytes, expected more than 4"},
    {"AdpcmBlockOfTheWrongLength",
     [] {
         // 1024 bytes hold (1024 - 4) * 2 + 1 = 2041 samples, so 2048 contradicts the block size.
         return WavFile()
             .Chunk("fmt ", ImaFmt(1024, 2048))
             .Chunk("data", std::vector<std::uint8_t>(1024))
             .Bytes();
     },
     "has 2048 samples in a block of 1024 bytes, expected 2041"},
    {"AdpcmStepIndexBeyondTheTable",
     [] {
         std::vector<std::uint8_t> data(16);
         // The step index is the third byte of a block, and the second block starts at byte 8. The
         // first block stays valid, so the message also shows that the offset of the faulty block
         // is reported.
         data[8 + 2] = 89;
         return WavFile().Chunk("fmt ", ImaFmt(8, 9)).Chunk("data", data).Bytes();
     },
     "has an IMA ADPCM block at byte 8 with step index 89, above 88"},
    {"AdpcmLastBlockCutInsideItsHeader",
     [] {
         // One whole block of 8 bytes, then 3 bytes that cannot hold the next header.
         return WavFile()
             .Chunk("fmt ", ImaFmt(8, 9))
             .Chunk("data", std::vector<std::uint8_t>(11))
             .Bytes();
     },
     "truncated: the last IMA ADPCM block has 3 bytes, fewer than its 4-byte header"},
    {"AdpcmCountBeyondTheBlocks",
     [] {
         // Two whole blocks hold 9 + 9 = 18 samples, so a count of 19 is the smallest that goes
         // beyond them.
         return WavFile()
             .Chunk("fmt ", ImaFmt(8, 9))
             .Chunk("fact", Count(19))
             .Chunk("data", std::vector<std::uint8_t>(16))
             .Bytes();
     },
     "truncated: the 'fact' chunk counts 19 samples but the blocks hold 18"},
    {"AdpcmCountOfNone",
     [] {
         return WavFile()
             .Chunk("fmt ", ImaFmt(8, 9))
             .Chunk("fact", Count(0))
             .Chunk("data", std::vector<std::uint8_t>(16))
             .Bytes();
     },
     "holds no samples"},
    {"NoFormatChunk", [] { return WavFile().Chunk("data", Pcm(kTenthSecond)).Bytes(); },
     "has no 'fmt ' chunk"},
    {"NoDataChunk", [] { return WavFile().Chunk("fmt ", Fmt(1, 1, 44100, 16)).Bytes(); },
     "has no 'data' chunk"},
    {"EmptyDataChunk",
     [] { return WavFile().Chunk("fmt ", Fmt(1, 1, 44100, 16)).Chunk("data", {}).Bytes(); },
     "holds no samples"},
};

class WavReaderRefuses : public ::testing::TestWithParam<BadWav>
{};

TEST_P(WavReaderRefuses, WithOneLineNamingTheFileAndTheProblem)
{
    ScratchDir dir;
    const auto file = dir.Write("broken.wav", GetParam().bytes());
    std::string error;
    EXPECT_EQ(AudioClip::LoadWav(file, error), nullptr);
    // A reverse search limited to position 0 is a test for "starts with": the message must open
    // with the file's path.
    EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().problem), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, WavReaderRefuses, ::testing::ValuesIn(kBadWavs),
                         [](const auto& i) { return std::string(i.param.name); });

// Opening reads the header alone: the samples come from the file when they are first asked
// for, and in pieces for a device that streams them.
TEST(WavReader, OpensFromTheHeaderAndReadsTheSamplesWhenAskedFor)
{
    // Two sounds of equal length and format, so the files have the same size and the header read
    // at opening stays true after the swap. Only the samples tell which file was read.
    const auto first = Sine(440.0, 0.5, 8000, 2, 800);
    const auto second = Sine(300.0, 0.4, 8000, 2, 800);
    const auto bytes = [](const std::vector<std::int16_t>& samples) {
        return WavFile().Chunk("fmt ", Fmt(1, 2, 8000, 16)).Chunk("data", Pcm(samples)).Bytes();
    };
    ScratchDir dir;
    const auto file = dir.Write("swapped.wav", bytes(first));
    std::string error;
    const auto clip = AudioClip::OpenWav(file, error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->FrameCount(), 800u);
    EXPECT_FALSE(clip->Streamed());
    // The file changes under the open clip: what is read is what the file holds by then.
    dir.Write("swapped.wav", bytes(second));
    // Room for 300 stereo frames, more than are left after frame 700, so the short count at the
    // end of the clip is tested too.
    std::vector<std::int16_t> piece(2 * 300);
    // Comes before the first call to Samples(), while the clip has not yet loaded its data as a
    // whole.
    EXPECT_EQ(clip->ReadFrames(700, piece), 100u) << "the last hundred frames";
    // Frame 700 of a stereo clip starts at sample 1400. The remaining 100 frames make the 200
    // samples compared here.
    EXPECT_TRUE(std::equal(second.begin() + 1400, second.end(), piece.begin()));
    EXPECT_TRUE(
        std::equal(second.begin(), second.end(), clip->Samples().begin(), clip->Samples().end()));
    // Puts the old sound back. If Samples() went to the file a second time, it would now return
    // the first tone.
    dir.Write("swapped.wav", bytes(first));
    EXPECT_TRUE(
        std::equal(second.begin(), second.end(), clip->Samples().begin(), clip->Samples().end()))
        << "read once";
    // Starting exactly at the clip's length is allowed and yields nothing.
    EXPECT_EQ(clip->ReadFrames(800, piece), 0u);

    const auto gone = AudioClip::OpenWav(dir.Write("gone.wav", bytes(first)), error);
    ASSERT_NE(gone, nullptr) << error;
    std::filesystem::remove(dir.Path() / "gone.wav");
    // Samples() has no way to report an error, so a file that vanished after opening gives zeros
    // for all 1600 samples, and the clip keeps the length its header promised.
    EXPECT_EQ(gone->Samples().size(), first.size()) << "silence of the clip's length";
    EXPECT_TRUE(std::all_of(gone->Samples().begin(), gone->Samples().end(),
                            [](std::int16_t s) { return s == 0; }));
}

TEST(WavReader, MissingFileIsAnErrorNamingIt)
{
    ScratchDir dir;
    const auto file = dir.Path() / "no_such_sound.wav";
    std::string error;
    EXPECT_EQ(AudioClip::LoadWav(file, error), nullptr);
    EXPECT_EQ(error, file.string() + ": cannot open the file");
}

// One run of a 1 s clip with two moments to look at it: shortly before it should end and shortly
// after.
struct VoiceTiming
{
    const char* name;
    float pitch;
    bool loop;
    // Game seconds after Play at which the 1 s clip must still be playing...
    double playingAt;
    // ...and by which it must have ended (below 0: never, while looping).
    double endedBy;
};

void PrintTo(const VoiceTiming& c, std::ostream* os)
{
    *os << c.name << " (pitch " << c.pitch << (c.loop ? ", looping)" : ")");
}

// At pitch p the clip lasts 1 / p seconds: at 1.5 that is 0.667 s, between the limits 0.64 and
// 0.68. A pitch of 0 is expected to act as kMinPitch, so the voice still ends, only very late.
const VoiceTiming kTimings[] = {
    {"PitchOneLastsTheClip", 1.0f, false, 0.98, 1.02},
    {"PitchOneAndAHalfEndsAtTwoThirds", 1.5f, false, 0.64, 0.68},
    {"HalfPitchLastsTwice", 0.5f, false, 1.98, 2.02},
    {"ZeroPitchCrawlsAtTheLowestRate", 0.0f, false, 1.0 / platform::kMinPitch - 1.0,
     1.0 / platform::kMinPitch + 1.0},
    {"LoopNeverEnds", 1.0f, true, 500.0, -1.0},
};

class SilentVoiceTiming : public ::testing::TestWithParam<VoiceTiming>
{};

// No real time passes, so even 500 s of looping is only a run of Update calls.
TEST_P(SilentVoiceTiming, FollowsGameTimeAndPitch)
{
    const VoiceTiming& c = GetParam();
    Log log;
    auto audio = CreateAudioService(AudioMode::Null, log);
    const VoiceId voice = audio->CreateVoice();
    audio->SetClip(voice, ToneClip(1.0));
    audio->SetPitch(voice, c.pitch);
    audio->SetLoop(voice, c.loop);
    audio->Play(voice);
    Advance(*audio, c.playingAt);
    EXPECT_TRUE(audio->IsPlaying(voice));
    // The clock already stands near playingAt, so only the difference is added. A looping voice
    // has no end time and is looked at again after twice as long.
    Advance(*audio, (c.endedBy < 0.0 ? 2.0 * c.playingAt : c.endedBy) - c.playingAt);
    EXPECT_EQ(audio->IsPlaying(voice), c.endedBy < 0.0);
}

INSTANTIATE_TEST_SUITE_P(Table, SilentVoiceTiming, ::testing::ValuesIn(kTimings),
                         [](const auto& i) { return std::string(i.param.name); });

// The members depend on their order: the service is made with the log and the voice by the
// service. Destruction runs in reverse, so the log outlives the service. Every test gets a new
// set.
class SilentService : public ::testing::Test
{
protected:
    Log m_log;
    std::unique_ptr<AudioService> m_audio = CreateAudioService(AudioMode::Null, m_log);
    VoiceId m_voice = m_audio->CreateVoice();
    std::shared_ptr<const AudioClip> m_second = ToneClip(1.0);
};

// A service asked to be silent must not warn about having no device. The volume of 3.0 checks that
// a gain above 1 is not reported either.
TEST_F(SilentService, HasNoDeviceAndSaysNothing)
{
    EXPECT_FALSE(m_audio->HasDevice());
    m_audio->SetClip(m_voice, m_second);
    m_audio->SetVolume(m_voice, 3.0f);
    m_audio->Play(m_voice);
    Advance(*m_audio, 2.0);
    EXPECT_TRUE(m_log.Lines().empty()) << Joined(m_log.Lines());
}

TEST_F(SilentService, PlayWithoutAClipDoesNothing)
{
    m_audio->Play(m_voice);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
}

// The second Play comes after about 0.6 s. Another 0.6 s would pass the end of the 1 s clip if the
// voice had gone on from there, so still playing means it started over. The last 0.42 s brings the
// new run to its end.
TEST_F(SilentService, PlayAgainRestartsTheClip)
{
    m_audio->SetClip(m_voice, m_second);
    m_audio->Play(m_voice);
    Advance(*m_audio, 0.6);
    m_audio->Play(m_voice);
    Advance(*m_audio, 0.6);
    EXPECT_TRUE(m_audio->IsPlaying(m_voice));
    Advance(*m_audio, 0.42);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
}

// A new clip stops the voice and does not start by itself; Play has to be called again.
TEST_F(SilentService, ANewClipOrStopCutsTheSoundOff)
{
    m_audio->SetClip(m_voice, m_second);
    m_audio->Play(m_voice);
    m_audio->SetClip(m_voice, ToneClip(0.5));
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
    m_audio->Play(m_voice);
    m_audio->Stop(m_voice);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
}

// After half the clip, the other 0.5 s at double pitch takes 0.25 s. The voice must still play
// after about 0.22 s and be done by about 0.26 s.
TEST_F(SilentService, APitchChangeMidwayRescalesWhatIsLeft)
{
    m_audio->SetClip(m_voice, m_second);
    m_audio->Play(m_voice);
    Advance(*m_audio, 0.5);
    m_audio->SetPitch(m_voice, 2.0f);
    Advance(*m_audio, 0.22);
    EXPECT_TRUE(m_audio->IsPlaying(m_voice));
    Advance(*m_audio, 0.04);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
}

// 3.5 s is halfway through the fourth pass, which leaves 0.5 s: still playing after about 0.46 s
// and over by about 0.52 s. A voice that counted its total time would stop at once.
TEST_F(SilentService, ALoopTurnedOffEndsWithItsCurrentPass)
{
    m_audio->SetClip(m_voice, m_second);
    m_audio->SetLoop(m_voice, true);
    m_audio->Play(m_voice);
    Advance(*m_audio, 3.5);
    m_audio->SetLoop(m_voice, false);
    Advance(*m_audio, 0.46);
    EXPECT_TRUE(m_audio->IsPlaying(m_voice));
    Advance(*m_audio, 0.06);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
}

// Calls on a destroyed voice do nothing, and the next voice gets a different id, so an old id kept
// by a caller does not at once control the new sound.
TEST_F(SilentService, DestroyedAndUnknownVoicesAreHarmless)
{
    m_audio->SetClip(m_voice, m_second);
    m_audio->Play(m_voice);
    m_audio->DestroyVoice(m_voice);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
    m_audio->Play(m_voice);
    EXPECT_FALSE(m_audio->IsPlaying(m_voice));
    EXPECT_FALSE(m_audio->IsPlaying(VoiceId::None));
    EXPECT_NE(m_audio->CreateVoice(), m_voice);
}

// OpenAL Soft with its silent "null" driver, which mixes in real time.
class OpenAlNullDriver : public ::testing::Test
{
protected:
    // OpenAL reads the driver list once per process, at its first use.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }

    void SetUp() override
    {
        // A quiet log still records its lines, which is what the tests read through Lines().
        m_log.SetQuiet(true);
        m_audio = CreateAudioService(AudioMode::Device, m_log);
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise use a
        // service without a device.
        ASSERT_TRUE(m_audio->HasDevice()) << Joined(m_log.Lines());
    }

    // True once the voice has stopped, polled for up to `limit` seconds of real time.
    bool EndsWithin(VoiceId voice, double limit)
    {
        // Uses the steady clock, so a change of the system time cannot stretch or cut the wait.
        // The final query decides the result, so a voice that ends during the last sleep still
        // counts. Update is not called here: the end has to show through IsPlaying alone.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (m_audio->IsPlaying(voice) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !m_audio->IsPlaying(voice);
    }

    // Declared before the service so that it is destroyed after it.
    Log m_log;
    std::unique_ptr<AudioService> m_audio;
};

TEST_F(OpenAlNullDriver, LoopingVoiceKeepsPlayingThroughPitchGainAndPlacementChanges)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The engine's range, a backfire's 3.0, a dead turbo's 0, and values a bug could send.
    const float pitches[] = {1.0f, 1.5f, 3.0f, 0.0f, 1e-6f, 0.1f, -1.0f, kNaN};
    // The three tables have 8, 7 and 5 entries. As 8 and 7 share no factor, the first 56 of the 70
    // frames pair every pitch with every volume.
    const float volumes[] = {1.0f, 0.0f, 3.0f, 0.5f, 40.0f, -2.0f, kNaN};
    const float distances[] = {0.5f, 7.0f, 0.0f, -1.0f, kNaN};
    const VoiceId engine = m_audio->CreateVoice();
    m_audio->SetClip(engine, ToneClip(1.0));
    // Looping rules out a natural end, so a voice that stops was stopped by one of the values
    // sent.
    m_audio->SetLoop(engine, true);
    m_audio->Play(engine);
    for (int frame = 0; frame < 70; ++frame) {
        const float x = static_cast<float>(frame) * 0.5f;
        m_audio->SetPitch(engine, pitches[frame % std::size(pitches)]);
        m_audio->SetVolume(engine, volumes[frame % std::size(volumes)]);
        m_audio->SetMinDistance(engine, distances[frame % std::size(distances)]);
        m_audio->SetPosition(engine, {x, 1.0f, 3.0f});
        // Every ninth frame the listener's position is not a number, in turn with other odd values
        // rather than always with the same ones.
        m_audio->SetListenerPosition({frame % 9 == 0 ? kNaN : x * 0.8f, 0.0f, -10.0f});
        m_audio->SetMasterVolume(frame % 3 == 0 ? 0.5f : 1.0f);
        m_audio->Update(1.0f / 60.0f);
        ASSERT_TRUE(m_audio->IsPlaying(engine)) << "frame " << frame;
    }
    EXPECT_TRUE(m_log.Lines().empty()) << Joined(m_log.Lines());
}

// The clip lasts 0.05 s of real time. The limit of 2 s is wide so that a busy machine does not
// fail the test.
TEST_F(OpenAlNullDriver, OneShotEndsWithItsClip)
{
    const VoiceId click = m_audio->CreateVoice();
    m_audio->SetClip(click, ToneClip(0.05));
    m_audio->Play(click);
    EXPECT_TRUE(m_audio->IsPlaying(click));
    EXPECT_TRUE(EndsWithin(click, 2.0));
    EXPECT_TRUE(m_log.Lines().empty()) << Joined(m_log.Lines());
}

TEST_F(OpenAlNullDriver, SharedAndReplacedClipsPlayTheRightSound)
{
    const VoiceId a = m_audio->CreateVoice();
    const VoiceId b = m_audio->CreateVoice();
    auto song = ToneClip(3.0);
    m_audio->SetClip(a, song);
    m_audio->SetClip(b, song);
    m_audio->SetLoop(b, true);
    m_audio->Play(a);
    m_audio->Play(b);
    // Gives up the test's own reference, so that from here on the voices alone decide how long the
    // clip lives.
    song.reset();
    // The clip is still held by b: its buffer must survive while a moves to another clip.
    m_audio->SetClip(a, ToneClip(0.05));
    m_audio->Update(0.02f);
    EXPECT_TRUE(m_audio->IsPlaying(b));
    m_audio->SetClip(b, nullptr);
    // The first clip is gone now; a new clip (perhaps at its address) plays its own length.
    m_audio->SetClip(b, ToneClip(0.05));
    // The voice was set to loop earlier and has to play once now, or it would never end.
    m_audio->SetLoop(b, false);
    m_audio->Play(a);
    m_audio->Play(b);
    m_audio->Update(0.02f);
    // The replacement lasts 0.05 s and the old song 3 s, so a voice still tied to the old sound
    // would outlast this limit.
    EXPECT_TRUE(EndsWithin(a, 1.0));
    EXPECT_TRUE(EndsWithin(b, 1.0));
    m_audio->DestroyVoice(a);
    m_audio->DestroyVoice(b);
    m_audio->Update(0.02f);
    EXPECT_TRUE(m_log.Lines().empty()) << Joined(m_log.Lines());
}

// A song is streamed: opened from its header, read a quarter of a second at a time while it
// plays, from its start again when it loops.
TEST_F(OpenAlNullDriver, ALongClipIsStreamedWhileItPlays)
{
    ScratchDir dir;
    // Half a second beyond the length at which clips are streamed, so the clip is over the limit
    // without making the test much longer.
    const double seconds = AudioClip::kStreamedSeconds + 0.5;
    const auto frames = static_cast<std::size_t>(seconds * 8000);
    const auto file =
        dir.Write("song.wav", WavFile()
                                  .Chunk("fmt ", Fmt(1, 1, 8000, 16))
                                  .Chunk("data", Pcm(Sine(220.0, 0.3, 8000, 1, frames)))
                                  .Bytes());
    std::string error;
    const auto song = AudioClip::OpenWav(file, error);
    ASSERT_NE(song, nullptr) << error;
    ASSERT_TRUE(song->Streamed());

    const VoiceId loop = m_audio->CreateVoice();
    m_audio->SetClip(loop, song);
    m_audio->SetLoop(loop, true);
    m_audio->Play(loop);
    // Four pieces last a second: without new ones the voice would stop within that.
    for (int frame = 0; frame < 90; ++frame) {
        // 90 sleeps of 16 ms take at least 1.44 s, longer than the queued second, so the voice can
        // last only if Update supplies new pieces.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        m_audio->Update(1.0f / 60.0f);
        ASSERT_TRUE(m_audio->IsPlaying(loop)) << "frame " << frame;
    }
    m_audio->Stop(loop);
    EXPECT_FALSE(m_audio->IsPlaying(loop));

    // Four times as fast, the whole song plays in under a second and a half, and ends.
    const VoiceId once = m_audio->CreateVoice();
    // The same clip on a second voice. It must play from its start, whatever place the stopped
    // voice had reached.
    m_audio->SetClip(once, song);
    m_audio->SetPitch(once, 4.0f);
    m_audio->Play(once);
    const auto start = std::chrono::steady_clock::now();
    // The limit of 4 s ends the loop if the voice never stops; the check after it then fails
    // instead of the test hanging. At this pitch a quarter-second piece lasts about 63 ms, so an
    // Update every 10 ms or so has time to refill the queue.
    while (m_audio->IsPlaying(once) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_audio->Update(0.01f);
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(m_audio->IsPlaying(once));
    // Guards against a song that ends early, for example because pieces were skipped. The 20
    // percent allows for pieces mixed ahead and for coarse polling.
    EXPECT_GT(took, seconds / 4.0 * 0.8);
    EXPECT_TRUE(m_log.Lines().empty()) << Joined(m_log.Lines());
}

TEST_F(OpenAlNullDriver, RunningOutOfVoicesWarnsOnceAndLeavesTheRestSilent)
{
    // OpenAL Soft makes 256 sources by default.
    const auto clip = ToneClip(1.0);
    // Keeps every id, including those of voices that got no source, because all of them are
    // destroyed below.
    std::vector<VoiceId> voices;
    for (int i = 0; i < 300; ++i) {
        voices.push_back(m_audio->CreateVoice());
        m_audio->SetClip(voices.back(), clip);
        m_audio->Play(voices.back());
    }
    m_audio->Update(0.02f);
    EXPECT_TRUE(m_audio->IsPlaying(voices.front()));
    // The last voice was made far beyond the limit, so it has a valid id but no sound. The first
    // one must keep playing, which its 1 s clip leaves time for.
    EXPECT_FALSE(m_audio->IsPlaying(voices.back()));
    ASSERT_EQ(m_log.Lines().size(), 1u) << Joined(m_log.Lines());
    EXPECT_NE(m_log.Lines()[0].find("no more voices"), std::string::npos) << m_log.Lines()[0];
    // Destroying voices that never had a source must add no second warning.
    for (VoiceId v : voices)
        m_audio->DestroyVoice(v);
    m_audio->Update(0.02f);
    EXPECT_EQ(m_log.Lines().size(), 1u) << Joined(m_log.Lines());
}

// OpenAL chooses its drivers once per process, at its first use, so each case opens the device
// in a new copy of this test program: GoogleTest's "threadsafe" death-test style re-executes the
// program and runs only the statement given to EXPECT_EXIT.
class AudioDeviceDeathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The style is a setting of the whole process, so the old value is kept and put back for
        // the other tests.
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

private:
    std::string m_style;
};

TEST_F(AudioDeviceDeathTest, AMissingDriverGivesTheSilentServiceAndOneWarning)
{
    // The silent service must still keep time: the 1 s clip plays at about 0.5 s and is over by
    // about 1.1 s. The child reports success through its exit code, and its error output must show
    // the warning directly followed by the printed summary. The driver is set inside the
    // statement, so the parent's environment is unchanged.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
            Log log;
            auto audio = CreateAudioService(AudioMode::Device, log);
            const VoiceId voice = audio->CreateVoice();
            audio->SetClip(voice, ToneClip(1.0));
            audio->Play(voice);
            Advance(*audio, 0.5);
            const bool midway = audio->IsPlaying(voice);
            Advance(*audio, 0.6);
            const bool ok = !audio->HasDevice() && log.Lines().size() == 1 && midway &&
                            !audio->IsPlaying(voice);
            std::fprintf(stderr, "device %d, %zu lines, midway %d, after %d\n", audio->HasDevice(),
                         log.Lines().size(), midway, audio->IsPlaying(voice));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "dragrace: warning: audio: no sound device could be opened; the game plays without "
        "sound\ndevice 0, 1 lines");
}

// The child finds the parent's folder through the environment, since it re-runs this test
// from its first line in a process of its own.
constexpr const char* kCaptureDirVariable = "DRAGRACE_AUDIO_TEST_CAPTURE_DIR";
// Differs from the child's other exit codes, 0 for success and 1 for unexpected log lines, so that
// a missing backend can be skipped rather than reported as a failure.
constexpr int kNoWaveBackend = 3;

std::filesystem::path CaptureDir()
{
    if (const char* inherited = std::getenv(kCaptureDirVariable))
        return inherited;
    const auto dir = testsupport::NewTempFolder("dragrace_audio_capture");
    // The child inherits the environment, so its own call takes the branch above and returns this
    // same folder. The test removes the variable afterwards, or a later call in this process would
    // get the old path.
    setenv(kCaptureDirVariable, dir.c_str(), 1);
    return dir;
}

TEST_F(AudioDeviceDeathTest, PitchOneAndAHalfRaisesA440To660AndVolumeThreeTriplesIt)
{
    // Both processes construct this object, but the child leaves through std::exit, which runs no
    // destructors of local objects. Only the parent deletes the folder, after it has read the
    // capture.
    const ScratchDir dir(CaptureDir());
    const auto wav = dir.Path() / "capture.wav";
    const auto conf = dir.Path() / "alsoft.conf";
    // The stream is a temporary and closes at the end of the statement, so the settings are
    // complete before the child opens its device. The child writes the same text again on its way
    // to the statement below.
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n"
                           "frequency = 44100\ndither = false\n[wave]\nfile = "
                        << wav.string() << "\n";
    int code = -1;
    // An earlier suite may have left ALSOFT_DRIVERS set to "null", and that would win over the
    // configuration file, so the child clears it first. The volume rises halfway through one
    // second of sound. The explicit reset closes the device before std::exit, which would not
    // destroy the local service, so that the recording is finished when the parent reads it.
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            Log log;
            auto audio = CreateAudioService(AudioMode::Device, log);
            if (!audio->HasDevice())
                std::exit(kNoWaveBackend);
            // A quiet tone, so that three times its amplitude stays below full scale.
            const VoiceId voice = audio->CreateVoice();
            audio->SetClip(voice, ToneClip(1.0, 0.1));
            audio->SetLoop(voice, true);
            audio->SetPitch(voice, 1.5f);
            audio->Play(voice);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            audio->SetVolume(voice, 3.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            audio->Update(1.0f);
            const bool quiet = log.Lines().empty();
            audio.reset();
            std::exit(quiet ? 0 : 1);
        },
        [&code](int status) {
            // The predicate runs in the parent, so it can store the code for the checks below. A
            // child killed by a signal has no exit code and gives -1, which is refused.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return code == 0 || code == kNoWaveBackend;
        },
        "");
    unsetenv(kCaptureDirVariable);
    if (code == kNoWaveBackend)
        GTEST_SKIP() << "OpenAL's wave backend is not available";
    // A failed EXPECT_EXIT does not stop the test, so this does, before an absent or partial
    // recording is read.
    ASSERT_EQ(code, 0);

    std::string error;
    const auto capture = AudioClip::LoadWav(wav, error);
    ASSERT_NE(capture, nullptr) << error;
    // With one channel, sample indices and frame indices are the same, which the trimming and the
    // windows below rely on.
    ASSERT_EQ(capture->Channels(), 1);
    // The tone is the part of the capture above a tenth of its quiet amplitude.
    const auto s = capture->Samples();
    // The quiet tone peaks at about 0.1 * 32767 = 3277, and a tenth of that is about 328.
    constexpr int kThreshold = 330;
    // Trims from both ends inwards instead of testing every sample, because the tone itself dips
    // below the threshold at each zero crossing.
    std::size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < kThreshold)
        ++start;
    std::size_t end = s.size();
    while (end > start && std::abs(s[end - 1]) < kThreshold)
        --end;
    const auto rate = static_cast<std::size_t>(capture->SampleRate());
    // About one second was played. Demanding 0.8 s also keeps the windows below inside the tone:
    // the unsigned subtractions cannot wrap, and two windows that reach 0.35 s in from either end
    // do not meet.
    ASSERT_GT(end - start, rate * 8 / 10) << "the tone lasted " << end - start << " frames";

    // 440 * 1.5 = 660. Leaving out a twentieth of a second at each end avoids the edges of the
    // sound. The volume change in the middle does not matter, since a gain does not move zero
    // crossings.
    EXPECT_NEAR(MeasureHz(*capture, start + rate / 20, end - rate / 20), 660.0, 3.0);
    // Away from the volume change at half a second, and from the ends.
    const double before = Rms(*capture, start + rate / 10, start + rate * 35 / 100);
    // Counted from the end, this window covers roughly 0.65 to 0.9 s of the tone, well after the
    // change, as the first covers 0.1 to 0.35 s before it.
    const double after = Rms(*capture, end - rate * 35 / 100, end - rate / 10);
    // Compares the two parts with each other rather than with a fixed level, so any constant gain
    // in the mixer cancels out.
    EXPECT_NEAR(after / before, 3.0, 0.2) << "rms " << before << " then " << after;
}

}
