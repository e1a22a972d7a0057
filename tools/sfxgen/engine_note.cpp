#include "sfxgen/engine_note.h"

#include "sfxgen/dsp.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace sfxgen {

namespace {

constexpr double kCycleDegrees = 720.0;

struct Firing
{
    double at;   // sample position in the loop, may lie before 0 or past its end
    double gain; // relative pulse height
};

// The shape of one pressure pulse: a fast rise and an exponential decay, peak 1 at its crest.
class PulseShape
{
public:
    PulseShape(double rate, double rise, double decay)
        : m_riseRate(1.0 / (rise * rate)), m_decayRate(1.0 / (decay * rate)),
          m_length(static_cast<int>(std::ceil(8.0 * decay * rate)))
    {
        assert(rise < decay);
        const double crest = std::log(decay / rise) * rise * decay / (decay - rise) * rate;
        m_scale = 1.0 / Raw(crest);
    }

    // Height `samples` after the pulse starts.
    double At(double samples) const { return m_scale * Raw(samples); }
    int Length() const { return m_length; }

private:
    double Raw(double samples) const
    {
        return std::exp(-samples * m_decayRate) - std::exp(-samples * m_riseRate);
    }

    double m_riseRate;
    double m_decayRate;
    int m_length;
    double m_scale = 1.0;
};

int Wrap(int i, int n)
{
    return ((i % n) + n) % n;
}

// Adds every firing's pulse into a loop of n samples; a pulse that runs past the end continues
// at the start, so the loop has no seam.
std::vector<float> RenderPulses(const std::vector<Firing>& firings, int n, const PulseShape& shape)
{
    std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
    for (const Firing& f : firings) {
        const auto first = static_cast<int>(std::ceil(f.at));
        for (int s = first; s < first + shape.Length(); ++s)
            sum[static_cast<std::size_t>(Wrap(s, n))] += f.gain * shape.At(s - f.at);
    }
    return {sum.begin(), sum.end()};
}

double Rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float s : x)
        sum += static_cast<double>(s) * s;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Adds `part` to `mix` at `level` times the rms `reference`.
void MixAt(std::vector<float>& mix, const std::vector<float>& part, double level, double reference)
{
    const double rms = Rms(part);
    if (rms <= 0.0 || level <= 0.0)
        return;
    const auto gain = static_cast<float>(level * reference / rms);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] += gain * part[i];
}

// The exhaust pipe as a delay line whose open end reflects part of each pulse back inverted,
// dulled by the pipe walls: it adds the pipe's quarter-wave resonances (odd multiples of
// 1 / (4 × delay)) to the note and takes away some of the pulses' one-sided push.
class PipeEcho
{
public:
    PipeEcho(double rate, double delay, double feedback)
        : m_delay(delay * rate), m_feedback(feedback),
          m_line(static_cast<std::size_t>(std::ceil(delay * rate)) + 2, 0.0),
          m_dull(Biquad::LowPass(rate, 3000.0, 0.6))
    {}

    double Process(double x)
    {
        if (m_feedback <= 0.0)
            return x;
        const auto size = static_cast<double>(m_line.size());
        double readAt = static_cast<double>(m_write) - m_delay;
        if (readAt < 0.0)
            readAt += size;
        const auto i0 = static_cast<std::size_t>(readAt);
        const std::size_t i1 = (i0 + 1) % m_line.size();
        const double frac = readAt - static_cast<double>(i0);
        const double echo = m_line[i0] * (1.0 - frac) + m_line[i1] * frac;
        const double y = x - m_feedback * m_dull.Process(echo);
        m_line[m_write] = y;
        m_write = (m_write + 1) % m_line.size();
        return y;
    }

private:
    double m_delay;
    double m_feedback;
    std::vector<double> m_line;
    std::size_t m_write = 0;
    Biquad m_dull;
};

std::vector<float> BandNoise(const std::vector<float>& source, const std::vector<float>& gate,
                             double rate, double freq, double q)
{
    const int n = static_cast<int>(source.size());
    Biquad band = Biquad::BandPass(rate, freq, q);
    return SettleLoop(n, [&](int i) {
        const auto k = static_cast<std::size_t>(i % n);
        return band.Process(source[k] * (gate.empty() ? 1.0F : gate[k]));
    });
}

std::vector<double> EvenAngles(int cylinders)
{
    std::vector<double> angles;
    for (int i = 0; i < cylinders; ++i)
        angles.push_back(kCycleDegrees * i / cylinders);
    return angles;
}

}

double FiringHz(int cylinders, double rpm)
{
    return rpm / 60.0 * cylinders / 2.0;
}

Sound MakeEngineNote(const EngineDef& def)
{
    assert(def.firingAngles.size() == static_cast<std::size_t>(def.cylinders));
    assert(def.firingGains.size() == def.firingAngles.size());
    const int rate = kEffectRate;
    const double cycleSamples = rate * 120.0 / kNoteRpm;
    const auto n = static_cast<int>(std::lround(cycleSamples * def.cycles));
    Rng rng(def.seed);

    // The slow swell of combustion strength: three sines with whole cycles per loop.
    double swellPhase[3];
    for (double& p : swellPhase)
        p = 2.0 * kPi * rng.Uniform();
    std::vector<Firing> firings;
    std::vector<Firing> intakeStrokes;
    std::vector<Firing> valveTicks;
    for (int c = 0; c < def.cycles; ++c) {
        for (std::size_t j = 0; j < def.firingAngles.size(); ++j) {
            const double angle = def.firingAngles[j] + def.angleJitter * rng.Gaussian();
            const double at = (c + angle / kCycleDegrees) * cycleSamples;
            double swell = 0.0;
            for (int k = 0; k < 3; ++k)
                swell += std::sin(2.0 * kPi * (k + 1) * at / n + swellPhase[k]) / 3.0;
            const double gain = def.firingGains[j] * (1.0 + def.gainJitter * rng.Gaussian()) *
                                (1.0 + def.surge * swell);
            firings.push_back({at, std::max(0.0, gain)});
            // The intake valve of the same cylinder opens about a turn later.
            const double intakeAt = at + 370.0 / kCycleDegrees * cycleSamples;
            intakeStrokes.push_back({intakeAt, 0.8 + 0.4 * rng.Uniform()});
            valveTicks.push_back({at + 250.0 / kCycleDegrees * cycleSamples, rng.Bipolar()});
        }
    }

    const std::vector<float> pulses =
        RenderPulses(firings, n, PulseShape(rate, def.pulseRise, def.pulseDecay));
    const double pipeDelay = def.pipeResonance > 0.0 ? 1.0 / (4.0 * def.pipeResonance) : 0.0;
    PipeEcho pipe(rate, pipeDelay, def.pipeResonance > 0.0 ? def.pipeFeedback : 0.0);
    std::vector<Biquad> resonators;
    for (const Resonance& r : def.resonances)
        resonators.push_back(Biquad::BandPass(rate, r.freq, r.q));
    Biquad muffler1 = Biquad::LowPass(rate, def.lowPass, 0.707);
    Biquad muffler2 = Biquad::LowPass(rate, def.lowPass * 1.5, 0.707);
    std::vector<float> mix = SettleLoop(n, [&](int i) {
        const double y = pipe.Process(pulses[static_cast<std::size_t>(i % n)]);
        double voiced = y;
        for (std::size_t k = 0; k < resonators.size(); ++k)
            voiced += def.resonances[k].gain * resonators[k].Process(y);
        return muffler2.Process(muffler1.Process(voiced));
    });
    RemoveMean(mix);
    const double reference = Rms(mix);

    // Turbulent exhaust noise rides on each pulse, lasting a little longer than the pulse.
    const std::vector<float> gate =
        RenderPulses(firings, n, PulseShape(rate, def.pulseRise, 3.0 * def.pulseDecay));
    MixAt(mix, BandNoise(WhiteNoise(rng, n), gate, rate, def.noiseFreq, def.noiseQ),
          def.exhaustNoise, reference);
    MixAt(mix, BandNoise(WhiteNoise(rng, n), {}, rate, def.whooshFreq, 0.7), def.whoosh, reference);
    const std::vector<float> intakeGate =
        RenderPulses(intakeStrokes, n, PulseShape(rate, 0.0003, 0.0015));
    MixAt(mix, BandNoise(WhiteNoise(rng, n), intakeGate, rate, def.intakeFreq, 1.5), def.intake,
          reference);
    // Valve-train ticks: sparse impulses that ring a small metallic band.
    std::vector<float> ticks(static_cast<std::size_t>(n), 0.0F);
    for (const Firing& t : valveTicks)
        ticks[static_cast<std::size_t>(Wrap(static_cast<int>(std::lround(t.at)), n))] +=
            static_cast<float>(t.gain);
    Biquad ring1 = Biquad::BandPass(rate, 5200.0, 6.0);
    Biquad ring2 = Biquad::BandPass(rate, 8300.0, 5.0);
    MixAt(mix,
          SettleLoop(n,
                     [&](int i) {
                         const double x = ticks[static_cast<std::size_t>(i % n)];
                         return ring1.Process(x) + 0.6 * ring2.Process(x);
                     }),
          def.mechanical, reference);

    // Saturating the loudest pulses roughens them and brings the quieter body of the note up.
    if (def.drive > 0.0) {
        Normalise(mix, 0.0);
        for (float& s : mix)
            s = static_cast<float>(std::tanh(def.drive * s) / std::tanh(def.drive));
    }
    RemoveMean(mix);
    Normalise(mix, -3.0);
    return {def.file, rate, true, std::move(mix)};
}

std::vector<EngineDef> GameEngines()
{
    std::vector<EngineDef> engines;

    // Four-cylinder: even firing every 180°, short sharp pulses and a bright, hard muffler:
    // buzzy, with only slight cylinder-to-cylinder differences.
    EngineDef i4;
    i4.file = "engine_i4.wav";
    i4.cylinders = 4;
    i4.firingAngles = {0.0, 181.5, 359.0, 541.0};
    i4.firingGains = {1.0, 0.96, 1.02, 0.97};
    i4.pulseRise = 0.00005;
    i4.pulseDecay = 0.0004;
    i4.gainJitter = 0.12;
    i4.angleJitter = 1.0;
    i4.pipeResonance = 233.3; // odd harmonics ring: a reedy buzz
    i4.pipeFeedback = 0.35;
    i4.resonances = {{700.0, 2.0, 1.5}, {1650.0, 3.0, 2.0}, {3300.0, 3.0, 1.2}};
    i4.lowPass = 9000.0;
    i4.exhaustNoise = 0.25;
    i4.noiseFreq = 2500.0;
    i4.intake = 0.12;
    i4.mechanical = 0.06;
    i4.drive = 1.8;
    i4.cycles = 100;
    i4.seed = 4;
    engines.push_back(i4);

    // The turbo four: the turbine wheel soaks up the sharp edge of every pulse, so the note is
    // rounder and duller, with the hiss of air through the compressor behind it.
    EngineDef i4t = i4;
    i4t.file = "engine_i4_turbo.wav";
    i4t.pulseRise = 0.00025;
    i4t.pulseDecay = 0.0011;
    i4t.gainJitter = 0.06;
    i4t.angleJitter = 0.8;
    i4t.pipeResonance = 77.8;
    i4t.pipeFeedback = 0.25;
    i4t.resonances = {{420.0, 1.5, 1.2}, {1100.0, 2.0, 1.0}};
    i4t.lowPass = 4000.0;
    i4t.exhaustNoise = 0.15;
    i4t.noiseFreq = 1500.0;
    i4t.whoosh = 0.18;
    i4t.drive = 0.8;
    i4t.whooshFreq = 4500.0;
    i4t.intake = 0.08;
    i4t.cycles = 104;
    i4t.seed = 5;
    engines.push_back(i4t);

    // V6: even firing every 120°, the two banks heard at slightly different strengths, a raspy
    // mid-range.
    EngineDef v6;
    v6.file = "engine_v6.wav";
    v6.cylinders = 6;
    v6.firingAngles = EvenAngles(6);
    v6.firingGains = {1.0, 0.9, 1.0, 0.9, 1.0, 0.9};
    v6.pulseRise = 0.00006;
    v6.pulseDecay = 0.00045;
    v6.gainJitter = 0.1;
    v6.angleJitter = 1.2;
    v6.pipeResonance = 116.7;
    v6.pipeFeedback = 0.3;
    v6.resonances = {{950.0, 2.0, 1.4}, {2200.0, 2.5, 1.4}};
    v6.lowPass = 8000.0;
    v6.exhaustNoise = 0.22;
    v6.noiseFreq = 2200.0;
    v6.drive = 1.5;
    v6.cycles = 96;
    v6.seed = 6;
    engines.push_back(v6);

    // Cross-plane V8, firing order 1-8-4-3-6-5-7-2 with cylinders 1, 3, 5, 7 on the near bank:
    // the banks fire L R R L R L L R, so each bank's pulses come at uneven intervals. The near
    // bank is louder and the far bank arrives later through its longer pipe, and the collector
    // pairs the pulses so that they alternate strong and weak, early and late: the burble is the
    // strong content at half the firing frequency and below. Long soft pulses and a deep pipe
    // make it bassy.
    EngineDef v8;
    v8.file = "engine_v8.wav";
    v8.cylinders = 8;
    const bool nearBank[8] = {true, false, false, true, false, true, true, false};
    for (int i = 0; i < 8; ++i) {
        const bool leading = i % 2 == 0;
        const double farPipe = nearBank[i] ? 0.0 : 2.0;
        v8.firingAngles.push_back(90.0 * i + (leading ? -2.0 : 2.0) + farPipe);
        v8.firingGains.push_back((nearBank[i] ? 1.0 : 0.75) * (leading ? 1.25 : 0.75));
    }
    v8.pulseRise = 0.0001;
    v8.pulseDecay = 0.0006;
    v8.gainJitter = 0.15;
    v8.angleJitter = 1.5;
    v8.surge = 0.08;
    v8.pipeResonance = 155.6; // a third of the firing frequency
    v8.pipeFeedback = 0.35;
    v8.resonances = {{260.0, 1.5, 1.5}, {820.0, 2.0, 1.0}};
    v8.lowPass = 5000.0;
    v8.exhaustNoise = 0.25;
    v8.noiseFreq = 1200.0;
    v8.intake = 0.1;
    v8.intakeFreq = 450.0;
    v8.drive = 1.5;
    v8.cycles = 92;
    v8.seed = 8;
    engines.push_back(v8);

    // V10: even firing every 72°, very short pulses and high resonances: a shriek.
    EngineDef v10;
    v10.file = "engine_v10.wav";
    v10.cylinders = 10;
    v10.firingAngles = EvenAngles(10);
    v10.firingGains = {1.0, 0.93, 1.0, 0.95, 1.0, 0.93, 1.0, 0.95, 1.0, 0.94};
    v10.pulseRise = 0.00003;
    v10.pulseDecay = 0.00022;
    v10.gainJitter = 0.08;
    v10.angleJitter = 1.0;
    v10.pipeResonance = 583.3;
    v10.pipeFeedback = 0.3;
    v10.resonances = {{2400.0, 4.0, 2.5}, {4600.0, 3.0, 1.5}};
    v10.lowPass = 12000.0;
    v10.exhaustNoise = 0.2;
    v10.noiseFreq = 3500.0;
    v10.intake = 0.08;
    v10.intakeFreq = 900.0;
    v10.mechanical = 0.08;
    v10.drive = 1.5;
    v10.cycles = 108;
    v10.seed = 10;
    engines.push_back(v10);

    // V12: even firing every 60°; overlapping, rounded pulses, tiny cylinder differences and a
    // soft muffler: smooth.
    EngineDef v12;
    v12.file = "engine_v12.wav";
    v12.cylinders = 12;
    v12.firingAngles = EvenAngles(12);
    v12.firingGains = std::vector<double>(12, 1.0);
    v12.pulseRise = 0.00012;
    v12.pulseDecay = 0.0004;
    v12.gainJitter = 0.05;
    v12.angleJitter = 0.3;
    v12.surge = 0.03;
    v12.resonances = {{1400.0, 1.2, 1.0}, {2800.0, 2.0, 0.5}};
    v12.lowPass = 6000.0;
    v12.exhaustNoise = 0.15;
    v12.noiseFreq = 2500.0;
    v12.intake = 0.06;
    v12.intakeFreq = 1000.0;
    v12.mechanical = 0.03;
    v12.cycles = 112;
    v12.seed = 12;
    engines.push_back(v12);

    return engines;
}

}
