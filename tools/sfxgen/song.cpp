#include "sfxgen/song.h"

#include "sfxgen/dsp.h"

#include "platform/core/std_compat.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace sfxgen {

namespace {

constexpr int kRate = kSongRate;
constexpr double kBeatsPerBar = 4.0;

enum class Part
{
    Kick,
    Snare,
    Hat,
    OpenHat,
    Bass,
    Lead,
    Pad,
    Keys,
};
constexpr std::size_t kParts = 8;

struct Note
{
    double beat;     // start, beats from the top of the song
    double length;   // held for, beats
    int midi;        // pitch, MIDI note number (60 is middle C); unused by drums
    double velocity; // loudness, 0 to 1
};

// One step of a per-bar pattern: where in the bar, how long, and how far above the chord root.
struct Step
{
    double beat;   // beats from the start of the bar
    double length; // beats
    int interval;  // semitones above the bar's bass root
};

using Progression = std::vector<std::string_view>;

double MidiHz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Pitch class of a note letter with an optional sharp or flat: "C" 0, "F#" 6, "Bb" 10. `used`
// receives the number of characters read.
int PitchClass(std::string_view name, std::size_t& used)
{
    static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    assert(!name.empty() && name[0] >= 'A' && name[0] <= 'G');
    int pc = kLetter[name[0] - 'A'];
    used = 1;
    if (name.size() > 1 && name[1] == '#') {
        ++pc;
        used = 2;
    } else if (name.size() > 1 && name[1] == 'b') {
        --pc;
        used = 2;
    }
    return (pc + 12) % 12;
}

// "C4" is 60, "F#5" 78, "Bb3" 58.
int ParseNote(std::string_view name)
{
    std::size_t used = 0;
    const int pc = PitchClass(name, used);
    int octave = 0;
    const auto result = std::from_chars(name.data() + used, name.data() + name.size(), octave);
    assert(result.ec == std::errc{} && result.ptr == name.data() + name.size());
    (void)result;
    return pc + 12 * (octave + 1);
}

struct Chord
{
    int root;                   // pitch class, 0 = C
    std::vector<int> intervals; // semitones above the root
};

// "Am", "F", "E7", "Em7", "Cmaj7", "Asus4".
Chord ParseChord(std::string_view name)
{
    std::size_t used = 0;
    const int root = PitchClass(name, used);
    const std::string_view quality = name.substr(used);
    if (quality.empty())
        return {root, {0, 4, 7}};
    if (quality == "m")
        return {root, {0, 3, 7}};
    if (quality == "7")
        return {root, {0, 4, 7, 10}};
    if (quality == "m7")
        return {root, {0, 3, 7, 10}};
    if (quality == "maj7")
        return {root, {0, 4, 7, 11}};
    assert(quality == "sus4");
    return {root, {0, 5, 7}};
}

// The lowest note at or above `low` with the pitch class `pc`.
int LowestAtOrAbove(int pc, int low)
{
    return low + ((pc - low) % 12 + 12) % 12;
}

// The chord's tones in close position from `low` upwards, lowest first.
std::vector<int> Voiced(const Chord& chord, int low)
{
    std::vector<int> notes;
    for (int interval : chord.intervals)
        notes.push_back(LowestAtOrAbove((chord.root + interval) % 12, low));
    std::sort(notes.begin(), notes.end());
    return notes;
}

class Score
{
public:
    void Add(Part part, double beat, double length, int midi, double velocity)
    {
        m_notes[static_cast<std::size_t>(part)].push_back({beat, length, midi, velocity});
    }

    // A melody from bar `bar`: tokens "E5:0.75" (note and length in beats), "r:1" (a rest) and
    // "|" (a bar line, which must fall on a whole bar), transposed by `transpose` semitones.
    void Line(Part part, int bar, std::string_view line, double velocity = 1.0, int transpose = 0)
    {
        const double start = bar * kBeatsPerBar;
        double beat = start;
        while (!line.empty()) {
            const std::size_t space = line.find(' ');
            const std::string_view token = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
            if (token.empty())
                continue;
            if (token == "|") {
                assert(std::fmod(beat - start, kBeatsPerBar) == 0.0);
                continue;
            }
            const std::size_t colon = token.find(':');
            assert(colon != std::string_view::npos);
            double length = 0.0;
            const bool read = platform::ReadNumber(token.substr(colon + 1), length);
            assert(read);
            (void)read;
            const std::string_view pitch = token.substr(0, colon);
            if (pitch != "r")
                Add(part, beat, length * 0.92, ParseNote(pitch) + transpose, velocity);
            beat += length;
        }
    }

    // A drum pattern of 16 characters per bar, one per sixteenth note: 'x' a full hit, 'o' a
    // soft one, '.' nothing; repeated over `bars` bars from bar `bar`.
    void Drums(Part part, int bar, int bars, std::string_view pattern, double velocity = 1.0)
    {
        assert(pattern.size() % 16 == 0);
        const auto patternBars = static_cast<int>(pattern.size() / 16);
        for (int b = 0; b < bars; ++b) {
            const std::string_view one =
                pattern.substr(static_cast<std::size_t>(b % patternBars) * 16, 16);
            for (std::size_t k = 0; k < 16; ++k) {
                if (one[k] == '.')
                    continue;
                const double hit = one[k] == 'x' ? 1.0 : 0.45;
                Add(part, (bar + b) * kBeatsPerBar + 0.25 * static_cast<double>(k), 0.25, 0,
                    velocity * hit);
            }
        }
    }

    // One chord per bar from `chords`, cycled over `bars` bars from bar `bar`; each step of
    // `pattern` plays the bass root (E2 and up) plus the step's interval.
    void Bass(int bar, int bars, const Progression& chords, const std::vector<Step>& pattern,
              double velocity = 1.0)
    {
        for (int b = 0; b < bars; ++b) {
            const Chord chord = ParseChord(chords[static_cast<std::size_t>(b) % chords.size()]);
            const int root = LowestAtOrAbove(chord.root, 40);
            for (const Step& s : pattern)
                Add(Part::Bass, (bar + b) * kBeatsPerBar + s.beat, s.length * 0.9,
                    root + s.interval, velocity);
        }
    }

    // Every tone of each bar's chord, voiced from `low` up, at each step of `pattern`.
    void Chords(Part part, int bar, int bars, const Progression& chords, int low,
                const std::vector<Step>& pattern, double velocity = 1.0)
    {
        for (int b = 0; b < bars; ++b) {
            const Chord chord = ParseChord(chords[static_cast<std::size_t>(b) % chords.size()]);
            for (const Step& s : pattern)
                for (int midi : Voiced(chord, low))
                    Add(part, (bar + b) * kBeatsPerBar + s.beat, s.length, midi, velocity);
        }
    }

    // Each bar's chord broken into notes `step` beats apart, walking the chord tones (voiced
    // from `low`, then the lowest an octave up) in the order `order`.
    void Arpeggio(Part part, int bar, int bars, const Progression& chords, int low, double step,
                  const std::vector<int>& order, double velocity = 1.0)
    {
        const auto perBar = static_cast<int>(kBeatsPerBar / step);
        for (int b = 0; b < bars; ++b) {
            const Chord chord = ParseChord(chords[static_cast<std::size_t>(b) % chords.size()]);
            std::vector<int> tones = Voiced(chord, low);
            tones.push_back(tones.front() + 12);
            for (int k = 0; k < perBar; ++k) {
                const int index = order[static_cast<std::size_t>(k) % order.size()];
                const int midi = tones[static_cast<std::size_t>(index) % tones.size()];
                Add(part, (bar + b) * kBeatsPerBar + k * step, step * 0.8, midi,
                    velocity * (k % 2 == 0 ? 1.0 : 0.8));
            }
        }
    }

    const std::vector<Note>& Notes(Part part) const
    {
        return m_notes[static_cast<std::size_t>(part)];
    }

private:
    std::array<std::vector<Note>, kParts> m_notes;
};

// The instruments of one song.
struct Palette
{
    double leadPulse = 0.0;     // 0: two detuned saws; otherwise the pulse width, 0 to 1
    double leadDetune = 0.006;  // spread of the two lead oscillators, fraction of the pitch
    double leadCutoff = 3000.0; // Hz
    double leadVibrato = 0.004; // depth, fraction of the pitch
    double echoBeats = 0.75;    // lead echo delay, beats (0: no echo)
    double echoFeedback = 0.3;  // share of the echo fed back
    double bassPulse = 0.0;     // 0: saw; otherwise the pulse width
    double bassCutoff = 900.0;  // Hz at the start of each bass note
    double keysPulse = 0.5;     // pulse width of the keys
    double keysDecay = 0.2;     // s
    double swing = 0.0;         // delay of every second sixteenth note, fraction of a sixteenth
    // Mix level of each part, in the order of Part: kick, snare, hat, open hat, bass, lead, pad,
    // keys. The kick's peaks set the song's level, so it sits a little back.
    std::array<double, kParts> levels = {0.45, 0.6, 0.6, 0.4, 0.55, 0.4, 0.22, 0.22};
};

// A band-limited sawtooth: the polynomial step correction removes most aliasing.
class Saw
{
public:
    explicit Saw(double phase = 0.0) : m_phase(phase) {}

    // Next sample, ±1; `dt` is the frequency in cycles per sample.
    double Next(double dt)
    {
        double v = 2.0 * m_phase - 1.0 - Correction(m_phase, dt);
        m_phase += dt;
        if (m_phase >= 1.0)
            m_phase -= 1.0;
        return v;
    }

private:
    static double Correction(double t, double dt)
    {
        if (t < dt) {
            const double x = t / dt;
            return x + x - x * x - 1.0;
        }
        if (t > 1.0 - dt) {
            const double x = (t - 1.0) / dt;
            return x * x + x + x + 1.0;
        }
        return 0.0;
    }

    double m_phase;
};

// A band-limited pulse wave made of two sawtooths `width` of a cycle apart; 0.5 is a square.
class PulseWave
{
public:
    PulseWave(double width, double phase) : m_a(phase), m_b(std::fmod(phase + width, 1.0)) {}

    double Next(double dt) { return 0.5 * (m_a.Next(dt) - m_b.Next(dt)); }

private:
    Saw m_a;
    Saw m_b;
};

// An oscillator that is a saw when its width is 0 and a pulse wave otherwise.
class Osc
{
public:
    Osc(double width, double phase)
        : m_width(width), m_saw(phase), m_pulse(width > 0.0 ? width : 0.5, phase)
    {}

    double Next(double dt) { return m_width > 0.0 ? 2.0 * m_pulse.Next(dt) : m_saw.Next(dt); }

private:
    double m_width;
    Saw m_saw;
    PulseWave m_pulse;
};

// A state-variable low-pass filter that stays stable while its cutoff moves.
class Svf
{
public:
    void Tune(double freq, double q)
    {
        const double g = std::tan(kPi * std::min(freq, 0.45 * kRate) / kRate);
        const double k = 1.0 / q;
        m_a1 = 1.0 / (1.0 + g * (g + k));
        m_a2 = g * m_a1;
        m_a3 = g * m_a2;
    }

    double LowPass(double x)
    {
        const double v3 = x - m_ic2;
        const double v1 = m_a1 * m_ic1 + m_a2 * v3;
        const double v2 = m_ic2 + m_a2 * m_ic1 + m_a3 * v3;
        m_ic1 = 2.0 * v1 - m_ic1;
        m_ic2 = 2.0 * v2 - m_ic2;
        return v2;
    }

private:
    double m_a1 = 0.0, m_a2 = 0.0, m_a3 = 0.0;
    double m_ic1 = 0.0, m_ic2 = 0.0;
};

// Attack to 1, decay towards `sustain`, held until `hold`, then a linear release; times in s.
double Envelope(double t, double hold, double attack, double decay, double sustain, double release)
{
    double level =
        t < attack ? t / attack : sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    if (t > hold)
        level *= std::max(0.0, 1.0 - (t - hold) / release);
    return level;
}

constexpr int kRetune = 16; // samples between filter retunings

std::vector<float> Kick(double velocity, Rng& rng)
{
    std::vector<float> out(static_cast<std::size_t>(0.45 * kRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (48.0 + 120.0 * std::exp(-t / 0.035)) / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.22) * std::min(1.0, t / 0.001);
        const double click = 0.3 * rng.Bipolar() * std::exp(-t / 0.002);
        out[i] = static_cast<float>(velocity * std::tanh(1.5 * (body + click)) / std::tanh(1.5));
    }
    return out;
}

std::vector<float> Snare(double velocity, Rng& rng)
{
    std::vector<float> out(static_cast<std::size_t>(0.3 * kRate));
    Biquad rattle = Biquad::BandPass(kRate, 3500.0, 0.8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = 0.6 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.05);
        const double wires = 1.6 * rattle.Process(rng.Bipolar()) * std::exp(-t / 0.11);
        out[i] = static_cast<float>(velocity * std::min(1.0, t / 0.0008) * (body + wires));
    }
    return out;
}

std::vector<float> Hat(double velocity, double decay, Rng& rng)
{
    std::vector<float> out(static_cast<std::size_t>((0.02 + 4.0 * decay) * kRate));
    Biquad hiss = Biquad::HighPass(kRate, 7000.0, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        out[i] = static_cast<float>(velocity * hiss.Process(rng.Bipolar()) * std::exp(-t / decay));
    }
    return out;
}

std::vector<float> Bass(const Note& note, double hold, double velocity, const Palette& palette)
{
    const double release = 0.04;
    std::vector<float> out(static_cast<std::size_t>((hold + release) * kRate));
    const double dt = MidiHz(note.midi) / kRate;
    Osc osc(palette.bassPulse, 0.0);
    Svf filter;
    double subPhase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (i % kRetune == 0)
            filter.Tune(palette.bassCutoff * (0.35 + 0.65 * std::exp(-t / 0.12)), 1.3);
        subPhase += 2.0 * kPi * dt;
        const double x = 0.7 * osc.Next(dt) + 0.6 * std::sin(subPhase);
        out[i] = static_cast<float>(velocity * Envelope(t, hold, 0.003, 0.3, 0.7, release) *
                                    filter.LowPass(x));
    }
    return out;
}

std::vector<float> Lead(const Note& note, double hold, double velocity, const Palette& palette)
{
    const double release = 0.12;
    std::vector<float> out(static_cast<std::size_t>((hold + release) * kRate));
    const double freq = MidiHz(note.midi);
    Osc a(palette.leadPulse, 0.0);
    Osc b(palette.leadPulse, 0.37);
    Svf filter;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (i % kRetune == 0)
            filter.Tune(palette.leadCutoff * (0.7 + 0.5 * std::exp(-t / 0.15)), 0.9);
        // Vibrato comes in after the note has sounded for 0.15 s, as a player would add it.
        const double vibrato = palette.leadVibrato * std::sin(2.0 * kPi * 5.5 * t) *
                               std::clamp((t - 0.15) / 0.2, 0.0, 1.0);
        const double dt = freq * (1.0 + vibrato) / kRate;
        const double x = 0.5 * (a.Next(dt * (1.0 + palette.leadDetune)) +
                                b.Next(dt * (1.0 - palette.leadDetune)));
        out[i] = static_cast<float>(velocity * Envelope(t, hold, 0.01, 0.4, 0.75, release) *
                                    filter.LowPass(x));
    }
    return out;
}

std::vector<float> Pad(const Note& note, double hold, double velocity, Rng& rng)
{
    const double release = 0.5;
    std::vector<float> out(static_cast<std::size_t>((hold + release) * kRate));
    const double dt = MidiHz(note.midi) / kRate;
    Saw a(rng.Uniform());
    Saw b(rng.Uniform());
    Svf filter;
    filter.Tune(1500.0, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = 0.5 * (a.Next(dt * 1.0035) + b.Next(dt * 0.9965));
        out[i] = static_cast<float>(velocity * Envelope(t, hold, 0.25, 1.0, 0.9, release) *
                                    filter.LowPass(x));
    }
    return out;
}

std::vector<float> Keys(const Note& note, double hold, double velocity, const Palette& palette)
{
    const double release = 0.05;
    std::vector<float> out(static_cast<std::size_t>((hold + release) * kRate));
    const double dt = MidiHz(note.midi) / kRate;
    Osc osc(palette.keysPulse, 0.0);
    Svf filter;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (i % kRetune == 0)
            filter.Tune(600.0 + 3000.0 * std::exp(-t / 0.08), 1.0);
        const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / palette.keysDecay) *
                                (t > hold ? std::max(0.0, 1.0 - (t - hold) / release) : 1.0);
        out[i] = static_cast<float>(velocity * envelope * filter.LowPass(osc.Next(dt)));
    }
    return out;
}

std::vector<float> Voice(Part part, const Note& note, double hold, double velocity,
                         const Palette& palette, Rng& rng)
{
    switch (part) {
    case Part::Kick:
        return Kick(velocity, rng);
    case Part::Snare:
        return Snare(velocity, rng);
    case Part::Hat:
        return Hat(velocity, 0.018, rng);
    case Part::OpenHat:
        return Hat(velocity, 0.12, rng);
    case Part::Bass:
        return Bass(note, hold, velocity, palette);
    case Part::Lead:
        return Lead(note, hold, velocity, palette);
    case Part::Pad:
        return Pad(note, hold, velocity, rng);
    case Part::Keys:
        return Keys(note, hold, velocity, palette);
    }
    return {};
}

// Plays every note of the score into a loop of `bars` bars. Notes that ring past the end carry
// on at the start and the lead's echo runs round the loop, so the song loops without a seam.
Sound RenderSong(const char* file, double bpm, int bars, const Palette& palette, const Score& score,
                 std::uint64_t seed)
{
    const double samplesPerBeat = kRate * 60.0 / bpm;
    const auto n = static_cast<int>(std::lround(bars * kBeatsPerBar * samplesPerBeat));
    Rng rng(seed);
    std::vector<float> mix(static_cast<std::size_t>(n), 0.0F);
    for (std::size_t p = 0; p < kParts; ++p) {
        const auto part = static_cast<Part>(p);
        std::vector<float> bus(static_cast<std::size_t>(n), 0.0F);
        for (const Note& note : score.Notes(part)) {
            const bool offSixteenth = std::fmod(note.beat * 4.0, 2.0) == 1.0;
            const double beat = note.beat + (offSixteenth ? palette.swing * 0.25 : 0.0);
            const auto start = static_cast<int>(std::lround(beat * samplesPerBeat));
            const double hold = note.length * 60.0 / bpm;
            const double velocity = note.velocity * (1.0 + 0.06 * rng.Bipolar());
            const std::vector<float> voice = Voice(part, note, hold, velocity, palette, rng);
            for (std::size_t i = 0; i < voice.size(); ++i)
                bus[(static_cast<std::size_t>(start) + i) % bus.size()] += voice[i];
        }
        if (part == Part::Lead && palette.echoBeats > 0.0) {
            const auto delay =
                static_cast<std::size_t>(std::lround(palette.echoBeats * samplesPerBeat));
            std::vector<double> line(delay, 0.0);
            std::size_t head = 0;
            Biquad darken = Biquad::LowPass(kRate, 2500.0, 0.707);
            bus = SettleLoop(n, [&](int i) {
                const double dry = bus[static_cast<std::size_t>(i % n)];
                const double echo = line[head];
                line[head] = dry + palette.echoFeedback * darken.Process(echo);
                head = (head + 1) % delay;
                return dry + 0.35 * echo;
            });
        }
        const auto level = static_cast<float>(palette.levels[p]);
        for (std::size_t i = 0; i < mix.size(); ++i)
            mix[i] += level * bus[i];
    }
    RemoveMean(mix);
    Normalise(mix, -12.0);
    return {file, kRate, true, std::move(mix)};
}

const std::vector<Step> kEighthOctaves = {{0.0, 0.5, 0},  {0.5, 0.5, 12}, {1.0, 0.5, 0},
                                          {1.5, 0.5, 12}, {2.0, 0.5, 0},  {2.5, 0.5, 12},
                                          {3.0, 0.5, 0},  {3.5, 0.5, 12}};
const std::vector<Step> kWholeBar = {{0.0, 4.0, 0}};

}

Sound MakeSong1()
{
    // Synth-wave: four-on-the-floor, octave-pumping bass, a saw lead with a long echo.
    const Progression verse = {"Am", "F", "C", "G"};
    const Progression lift = {"Dm", "Am", "F", "E"};
    const std::string_view hook =
        "E5:0.75 D5:0.75 C5:0.5 D5:1 E5:1 | F5:0.75 E5:0.75 C5:0.5 A4:2 | "
        "G4:0.5 C5:0.5 E5:0.75 D5:0.75 C5:0.5 G5:1 | "
        "F5:0.75 E5:0.75 D5:0.5 B4:1 D5:1";
    const std::string_view hookHome =
        "E5:0.75 D5:0.75 C5:0.5 D5:1 E5:1 | F5:0.75 E5:0.75 C5:0.5 A4:2 | "
        "G4:0.5 C5:0.5 E5:0.75 D5:0.75 C5:0.5 G5:1 | "
        "F5:0.5 E5:0.5 D5:0.5 E5:0.5 G5:1 A5:1";
    const std::string_view liftTune = "A5:1.5 F5:0.5 D5:1 F5:1 | E5:1.5 C5:0.5 A4:2 | "
                                      "C5:1 F5:1 A5:1 G5:1 | G#5:2 B5:1 E5:1";
    const std::string_view liftHigh = "A5:1.5 F5:0.5 D5:1 A5:1 | C6:1.5 B5:0.5 A5:2 | "
                                      "A5:1 C6:1 F5:1 A5:1 | G#5:1.5 E5:0.5 B5:2";
    const std::vector<Step> liftBass = {{0.0, 1.0, 0},  {1.0, 0.5, 0}, {1.5, 0.5, 7},
                                        {2.0, 1.0, 12}, {3.0, 0.5, 7}, {3.5, 0.5, 0}};
    const std::vector<int> upDown = {0, 1, 2, 3, 2, 1};
    const std::string_view fourFloor = "x...x...x...x...";
    const std::string_view backbeat = "....x.......x...";
    const std::string_view eighthHats = "o.x.o.x.o.x.o.x.";

    Score s;
    // Intro, bars 0-3: pad and hats, then the kick and bass come in.
    s.Chords(Part::Pad, 0, 4, verse, 55, kWholeBar, 0.8);
    s.Drums(Part::Hat, 0, 4, eighthHats, 0.8);
    s.Drums(Part::Kick, 2, 2, fourFloor, 0.8);
    s.Bass(2, 2, {"C", "G"}, kEighthOctaves, 0.7);
    s.Drums(Part::Snare, 3, 1, "............xoxx");
    // Verse, bars 4-11: the hook twice, the second time coming home.
    s.Drums(Part::Kick, 4, 8, fourFloor);
    s.Drums(Part::Snare, 4, 8, backbeat);
    s.Drums(Part::Hat, 4, 8, eighthHats);
    s.Drums(Part::OpenHat, 4, 8, std::string(16, '.') + "..............x.");
    s.Bass(4, 8, verse, kEighthOctaves);
    s.Chords(Part::Pad, 4, 8, verse, 55, kWholeBar, 0.5);
    s.Line(Part::Lead, 4, hook);
    s.Line(Part::Lead, 8, hookHome);
    // Lift, bars 12-19: a new progression, a broader tune, sixteenth hats and a keys arpeggio.
    s.Drums(Part::Kick, 12, 8, fourFloor);
    s.Drums(Part::Snare, 12, 8, backbeat);
    s.Drums(Part::Hat, 12, 8, "xoxoxoxoxoxoxoxo", 0.8);
    s.Bass(12, 8, lift, liftBass);
    s.Chords(Part::Pad, 12, 8, lift, 55, kWholeBar, 0.7);
    s.Arpeggio(Part::Keys, 12, 8, lift, 62, 0.5, upDown, 0.7);
    s.Line(Part::Lead, 12, liftTune);
    s.Line(Part::Lead, 16, liftHigh);
    s.Drums(Part::Snare, 19, 1, "............xxxx", 0.8);
    // Verse again, bars 20-27: disco open hats, the keys double the hook an octave down.
    s.Drums(Part::Kick, 20, 8, fourFloor);
    s.Drums(Part::Snare, 20, 8, backbeat);
    s.Drums(Part::Hat, 20, 8, "x...x...x...x...", 0.7);
    s.Drums(Part::OpenHat, 20, 8, "..x...x...x...x.");
    s.Bass(20, 8, verse, kEighthOctaves);
    s.Line(Part::Lead, 20, hook);
    s.Line(Part::Lead, 24, hookHome);
    s.Line(Part::Keys, 20, hook, 0.6, -12);
    s.Line(Part::Keys, 24, hookHome, 0.6, -12);
    // Breakdown, bars 28-31: no kick, long bass notes, a sixteenth arpeggio, a snare build.
    s.Chords(Part::Pad, 28, 4, verse, 55, kWholeBar);
    s.Bass(28, 4, verse, kWholeBar, 0.8);
    s.Arpeggio(Part::Keys, 28, 4, verse, 62, 0.25, upDown, 0.8);
    s.Drums(Part::Hat, 28, 3, "....x.......x...", 0.6);
    s.Drums(Part::Snare, 30, 2, "x.......x.......x...x...x.x.xxxx", 0.7);
    // Last verse, bars 32-39: everything, and the hook comes home to A before the loop.
    s.Drums(Part::Kick, 32, 8, fourFloor);
    s.Drums(Part::Snare, 32, 8, backbeat);
    s.Drums(Part::Hat, 32, 8, "xoxoxoxoxoxoxoxo", 0.8);
    s.Drums(Part::OpenHat, 32, 8, std::string(16, '.') + "..............x.");
    s.Bass(32, 8, verse, kEighthOctaves);
    s.Chords(Part::Pad, 32, 8, verse, 55, kWholeBar, 0.5);
    s.Arpeggio(Part::Keys, 32, 8, verse, 62, 0.25, upDown, 0.5);
    s.Line(Part::Lead, 32, hook);
    s.Line(Part::Lead, 36, hookHome);

    Palette palette;
    palette.leadCutoff = 3200.0;
    palette.echoBeats = 0.75;
    palette.echoFeedback = 0.35;
    return RenderSong("song_1.wav", 116.0, 40, palette, s, 101);
}

Sound MakeSong2()
{
    // Garage funk: swung sixteenths, a syncopated bass, clipped chord stabs, a square lead.
    const Progression vamp = {"Em7", "A7"};
    const Progression bridge = {"Cmaj7", "Bm7", "Am7", "D7"};
    const std::string_view hook =
        "r:0.5 E5:0.25 G5:0.25 A5:0.5 B5:0.5 r:0.25 A5:0.25 G5:0.5 E5:1 | "
        "r:0.5 D5:0.25 E5:0.25 G5:0.5 E5:0.5 D5:0.5 B4:0.5 E5:1";
    const std::string_view answer =
        "r:0.5 B5:0.25 D6:0.25 B5:0.5 A5:0.5 G5:0.5 A5:0.25 B5:0.25 r:1 | "
        "C#6:0.5 B5:0.5 A5:0.5 G5:0.5 E5:2";
    const std::string_view answerHigh = "r:0.5 E6:0.5 D6:0.25 B5:0.25 A5:0.5 G5:0.5 A5:0.5 B5:1 | "
                                        "D6:0.5 C#6:0.5 B5:0.5 A5:0.5 B5:2";
    const std::string_view bridgeTune = "G5:1 B5:1 E5:1.5 D5:0.5 | F#5:1 D5:1 B4:2 | "
                                        "C5:0.5 E5:0.5 G5:1 A5:1 G5:1 | F#5:1.5 A5:0.5 D5:2";
    const std::string_view bridgeHigh = "G5:0.5 B5:0.5 E6:2 D6:1 | F#5:0.5 A5:0.5 D6:2 B5:1 | "
                                        "C6:1 B5:0.5 A5:0.5 G5:1 E5:1 | F#5:1 A5:1 C6:1 D6:1";
    const std::vector<Step> funkBass = {
        {0.0, 0.25, 0}, {0.5, 0.25, 12}, {0.75, 0.25, 0}, {1.5, 0.25, 10}, {1.75, 0.25, 12},
        {2.0, 0.5, 0},  {2.75, 0.25, 7}, {3.0, 0.25, 10}, {3.5, 0.25, 12}, {3.75, 0.25, 7}};
    const std::vector<Step> walkBass = {{0.0, 0.5, 0},  {0.5, 0.5, 12}, {1.0, 0.5, 7},
                                        {1.5, 0.5, 12}, {2.0, 0.5, 0},  {2.5, 0.5, 3},
                                        {3.0, 0.5, 7},  {3.5, 0.5, 5}};
    const std::vector<Step> stabs = {
        {0.5, 0.25, 0}, {1.75, 0.25, 0}, {2.5, 0.25, 0}, {3.25, 0.25, 0}, {3.75, 0.25, 0}};
    const std::string_view funkKick = "x.........x..x..";
    const std::string_view funkSnare = "....x..o....x.o.";
    const std::string_view sixteenths = "xoxoxoxoxoxoxoxo";

    Score s;
    // Intro, bars 0-3: drums and stabs.
    s.Drums(Part::Kick, 0, 4, funkKick);
    s.Drums(Part::Snare, 0, 4, funkSnare);
    s.Drums(Part::Hat, 0, 4, sixteenths);
    s.Chords(Part::Keys, 0, 4, vamp, 60, stabs, 0.8);
    // Vamp, bars 4-11: the bass line and the hook with its answers.
    s.Drums(Part::Kick, 4, 8, funkKick);
    s.Drums(Part::Snare, 4, 8, funkSnare);
    s.Drums(Part::Hat, 4, 8, sixteenths);
    s.Bass(4, 8, vamp, funkBass);
    s.Chords(Part::Keys, 4, 8, vamp, 60, stabs, 0.7);
    s.Line(Part::Lead, 4, hook);
    s.Line(Part::Lead, 6, answer);
    s.Line(Part::Lead, 8, hook);
    s.Line(Part::Lead, 10, answerHigh);
    // Bridge, bars 12-19: straight eighths, a walking bass, pads and a broader tune.
    s.Drums(Part::Kick, 12, 8, "x.......x.x.....");
    s.Drums(Part::Snare, 12, 8, "....x.......x...");
    s.Drums(Part::Hat, 12, 8, "x.x.x.x.x.x.x.x.", 0.9);
    s.Bass(12, 8, bridge, walkBass);
    s.Chords(Part::Pad, 12, 8, bridge, 55, kWholeBar, 0.8);
    s.Line(Part::Lead, 12, bridgeTune);
    s.Line(Part::Lead, 16, bridgeHigh);
    s.Drums(Part::Snare, 19, 1, "........x.x.xxxx", 0.8);
    // Vamp again, bars 20-27: open hats, the answers swapped.
    s.Drums(Part::Kick, 20, 8, funkKick);
    s.Drums(Part::Snare, 20, 8, funkSnare);
    s.Drums(Part::Hat, 20, 8, "xoxoxoxoxoxoxo..");
    s.Drums(Part::OpenHat, 20, 8, "..............x.");
    s.Bass(20, 8, vamp, funkBass);
    s.Chords(Part::Keys, 20, 8, vamp, 60, stabs, 0.7);
    s.Line(Part::Lead, 20, hook);
    s.Line(Part::Lead, 22, answerHigh);
    s.Line(Part::Lead, 24, hook);
    s.Line(Part::Lead, 26, answer);
    // Break, bars 28-31: drums and bass alone, then the stabs return.
    s.Drums(Part::Kick, 28, 4, funkKick);
    s.Drums(Part::Snare, 28, 3, funkSnare);
    s.Drums(Part::Snare, 31, 1, "....x..o.xxoxxxx");
    s.Drums(Part::Hat, 28, 4, "x.x.x.x.x.x.x.x.", 0.8);
    s.Bass(28, 4, vamp, funkBass);
    s.Chords(Part::Keys, 30, 2, vamp, 60, stabs, 0.8);
    // Last vamp, bars 32-39: everything, with a pad underneath.
    s.Drums(Part::Kick, 32, 8, funkKick);
    s.Drums(Part::Snare, 32, 8, funkSnare);
    s.Drums(Part::Hat, 32, 8, sixteenths);
    s.Drums(Part::OpenHat, 32, 8, std::string(16, '.') + "..............x.");
    s.Bass(32, 8, vamp, funkBass);
    s.Chords(Part::Keys, 32, 8, vamp, 60, stabs, 0.7);
    s.Chords(Part::Pad, 32, 8, vamp, 55, kWholeBar, 0.5);
    s.Line(Part::Lead, 32, hook);
    s.Line(Part::Lead, 34, answer);
    s.Line(Part::Lead, 36, hook);
    s.Line(Part::Lead, 38, answerHigh);

    Palette palette;
    palette.leadPulse = 0.5;
    palette.leadDetune = 0.003;
    palette.leadCutoff = 2400.0;
    palette.leadVibrato = 0.003;
    palette.echoBeats = 0.5;
    palette.echoFeedback = 0.2;
    palette.bassPulse = 0.3;
    palette.bassCutoff = 1400.0;
    palette.keysPulse = 0.35;
    palette.keysDecay = 0.09;
    palette.swing = 0.12;
    palette.levels = {0.5, 0.6, 0.5, 0.5, 0.4, 0.26, 0.2, 0.25};
    return RenderSong("song_2.wav", 96.0, 40, palette, s, 202);
}

Sound MakeSong3()
{
    // Chiptune rock: a narrow pulse lead, square arpeggios, a driving eighth-note bass.
    const Progression verse = {"D", "A", "Bm", "G"};
    const Progression chorus = {"Em", "G", "D", "A"};
    const Progression bridge = {"Bm", "G", "D", "A"};
    const std::string_view hook = "F#5:0.5 A5:0.5 D6:0.5 A5:0.5 F#5:0.5 E5:0.5 D5:1 | "
                                  "E5:0.5 A5:0.5 C#6:0.5 A5:0.5 E5:1 r:1 | "
                                  "F#5:0.5 B5:0.5 D6:0.5 B5:0.5 C#6:0.5 B5:0.5 A5:1 | "
                                  "G5:0.5 B5:0.5 A5:0.5 G5:0.5 F#5:1 E5:1";
    const std::string_view hookHome = "F#5:0.5 A5:0.5 D6:0.5 A5:0.5 F#5:0.5 E5:0.5 D5:1 | "
                                      "E5:0.5 A5:0.5 C#6:0.5 A5:0.5 E5:1 r:1 | "
                                      "F#5:0.5 B5:0.5 D6:0.5 B5:0.5 C#6:0.5 B5:0.5 A5:1 | "
                                      "G5:0.5 B5:0.5 D6:0.5 E6:0.5 D6:2";
    const std::string_view chorusTune = "B5:1 G5:0.5 E5:0.5 G5:1 B5:1 | D6:1.5 B5:0.5 G5:2 | "
                                        "A5:1 F#5:0.5 D5:0.5 F#5:1 A5:1 | C#6:1 B5:1 A5:1 E5:1";
    const std::string_view chorusLift = "B5:1 G5:0.5 E5:0.5 G5:1 B5:1 | D6:1.5 E6:0.5 D6:2 | "
                                        "A5:1 F#5:0.5 A5:0.5 D6:1 F#6:1 | E6:2 C#6:2";
    const std::string_view bridgeTune = "D5:4 | B4:4 | A4:2 D5:2 | C#5:4 | D5:2 F#5:2 | G5:4 | "
                                        "F#5:2 A5:2 | E5:4";
    const std::vector<Step> drive = {{0.0, 0.5, 0}, {0.5, 0.5, 0}, {1.0, 0.5, 0}, {1.5, 0.5, 0},
                                     {2.0, 0.5, 0}, {2.5, 0.5, 0}, {3.0, 0.5, 0}, {3.5, 0.5, 12}};
    const std::vector<Step> halfNotes = {{0.0, 2.0, 0}, {2.0, 2.0, 7}};
    const std::vector<int> climb = {0, 1, 2, 3};
    const std::string_view rockKick = "x.......x.x.....";
    const std::string_view backbeat = "....x.......x...";
    const std::string_view eighths = "x.x.x.x.x.x.x.x.";

    Score s;
    // Intro, bars 0-3: the arpeggio alone, then kick and hats.
    s.Arpeggio(Part::Keys, 0, 4, verse, 62, 0.25, climb, 0.8);
    s.Drums(Part::Kick, 2, 2, "x...x...x...x...", 0.8);
    s.Drums(Part::Hat, 2, 2, eighths, 0.7);
    s.Drums(Part::Snare, 3, 1, "........x.x.xxxx", 0.7);
    // Verse, bars 4-11: the hook twice.
    s.Drums(Part::Kick, 4, 8, rockKick);
    s.Drums(Part::Snare, 4, 8, backbeat);
    s.Drums(Part::Hat, 4, 8, eighths);
    s.Bass(4, 8, verse, drive);
    s.Arpeggio(Part::Keys, 4, 8, verse, 62, 0.25, climb, 0.45);
    s.Line(Part::Lead, 4, hook);
    s.Line(Part::Lead, 8, hookHome);
    // Chorus, bars 12-19: four on the floor, sixteenth hats, a pad.
    s.Drums(Part::Kick, 12, 8, "x...x...x...x...");
    s.Drums(Part::Snare, 12, 8, backbeat);
    s.Drums(Part::Hat, 12, 8, "xoxoxoxoxoxoxoxo", 0.8);
    s.Bass(12, 8, chorus, kEighthOctaves);
    s.Chords(Part::Pad, 12, 8, chorus, 55, kWholeBar, 0.7);
    s.Line(Part::Lead, 12, chorusTune);
    s.Line(Part::Lead, 16, chorusLift);
    // Verse again, bars 20-27: the keys double the hook an octave down, open hats.
    s.Drums(Part::Kick, 20, 8, rockKick);
    s.Drums(Part::Snare, 20, 8, backbeat);
    s.Drums(Part::Hat, 20, 8, "x.x.x.x.x.x.x...");
    s.Drums(Part::OpenHat, 20, 8, "..............x.");
    s.Bass(20, 8, verse, drive);
    s.Line(Part::Lead, 20, hook);
    s.Line(Part::Lead, 24, hookHome);
    s.Line(Part::Keys, 20, hook, 0.6, -12);
    s.Line(Part::Keys, 24, hookHome, 0.6, -12);
    // Bridge, bars 28-35: half time, long notes, pads.
    s.Drums(Part::Kick, 28, 8, "x.........x.....");
    s.Drums(Part::Snare, 28, 8, "........x.......");
    s.Drums(Part::Hat, 28, 8, eighths, 0.7);
    s.Bass(28, 8, bridge, halfNotes);
    s.Chords(Part::Pad, 28, 8, bridge, 55, kWholeBar);
    s.Line(Part::Lead, 28, bridgeTune, 0.9);
    // Build, bars 36-39: arpeggio and a snare roll, no lead.
    s.Arpeggio(Part::Keys, 36, 4, verse, 62, 0.25, climb, 0.8);
    s.Drums(Part::Kick, 36, 4, "x...x...x...x...");
    s.Bass(36, 4, verse, drive, 0.8);
    s.Drums(Part::Snare, 38, 2, "x...x...x...x...x.x.x.x.xxxxxxxx", 0.8);
    // Last verse, bars 40-47: everything; the hook lands on D before the loop.
    s.Drums(Part::Kick, 40, 8, rockKick);
    s.Drums(Part::Snare, 40, 8, backbeat);
    s.Drums(Part::Hat, 40, 8, "xoxoxoxoxoxoxoxo", 0.8);
    s.Drums(Part::OpenHat, 40, 8, std::string(16, '.') + "..............x.");
    s.Bass(40, 8, verse, drive);
    s.Arpeggio(Part::Keys, 40, 8, verse, 62, 0.25, climb, 0.45);
    s.Line(Part::Lead, 40, hook);
    s.Line(Part::Lead, 44, hookHome);

    Palette palette;
    palette.leadPulse = 0.25;
    palette.leadDetune = 0.002;
    palette.leadCutoff = 4000.0;
    palette.leadVibrato = 0.005;
    palette.echoBeats = 0.5;
    palette.echoFeedback = 0.25;
    palette.bassPulse = 0.5;
    palette.bassCutoff = 1100.0;
    palette.keysPulse = 0.5;
    palette.keysDecay = 0.12;
    palette.levels = {0.45, 0.6, 0.5, 0.5, 0.5, 0.3, 0.2, 0.22};
    return RenderSong("song_3.wav", 128.0, 48, palette, s, 303);
}

}
