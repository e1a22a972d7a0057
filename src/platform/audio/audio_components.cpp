/*
 * Carries the fields of sound sources to the voices of an audio service. A source finds its
 * AudioSystem through the world at its first Play or PlayOneShot and joins that system's list,
 * from which LateFrame then updates it. LateFrame places the listener, has the listed sources push
 * volume, pitch, distance and position to their voices, and only then advances the service. The
 * list holds raw pointers, so ObjectFreed must take a source out before its object goes away.
 * Content reaches the same fields and operations by name through the registration at the end.
 */
#include "platform/audio/audio_components.h"

#include "platform/content/registry.h"
#include "platform/draw/sprites.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

namespace platform {

AudioSystem::AudioSystem(World& world, AudioService& service)
    : m_world(world), m_service(service), m_lastFrameTime(world.GetClock().FrameTime())
{
    m_world.AddSystem(*this);
    m_world.SetService(this);
}

AudioSystem::~AudioSystem()
{
    assert(m_sources.empty() && "the world's objects are freed before the audio system");
}

void AudioSystem::SetMasterVolume(float volume)
{
    // NaN, infinity and negative values all fail this test and become 0. There is no upper limit:
    // 2.0 stays 2.0.
    m_masterVolume = std::isfinite(volume) && volume > 0.0f ? volume : 0.0f;
}

void AudioSystem::SetGroupVolumes(float music, float effects)
{
    const auto fit = [](float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; };
    m_musicVolume = fit(music);
    m_effectsVolume = fit(effects);
}

float AudioSystem::VolumeFor(const AudioSource& source) const
{
    // With a master volume of 0.5 and a music volume of 0.4, a music source gets 0.2; if its own
    // volume is 0.8, PushTo sends 0.16.
    return m_masterVolume * (source.music ? m_musicVolume : m_effectsVolume);
}

void AudioSystem::LateFrame()
{
    const Ticks now = m_world.GetClock().FrameTime();
    const auto dtSeconds = static_cast<float>(TicksToSeconds(now - m_lastFrameTime));
    m_lastFrameTime = now;
    // The player hears from where the screen looks, so the car on screen sounds near.
    const Camera* camera = Camera::Main(m_world);
    m_service.SetListenerPosition(camera ? camera->Owner().Position() : Vec3{});
    // Push may call Play, but a listed source already has its m_system, so Attach adds nothing to
    // m_sources during this loop.
    for (AudioSource* source : m_sources)
        source->Push(m_service, VolumeFor(*source));
    m_service.Update(dtSeconds);
}

void AudioSystem::ObjectFreed(Object& object)
{
    for (const auto& component : object.Components()) {
        auto* source = dynamic_cast<AudioSource*>(component.get());
        if (!source || source->m_system != this)
            continue;
        // The voices go first, then the link and the list entry together: a source is in m_sources
        // exactly while its m_system points here.
        source->FreeVoices(m_service);
        source->m_system = nullptr;
        std::erase(m_sources, source);
    }
}

void AudioSource::OnStart()
{
    if (playOnStart)
        Play();
}

AudioSystem* AudioSource::Attach()
{
    // Only a successful lookup is kept. A source that found no system looks again at its next Play
    // or PlayOneShot.
    if (!m_system) {
        m_system = GetWorld().FindService<AudioSystem>();
        if (m_system)
            m_system->Track(*this);
    }
    return m_system;
}

void AudioSource::Play()
{
    AudioSystem* system = Attach();
    if (!system)
        return;
    AudioService& service = system->Service();
    if (m_voice == VoiceId::None)
        m_voice = service.CreateVoice();
    const std::shared_ptr<const AudioClip> sound = clip ? clip->clip : nullptr;
    // Set when there is a clip but no sound in it yet; Push then calls Play again once the sound
    // is there.
    m_waitingForSound = clip && !sound;
    // SetClip is skipped when the voice already holds this sound. While a new sound is awaited,
    // this hands over nullptr, so the old one stops.
    if (m_voiceSound != sound) {
        service.SetClip(m_voice, sound);
        m_voiceSound = sound;
    }
    // The voice takes the fields before it starts, so its first sound is already right.
    PushTo(service, m_voice, system->VolumeFor(*this));
    service.SetLoop(m_voice, loop);
    service.Play(m_voice);
}

void AudioSource::Stop()
{
    // Otherwise a sound that arrives after Stop would still be started by the next Push.
    m_waitingForSound = false;
    if (!m_system)
        return;
    AudioService& service = m_system->Service();
    // m_voice is None when only one-shots were played; the service ignores unknown voices.
    service.Stop(m_voice);
    StopOneShots(service);
}

bool AudioSource::IsPlaying() const
{
    if (!m_system)
        return false;
    const AudioService& service = m_system->Service();
    return service.IsPlaying(m_voice) ||
           std::any_of(m_oneShots.begin(), m_oneShots.end(),
                       [&service](VoiceId v) { return service.IsPlaying(v); });
}

void AudioSource::SetClip(ClipRef newClip)
{
    Stop();
    clip = std::move(newClip);
}

void AudioSource::PlayOneShot()
{
    // Unlike Play, a one-shot does not wait for a sound that has yet to arrive; the call is
    // dropped.
    if (!clip || !clip->clip)
        return;
    AudioSystem* system = Attach();
    if (!system)
        return;
    AudioService& service = system->Service();
    // New voices are added at the back, so the front is the oldest. Voices that ended since the
    // last Push still count towards the limit.
    if (m_oneShots.size() >= kMaxOneShots) {
        service.DestroyVoice(m_oneShots.front());
        m_oneShots.erase(m_oneShots.begin());
    }
    const VoiceId voice = service.CreateVoice();
    m_oneShots.push_back(voice);
    service.SetClip(voice, clip->clip);
    PushTo(service, voice, system->VolumeFor(*this));
    service.Play(voice);
}

void AudioSource::Push(AudioService& service, float masterVolume)
{
    if (m_waitingForSound && clip && clip->clip)
        Play();
    if (m_voice != VoiceId::None) {
        PushTo(service, m_voice, masterVolume);
        service.SetLoop(m_voice, loop);
    }
    // A one-shot that has ended frees its voice; the device has only so many.
    std::erase_if(m_oneShots, [&service](VoiceId v) {
        if (service.IsPlaying(v))
            return false;
        service.DestroyVoice(v);
        return true;
    });
    // One-shots still sounding follow later changes of the fields too, but not `loop`.
    for (VoiceId v : m_oneShots)
        PushTo(service, v, masterVolume);
}

void AudioSource::PushTo(AudioService& service, VoiceId voice, float masterVolume) const
{
    service.SetVolume(voice, volume * masterVolume);
    service.SetPitch(voice, pitch);
    service.SetMinDistance(voice, minDistance);
    service.SetPosition(voice, Owner().Position());
}

void AudioSource::StopOneShots(AudioService& service)
{
    for (VoiceId v : m_oneShots)
        service.DestroyVoice(v);
    m_oneShots.clear();
}

void AudioSource::FreeVoices(AudioService& service)
{
    StopOneShots(service);
    service.DestroyVoice(m_voice);
    m_voice = VoiceId::None;
    m_voiceSound.reset();
    m_waitingForSound = false;
}

namespace {

// Content refuses numbers the voice could only clamp: a volume or pitch below 0, a minimum
// distance of 0 or less. Values of the wrong kind are already reported by their field.
void CheckSign(const ContentNode& fields, std::string_view name, bool zeroAllowed,
               std::string_view expected)
{
    const ContentNode* n = fields.Get(name);
    if (!n || !n->IsNumber())
        return;
    const double v = n->AsNumber();
    // Zero is refused only where zeroAllowed is false, as for minDistance.
    if (v < 0.0 || (v == 0.0 && !zeroAllowed))
        n->Expected(expected);
}

}

void RegisterAudioComponents(ComponentRegistry& registry)
{
    registry.Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnStart", &AudioSource::playOnStart)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("music", &AudioSource::music)
        .Check([](const ContentNode& fields, const DefLookup&) {
            CheckSign(fields, "volume", true, "a volume of 0 or more (above 1 is gain)");
            CheckSign(fields, "pitch", true, "a pitch of 0 or more (1 is as recorded)");
            CheckSign(fields, "minDistance", false, "a minimum distance above 0 world units");
        })
        .Operation("Play", &AudioSource::Play)
        .Operation("Stop", &AudioSource::Stop)
        .Operation("PlayOneShot", &AudioSource::PlayOneShot);
}

}
