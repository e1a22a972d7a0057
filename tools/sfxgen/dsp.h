#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sfxgen {

/// π, for phase arithmetic in radians.
inline constexpr double kPi = 3.14159265358979323846;

/// The generator's own pseudo-random source (PCG32): the same seed gives the same sequence on
/// every build and every machine, unlike std::rand or the standard distributions.
class Rng
{
public:
    /// Starts the sequence named by `seed`.
    explicit Rng(std::uint64_t seed);

    /// The next 32 random bits.
    std::uint32_t NextBits();
    /// A real number in [0, 1).
    double Uniform();
    /// A real number in [-1, 1).
    double Bipolar();
    /// A draw from the standard normal distribution (mean 0, standard deviation 1).
    double Gaussian();

private:
    std::uint64_t m_state;
};

/// A second-order filter section (audio-cookbook designs), run in double precision. Frequencies
/// are in Hz, `rate` is the sample rate in Hz, `q` is the quality factor (0.707 is flat).
class Biquad
{
public:
    /// Passes below `freq`, falls 12 dB per octave above it.
    static Biquad LowPass(double rate, double freq, double q);
    /// Passes above `freq`, falls 12 dB per octave below it.
    static Biquad HighPass(double rate, double freq, double q);
    /// Passes a band around `freq` with 0 dB gain at its centre; bandwidth is freq / q.
    static Biquad BandPass(double rate, double freq, double q);
    /// Raises (or cuts, for a negative gain) a band around `freq` by `gainDb` decibels.
    static Biquad Peak(double rate, double freq, double q, double gainDb);

    /// Filters one sample and returns the output sample.
    double Process(double x);

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2);

    double m_b0, m_b1, m_b2, m_a1, m_a2;
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
};

/// A one-pole smoother: follows its input with a time constant of `seconds`.
class OnePole
{
public:
    /// A smoother for a stream at `rate` Hz with the time constant `seconds`.
    OnePole(double rate, double seconds);
    /// Moves towards `x` and returns the new value.
    double Process(double x);

private:
    double m_coefficient;
    double m_value = 0.0;
};

/// The frequency nearest to `freq` (Hz) that makes a whole number of cycles (at least one) in a
/// loop of `loopSamples` samples at `rate` Hz, so that a sine at it loops without a seam.
double SnapToLoop(double freq, int loopSamples, int rate);

/// Runs a stateful sample source twice round a loop of `loopSamples` samples and keeps the second
/// round. `step(i)` is called for i = 0 .. 2 × loopSamples − 1 and must read its inputs at
/// i mod loopSamples; its filters have then settled, so the kept round joins its own start.
std::vector<float> SettleLoop(int loopSamples, const std::function<double(int)>& step);

/// `n` samples of white noise, uniform in [-1, 1).
std::vector<float> WhiteNoise(Rng& rng, int n);

/// Subtracts the average so that the clip carries no DC offset.
void RemoveMean(std::vector<float>& samples);

/// Scales the clip so that its largest magnitude is `peakDbfs` decibels below full scale
/// (a negative number, e.g. -3 for engines).
void Normalise(std::vector<float>& samples, double peakDbfs);

/// The largest magnitude in the clip, in decibels relative to full scale (−inf for silence).
double PeakDbfs(const std::vector<float>& samples);

/// Multiplies the clip by an attack-and-release envelope: a linear rise over `attack` seconds
/// and a linear fall over the last `release` seconds, at `rate` Hz, so a one-shot starts and
/// ends at zero without a click.
void FadeEnds(std::vector<float>& samples, int rate, double attack, double release);

}
