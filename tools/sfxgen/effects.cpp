/*
 * Synthesises the car, start-line and interface sounds from sines, filtered noise and decaying
 * envelopes. The turbo and skid loops snap their modulation to the loop length, run through
 * SettleLoop and are normalised without a fade, which would leave a gap at the seam. The one-shots
 * fill a buffer at any convenient level and finish in OneShot, which fades and scales them. Random
 * generators and filters are local to each builder and the seeds are fixed, so builders can run in
 * any order and give the same samples.
 */
#include "sfxgen/effects.h"

#include "sfxgen/dsp.h"

#include <algorithm>
#include <cmath>

namespace sfxgen {

namespace {

constexpr int kRate = kEffectRate;

int SamplesFor(double seconds)
{
    return static_cast<int>(std::lround(seconds * kRate));
}

// Phase, in radians, of a sine at `freq` Hz whose frequency wobbles by ±`depth` (a fraction)
// at `wobbleFreq` Hz, `i` samples in. Both frequencies are whole cycles per loop, so the phase
// comes back to its start modulo 2π at the loop's end.
double WobblePhase(int i, double freq, double depth, double wobbleFreq)
{
    const double t = static_cast<double>(i) / kRate;
    // This is the integral of freq * (1 + depth * cos(2π * wobbleFreq * t)), hence the division by
    // wobbleFreq. A depth of 0.006 at 1600 Hz swings the pitch by 9.6 Hz either way.
    return 2.0 * kPi * freq * t + depth * freq / wobbleFreq * std::sin(2.0 * kPi * wobbleFreq * t);
}

// A soft bell or beep partial: sine partials with a short attack and an exponential decay.
struct Partial
{
    double ratio; // frequency relative to the fundamental
    double level; // relative amplitude
};

// Adds one note to what `out` already holds, so notes may overlap. It rings to the end of the
// buffer, whose length the caller chooses; a start past the end adds nothing. All partials share
// one decay.
void AddNote(std::vector<float>& out, double start, double freq, double level, double decay,
             const std::vector<Partial>& partials)
{
    const int first = SamplesFor(start);
    const double attack = 0.004; // s: short enough to be crisp, long enough not to click
    for (int i = first; i < static_cast<int>(out.size()); ++i) {
        const double t = static_cast<double>(i - first) / kRate;
        const double envelope = std::min(1.0, t / attack) * std::exp(-t / decay);
        double v = 0.0;
        for (const Partial& p : partials)
            v += p.level * std::sin(2.0 * kPi * freq * p.ratio * t);
        out[static_cast<std::size_t>(i)] += static_cast<float>(level * envelope * v);
    }
}

// Fades before normalising, because the fade can lower the peak; the finished clip then still
// reaches `peakDbfs`. Levels inside the builders therefore matter only relative to each other.
Sound OneShot(const char* file, std::vector<float> samples, double peakDbfs)
{
    FadeEnds(samples, kRate, 0.0005, 0.01);
    Normalise(samples, peakDbfs);
    return {file, kRate, false, std::move(samples)};
}

}

Sound MakeTurbo()
{
    const int n = SamplesFor(2.0);
    const double whistle = SnapToLoop(1600.0, n, kRate);
    // Over 2 s the wobble makes 7 cycles and the flutter below makes 1, so both end where they
    // began.
    const double wobble = SnapToLoop(3.5, n, kRate);
    const double flutter = SnapToLoop(0.5, n, kRate);
    Rng rng(31);
    const std::vector<float> noise = WhiteNoise(rng, n);
    // Two equal filters in series give steeper skirts than one. They must be separate objects, as
    // each keeps its own history.
    Biquad band1 = Biquad::BandPass(kRate, whistle, 30.0);
    Biquad band2 = Biquad::BandPass(kRate, whistle, 30.0);
    Biquad air = Biquad::BandPass(kRate, whistle * 1.8, 1.0);
    std::vector<float> out = SettleLoop(n, [&](int i) {
        const int k = i % n;
        const double phase = WobblePhase(k, whistle, 0.006, wobble);
        const double tremolo = 1.0 + 0.15 * std::sin(2.0 * kPi * flutter * k / kRate);
        // The overtone doubles the wobbling phase itself, so it stays locked to the whistle.
        const double tone = std::sin(phase) + 0.08 * std::sin(2.0 * phase);
        const double x = noise[static_cast<std::size_t>(k)];
        const double hiss = band2.Process(band1.Process(x));
        // The narrow filters let little of the noise through, hence the factor of 6. The air band
        // stays outside the tremolo and sounds steady.
        return tremolo * (tone + 6.0 * hiss) + 0.05 * air.Process(x);
    });
    Normalise(out, -6.0);
    return {"turbo.wav", kRate, true, std::move(out)};
}

Sound MakeBlowOff()
{
    const int n = SamplesFor(0.4);
    Rng rng(41);
    const std::vector<float> noise = WhiteNoise(rng, n);
    std::vector<float> out(static_cast<std::size_t>(n));
    Biquad low = Biquad::HighPass(kRate, 700.0, 0.707);
    Biquad soft = Biquad::LowPass(kRate, 9000.0, 0.707);
    // The valve's band falls from about 4.5 kHz to 2 kHz as the pressure drops; the filter is
    // redesigned every block of 64 samples (1.5 ms).
    Biquad band = Biquad::BandPass(kRate, 4500.0, 1.2);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The centre is 4500 Hz at the start, about 2920 Hz after 0.12 s and about 2090 Hz at the
        // end.
        if (i % 64 == 0)
            band = Biquad::BandPass(kRate, 2000.0 + 2500.0 * std::exp(-t / 0.12), 1.2);
        // Rises over 4 ms, then decays to about 1% by 0.4 s, leaving little for the closing fade
        // to cut.
        const double envelope = std::min(1.0, t / 0.004) * std::exp(-t / 0.09);
        const double x = soft.Process(low.Process(noise[static_cast<std::size_t>(i)]));
        // A quarter of the unswept noise is kept under the moving band.
        out[static_cast<std::size_t>(i)] =
            static_cast<float>(envelope * (band.Process(x) + 0.25 * x));
    }
    return OneShot("bov.wav", std::move(out), -4.0);
}

Sound MakeBackfire()
{
    const int n = SamplesFor(0.4);
    Rng rng(51);
    std::vector<float> out(static_cast<std::size_t>(n), 0.0F);
    // The pop: a thump whose pitch drops from 160 Hz to 45 Hz, and a burst of dull noise.
    Biquad dull = Biquad::LowPass(kRate, 1400.0, 0.8);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double freq = 45.0 + 115.0 * std::exp(-t / 0.02);
        // The phase is summed step by step because the pitch changes; sin(2π * freq * t) with a
        // falling freq would not sound at freq.
        phase += 2.0 * kPi * freq / kRate;
        const double attack = std::min(1.0, t / 0.0008);
        const double thump = attack * std::exp(-t / 0.05) * std::sin(phase);
        // Takes one draw per sample from the generator that also places the snaps below, so
        // changing the number of draws here changes the crackle too.
        const double burst = dull.Process(rng.Bipolar()) * attack * std::exp(-t / 0.012);
        out[static_cast<std::size_t>(i)] = static_cast<float>(thump + 2.2 * burst);
    }
    // The crackle: ever sparser snaps of unburnt fuel, each a few samples of noise.
    std::vector<float> snaps(static_cast<std::size_t>(n), 0.0F);
    for (int i = SamplesFor(0.02); i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double perSecond = 420.0 * std::exp(-(t - 0.02) / 0.11);
        // Turns a rate per second into a chance per sample. Starting at 420 per second and
        // thinning out, it yields about 45 snaps on average.
        if (rng.Uniform() < perSecond / kRate) {
            const double height = (0.3 + 0.7 * rng.Uniform()) * std::exp(-(t - 0.02) / 0.15);
            // Uniform stays below 1, so the width is 2 to 7 samples.
            const int width = 2 + static_cast<int>(rng.Uniform() * 6.0);
            // The second test stops a snap that starts near the end from writing past the buffer;
            // snaps that overlap add up.
            for (int k = 0; k < width && i + k < n; ++k)
                snaps[static_cast<std::size_t>(i + k)] +=
                    static_cast<float>(height * rng.Bipolar());
        }
    }
    Biquad crackleBand = Biquad::BandPass(kRate, 2200.0, 0.7);
    // Lifts the region around 500 Hz to about double amplitude, giving the thin snaps some body.
    Biquad crackleBody = Biquad::Peak(kRate, 500.0, 1.0, 6.0);
    for (int i = 0; i < n; ++i) {
        const double c =
            crackleBody.Process(crackleBand.Process(snaps[static_cast<std::size_t>(i)]));
        out[static_cast<std::size_t>(i)] += static_cast<float>(1.6 * c);
    }
    return OneShot("backfire.wav", std::move(out), -3.0);
}

// The pitch moves by about 15 Hz either way with the waver and 5 Hz with the drift. The drift is
// added in the same integrated form as in WobblePhase and fits the loop as one cycle.
Sound MakeSkid()
{
    const int n = SamplesFor(1.5);
    const double screech = SnapToLoop(1250.0, n, kRate);
    const double waver = SnapToLoop(6.0, n, kRate);
    const double drift = SnapToLoop(0.67, n, kRate);
    const double chatter = SnapToLoop(38.0, n, kRate);
    Rng rng(61);
    const std::vector<float> noise = WhiteNoise(rng, n);
    Biquad rubber1 = Biquad::BandPass(kRate, 2300.0, 2.0);
    Biquad rubber2 = Biquad::BandPass(kRate, 2300.0, 2.0);
    Biquad roar = Biquad::BandPass(kRate, 900.0, 1.0);
    std::vector<float> out = SettleLoop(n, [&](int i) {
        const int k = i % n;
        const double t = static_cast<double>(k) / kRate;
        // The screech wavers quickly and drifts slowly, as the contact patch slips and grips.
        const double phase = WobblePhase(k, screech, 0.012, waver) +
                             0.004 * screech / drift * std::sin(2.0 * kPi * drift * t);
        // Whole multiples of one phase keep the harmonics in tune as the pitch moves and still
        // close at the seam; the constant offsets only change the wave's shape.
        const double tone = std::sin(phase) + 0.35 * std::sin(2.0 * phase + 0.4) +
                            0.12 * std::sin(3.0 * phase + 1.1);
        // Swings the level between 0.5 and 1.0, in 57 whole cycles per loop. The roar is added
        // outside it and does not chatter.
        const double stickSlip = 0.75 + 0.25 * std::sin(2.0 * kPi * chatter * t);
        const double x = noise[static_cast<std::size_t>(k)];
        const double hiss = rubber2.Process(rubber1.Process(x));
        return stickSlip * (0.55 * tone + 2.5 * hiss) + 0.6 * roar.Process(x);
    });
    Normalise(out, -6.0);
    return {"skid.wav", kRate, true, std::move(out)};
}

Sound MakeClick()
{
    const int n = SamplesFor(0.025);
    Rng rng(71);
    std::vector<float> out(static_cast<std::size_t>(n));
    Biquad tick = Biquad::BandPass(kRate, 3000.0, 1.5);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The body falls to about 0.2% by 25 ms, while the noise edge below dies sooner and marks
        // only the onset.
        const double body = std::sin(2.0 * kPi * 1800.0 * t) * std::exp(-t / 0.004);
        const double edge = tick.Process(rng.Bipolar()) * std::exp(-t / 0.0015);
        out[static_cast<std::size_t>(i)] = static_cast<float>(body + 0.8 * edge);
    }
    return OneShot("click.wav", std::move(out), -14.0);
}

Sound MakeTone()
{
    std::vector<float> out(static_cast<std::size_t>(SamplesFor(0.18)), 0.0F);
    // Three decay times fit into 0.18 s, so the note is down to about 5% when the clip ends.
    AddNote(out, 0.0, 880.0, 1.0, 0.06, {{1.0, 1.0}, {2.0, 0.25}, {3.0, 0.05}});
    return OneShot("tone.wav", std::move(out), -12.0);
}

Sound MakeCash()
{
    // B5 then E6: the rising fourth reads as "done, and good".
    const std::vector<Partial> bell = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.12}, {4.2, 0.05}};
    std::vector<float> out(static_cast<std::size_t>(SamplesFor(0.75)), 0.0F);
    AddNote(out, 0.0, 987.77, 0.8, 0.12, bell);
    // Enters while the first note is still at about 47% of its level, so the two ring together.
    // The 0.66 s left is three of its decay times.
    AddNote(out, 0.09, 1318.51, 1.0, 0.22, bell);
    return OneShot("cash.wav", std::move(out), -9.0);
}

Sound MakeBeep()
{
    std::vector<float> out(static_cast<std::size_t>(SamplesFor(0.15)), 0.0F);
    AddNote(out, 0.0, 784.0, 1.0, 1.0, {{1.0, 1.0}, {3.0, 0.18}, {5.0, 0.06}});
    // With a decay of 1 s the note is still at about 86% after 0.15 s, so this 30 ms release
    // shapes its end; the fade in OneShot multiplies on top.
    FadeEnds(out, kRate, 0.003, 0.03);
    return OneShot("beep.wav", std::move(out), -9.0);
}

Sound MakeGo()
{
    std::vector<float> out(static_cast<std::size_t>(SamplesFor(0.5)), 0.0F);
    AddNote(out, 0.0, 1568.0, 1.0, 1.5, {{1.0, 1.0}, {3.0, 0.18}, {5.0, 0.06}});
    // The note would still be at about 72% here, so it gets a longer, 120 ms release.
    FadeEnds(out, kRate, 0.003, 0.12);
    return OneShot("go.wav", std::move(out), -9.0);
}

Sound MakeTone440()
{
    // One second holds exactly 440 cycles, so the loop closes without SnapToLoop. The factor of
    // 0.5 sets the level directly, with no Normalise.
    std::vector<float> out(kRate);
    for (int i = 0; i < kRate; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * i / kRate));
    return {"tone440.wav", kRate, true, std::move(out)};
}

}
