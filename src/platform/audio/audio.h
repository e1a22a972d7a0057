#pragma once

#include "platform/core/log.h"
#include "platform/core/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// A decoded sound: 16-bit PCM samples, mono or stereo, at any sample rate. Immutable and
/// shared between every voice that plays it; the audio device uploads it once.
class AudioClip
{
public:
    /// Reads a RIFF/WAVE file of 16-bit PCM, mono or stereo, any sample rate (plain PCM or
    /// WAVE_FORMAT_EXTENSIBLE with PCM samples), or of mono IMA ADPCM (4 bits a sample, a
    /// quarter of the size: the songs), decoded here to 16-bit PCM; the 'fact' chunk before the
    /// samples gives their exact number. On failure returns nullptr and sets `error` to one line
    /// that names the file and the problem.
    static std::shared_ptr<const AudioClip> LoadWav(const std::filesystem::path& path,
                                                    std::string& error);
    /// Makes a clip from interleaved samples (left, right, left... for stereo). `channels` is 1
    /// or 2, `sampleRate` in Hz above 0, and `samples` a whole number of frames.
    static std::shared_ptr<const AudioClip> FromPcm16(int sampleRate, int channels,
                                                      std::vector<std::int16_t> samples);

    /// Samples per second per channel, Hz.
    int SampleRate() const { return m_sampleRate; }
    /// 1 (mono) or 2 (stereo).
    int Channels() const { return m_channels; }
    /// Number of frames (one sample per channel each).
    std::size_t FrameCount() const
    {
        return m_samples.size() / static_cast<std::size_t>(m_channels);
    }
    /// Length at pitch 1.0, seconds.
    double Seconds() const { return static_cast<double>(FrameCount()) / m_sampleRate; }
    /// The interleaved samples.
    std::span<const std::int16_t> Samples() const { return m_samples; }

private:
    AudioClip(int sampleRate, int channels, std::vector<std::int16_t> samples);

    int m_sampleRate;
    int m_channels;
    std::vector<std::int16_t> m_samples;
};

/// The content loader's way to decode a sound file: AudioClip::LoadWav.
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
