#include "sfxgen/catalogue.h"
#include "sfxgen/dsp.h"
#include "sfxgen/engine_note.h"
#include "sfxgen/sound.h"

#include "../support/temp_folder.h"
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using sfxgen::Sound;

// Each sound is made once per test process: the songs take a few tenths of a second each.
const Sound& Made(const std::string& file)
{
    static std::map<std::string, Sound> made;
    auto it = made.find(file);
    if (it == made.end())
        it = made.emplace(file, sfxgen::Generate(file)).first;
    return it->second;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double Rms(const std::vector<float>& x)
{
    return Rms(x, 0, x.size());
}

double Peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float peak = 0.0F;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

std::size_t At(const Sound& s, double seconds)
{
    return std::min(s.samples.size(), static_cast<std::size_t>(seconds * s.sampleRate));
}

// Amplitude of the sine at `hz` in the whole clip: one bin of a discrete Fourier transform,
// exact for a loop that holds whole cycles of it.
double Amplitude(const Sound& s, double hz)
{
    const std::complex<double> step = std::polar(1.0, -2.0 * sfxgen::kPi * hz / s.sampleRate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (float x : s.samples) {
        sum += static_cast<double>(x) * phasor;
        phasor *= step;
    }
    return 2.0 * std::abs(sum) / static_cast<double>(s.samples.size());
}

// Power spectrum of a Hann-windowed stretch of the clip (at most 65536 samples from the start,
// zero-padded to a power of two) by a radix-2 transform; bin k is k × rate / size Hz.
std::vector<double> PowerSpectrum(const Sound& s, std::size_t& size)
{
    const std::size_t count = std::min<std::size_t>(s.samples.size(), 65536);
    size = std::bit_ceil(count);
    std::vector<std::complex<double>> a(size, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * sfxgen::kPi * static_cast<double>(i) /
                                                 static_cast<double>(count));
        a[i] = hann * s.samples[i];
    }
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> w =
            std::polar(1.0, -2.0 * sfxgen::kPi / static_cast<double>(len));
        for (std::size_t i = 0; i < size; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
    std::vector<double> power(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        power[k] = std::norm(a[k]);
    return power;
}

// Share of the clip's energy between `lo` and `hi` Hz.
double BandShare(const Sound& s, double lo, double hi)
{
    std::size_t size = 0;
    const std::vector<double> power = PowerSpectrum(s, size);
    const double binHz = static_cast<double>(s.sampleRate) / static_cast<double>(size);
    double band = 0.0, total = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        total += power[k];
        const double hz = static_cast<double>(k) * binHz;
        if (hz >= lo && hz <= hi)
            band += power[k];
    }
    return total > 0.0 ? band / total : 0.0;
}

// The dominant repetition rate between `loHz` and `hiHz`, by circular autocorrelation: the
// shortest lag that correlates within 5 % of the best one, so that two periods never win over one.
double PeriodicityHz(const Sound& s, double loHz, double hiHz)
{
    const std::vector<float>& x = s.samples;
    const std::size_t n = x.size();
    const auto minLag = static_cast<std::size_t>(s.sampleRate / hiHz);
    const auto maxLag = static_cast<std::size_t>(s.sampleRate / loHz);
    std::vector<double> r(maxLag + 1, 0.0);
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        for (std::size_t i = 0; i < n; ++i)
            r[lag] += static_cast<double>(x[i]) * x[(i + lag) % n];
    const double best = *std::max_element(r.begin() + static_cast<long>(minLag), r.end());
    std::size_t lag = minLag;
    while (r[lag] < 0.95 * best)
        ++lag;
    // Refine to the local maximum after the first qualifying lag.
    while (lag < maxLag && r[lag + 1] > r[lag])
        ++lag;
    return static_cast<double>(s.sampleRate) / static_cast<double>(lag);
}

// Frequency from the zero crossings between `from` and `to` seconds, Hz.
double CrossingHz(const Sound& s, double from, double to)
{
    int crossings = 0;
    for (std::size_t i = At(s, from) + 1; i < At(s, to); ++i)
        if ((s.samples[i - 1] < 0.0F) != (s.samples[i] < 0.0F))
            ++crossings;
    return crossings / (2.0 * (to - from));
}

// Tempo from the rises of loudness in 64-sample frames: each candidate beat of 90 to 130 beats
// per minute scores the loop's autocorrelation at one beat, two beats and a bar, so that a
// syncopated or swung rhythm cannot pass for the beat.
double TempoBpm(const Sound& s)
{
    constexpr std::size_t kFrame = 64;
    const std::size_t frames = s.samples.size() / kFrame;
    std::vector<double> energy(frames);
    for (std::size_t f = 0; f < frames; ++f)
        energy[f] = Rms(s.samples, f * kFrame, (f + 1) * kFrame);
    std::vector<double> onset(frames);
    for (std::size_t f = 0; f < frames; ++f)
        onset[f] = std::max(0.0, energy[f] - energy[(f + frames - 1) % frames]);
    // The best correlation within `slack` frames of `lag`: a beat is a whole number of frames
    // only to within one frame, and its multiples to within as many frames as beats.
    const auto correlation = [&](std::size_t lag, std::size_t slack) {
        double best = 0.0;
        for (std::size_t l = lag - slack; l <= lag + slack; ++l) {
            double r = 0.0;
            for (std::size_t f = 0; f < frames; ++f)
                r += onset[f] * onset[(f + l) % frames];
            best = std::max(best, r);
        }
        return best;
    };
    const double framesPerMinute = 60.0 * s.sampleRate / kFrame;
    double best = -1.0;
    std::size_t bestLag = 0;
    for (auto lag = static_cast<std::size_t>(framesPerMinute / 130.0);
         lag <= static_cast<std::size_t>(framesPerMinute / 90.0); ++lag) {
        const double score =
            correlation(lag, 0) + correlation(2 * lag, 1) + correlation(4 * lag, 3);
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    return framesPerMinute / static_cast<double>(bestLag);
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

TEST(SfxgenCatalogue, HoldsExactlyTheFilesTheBuildRuleExpects)
{
    std::vector<std::string> files;
    for (const sfxgen::Entry& e : sfxgen::Catalogue())
        files.emplace_back(e.file);
    EXPECT_EQ(files, Split(SFXGEN_BUILT_SOUNDS));
}

TEST(SfxgenWav, EncodesMonoSixteenBitPcmWithItsRate)
{
    const Sound s{"x.wav", 22050, false, {0.0F, 0.5F, -1.0F, 1.5F, -2.0F}};
    const std::vector<std::uint8_t> b = sfxgen::EncodeWav(s);
    const auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    ASSERT_EQ(b.size(), 44u + 2u * s.samples.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), static_cast<int>(b.size()) - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);     // PCM
    EXPECT_EQ(u16(22), 1);     // mono
    EXPECT_EQ(u32(24), 22050); // Hz
    EXPECT_EQ(u32(28), 44100); // bytes per second
    EXPECT_EQ(u16(34), 16);    // bits per sample
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(40), 10);
    const auto sample = [&](std::size_t i) { return static_cast<std::int16_t>(u16(44 + 2 * i)); };
    EXPECT_EQ(sample(0), 0);
    EXPECT_EQ(sample(1), 16384); // 0.5 rounds to the nearest step
    EXPECT_EQ(sample(2), -32767);
    EXPECT_EQ(sample(3), 32767); // beyond full scale clamps instead of wrapping round
    EXPECT_EQ(sample(4), -32768);
}

// Decodes `bytes` with the game's own reader, from a file of this test's own.
std::shared_ptr<const platform::AudioClip> Decoded(const std::vector<std::uint8_t>& bytes)
{
    const testsupport::TempFolder folder("dragrace_sfxgen");
    const std::filesystem::path file = folder.Path() / "sound.wav";
    EXPECT_TRUE(sfxgen::WriteFile(bytes, file));
    std::string error;
    auto clip = platform::AudioClip::LoadWav(file, error);
    EXPECT_NE(clip, nullptr) << error;
    return clip;
}

// Signal to noise of the decoded samples against the 16-bit PCM of the sound, dB.
double SignalToNoiseDb(const Sound& s, const platform::AudioClip& clip)
{
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const double pcm = sfxgen::ToPcm16(s.samples[i]);
        signal += pcm * pcm;
        noise += (pcm - clip.Samples()[i]) * (pcm - clip.Samples()[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

TEST(SfxgenImaAdpcm, IsAQuarterOfPcmAndDecodesToTheSameLengthRateAndBlockStarts)
{
    // A chirp over two whole blocks and a part of a third, up to near full scale.
    Sound s{"chirp.wav", 22050, false, {}};
    const std::size_t perBlock = (sfxgen::kImaBlockBytes - 4) * 2 + 1;
    for (std::size_t i = 0; i < 2 * perBlock + 333; ++i) {
        const double t = static_cast<double>(i) / s.sampleRate;
        s.samples.push_back(
            static_cast<float>(0.9 * std::sin(sfxgen::kPi * 2.0 * (100.0 + 2000.0 * t) * t)));
    }
    const std::vector<std::uint8_t> bytes = sfxgen::EncodeImaAdpcmWav(s);
    EXPECT_LT(bytes.size(), sfxgen::EncodeWav(s).size() / 4 + 128);
    const auto clip = Decoded(bytes);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->SampleRate(), 22050);
    ASSERT_EQ(clip->FrameCount(), s.samples.size());
    for (std::size_t start = 0; start < s.samples.size(); start += perBlock)
        EXPECT_EQ(clip->Samples()[start], sfxgen::ToPcm16(s.samples[start])) << start;
    EXPECT_GT(SignalToNoiseDb(s, *clip), 25.0);
}

TEST(SfxgenDsp, SettledLoopIsTheSteadyStateOfAPeriodicInput)
{
    // A resonant filter fed the same noise period after period: the settled loop must be the
    // period the filter produces once its start-up has died away, so its end meets its start.
    constexpr int kLoop = 4410;
    sfxgen::Rng rng(7);
    const std::vector<float> noise = sfxgen::WhiteNoise(rng, kLoop);
    sfxgen::Biquad settled = sfxgen::Biquad::BandPass(44100.0, 300.0, 8.0);
    const std::vector<float> loop = sfxgen::SettleLoop(
        kLoop, [&](int i) { return settled.Process(noise[static_cast<std::size_t>(i % kLoop)]); });
    sfxgen::Biquad longRun = sfxgen::Biquad::BandPass(44100.0, 300.0, 8.0);
    std::vector<double> steady;
    for (int i = 0; i < 10 * kLoop; ++i) {
        const double y = longRun.Process(noise[static_cast<std::size_t>(i % kLoop)]);
        if (i >= 9 * kLoop)
            steady.push_back(y);
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        worst = std::max(worst, std::abs(loop[i] - steady[i]));
    EXPECT_LT(worst, 1e-5);
}

TEST(SfxgenDsp, SnappedFrequencyMakesWholeCyclesInTheLoop)
{
    const double hz = sfxgen::SnapToLoop(1234.5, 66150, 44100);
    const double cycles = hz * 66150 / 44100;
    EXPECT_NEAR(cycles, std::round(cycles), 1e-9);
    EXPECT_NEAR(hz, 1234.5, 44100.0 / 66150 / 2);
    EXPECT_GT(sfxgen::SnapToLoop(0.01, 1000, 44100), 0.0); // never zero cycles
}

TEST(SfxgenRng, SameSeedSameSequenceOtherSeedOtherSequence)
{
    sfxgen::Rng a(42), b(42), c(43);
    int differences = 0;
    for (int i = 0; i < 100; ++i) {
        const std::uint32_t x = a.NextBits();
        EXPECT_EQ(x, b.NextBits());
        differences += x != c.NextBits() ? 1 : 0;
    }
    EXPECT_GT(differences, 95);
    sfxgen::Rng d(1);
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double g = d.Gaussian();
        sum += g;
        squares += g * g;
    }
    EXPECT_NEAR(sum / 20000, 0.0, 0.03);
    EXPECT_NEAR(squares / 20000, 1.0, 0.05);
}

// What the game expects of each file: rate, length, looping and level.
struct SoundCase
{
    const char* file;
    int rate;           // Hz
    double minSeconds;  // s
    double maxSeconds;  // s
    bool loops;         // played as a seamless loop
    double minPeakDbfs; // dB below full scale
    double maxPeakDbfs;
};

void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << c.file;
}

const SoundCase kSounds[] = {
    {"engine_i4.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"engine_i4_turbo.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"engine_v6.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"engine_v8.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"engine_v10.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"engine_v12.wav", 44100, 1.0, 2.0, true, -3.1, -2.9},
    {"turbo.wav", 44100, 1.0, 3.0, true, -9.0, -3.0},
    {"bov.wav", 44100, 0.3, 0.5, false, -9.0, -3.0},
    {"backfire.wav", 44100, 0.35, 0.45, false, -6.0, -2.9},
    {"skid.wav", 44100, 1.0, 3.0, true, -9.0, -3.0},
    {"beep.wav", 44100, 0.1, 0.25, false, -12.0, -6.0},
    {"go.wav", 44100, 0.3, 0.8, false, -12.0, -6.0},
    {"click.wav", 44100, 0.01, 0.06, false, -20.0, -9.0},
    {"tone.wav", 44100, 0.08, 0.3, false, -20.0, -9.0},
    {"cash.wav", 44100, 0.3, 1.0, false, -15.0, -6.0},
    {"tone440.wav", 44100, 1.0, 1.0, true, -6.1, -6.0},
    {"song_1.wav", 22050, 60.0, 120.0, true, -12.5, -11.5},
    {"song_2.wav", 22050, 60.0, 120.0, true, -12.5, -11.5},
    {"song_3.wav", 22050, 60.0, 120.0, true, -12.5, -11.5},
};

class EverySound : public ::testing::TestWithParam<SoundCase>
{};

TEST_P(EverySound, HasItsRateLengthAndLevelAndNeverClips)
{
    const SoundCase& c = GetParam();
    const Sound& s = Made(c.file);
    EXPECT_EQ(s.name, c.file);
    EXPECT_EQ(s.sampleRate, c.rate);
    EXPECT_EQ(s.loops, c.loops);
    EXPECT_GE(s.Seconds(), c.minSeconds);
    EXPECT_LE(s.Seconds(), c.maxSeconds);
    const double peak = sfxgen::PeakDbfs(s.samples);
    EXPECT_GE(peak, c.minPeakDbfs);
    EXPECT_LE(peak, c.maxPeakDbfs);
    const auto clipped = std::count_if(s.samples.begin(), s.samples.end(), [](float x) {
        const std::int16_t pcm = sfxgen::ToPcm16(x);
        return pcm == 32767 || pcm == -32768;
    });
    EXPECT_EQ(clipped, 0);
}

TEST_P(EverySound, IsTheSameEveryTimeAndIsWhatTheBuildWrote)
{
    const SoundCase& c = GetParam();
    const Sound& first = Made(c.file);
    const Sound again = sfxgen::Generate(c.file);
    EXPECT_TRUE(first.samples == again.samples);
    std::ifstream file(std::string(SFXGEN_OUTPUT_DIR) + "/" + c.file, std::ios::binary);
    ASSERT_TRUE(file) << "the build did not write " << c.file;
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), {});
    const auto entry =
        std::find_if(sfxgen::Catalogue().begin(), sfxgen::Catalogue().end(),
                     [&](const sfxgen::Entry& e) { return std::string(e.file) == c.file; });
    ASSERT_NE(entry, sfxgen::Catalogue().end());
    EXPECT_TRUE(written == sfxgen::EncodeFile(entry->kind, first));
}

TEST_P(EverySound, StartsAndEndsAsItShould)
{
    const SoundCase& c = GetParam();
    const Sound& s = Made(c.file);
    const std::vector<float>& x = s.samples;
    const std::size_t n = x.size();
    if (!c.loops) {
        // A one-shot starts from silence and dies away to it, so it never clicks.
        EXPECT_LT(std::abs(x.front()), 0.01);
        EXPECT_LT(std::abs(x.back()), 0.01);
        return;
    }
    // A loop: the jump from the last sample to the first is an ordinary step, and neither end
    // fades, so the loop runs on without a click or a dip.
    std::vector<float> steps;
    for (std::size_t i = 1; i < n; ++i)
        steps.push_back(std::abs(x[i] - x[i - 1]));
    std::sort(steps.begin(), steps.end());
    const float typical = steps[steps.size() * 999 / 1000];
    EXPECT_LE(std::abs(x.front() - x.back()), typical);
    const std::size_t edge = At(s, 0.05);
    EXPECT_GT(Rms(x, 0, edge), 0.2 * Rms(x));
    EXPECT_GT(Rms(x, n - edge, n), 0.2 * Rms(x));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EverySound, ::testing::ValuesIn(kSounds), [](const auto& i) {
    std::string name = i.param.file;
    name.resize(name.size() - 4);
    return name;
});

TEST(SfxgenCatalogue, EveryCatalogueSoundIsInTheTableOfExpectations)
{
    for (const sfxgen::Entry& e : sfxgen::Catalogue())
        EXPECT_TRUE(std::any_of(std::begin(kSounds), std::end(kSounds), [&](const SoundCase& c) {
            return std::string(c.file) == e.file;
        })) << e.file;
}

// The engine notes at pitch 1.0 (7000 rpm).
struct EngineCase
{
    const char* file;
    int cylinders;
    double periodHz;       // the note's dominant repetition rate, Hz
    double minHalfOrderDb; // level at half the firing frequency, relative to the firing frequency
    double maxHalfOrderDb;
};

void PrintTo(const EngineCase& c, std::ostream* os)
{
    *os << c.file;
}

const EngineCase kEngines[] = {
    {"engine_i4.wav", 4, 233.3, -99.0, -20.0},
    {"engine_i4_turbo.wav", 4, 233.3, -99.0, -20.0},
    {"engine_v6.wav", 6, 350.0, -99.0, -15.0},
    // A cross-plane V8's pulses pair up: the note repeats every two firings, and its half-order
    // content is about as strong as its firing frequency.
    {"engine_v8.wav", 8, 233.3, -6.0, 6.0},
    {"engine_v10.wav", 10, 583.3, -99.0, -20.0},
    {"engine_v12.wav", 12, 700.0, -99.0, -30.0},
};

class EngineNote : public ::testing::TestWithParam<EngineCase>
{};

TEST_P(EngineNote, RepeatsAtItsFiringRhythm)
{
    const EngineCase& c = GetParam();
    EXPECT_NEAR(sfxgen::FiringHz(c.cylinders, sfxgen::kNoteRpm), 7000.0 / 120.0 * c.cylinders,
                1e-9);
    EXPECT_NEAR(PeriodicityHz(Made(c.file), 100.0, 1000.0), c.periodHz, c.periodHz * 0.02);
}

TEST_P(EngineNote, LoopHoldsWholeEngineCyclesOfEvenLoudness)
{
    // One engine cycle (two turns) at 7000 rpm is 756 samples at 44.1 kHz. A loop that held a
    // part of a cycle, or a gap, would stumble once per loop.
    const Sound& s = Made(GetParam().file);
    constexpr std::size_t kCycle = 756;
    ASSERT_EQ(s.samples.size() % kCycle, 0u);
    std::vector<double> cycles;
    for (std::size_t at = 0; at < s.samples.size(); at += kCycle)
        cycles.push_back(Rms(s.samples, at, at + kCycle));
    std::vector<double> sorted = cycles;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(sorted.front(), 0.6 * median);
    EXPECT_LT(sorted.back(), 1.6 * median);
}

TEST_P(EngineNote, FiringFrequencyIsAmongItsStrongestComponents)
{
    // Every component of an engine note is a multiple of the engine cycle (two turns at
    // 7000 rpm: 58.3 Hz); the firing frequency must stand out among the first 40 of them.
    const EngineCase& c = GetParam();
    const Sound& s = Made(c.file);
    const double cycleHz = 7000.0 / 120.0;
    double strongest = 0.0;
    for (int k = 1; k <= 40; ++k)
        strongest = std::max(strongest, Amplitude(s, k * cycleHz));
    const double firing = Amplitude(s, sfxgen::FiringHz(c.cylinders, sfxgen::kNoteRpm));
    EXPECT_GT(Db(firing / strongest), -8.0);
}

TEST_P(EngineNote, HalfOrderContentMatchesItsCharacter)
{
    const EngineCase& c = GetParam();
    const Sound& s = Made(c.file);
    const double firingHz = sfxgen::FiringHz(c.cylinders, sfxgen::kNoteRpm);
    const double halfOrder = Db(Amplitude(s, firingHz / 2.0) / Amplitude(s, firingHz));
    EXPECT_GE(halfOrder, c.minHalfOrderDb);
    EXPECT_LE(halfOrder, c.maxHalfOrderDb);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineNote, ::testing::ValuesIn(kEngines), [](const auto& i) {
    std::string name = i.param.file;
    return name.substr(7, name.size() - 11);
});

TEST(SfxgenEngines, EachHasItsOwnVoice)
{
    // No two notes may be the same clip under another name: compare their spectral balance in
    // octave bands from 100 Hz to 6.4 kHz.
    std::vector<std::vector<double>> balances;
    for (const EngineCase& c : kEngines) {
        const Sound& s = Made(c.file);
        std::vector<double> balance;
        for (double lo = 100.0; lo < 6400.0; lo *= 2.0)
            balance.push_back(10.0 * std::log10(BandShare(s, lo, 2.0 * lo) + 1e-12));
        balances.push_back(balance);
    }
    for (std::size_t a = 0; a < balances.size(); ++a)
        for (std::size_t b = a + 1; b < balances.size(); ++b) {
            double largest = 0.0;
            for (std::size_t k = 0; k < balances[a].size(); ++k)
                largest = std::max(largest, std::abs(balances[a][k] - balances[b][k]));
            EXPECT_GT(largest, 3.0) << kEngines[a].file << " and " << kEngines[b].file;
        }
}

TEST(SfxgenLevels, SongsSitWellBelowTheEngines)
{
    double quietestEngine = 0.0;
    for (const EngineCase& c : kEngines)
        quietestEngine = std::min(quietestEngine, Db(Rms(Made(c.file).samples)));
    for (const char* song : {"song_1.wav", "song_2.wav", "song_3.wav"}) {
        const Sound& s = Made(song);
        EXPECT_LE(sfxgen::PeakDbfs(s.samples), -3.0 - 8.0) << song;
        EXPECT_LE(Db(Rms(s.samples)), quietestEngine - 6.0) << song;
    }
}

TEST(SfxgenEffects, TurboWhistleIsANarrowBandThatWobblesSlightly)
{
    const Sound& s = Made("turbo.wav");
    EXPECT_GT(BandShare(s, 1450.0, 1750.0), 0.8);
    double lowest = 1e9, highest = 0.0;
    for (double t = 0.0; t + 0.1 <= s.Seconds(); t += 0.1) {
        const double hz = CrossingHz(s, t, t + 0.1);
        lowest = std::min(lowest, hz);
        highest = std::max(highest, hz);
    }
    EXPECT_GT(highest / lowest, 1.002);
    EXPECT_LT(highest / lowest, 1.03);
}

TEST(SfxgenEffects, BlowOffHissesAtOnceAndDiesAway)
{
    const Sound& s = Made("bov.wav");
    const std::vector<float>& x = s.samples;
    EXPECT_GT(Peak(x, 0, At(s, 0.02)), 0.9 * Peak(x, 0, x.size()));
    EXPECT_LT(Rms(x, At(s, 0.3), x.size()), 0.15 * Rms(x, 0, At(s, 0.1)));
    EXPECT_GT(BandShare(s, 1000.0, 8000.0), 0.6); // a hiss, not a thump
}

TEST(SfxgenEffects, BackfireIsALowPopWithACrackleTail)
{
    const Sound& s = Made("backfire.wav");
    const std::vector<float>& x = s.samples;
    EXPECT_GT(Peak(x, 0, At(s, 0.015)), 0.9 * Peak(x, 0, x.size()));
    Sound pop{"pop", s.sampleRate, false, {x.begin(), x.begin() + static_cast<long>(At(s, 0.06))}};
    EXPECT_GT(BandShare(pop, 20.0, 400.0), 0.4);
    const std::size_t from = At(s, 0.1), to = At(s, 0.35);
    EXPECT_GT(Rms(x, from, to), 0.01 * Peak(x, 0, x.size()));
    EXPECT_GT(Peak(x, from, to) / Rms(x, from, to), 4.0); // sparse snaps, not a steady noise
}

TEST(SfxgenEffects, SkidIsAScreechOverBandPassedNoise)
{
    const Sound& s = Made("skid.wav");
    EXPECT_LT(BandShare(s, 20.0, 300.0), 0.05);
    EXPECT_GT(BandShare(s, 800.0, 4000.0), 0.8);
    EXPECT_NEAR(PeriodicityHz(s, 800.0, 2000.0), 1250.0, 40.0);
}

TEST(SfxgenEffects, GoIsHigherAndLongerThanTheBeep)
{
    const Sound& beep = Made("beep.wav");
    const Sound& go = Made("go.wav");
    EXPECT_NEAR(CrossingHz(go, 0.02, 0.1) / CrossingHz(beep, 0.02, 0.1), 2.0, 0.1);
    EXPECT_GT(go.Seconds(), 2.0 * beep.Seconds());
}

TEST(SfxgenEffects, CashChimesTwoRisingNotes)
{
    const Sound& s = Made("cash.wav");
    const double first = CrossingHz(s, 0.01, 0.08);
    const double second = CrossingHz(s, 0.15, 0.3);
    EXPECT_GT(second / first, 1.2);
}

TEST(SfxgenEffects, Tone440IsAPureSecondOf440Hz)
{
    const Sound& s = Made("tone440.wav");
    EXPECT_EQ(s.samples.size(), 44100u);
    EXPECT_NEAR(Amplitude(s, 440.0), 0.5, 1e-3);
    EXPECT_NEAR(Rms(s.samples), 0.5 / std::sqrt(2.0), 1e-3); // nothing but the sine
}

struct SongCase
{
    const char* file;
    double bpm; // beats per minute
};

void PrintTo(const SongCase& c, std::ostream* os)
{
    *os << c.file;
}

const SongCase kSongs[] = {{"song_1.wav", 116.0}, {"song_2.wav", 96.0}, {"song_3.wav", 128.0}};

class Song : public ::testing::TestWithParam<SongCase>
{};

TEST_P(Song, KeepsItsTempo)
{
    const SongCase& c = GetParam();
    EXPECT_NEAR(TempoBpm(Made(c.file)), c.bpm, c.bpm * 0.02);
}

TEST_P(Song, ChangesBetweenSections)
{
    // The loudness of whole bars must vary through the song: sections add and drop parts.
    const SongCase& c = GetParam();
    const Sound& s = Made(c.file);
    const double bar = 4.0 * 60.0 / c.bpm;
    double quietest = 1e9, loudest = 0.0;
    for (double t = 0.0; t + bar <= s.Seconds(); t += bar) {
        const double rms = Rms(s.samples, At(s, t), At(s, t + bar));
        quietest = std::min(quietest, rms);
        loudest = std::max(loudest, rms);
    }
    EXPECT_GT(Db(loudest / quietest), 3.0);
}

TEST_P(Song, TheShippedFilePlaysTheSameSongAndLoopsWithoutAClick)
{
    const Sound& s = Made(GetParam().file);
    std::ifstream file(std::string(SFXGEN_OUTPUT_DIR) + "/" + GetParam().file, std::ios::binary);
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_LT(written.size(), 2 * s.samples.size() / 3) << "a song ships compressed";
    const auto clip = Decoded(written);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->SampleRate(), s.sampleRate);
    ASSERT_EQ(clip->FrameCount(), s.samples.size());
    // IMA ADPCM keeps a song 25 to 26 dB above its noise, which follows the music's loudness.
    EXPECT_GT(SignalToNoiseDb(s, *clip), 24.0);
    // The jump from the last decoded sample to the first is an ordinary step of the song.
    std::vector<int> steps;
    for (std::size_t i = 1; i < clip->FrameCount(); ++i)
        steps.push_back(std::abs(clip->Samples()[i] - clip->Samples()[i - 1]));
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(std::abs(clip->Samples().back() - clip->Samples().front()),
              steps[steps.size() * 999 / 1000]);
}

INSTANTIATE_TEST_SUITE_P(Songs, Song, ::testing::ValuesIn(kSongs), [](const auto& i) {
    std::string name = i.param.file;
    return name.substr(0, name.size() - 4);
});

}
