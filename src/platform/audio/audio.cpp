#include "platform/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
// Emscripten's OpenAL knows this extension of OpenAL Soft but ships no header for it.
#define ALC_HRTF_SOFT 0x1992
#define AL_GAIN_LIMIT_SOFT 0x200E
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

// A reference distance of 0 would make the inverse-distance model divide by zero.
constexpr float kSmallestMinDistance = 0.01f;

float SafeVolume(float volume)
{
    return std::isfinite(volume) && volume > 0.0f ? volume : 0.0f;
}

// A pitch of 0 (a turbo whistle that has died away) or anything not a number is silent.
bool IsSilentPitch(float pitch)
{
    return !(std::isfinite(pitch) && pitch > 0.0f);
}

// OpenAL needs a playback rate above 0, and the silent service advances time at the same rate.
float PlaybackRate(float pitch)
{
    return std::isfinite(pitch) && pitch > kMinPitch ? pitch : kMinPitch;
}

float SafeMinDistance(float distance)
{
    return std::isfinite(distance) && distance > kSmallestMinDistance ? distance
                                                                      : kSmallestMinDistance;
}

// The silent service: no device, but each voice keeps its clip, loop and pitch, and its
// playing position advances with the game time given to Update, so game rules that wait for a
// sound to end behave as with a device.
class NullAudioService final : public AudioService
{
public:
    bool HasDevice() const override { return false; }

    VoiceId CreateVoice() override
    {
        const auto id = static_cast<VoiceId>(m_nextId++);
        m_voices.emplace(id, Voice{});
        return id;
    }

    void DestroyVoice(VoiceId voice) override { m_voices.erase(voice); }

    void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) override
    {
        if (Voice* v = Find(voice)) {
            v->clip = std::move(clip);
            v->playing = false;
        }
    }

    void Play(VoiceId voice) override
    {
        if (Voice* v = Find(voice)) {
            v->playing = v->clip && v->clip->FrameCount() > 0;
            v->position = 0.0;
        }
    }

    void Stop(VoiceId voice) override
    {
        if (Voice* v = Find(voice))
            v->playing = false;
    }

    void SetLoop(VoiceId voice, bool loop) override
    {
        if (Voice* v = Find(voice))
            v->loop = loop;
    }

    void SetVolume(VoiceId, float) override {}

    void SetPitch(VoiceId voice, float pitch) override
    {
        if (Voice* v = Find(voice))
            v->pitch = pitch;
    }

    void SetMinDistance(VoiceId, float) override {}
    void SetPosition(VoiceId, Vec3) override {}
    void SetListenerPosition(Vec3) override {}
    void SetMasterVolume(float) override {}

    bool IsPlaying(VoiceId voice) const override
    {
        auto it = m_voices.find(voice);
        return it != m_voices.end() && it->second.playing;
    }

    void Update(float dtSeconds) override
    {
        if (!(std::isfinite(dtSeconds) && dtSeconds > 0.0f))
            return;
        for (auto& [id, v] : m_voices) {
            if (!v.playing)
                continue;
            const double length = v.clip->Seconds();
            v.position += static_cast<double>(dtSeconds) * PlaybackRate(v.pitch);
            if (v.loop)
                v.position = std::fmod(v.position, length);
            else if (v.position >= length)
                v.playing = false;
        }
    }

private:
    struct Voice
    {
        std::shared_ptr<const AudioClip> clip;
        bool loop = false;
        bool playing = false;
        float pitch = 1.0f;
        // Seconds of the clip already played, at its own rate.
        double position = 0.0;
    };

    Voice* Find(VoiceId voice)
    {
        auto it = m_voices.find(voice);
        return it == m_voices.end() ? nullptr : &it->second;
    }

    std::unordered_map<VoiceId, Voice> m_voices;
    std::uint32_t m_nextId = 1;
};

// Without a sound card, the ALSA library prints a page of errors to standard error while
// OpenAL probes it, before the game's own one-line warning. Standard error points at
// /dev/null for the duration of the probe only (the service opens at start-up, so no other
// thread has anything to say in that moment).
class StderrMute
{
public:
    StderrMute()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && sink >= 0)
            dup2(sink, STDERR_FILENO);
        if (sink >= 0)
            close(sink);
    }
    StderrMute(const StderrMute&) = delete;
    StderrMute& operator=(const StderrMute&) = delete;
    ~StderrMute()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

std::string AlErrorText(ALenum error)
{
    const ALchar* text = alGetString(error);
    return text ? text : "error " + std::to_string(error);
}

// OpenAL Soft on the game thread. Each clip is uploaded to one AL buffer the first time a
// voice takes it; the buffer is freed in the first Update after the last holder lets go.
class OpenAlAudioService final : public AudioService
{
public:
    // Opens the default device, or warns once and returns nullptr.
    static std::unique_ptr<AudioService> Open(Log& log)
    {
        // A player who sets ALSOFT_LOGLEVEL to diagnose sound gets every message unfiltered.
        // Read once: after the first open the variable holds this service's own setting.
        static const bool quiet = std::getenv("ALSOFT_LOGLEVEL") == nullptr;
        ALCdevice* device = nullptr;
        if (quiet) {
            setenv("ALSOFT_LOGLEVEL", "0", 0);
            const StderrMute mute;
            device = alcOpenDevice(nullptr);
        } else {
            device = alcOpenDevice(nullptr);
        }
        if (!device) {
            log.Warn("audio: no sound device could be opened; the game plays without sound");
            return nullptr;
        }
        // HRTF costs about ten times more per voice and a side view has no use for it.
        const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
        ALCcontext* context = alcCreateContext(device, attributes);
        if (!context || alcMakeContextCurrent(context) == ALC_FALSE) {
            const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
            log.Warn(std::string("audio: the sound device '") + (name ? name : "?") +
                     "' refused an audio context; the game plays without sound");
            if (context)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return nullptr;
        }
        return std::unique_ptr<AudioService>(new OpenAlAudioService(log, device, context));
    }

    OpenAlAudioService(const OpenAlAudioService&) = delete;
    OpenAlAudioService& operator=(const OpenAlAudioService&) = delete;

    ~OpenAlAudioService() override
    {
        CheckThread();
        for (auto& [id, v] : m_voices)
            if (v.source != 0)
                alDeleteSources(1, &v.source);
        for (auto& [clip, upload] : m_uploads)
            alDeleteBuffers(1, &upload.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }

    bool HasDevice() const override { return true; }

    VoiceId CreateVoice() override
    {
        CheckThread();
        Voice v;
        NoteError(alGetError());
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) {
            v.source = 0;
            if (!m_warnedSources) {
                m_warnedSources = true;
                m_log.Warn("audio: the device has no more voices (" +
                           std::to_string(m_voices.size()) + " in use); further ones are silent");
            }
        } else {
            alSourcef(v.source, AL_MAX_GAIN, m_gainLimit);
        }
        const auto id = static_cast<VoiceId>(m_nextId++);
        m_voices.emplace(id, v);
        return id;
    }

    void DestroyVoice(VoiceId voice) override
    {
        CheckThread();
        auto it = m_voices.find(voice);
        if (it == m_voices.end())
            return;
        if (it->second.source != 0)
            alDeleteSources(1, &it->second.source);
        m_voices.erase(it);
    }

    void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) override
    {
        Voice* v = Find(voice);
        if (!v)
            return;
        alSourceStop(v->source);
        const ALuint buffer = clip ? BufferOf(clip) : 0;
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
        v->clip = std::move(clip);
    }

    void Play(VoiceId voice) override
    {
        if (Voice* v = Find(voice); v && v->clip)
            alSourcePlay(v->source);
    }

    void Stop(VoiceId voice) override
    {
        if (Voice* v = Find(voice))
            alSourceStop(v->source);
    }

    void SetLoop(VoiceId voice, bool loop) override
    {
        if (Voice* v = Find(voice))
            alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }

    void SetVolume(VoiceId voice, float volume) override
    {
        if (Voice* v = Find(voice)) {
            v->volume = SafeVolume(volume);
            ApplyGain(*v);
        }
    }

    void SetPitch(VoiceId voice, float pitch) override
    {
        if (Voice* v = Find(voice)) {
            v->pitch = pitch;
            alSourcef(v->source, AL_PITCH, PlaybackRate(pitch));
            ApplyGain(*v);
        }
    }

    void SetMinDistance(VoiceId voice, float distance) override
    {
        if (Voice* v = Find(voice))
            alSourcef(v->source, AL_REFERENCE_DISTANCE, SafeMinDistance(distance));
    }

    void SetPosition(VoiceId voice, Vec3 position) override
    {
        if (Voice* v = Find(voice); v && std::isfinite(position.x) && std::isfinite(position.y))
            alSource3f(v->source, AL_POSITION, position.x, position.y, 0.0f);
    }

    void SetListenerPosition(Vec3 position) override
    {
        CheckThread();
        if (std::isfinite(position.x) && std::isfinite(position.y))
            alListener3f(AL_POSITION, position.x, position.y, 0.0f);
    }

    void SetMasterVolume(float volume) override
    {
        CheckThread();
        alListenerf(AL_GAIN, std::min(SafeVolume(volume), m_gainLimit));
    }

    bool IsPlaying(VoiceId voice) const override
    {
        CheckThread();
        auto it = m_voices.find(voice);
        if (it == m_voices.end() || it->second.source == 0)
            return false;
        ALint state = AL_STOPPED;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    void Update(float) override
    {
        CheckThread();
        for (auto it = m_uploads.begin(); it != m_uploads.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.buffer);
                it = m_uploads.erase(it);
            } else {
                ++it;
            }
        }
        NoteError(alGetError());
    }

private:
    struct Voice
    {
        // 0 when the device had no source left: the voice is then silent.
        ALuint source = 0;
        std::shared_ptr<const AudioClip> clip;
        float volume = 1.0f;
        float pitch = 1.0f;
    };

    struct Upload
    {
        std::weak_ptr<const AudioClip> clip;
        ALuint buffer = 0;
    };

    OpenAlAudioService(Log& log, ALCdevice* device, ALCcontext* context)
        : m_log(log), m_device(device), m_context(context), m_thread(std::this_thread::get_id())
    {
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        // Sources clamp their gain to AL_MAX_GAIN (1 by default); a backfire at volume 3.0
        // needs the device's own limit instead.
        if (alIsExtensionPresent("AL_SOFT_gain_clamp_ex"))
            m_gainLimit = alGetFloat(AL_GAIN_LIMIT_SOFT);
        NoteError(alGetError());
    }

    void CheckThread() const
    {
        assert(std::this_thread::get_id() == m_thread && "OpenAL is used from the game thread");
    }

    // The voice, when it exists and has an OpenAL source.
    Voice* Find(VoiceId voice)
    {
        CheckThread();
        auto it = m_voices.find(voice);
        return it == m_voices.end() || it->second.source == 0 ? nullptr : &it->second;
    }

    void ApplyGain(const Voice& v)
    {
        alSourcef(v.source, AL_GAIN,
                  IsSilentPitch(v.pitch) ? 0.0f : std::min(v.volume, m_gainLimit));
    }

    ALuint BufferOf(const std::shared_ptr<const AudioClip>& clip)
    {
        auto it = m_uploads.find(clip.get());
        if (it != m_uploads.end()) {
            if (it->second.clip.lock() == clip)
                return it->second.buffer;
            // A freed clip whose address a new clip now has; Update has not swept it yet.
            alDeleteBuffers(1, &it->second.buffer);
            m_uploads.erase(it);
        }
        NoteError(alGetError());
        Upload upload{clip, 0};
        alGenBuffers(1, &upload.buffer);
        const auto samples = clip->Samples();
        alBufferData(upload.buffer, clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     samples.data(), static_cast<ALsizei>(samples.size_bytes()),
                     clip->SampleRate());
        if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
            NoteError(error);
            alDeleteBuffers(1, &upload.buffer);
            return 0;
        }
        m_uploads.emplace(clip.get(), upload);
        return upload.buffer;
    }

    // Reports the first OpenAL error; later ones would repeat every frame.
    void NoteError(ALenum error)
    {
        if (error == AL_NO_ERROR || m_warnedError)
            return;
        m_warnedError = true;
        m_log.Warn("audio: OpenAL reported '" + AlErrorText(error) +
                   "'; later OpenAL errors are not reported");
    }

    Log& m_log;
    ALCdevice* m_device;
    ALCcontext* m_context;
    std::thread::id m_thread;
    float m_gainLimit = 1.0f;
    std::unordered_map<VoiceId, Voice> m_voices;
    std::unordered_map<const AudioClip*, Upload> m_uploads;
    std::uint32_t m_nextId = 1;
    bool m_warnedSources = false;
    bool m_warnedError = false;
};

}

std::unique_ptr<AudioService> CreateAudioService(AudioMode mode, Log& log)
{
    if (mode == AudioMode::Device) {
        if (auto service = OpenAlAudioService::Open(log))
            return service;
    }
    return std::make_unique<NullAudioService>();
}

}
