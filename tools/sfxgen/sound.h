#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sfxgen {

/// Sample rate of effects and engine notes, Hz.
inline constexpr int kEffectRate = 44100;
/// Sample rate of the songs, Hz: half the effect rate keeps the files small.
inline constexpr int kSongRate = 22050;

/// One generated mono clip.
struct Sound
{
    /// File name the game loads, e.g. "engine_v8.wav".
    std::string name;
    /// Samples per second, Hz.
    int sampleRate = kEffectRate;
    /// True when the game plays the clip as a loop: its last sample then runs on into its first.
    bool loops = false;
    /// Samples in full-scale units: ±1.0 is the largest 16-bit value.
    std::vector<float> samples;

    /// Length in seconds.
    double Seconds() const { return static_cast<double>(samples.size()) / sampleRate; }
};

/// A sample in full-scale units rounded to 16-bit PCM; values beyond ±1 are clamped.
std::int16_t ToPcm16(float sample);

/// The clip as the bytes of a 16-bit PCM mono RIFF/WAVE file.
std::vector<std::uint8_t> EncodeWav(const Sound& sound);

/// Bytes per block of the IMA ADPCM files: 2041 samples each.
inline constexpr std::uint32_t kImaBlockBytes = 1024;

/// The clip as the bytes of a mono IMA ADPCM RIFF/WAVE file: 4 bits a sample, a quarter of
/// 16-bit PCM, with a 'fact' chunk that holds the exact number of samples. Made for the songs,
/// which a phone's browser downloads.
std::vector<std::uint8_t> EncodeImaAdpcmWav(const Sound& sound);

/// Writes `bytes` as the file at `path`; false when the file cannot be written.
bool WriteFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path);

}
