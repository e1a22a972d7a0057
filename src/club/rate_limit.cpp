/*
 * Limits how fast a sender may go by refilling its bucket lazily: Take works out the tokens earned
 * since the last call, then spends one if it can. One mutex guards the table and the sweep time.
 */
#include "club/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace club {

// A burst below 1 is raised to 1, because Take spends whole tokens and a smaller bucket could
// never let a request through.
RateLimit::RateLimit(double perSecond, double burst)
    : m_perSecond(perSecond), m_burst(std::max(1.0, burst))
{}

bool RateLimit::Take(const std::string& sender, Clock::time_point now, int& retryAfter)
{
    retryAfter = 0;
    // Leaving here also keeps a zero rate out of the divisions below and in Forget.
    if (m_perSecond <= 0.0)
        return true;
    const std::lock_guard lock(m_mutex);
    Forget(now);
    auto [it, added] = m_buckets.try_emplace(sender, Bucket{m_burst, now});
    Bucket& bucket = it->second;
    if (!added) {
        const double seconds = std::chrono::duration<double>(now - bucket.at).count();
        bucket.tokens = std::min(m_burst, bucket.tokens + std::max(0.0, seconds) * m_perSecond);
        bucket.at = std::max(bucket.at, now);
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    // At 0.5 tokens a second with 0.2 left, 0.8 / 0.5 = 1.6 is rounded up to 2 seconds.
    retryAfter = std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / m_perSecond)));
    return false;
}

std::size_t RateLimit::Senders() const
{
    const std::lock_guard lock(m_mutex);
    return m_buckets.size();
}

void RateLimit::Forget(Clock::time_point now)
{
    // A bucket is full again burst / perSecond seconds after it was last used; sweeping once a
    // second keeps the cost of a request flat.
    if (now - m_lastSweep < std::chrono::seconds(1))
        return;
    m_lastSweep = now;
    const auto refill = std::chrono::duration<double>(m_burst / m_perSecond);
    std::erase_if(m_buckets, [&](const auto& entry) { return now - entry.second.at >= refill; });
}

}
