#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace club {

/// A token bucket per sender (an address, a player key): each sender may send `perSecond`
/// requests a second on average and `burst` at once. Safe to use from several threads.
/// Senders whose bucket has filled up again are forgotten, so the table stays as large as the
/// senders of the last few seconds.
class RateLimit
{
public:
    using Clock = std::chrono::steady_clock;

    /// `perSecond` 0 (or less) lets everything through.
    RateLimit(double perSecond, double burst);

    /// Takes one token of `sender`'s at time `now`; false when the bucket is empty, with
    /// `retryAfter` set to the whole seconds until a token is back (at least 1).
    bool Take(const std::string& sender, Clock::time_point now, int& retryAfter);

    /// The number of senders remembered.
    std::size_t Senders() const;

private:
    struct Bucket
    {
        double tokens = 0.0;
        Clock::time_point at;
    };

    // With m_mutex held: drops the buckets that are full again by `now`.
    void Forget(Clock::time_point now);

    double m_perSecond;
    double m_burst;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
    Clock::time_point m_lastSweep;
};

}
