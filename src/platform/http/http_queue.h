#pragma once

// What both clients share: the numbered requests waiting for their answers and the answers that
// came, handed to their callbacks on the game's thread.

#include "platform/http/http_fetcher.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform::http_detail {

class AnswerQueue
{
public:
    /// A new request's number, its callback kept.
    std::uint64_t Add(HttpFetcher::Answered answered);
    void Forget(std::uint64_t id);
    /// Any thread: request `id`'s answer came.
    void Arrived(std::uint64_t id, HttpAnswer answer);
    std::size_t Waiting() const;
    /// Game thread: calls the callbacks of the answers that came.
    void Deliver();

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, HttpFetcher::Answered> m_waiting;
    std::vector<std::pair<std::uint64_t, HttpAnswer>> m_arrived;
};

}
