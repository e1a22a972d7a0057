/*
 * Provides a seeded random source, filters that take one sample at a time, and operations on whole
 * clips. Rng, Biquad and OnePole carry state from call to call, so results depend on call order
 * and a filter object belongs to one stream. SnapToLoop and SettleLoop serve seamless loops
 * together: the first fits a frequency to the loop length, the second runs the filters in before
 * it records. RemoveMean, Normalise and FadeEnds change a clip in place.
 */
#include "sfxgen/dsp.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace sfxgen {

namespace {

constexpr std::uint64_t kPcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kPcgIncrement = 1442695040888963407ULL;

}

Rng::Rng(std::uint64_t seed) : m_state(seed + kPcgIncrement)
{
    // Steps once so that the first value handed out comes from a multiplied state, not straight
    // from the seed.
    NextBits();
}

std::uint32_t Rng::NextBits()
{
    const std::uint64_t old = m_state;
    m_state = old * kPcgMultiplier + kPcgIncrement;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rotation = static_cast<std::uint32_t>(old >> 59U);
    // With a rotation of 0 the left shift would be 32, undefined for a 32-bit value; the mask
    // makes it 0, and the OR then leaves the word unchanged.
    return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

double Rng::Uniform()
{
    return NextBits() / 4294967296.0;
}

double Rng::Bipolar()
{
    return 2.0 * Uniform() - 1.0;
}

double Rng::Gaussian()
{
    // Box-Muller; 1 - Uniform() is never zero, so the logarithm is finite.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - Uniform()));
    // Takes two draws per result and drops the sine twin, so no spare value is kept between calls.
    return radius * std::cos(2.0 * kPi * Uniform());
}

// Dividing by a0 here lets Process work without it.
Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : m_b0(b0 / a0), m_b1(b1 / a0), m_b2(b2 / a0), m_a1(a1 / a0), m_a2(a2 / a0)
{}

Biquad Biquad::LowPass(double rate, double freq, double q)
{
    const double w = 2.0 * kPi * freq / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

Biquad Biquad::HighPass(double rate, double freq, double q)
{
    const double w = 2.0 * kPi * freq / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

Biquad Biquad::BandPass(double rate, double freq, double q)
{
    const double w = 2.0 * kPi * freq / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return {alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

Biquad Biquad::Peak(double rate, double freq, double q, double gainDb)
{
    // The numerator and denominator each supply half the decibels: for 6 dB, a is about 1.41 and
    // the gain at the centre, a * a, about 2.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * freq / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return {1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a};
}

double Biquad::Process(double x)
{
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    // The older slot is filled first; the other order would put the new sample in both.
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

OnePole::OnePole(double rate, double seconds)
    : m_coefficient(1.0 - std::exp(-1.0 / (rate * seconds)))
{}

double OnePole::Process(double x)
{
    m_value += (x - m_value) * m_coefficient;
    return m_value;
}

double SnapToLoop(double freq, int loopSamples, int rate)
{
    // At 0.67 Hz over 1.5 s, 1.005 cycles round to 1, giving about 0.667 Hz. The lower limit of 1
    // keeps a very low frequency from becoming 0.
    const double cycles = std::max(1.0, std::round(freq * loopSamples / rate));
    return cycles * rate / loopSamples;
}

std::vector<float> SettleLoop(int loopSamples, const std::function<double(int)>& step)
{
    assert(loopSamples > 0);
    for (int i = 0; i < loopSamples; ++i)
        step(i);
    std::vector<float> out(static_cast<std::size_t>(loopSamples));
    for (int i = 0; i < loopSamples; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(step(loopSamples + i));
    return out;
}

std::vector<float> WhiteNoise(Rng& rng, int n)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (float& s : out)
        s = static_cast<float>(rng.Bipolar());
    return out;
}

void RemoveMean(std::vector<float>& samples)
{
    if (samples.empty())
        return;
    double sum = 0.0;
    for (float s : samples)
        sum += s;
    const auto mean = static_cast<float>(sum / static_cast<double>(samples.size()));
    for (float& s : samples)
        s -= mean;
}

void Normalise(std::vector<float>& samples, double peakDbfs)
{
    float peak = 0.0F;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    if (peak <= 0.0F)
        return;
    // A clip peaking at 2.0 with a target of -6 dBFS gets a gain of about 0.25.
    const auto gain = static_cast<float>(std::pow(10.0, peakDbfs / 20.0) / peak);
    for (float& s : samples)
        s *= gain;
}

double PeakDbfs(const std::vector<float>& samples)
{
    float peak = 0.0F;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    if (peak <= 0.0F)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(static_cast<double>(peak));
}

void FadeEnds(std::vector<float>& samples, int rate, double attack, double release)
{
    const auto n = static_cast<double>(samples.size());
    // At least one sample, so that a zero attack or release does not divide by zero.
    const double attackSamples = std::max(1.0, attack * rate);
    const double releaseSamples = std::max(1.0, release * rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto t = static_cast<double>(i);
        // The lowest ramp wins, so in a clip shorter than both ramps together the gain never
        // reaches 1.
        const double gain = std::min({1.0, t / attackSamples, (n - 1.0 - t) / releaseSamples});
        samples[i] *= static_cast<float>(std::max(0.0, gain));
    }
}

}
