#pragma once

#include "platform/audio/audio.h"
#include "platform/content/assets.h"
#include "platform/core/clock.h"
#include "platform/core/object.h"
#include "platform/core/world.h"

#include <cstddef>
#include <vector>

namespace platform {

class AudioSource;
class ComponentRegistry;

/// Hooks the audio service into the frame: once per frame, after the fixed steps, it hands
/// every sounding AudioSource's fields to its voices and advances the service by the frame's
/// game time. Sources reach it through World::FindService<AudioSystem>().
///
/// The player hears from the main camera's position (Camera::Main), or from the world origin
/// while there is no main camera.
class AudioSystem final : public WorldSystem
{
public:
    /// Registers itself with `world` as a system (after those already registered) and as the
    /// service sources look up. `service` is not owned and must outlive the system; the world's
    /// objects must be freed (the world destroyed) before the system is.
    AudioSystem(World& world, AudioService& service);
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    ~AudioSystem() override;

    /// Scales every source's volume: 0 is silence, 1 leaves volumes as the sources set them.
    /// Below 0 and non-finite values count as 0. Reaches the voices at the next LateFrame.
    void SetMasterVolume(float volume);
    /// The scale last set, 1 at first.
    float MasterVolume() const { return m_masterVolume; }
    /// Scales the sources that play music, and every other source (the effects), on top of the
    /// master volume; 0 to 1, as SetMasterVolume takes it.
    void SetGroupVolumes(float music, float effects);
    /// What a source's volume is multiplied by: the master volume times its group's.
    float VolumeFor(const AudioSource& source) const;
    /// The service the voices live in.
    AudioService& Service() const { return m_service; }

    /// Moves the listener to the main camera, pushes each source's volume × master volume,
    /// pitch, loop, minimum distance and world position to its voices, then advances the
    /// service by the game time since the last LateFrame, seconds.
    void LateFrame() override;
    /// Destroys the voices of the object's sources.
    void ObjectFreed(Object& object) override;

private:
    friend class AudioSource;
    void Track(AudioSource& source) { m_sources.push_back(&source); }

    World& m_world;
    AudioService& m_service;
    // Sources that have made at least one voice, until their object is freed.
    std::vector<AudioSource*> m_sources;
    float m_masterVolume = 1.0f;
    float m_musicVolume = 1.0f;
    float m_effectsVolume = 1.0f;
    Ticks m_lastFrameTime;
};

/// Plays a sound clip from its object's world position ("AudioSource" in content). The fields
/// are the truth: game code writes `volume` and `pitch` directly (on every physics step for
/// the engine note) and reads them back unchanged, and the audio system hands them to the
/// voice once per frame. The voice is made at the first Play or PlayOneShot. In a world
/// without an AudioSystem a source stays silent and IsPlaying answers false.
class AudioSource : public Component
{
public:
    /// What Play starts. Writing it does not stop what plays; SetClip does.
    ClipRef clip;
    /// 0 to 1 is the volume; above 1 is a gain (3.0 triples the amplitude).
    float volume = 1.0f;
    /// Playback-rate multiplier: 1.0 is the clip as recorded, 2.0 twice as fast and an octave
    /// up; 0 and below are silent (but the clip still counts as playing).
    float pitch = 1.0f;
    /// A looping clip plays until stopped; turning the loop off lets it end with its pass.
    bool loop = false;
    /// Plays the clip when the object starts, before its first frame.
    bool playOnStart = false;
    /// Distance within which the source plays at full volume, world units; further away its
    /// volume falls as minDistance ÷ distance.
    float minDistance = 1.0f;
    /// The source plays music: the music volume scales it instead of the effects volume.
    bool music = false;

    /// Plays `clip` when playOnStart is set.
    void OnStart() override;

    /// Starts `clip` from its beginning, also when it already plays (the sound is cut off and
    /// restarts). No clip: nothing plays. A clip whose sound is still on its way (a song that
    /// a web page loads after the start) starts in the first frame after it arrives.
    void Play();
    /// Stops Play's sound and every one-shot.
    void Stop();
    /// True from Play or PlayOneShot until every sound of the source has ended or stopped. In
    /// game time a clip lasts its length ÷ pitch: a frame hook sees it end in the first frame
    /// at or after that time.
    bool IsPlaying() const;
    /// Stops the source and makes `newClip` the clip the next Play starts.
    void SetClip(ClipRef newClip);
    /// Plays `clip` once more, from its beginning, over whatever the source plays (its own
    /// voice, never looping). Up to kMaxOneShots overlap; one more cuts off the oldest.
    void PlayOneShot();

    /// One-shots of one source that can sound at the same time.
    static constexpr std::size_t kMaxOneShots = 8;

private:
    friend class AudioSystem;
    // The system, once the source has made a voice; nullptr before, or without a system.
    AudioSystem* Attach();
    // Hands the fields to the voices and lets go of finished one-shots.
    void Push(AudioService& service, float masterVolume);
    void PushTo(AudioService& service, VoiceId voice, float masterVolume) const;
    void StopOneShots(AudioService& service);
    void FreeVoices(AudioService& service);

    AudioSystem* m_system = nullptr;
    VoiceId m_voice = VoiceId::None;
    // The sound the voice holds, to see whether Play must hand it a new one.
    std::shared_ptr<const AudioClip> m_voiceSound;
    // Play was called while the clip's sound was still on its way.
    bool m_waitingForSound = false;
    std::vector<VoiceId> m_oneShots;
};

/// Registers AudioSource with its fields (clip, volume, pitch, loop, playOnStart,
/// minDistance, music) and operations (Play, Stop, PlayOneShot).
void RegisterAudioComponents(ComponentRegistry& registry);

}
