/*
 * Keeps each request's callback under a number until its answer is handed over, and
 * percent-encodes text for addresses. Add files the callback, Arrived stores an answer from
 * whichever thread has it, and Deliver pairs the two by number and runs the callbacks on its
 * caller's thread. One mutex guards both containers.
 */
#include "platform/http/http_queue.h"

namespace platform::http_detail {

std::uint64_t AnswerQueue::Add(HttpFetcher::Answered answered)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_next++;
    m_waiting.emplace(id, std::move(answered));
    return id;
}

void AnswerQueue::Forget(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    // An unknown or already answered number is simply not found.
    m_waiting.erase(id);
}

void AnswerQueue::Arrived(std::uint64_t id, HttpAnswer answer)
{
    std::lock_guard lock(m_mutex);
    // The number is not checked here; Deliver drops the answer if its request was forgotten.
    m_arrived.emplace_back(id, std::move(answer));
}

std::size_t AnswerQueue::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

void AnswerQueue::Deliver()
{
    std::vector<std::pair<std::uint64_t, HttpAnswer>> arrived;
    std::vector<std::pair<HttpFetcher::Answered, HttpAnswer>> due;
    {
        std::lock_guard lock(m_mutex);
        // Takes the whole batch, so answers that arrive while the callbacks run wait for the next
        // Deliver.
        arrived.swap(m_arrived);
        for (auto& [id, answer] : arrived) {
            const auto it = m_waiting.find(id);
            if (it == m_waiting.end())
                continue;
            due.emplace_back(std::move(it->second), std::move(answer));
            m_waiting.erase(it);
        }
    }
    // Outside the lock: a callback may send the next request.
    for (auto& [answered, answer] : due)
        if (answered)
            answered(answer);
}

}

namespace platform {

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a plain char may be negative and would give a bad index into kHex. A
        // space, 0x20, becomes "%20", and a two-byte UTF-8 letter becomes two such groups.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

}
