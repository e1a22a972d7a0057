/*
 * Checks that sound sources on world objects drive the audio service's voices correctly, and that
 * sources load from content files. A spy service records what each voice was told and leaves
 * playback timing to the null service, so no sound device is needed. Most tests build silent clips
 * in memory, run the world at 60 frames a second and compare the spy's records with the source's
 * fields. The content tests write small sound files to a temporary folder and read them through
 * the loader, checking both a working template and the exact error lines. Teardown order matters
 * throughout: objects give their voices back through the audio system, so the world has to go
 * before it.
 */
#include "../../support/temp_folder.h"
#include "platform/audio/audio_components.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::AudioClip;
using platform::AudioService;
using platform::AudioSource;
using platform::AudioSystem;
using platform::ClipAsset;
using platform::ClipRef;
using platform::Component;
using platform::Object;
using platform::Vec3;
using platform::VoiceId;
using platform::World;

// One 60 Hz frame in world ticks; kFrameSeconds is the same step in seconds.
constexpr platform::Ticks kFrame = platform::kTicksPerSecond / 60;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kRate = 8000;

// Builds a clip in memory, so the source path is only a label and no file is read. Rounding keeps
// a product that lands a hair under a whole number from losing a frame: 0.25 s gives 2000 frames
// and 0.49 s gives 3920.
ClipRef Silence(double seconds)
{
    const auto frames = static_cast<std::size_t>(std::lround(seconds * kRate));
    auto asset = std::make_shared<ClipAsset>();
    asset->source = "sounds/test.wav";
    asset->clip = AudioClip::FromPcm16(kRate, 1, std::vector<std::int16_t>(frames, 0));
    return asset;
}

// The silent service, with a record of what each live voice was last told.
class SpyAudio final : public AudioService
{
public:
    struct Voice
    {
        std::shared_ptr<const AudioClip> clip;
        float volume = 1.0f;
        float pitch = 1.0f;
        float minDistance = 1.0f;
        bool loop = false;
        Vec3 position;
    };

    explicit SpyAudio(platform::Log& log)
        : m_inner(platform::CreateAudioService(platform::AudioMode::Null, log))
    {}

    // Holds live voices only: creating adds an entry and destroying removes it, so its size is the
    // number of voices in use.
    std::map<VoiceId, Voice> voices;
    // Starts away from the origin, so a test expecting the origin can tell that the position was
    // really set.
    Vec3 listener{-1.0f, -1.0f, -1.0f};

    bool HasDevice() const override { return false; }
    VoiceId CreateVoice() override
    {
        // The inner service hands out the ids, so an id from here is valid in both the record and
        // the inner service.
        const VoiceId v = m_inner->CreateVoice();
        voices[v] = Voice{};
        return v;
    }
    void DestroyVoice(VoiceId v) override
    {
        voices.erase(v);
        m_inner->DestroyVoice(v);
    }
    void SetClip(VoiceId v, std::shared_ptr<const AudioClip> clip) override
    {
        // The lookup avoids adding a record for an id that is not live, which operator[] would do
        // and so spoil the voice count. The clip is copied into the record before the parameter is
        // moved on.
        if (auto it = voices.find(v); it != voices.end())
            it->second.clip = clip;
        m_inner->SetClip(v, std::move(clip));
    }
    void Play(VoiceId v) override { m_inner->Play(v); }
    void Stop(VoiceId v) override { m_inner->Stop(v); }
    void SetLoop(VoiceId v, bool loop) override
    {
        if (auto it = voices.find(v); it != voices.end())
            it->second.loop = loop;
        m_inner->SetLoop(v, loop);
    }
    // Volume, minimum distance and position stop at the record. Clip, loop and pitch are also
    // passed on, since they decide how long the inner service reports a voice as playing.
    void SetVolume(VoiceId v, float volume) override
    {
        if (auto it = voices.find(v); it != voices.end())
            it->second.volume = volume;
    }
    void SetPitch(VoiceId v, float pitch) override
    {
        if (auto it = voices.find(v); it != voices.end())
            it->second.pitch = pitch;
        m_inner->SetPitch(v, pitch);
    }
    void SetMinDistance(VoiceId v, float distance) override
    {
        if (auto it = voices.find(v); it != voices.end())
            it->second.minDistance = distance;
    }
    void SetPosition(VoiceId v, Vec3 position) override
    {
        if (auto it = voices.find(v); it != voices.end())
            it->second.position = position;
    }
    void SetListenerPosition(Vec3 position) override { listener = position; }
    // Ignored because the audio system already multiplies the master volume into the volume it
    // gives each voice, and that is where the tests look for it.
    void SetMasterVolume(float) override {}
    bool IsPlaying(VoiceId v) const override { return m_inner->IsPlaying(v); }
    // Moves the inner service's playback forward; without it no clip would ever end.
    void Update(float dtSeconds) override { m_inner->Update(dtSeconds); }

private:
    std::unique_ptr<AudioService> m_inner;
};

class AudioSources : public ::testing::Test
{
protected:
    AudioSources() { log.SetQuiet(true); }
    // The world goes first: freeing its objects frees their voices through the system.
    ~AudioSources() override { world.reset(); }

    // Running a frame moves the sounds along; ending it frees the objects destroyed meanwhile.
    // Tests that need to look between the two steps call them separately.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            world->RunFrame(kFrame);
            world->EndFrame();
        }
    }
    // Sets the clip field directly and starts nothing. The world owns the source, so the reference
    // dies with its object.
    AudioSource& NewSource(ClipRef clip, Object* parent = nullptr)
    {
        Object& o = world->CreateObject("speaker", parent);
        auto& s = o.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        return s;
    }

    // The order matters: the spy and the world take the log, and the system takes both of them.
    // Members are destroyed in reverse, which would remove the system before the world, so the
    // destructor resets the world by hand first.
    platform::Log log;
    SpyAudio audio{log};
    std::unique_ptr<World> world = std::make_unique<World>(log, 1);
    AudioSystem system{*world, audio};
};

TEST_F(AudioSources, ALoopingSourceSetToPlayOnStartPlaysFromItsFirstFrameOn)
{
    AudioSource& idle = NewSource(Silence(0.25));
    AudioSource& music = NewSource(Silence(0.25));
    music.loop = true;
    music.playOnStart = true;
    // playOnStart takes effect during the first frame and not when the field is set.
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_TRUE(audio.voices.empty()) << "voices are made when a source first plays";
    Frames(1);
    EXPECT_TRUE(music.IsPlaying());
    Frames(180); // 3 s, twelve passes of the clip
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_FALSE(idle.IsPlaying());
    // The idle source never played, so the single voice belongs to the music.
    EXPECT_EQ(audio.voices.size(), 1u);
}

// Revs an engine note on every physics step, as the car does.
class Revver : public Component
{
public:
    // Must be set before the first physics step, which uses it unchecked while `on` is true.
    AudioSource* note = nullptr;
    bool on = true;
    void OnFixedStep() override
    {
        if (!on)
            return;
        // Pitch climbs by 0.03 a step while volume flips between 3.0 and 0.5, so from 0.8 it goes
        // 3.0, 0.5, 3.0. Values copied to the voice before the physics steps would be out of date
        // by the end of the frame.
        note->pitch += 0.03f;
        note->volume = note->volume > 1.0f ? 0.5f : 3.0f;
    }
};

TEST_F(AudioSources, FieldsWrittenDuringTheFrameReachTheVoiceAtItsEnd)
{
    Object& car = world->CreateObject("car");
    car.SetPosition({10.0f, 2.0f, -1.0f});
    AudioSource& note = NewSource(Silence(1.0), &car);
    note.loop = true;
    note.pitch = 0.0f;
    note.volume = 0.8f;
    system.SetMasterVolume(0.5f);
    note.Play();
    ASSERT_EQ(audio.voices.size(), 1u);
    // 0.8 times the master volume of 0.5 gives 0.4, and it is there right after Play, before any
    // frame has run.
    EXPECT_EQ(audio.voices.begin()->second.volume, 0.4f) << "the voice starts with the fields";
    EXPECT_EQ(audio.voices.begin()->second.pitch, 0.0f);
    auto& revver = car.AddComponent<Revver>();
    revver.note = &note;

    for (int frame = 0; frame < 6; ++frame) {
        note.minDistance = 0.5f + static_cast<float>(frame);
        Frames(1);
        const SpyAudio::Voice& v = audio.voices.begin()->second;
        EXPECT_EQ(v.pitch, note.pitch) << "frame " << frame;
        EXPECT_EQ(v.volume, note.volume * 0.5f) << "frame " << frame;
        EXPECT_EQ(v.minDistance, note.minDistance) << "frame " << frame;
        // The source's object is a child of the car with no offset, so its voice must sit where
        // the car is. The car moves after the checks, which leaves the next frame to pick up the
        // new place.
        EXPECT_EQ(v.position, car.Position()) << "frame " << frame;
        EXPECT_TRUE(v.loop);
        car.SetPosition(car.Position() + Vec3{1.5f, 0.0f, 0.0f});
    }
    // At 0.03 a step, passing 0.1 takes at least four physics steps within the six frames.
    EXPECT_GT(note.pitch, 0.1f) << "the physics steps ran";

    // The service keeps a clamped copy; the fields keep exactly what the game wrote.
    revver.on = false;
    // The spy records the pitch as it was sent, so seeing -2.0 there shows that the system passes
    // the field on unclamped. The revver is off by now, or it would overwrite these values.
    note.pitch = -2.0f;
    note.volume = -1.0f;
    note.loop = false;
    Frames(1);
    EXPECT_EQ(note.pitch, -2.0f);
    EXPECT_EQ(note.volume, -1.0f);
    EXPECT_EQ(audio.voices.begin()->second.pitch, -2.0f);
    EXPECT_FALSE(audio.voices.begin()->second.loop);
}

// One row of the timing table. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct TimingCase
{
    const char* name;
    float pitch;
    bool oneShot;
};

// GoogleTest finds this through the type's namespace and uses it to print the parameter when a
// case fails.
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.name << " (pitch " << c.pitch << (c.oneShot ? ", one-shot)" : ", Play)");
}

// Starts the source when the probe starts, then notes on every frame whether it still plays,
// as game code reading IsPlaying in its frame hook sees it.
class Listener : public Component
{
public:
    // Has to be set before the first frame, because OnStart plays it without checking.
    AudioSource* source = nullptr;
    bool oneShot = false;
    double startedAt = 0.0;
    // Game seconds after the start of the first frame that found the source silent.
    double silentAfter = -1.0;

    void OnStart() override
    {
        // Time is counted from the moment the sound is started, so it does not matter when the
        // probe was created.
        startedAt = GetWorld().Time();
        if (oneShot)
            source->PlayOneShot();
        else
            source->Play();
    }
    void OnFrame() override
    {
        // The negative value means "not silent yet". Once a time is stored the test is false, so
        // later silent frames cannot replace the first one.
        if (silentAfter < 0.0 && !source->IsPlaying())
            silentAfter = GetWorld().Time() - startedAt;
    }
};

class SourceTiming : public AudioSources, public ::testing::WithParamInterface<TimingCase>
{};

TEST_P(SourceTiming, AClipEndsAfterItsLengthOverItsPitchInGameTime)
{
    // 0.49 s: no case ends exactly on a 60 Hz frame.
    constexpr double kLength = 0.49;
    AudioSource& source = NewSource(Silence(kLength));
    source.pitch = GetParam().pitch;
    auto& probe = world->CreateObject("probe").AddComponent<Listener>();
    probe.source = &source;
    probe.oneShot = GetParam().oneShot;
    // 150 frames are 2.5 s, well past the longest case of 0.98 s at half pitch.
    Frames(150);
    const double expected = kLength / GetParam().pitch;
    // The end must be noticed on the first frame at or after the expected time. At pitch 1, 0.49 s
    // is 29.4 frames, so frame 30 sees it at 0.5 s, within one frame of 0.49. A sound that never
    // ended would leave -1 and fail here.
    EXPECT_GE(probe.silentAfter, expected);
    EXPECT_LT(probe.silentAfter, expected + kFrameSeconds);
}

const TimingCase kTimings[] = {
    {"AsRecorded", 1.0f, false},  {"Double", 2.0f, false}, {"Half", 0.5f, false},
    {"OneAndAHalf", 1.5f, false}, {"OneShot", 1.0f, true}, {"OneShotHalf", 0.5f, true},
};
// The last argument names each case after its row, so a failure shows the row's name and not an
// index.
INSTANTIATE_TEST_SUITE_P(Table, SourceTiming, ::testing::ValuesIn(kTimings),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(AudioSources, PlayRestartsAndSetClipStopsUntilThePlayThatStartsTheNewClip)
{
    const ClipRef click = Silence(0.49);
    const ClipRef tone = Silence(2.0);
    AudioSource& fx = NewSource(click);
    fx.Play();
    Frames(18); // 0.3 s into the click
    fx.Play();
    // Now 0.6 s after the first Play but only 0.3 s after the second. Without a restart the 0.49 s
    // click would have ended already.
    Frames(18);
    EXPECT_TRUE(fx.IsPlaying()) << "a second Play starts the click again from its beginning";
    // Brings the count to 30 frames, 0.5 s since the restart, just past the end of the click.
    Frames(12);
    EXPECT_FALSE(fx.IsPlaying());

    fx.Play();
    // SetClip both stops the sound and stores the new clip in the field; nothing plays until the
    // next Play.
    fx.SetClip(tone);
    EXPECT_FALSE(fx.IsPlaying());
    EXPECT_EQ(fx.clip, tone);
    fx.Play();
    EXPECT_EQ(audio.voices.begin()->second.clip, tone->clip);
    // One second is longer than the click and shorter than the tone, so still playing means the
    // tone was started.
    Frames(60);
    EXPECT_TRUE(fx.IsPlaying()) << "the new clip is the two-second tone";

    // Writing the field directly leaves the tone playing; the next Play takes the click.
    fx.clip = click;
    EXPECT_TRUE(fx.IsPlaying());
    // Play reads the field afresh and gives the same voice the click in place of the tone.
    fx.Play();
    EXPECT_EQ(audio.voices.begin()->second.clip, click->clip);
    fx.Stop();
    EXPECT_FALSE(fx.IsPlaying());
}

TEST_F(AudioSources, OneShotsOverlapTheSourceAndFreeTheirVoicesWhenTheyEnd)
{
    AudioSource& bov = NewSource(Silence(0.49));
    bov.loop = true;
    bov.Play();
    bov.PlayOneShot();
    EXPECT_EQ(audio.voices.size(), 2u);
    // The one-shot gets a voice of its own but shares the source's clip.
    for (const auto& [id, v] : audio.voices)
        EXPECT_EQ(v.clip, bov.clip->clip);
    // One second is past the clip's 0.49 s. The looping voice goes on while the one-shot ends,
    // even though the source's loop field is true.
    Frames(60);
    EXPECT_EQ(audio.voices.size(), 1u) << "the ended one-shot gave its voice back";
    EXPECT_TRUE(bov.IsPlaying());

    bov.Stop();
    // Asks for three more one-shots than the limit allows. The voice count ends at the limit plus
    // one, the extra being Play's own voice, which Stop silences but does not give back.
    for (std::size_t i = 0; i < AudioSource::kMaxOneShots + 3; ++i)
        bov.PlayOneShot();
    EXPECT_EQ(audio.voices.size(), AudioSource::kMaxOneShots + 1);
    EXPECT_TRUE(bov.IsPlaying()) << "one-shots count as the source playing";
    std::size_t looping = 0;
    for (const auto& [id, v] : audio.voices)
        looping += v.loop ? 1u : 0u;
    EXPECT_EQ(looping, 1u) << "only Play's voice loops";
    // Stop also ends the one-shots and frees their voices at once, without waiting for a frame;
    // Play's voice stays for later use.
    bov.Stop();
    EXPECT_FALSE(bov.IsPlaying());
    EXPECT_EQ(audio.voices.size(), 1u);
}

TEST_F(AudioSources, DestroyedObjectsKeepTheirVoicesUntilTheEndOfTheFrame)
{
    Object& car = world->CreateObject("car");
    AudioSource& engine = NewSource(Silence(1.0), &car);
    AudioSource& skid = NewSource(Silence(1.0), &car);
    AudioSource& music = NewSource(Silence(1.0));
    for (AudioSource* s : {&engine, &skid, &music}) {
        s->loop = true;
        s->Play();
    }
    skid.PlayOneShot();
    // Three looping sources and one one-shot make four voices.
    ASSERT_EQ(audio.voices.size(), 4u);

    car.Destroy();
    world->RunFrame(kFrame);
    EXPECT_TRUE(engine.IsPlaying()) << "a marked object keeps working until the frame ends";
    EXPECT_EQ(audio.voices.size(), 4u);
    // Frees the car together with its child objects, and so the engine, the skid and the skid's
    // one-shot. Those references are dead from here on, which is why only the music is used below.
    world->EndFrame();
    ASSERT_EQ(audio.voices.size(), 1u);
    EXPECT_TRUE(music.IsPlaying());
    Frames(2);

    // Clearing the scene gives voices back straight away, with no frame in between.
    world->ClearScene();
    EXPECT_TRUE(audio.voices.empty());
}

TEST_F(AudioSources, TearingTheWorldDownFreesEveryVoice)
{
    AudioSource& kept = NewSource(Silence(1.0));
    kept.Owner().KeepAcrossScenes();
    kept.Play();
    // This second source is not kept, so clearing the scene must free its one-shot and leave only
    // the kept source's voice.
    NewSource(Silence(1.0)).PlayOneShot();
    world->ClearScene();
    EXPECT_EQ(audio.voices.size(), 1u) << "the kept object survives the scene";
    // The audio system is still alive here and takes back the last voice. The fixture's destructor
    // then resets an empty pointer, which does nothing.
    world.reset();
    EXPECT_TRUE(audio.voices.empty());
}

TEST_F(AudioSources, ThePlayerHearsFromTheMainCamera)
{
    Frames(1);
    EXPECT_EQ(audio.listener, Vec3{}) << "no camera: the origin";

    Object& side = world->CreateObject("side camera");
    // Turned off as main and placed at x = -50, so picking the wrong camera would show in the
    // listener's position.
    side.AddComponent<platform::Camera>().main = false;
    side.SetPosition({-50.0f, 0.0f, 0.0f});
    Object& follow = world->CreateObject("follow camera");
    follow.AddComponent<platform::Camera>();
    follow.SetPosition({603.0f, 1.5f, -10.0f});
    Frames(1);
    EXPECT_EQ(audio.listener, (Vec3{603.0f, 1.5f, -10.0f}));
    follow.SetPosition({604.5f, 1.5f, -10.0f});
    Frames(1);
    EXPECT_EQ(audio.listener, (Vec3{604.5f, 1.5f, -10.0f})) << "it follows every frame";

    // Only the side camera is left active, and since it is not a main camera the listener goes
    // back to the origin.
    follow.SetActive(false);
    Frames(1);
    EXPECT_EQ(audio.listener, Vec3{}) << "a hidden camera is no main camera";
}

TEST(AudioSourceAlone, WithoutAnAudioSystemAPlayingSourceIsSilentAndHarmless)
{
    platform::Log log;
    // No audio system is attached to this world, so the calls below have nothing to make voices
    // with. They must still return normally, and a null clip must be accepted.
    World world(log, 1);
    auto& source = world.CreateObject("speaker").AddComponent<AudioSource>();
    source.clip = Silence(1.0);
    source.Play();
    source.PlayOneShot();
    world.RunFrame(kFrame);
    EXPECT_FALSE(source.IsPlaying());
    source.SetClip(nullptr);
    source.Stop();
}

// Writes a mono WAV of silent samples; `bits` other than 16 makes one the game refuses.
void WriteWav(const std::filesystem::path& file, std::uint16_t bits, std::uint32_t frames)
{
    // Bytes per sample frame; with one channel that is a single sample, 2 bytes at 16 bits and 1
    // at 8 bits.
    const std::uint32_t blockAlign = bits / 8u;
    const std::uint32_t dataSize = frames * blockAlign;
    std::vector<std::uint8_t> b;
    // Appends the low `bytes` bytes of the value, lowest first, as RIFF files store numbers: 7840
    // in four bytes becomes A0 1E 00 00.
    const auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Takes exactly four characters, so a shorter tag has to be padded, as "fmt " is with its
    // space.
    const auto text = [&b](const char* s) { b.insert(b.end(), s, s + 4); };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus the
    // samples. For 3920 frames of 16 bits that is 36 + 7840 = 7876.
    put(36 + dataSize, 4);
    text("WAVE");
    text("fmt ");
    // The format block is 16 bytes long: format 1 for PCM, one channel, the sample rate, bytes per
    // second, bytes per frame and bits per sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * blockAlign, 4);
    put(blockAlign, 2);
    put(bits, 2);
    text("data");
    put(dataSize, 4);
    b.resize(b.size() + dataSize, 0);
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read as soon as this returns.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Gives each test its own content folder with one usable sound and two that must be refused, and
// removes the folder afterwards.
class AudioContent : public ::testing::Test
{
protected:
    AudioContent()
    {
        // The AudioSource type has to be registered before a template naming it can be checked or
        // loaded.
        platform::RegisterAudioComponents(registry);
        root = testsupport::NewTempFolder("dragrace_audio_content");
        // 3920 frames at 8000 a second last 0.49 s, the length the template test expects.
        WriteWav(Sound("idle.wav"), 16, 3920);
        WriteWav(Sound("eight_bit.wav"), 8, 100);
        // Plain text that starts with the tag of an Ogg file; the refusal message quotes those
        // four characters.
        std::ofstream(Sound("song.ogg")) << "OggS and then some";
        loader = std::make_unique<platform::ContentLoader>(registry, std::vector{root});
    }
    ~AudioContent() override { std::filesystem::remove_all(root); }

    std::filesystem::path Sound(const std::string& name) const { return root / "sounds" / name; }
    // Every problem of a template holding one AudioSource with these fields, one per line.
    std::string Problems(const std::string& fields)
    {
        // The fields are pasted as raw JSON after a comma, so they must not be empty. The path
        // given to the loader is the name its messages begin with, and an empty result means the
        // template was accepted.
        platform::ContentProblems problems;
        loader->CheckText("content/t.json",
                          R"({"name": "speaker", "components": [{"type": "AudioSource", )" +
                              fields + "}]}",
                          true, problems);
        std::string all;
        for (const std::string& line : problems.lines)
            all += line + "\n";
        return all;
    }

    platform::ComponentRegistry registry;
    std::filesystem::path root;
    std::unique_ptr<platform::ContentLoader> loader;
};

TEST_F(AudioContent, ATemplateSourcePlaysItsSoundFromTheFile)
{
    // Checks the good clip through the same helper as the refusals, so an empty result there is
    // known to mean "accepted".
    ASSERT_EQ(Problems(R"("clip": "sounds/idle.wav")"), "");
    // The temporary stream closes at the end of the statement, so the whole template is on disk
    // before the loader opens it.
    std::ofstream(root / "speaker.json")
        << R"({"name": "speaker", "components": [{"type": "AudioSource",
              "clip": "sounds/idle.wav", "volume": 3.0, "pitch": 0.5, "loop": false,
              "playOnStart": true, "minDistance": 7}]})";
    platform::ContentProblems problems;
    const platform::TemplateRef prefab = loader->LoadTemplate("speaker.json", problems);
    ASSERT_TRUE(prefab) << (problems.Empty() ? "" : problems.lines.front());

    platform::Log log;
    log.SetQuiet(true);
    SpyAudio audio(log);
    {
        // Declared first so that it goes last: the world frees its objects' voices through it.
        std::optional<AudioSystem> system;
        World world(log, 1);
        // Built only now because it needs the world, yet destroyed after it because the optional
        // was declared first.
        system.emplace(world, audio);
        auto* source = world.Instantiate(prefab->root).Get<AudioSource>();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->clip->clip->Seconds(), 0.49);
        EXPECT_EQ(source->volume, 3.0f);
        EXPECT_EQ(source->minDistance, 7.0f);
        world.RunFrame(kFrame);
        EXPECT_TRUE(source->IsPlaying());
        // 31 frames have run by the end of this loop, about 0.52 s. At normal pitch the sound
        // would be over, so this shows that the pitch from the template is applied.
        for (int i = 0; i < 30; ++i)
            world.RunFrame(kFrame);
        EXPECT_TRUE(source->IsPlaying()) << "0.49 s at pitch 0.5 lasts 0.98 s";
        // Now 61 frames, about 1.02 s, just past the 0.98 s the sound lasts at half pitch.
        for (int i = 0; i < 30; ++i)
            world.RunFrame(kFrame);
        EXPECT_FALSE(source->IsPlaying());
        const platform::ComponentType* type = registry.Find("AudioSource");
        // The field prints as the content path it was loaded from, not as the clip's data.
        EXPECT_EQ(type->FindField("clip")->print(*source), "sounds/idle.wav");
        // Calls the operation by name with no arguments, going through the registry and not the
        // class itself.
        type->FindOperation("PlayOneShot")->call(*source, {});
        EXPECT_TRUE(source->IsPlaying());
    }
    EXPECT_TRUE(audio.voices.empty());
}

// One broken field and the exact message it must give.
struct BadSourceCase
{
    const char* name;
    const char* fields;
    // The whole first line, with ROOT standing for the content folder.
    const char* line;
};

void PrintTo(const BadSourceCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.fields;
}

class BadAudioContent : public AudioContent, public ::testing::WithParamInterface<BadSourceCase>
{};

TEST_P(BadAudioContent, IsRefusedWithOneLineNamingTheFieldAndTheProblem)
{
    std::string expected = GetParam().line;
    // The temporary folder differs from run to run, so its path is filled in here. Only the first
    // ROOT is replaced, which is enough for one mention in a line.
    if (const auto at = expected.find("ROOT"); at != std::string::npos)
        expected.replace(at, 4, root.string());
    // Comparing the whole text, with one line break at the end, also fails if a second problem is
    // reported for the same mistake.
    EXPECT_EQ(Problems(GetParam().fields), expected + "\n");
}

// Each row breaks a single field, so the path in the message, such as /components/0/pitch, must
// point at that field. Zero is refused for the minimum distance, while the messages for volume and
// pitch allow it.
const BadSourceCase kBadSources[] = {
    {"MissingSound", R"("clip": "sounds/none.wav")",
     "content/t.json:/components/0/clip: cannot find the sound sounds/none.wav"},
    {"NotAWav", R"("clip": "sounds/song.ogg")",
     "content/t.json:/components/0/clip: the sound sounds/song.ogg is unusable: "
     "ROOT/sounds/song.ogg: not a RIFF/WAVE file (it starts with 'OggS')"},
    {"EightBit", R"("clip": "sounds/eight_bit.wav")",
     "content/t.json:/components/0/clip: the sound sounds/eight_bit.wav is unusable: "
     "ROOT/sounds/eight_bit.wav: holds 8-bit samples; the game reads 16-bit PCM"},
    {"ClipNotAPath", R"("clip": 3)",
     "content/t.json:/components/0/clip: expected a content path, got 3"},
    {"NegativeVolume", R"("volume": -0.5)",
     "content/t.json:/components/0/volume: expected a volume of 0 or more (above 1 is gain), "
     "got -0.5"},
    {"NegativePitch", R"("pitch": -1)",
     "content/t.json:/components/0/pitch: expected a pitch of 0 or more (1 is as recorded), "
     "got -1"},
    {"PitchAsText", R"("pitch": "fast")",
     "content/t.json:/components/0/pitch: expected a number, got a string"},
    {"ZeroMinDistance", R"("minDistance": 0)",
     "content/t.json:/components/0/minDistance: expected a minimum distance above 0 world "
     "units, got 0"},
    {"LoopAsNumber", R"("loop": 1)",
     "content/t.json:/components/0/loop: expected true or false, got 1"},
};
INSTANTIATE_TEST_SUITE_P(Table, BadAudioContent, ::testing::ValuesIn(kBadSources),
                         [](const auto& i) { return std::string(i.param.name); });

}
