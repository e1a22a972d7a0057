#pragma once

#include "platform/core/log.h"
#include "platform/core/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// A sound: 16-bit PCM samples, mono or stereo, at any sample rate. Immutable and shared
/// between every voice that plays it. A clip from a file is opened from its header alone; its
/// samples are read in one go when they are first needed (the first play on a sound device),
/// and a long clip (a song) is streamed by the device in pieces instead of read whole.
class AudioClip
{
public:
    /// Opens a RIFF/WAVE file of 16-bit PCM, mono or stereo, any sample rate (plain PCM or
    /// WAVE_FORMAT_EXTENSIBLE with PCM samples), or of mono IMA ADPCM (4 bits a sample, a
    /// quarter of the size: the songs; the 'fact' chunk before the samples gives their exact
    /// number): reads and checks its header and the extent of its samples, not the samples.
    /// On failure returns nullptr and sets `error` to one line that names the file and the
    /// problem.
    static std::shared_ptr<const AudioClip> OpenWav(const std::filesystem::path& path,
                                                    std::string& error);
    /// OpenWav, with the samples read and decoded to 16-bit PCM at once; a block of IMA ADPCM
    /// that cannot be decoded is a failure too.
    static std::shared_ptr<const AudioClip> LoadWav(const std::filesystem::path& path,
                                                    std::string& error);
    /// Makes a clip from interleaved samples (left, right, left... for stereo). `channels` is 1
    /// or 2, `sampleRate` in Hz above 0, and `samples` a whole number of frames.
    static std::shared_ptr<const AudioClip> FromPcm16(int sampleRate, int channels,
                                                      std::vector<std::int16_t> samples);
    ~AudioClip();

    /// Samples per second per channel, Hz.
    int SampleRate() const { return m_sampleRate; }
    /// 1 (mono) or 2 (stereo).
    int Channels() const { return m_channels; }
    /// Number of frames (one sample per channel each).
    std::size_t FrameCount() const { return m_frames; }
    /// Length at pitch 1.0, seconds.
    double Seconds() const { return static_cast<double>(m_frames) / m_sampleRate; }
    /// The interleaved samples, read from the file in one go and decoded at the first call
    /// (from any thread). A file that can no longer be read by then, or a block that cannot be
    /// decoded, gives silence of the clip's length there.
    std::span<const std::int16_t> Samples() const;
    /// Copies frames from frame `first` on into `out` (a whole number of frames), as many as
    /// fit and are left; returns how many. Reads the file, not the whole clip, unless the
    /// samples are read already: how a device streams a long clip.
    std::size_t ReadFrames(std::size_t first, std::span<std::int16_t> out) const;
    /// A clip from a file longer than this is streamed by a sound device, seconds.
    static constexpr double kStreamedSeconds = 5.0;
    bool Streamed() const { return !m_file.empty() && Seconds() > kStreamedSeconds; }

private:
    AudioClip(int sampleRate, int channels, std::size_t frames);

    int m_sampleRate;
    int m_channels;
    std::size_t m_frames;
    // Reads frames [first, first + frames) from the file into `out`; false, with `problem`
    // set, when the file cannot be read or a block of IMA ADPCM cannot be decoded.
    bool ReadFromFile(std::size_t first, std::size_t frames, std::int16_t* out,
                      std::string& problem) const;
    // Reads every sample once; false, with `problem` set, as ReadFromFile.
    bool ReadAll(std::string& problem) const;

    // Where the samples lie, for a clip opened from a file: its 'data' chunk, and for IMA
    // ADPCM the bytes and samples of a block (0: 16-bit PCM).
    std::filesystem::path m_file;
    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_dataSize = 0;
    std::uint32_t m_blockAlign = 0;
    std::uint32_t m_samplesPerBlock = 0;
    mutable std::mutex m_mutex;
    mutable bool m_read = false;
    mutable std::vector<std::int16_t> m_samples;
};

/// The content loader's way to open a sound file: AudioClip::OpenWav.
std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file,
                                              std::string& error);

/// A voice of an audio service: one playing position with its own clip, volume, pitch and
/// place. None is never a live voice. Ids are not reused, so a stale id is harmless.
enum class VoiceId : std::uint32_t
{
    None = 0
};

/// Which audio service CreateAudioService makes.
enum class AudioMode
{
    /// The platform's default sound device, or the silent service when none opens.
    Device,
    /// The silent service, for headless runs.
    Null,
};

/// Lowest playback rate a voice runs at; a pitch between 0 and this plays at this rate (a
/// 440 Hz note at 4.4 Hz, inaudible), and a pitch of 0 or below is silent.
inline constexpr float kMinPitch = 0.01f;

/// Plays sound clips through voices. Every call must come from the game thread. Calls with an
/// unknown voice do nothing (IsPlaying answers false). Out-of-range and non-finite values are
/// clamped, never refused.
///
/// Positions are in world units; only x and y count towards distance, since depth only orders
/// drawing. A voice further from the listener than its minimum distance fades as minimum
/// distance ÷ distance (inverse distance, clamped); stereo clips are never placed.
class AudioService
{
public:
    virtual ~AudioService() = default;

    /// True when sound reaches a device; false for the silent service.
    virtual bool HasDevice() const = 0;

    /// Makes a stopped voice with no clip, volume 1, pitch 1, no loop, minimum distance 1 unit,
    /// at the origin.
    virtual VoiceId CreateVoice() = 0;
    /// Stops and frees the voice; its id stays unknown from then on.
    virtual void DestroyVoice(VoiceId voice) = 0;
    /// Stops the voice and gives it a clip (nullptr: none). Play starts the clip from the
    /// beginning.
    virtual void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) = 0;
    /// Starts the clip from its beginning, also when it is already playing. No clip: nothing.
    virtual void Play(VoiceId voice) = 0;
    /// Stops the voice; the next Play starts from the beginning.
    virtual void Stop(VoiceId voice) = 0;
    /// A looping voice plays until stopped; turning the loop off lets it end with the clip.
    virtual void SetLoop(VoiceId voice, bool loop) = 0;
    /// 0 to 1 is the volume; above 1 is a gain (3.0 triples the amplitude), up to the device's
    /// limit (16 on OpenAL Soft). Below 0 is 0.
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    /// Playback-rate multiplier: 1.0 is the clip as recorded, 1.5 plays it half again as fast
    /// and high. See kMinPitch for the lowest rates.
    virtual void SetPitch(VoiceId voice, float pitch) = 0;
    /// Distance within which the voice plays at full volume, world units (at least 0.01).
    virtual void SetMinDistance(VoiceId voice, float distance) = 0;
    /// Where the voice sounds from, world units.
    virtual void SetPosition(VoiceId voice, Vec3 position) = 0;
    /// Where the player hears from (the camera), world units.
    virtual void SetListenerPosition(Vec3 position) = 0;
    /// Scales every voice: 0 is silence, 1 leaves volumes as set.
    virtual void SetMasterVolume(float volume) = 0;
    /// True from Play until the clip ends (never, while looping) or the voice stops.
    virtual bool IsPlaying(VoiceId voice) const = 0;
    /// Once per frame with the game time that frame advanced, seconds. The silent service
    /// advances its voices by it (a clip ends after its length ÷ pitch); the device plays in
    /// real time and reports problems here, once each.
    virtual void Update(float dtSeconds) = 0;
};

/// Makes the audio service for `mode`. When the device or its context cannot be made, writes
/// one warning to `log` and returns the silent service: the game plays on without sound.
std::unique_ptr<AudioService> CreateAudioService(AudioMode mode, Log& log);

}
