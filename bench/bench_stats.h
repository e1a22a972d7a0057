#pragma once

// What the benchmarks share: the clock they time with and the summaries of their samples.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

/// Milliseconds from `since` until now.
inline double Millis(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

/// The middle sample (of an even count, the upper of the two middle ones); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

/// The sample `percent` of the way up (as `frame-times` takes it: the one at index
/// size * percent / 100, the largest at most); 0 for none.
inline double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0.0;
    const std::size_t at =
        std::min(values.size() - 1, values.size() * static_cast<std::size_t>(percent) / 100);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

/// The largest sample; 0 for none.
inline double Longest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

/// The mean of the samples; 0 for none.
inline double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

}
