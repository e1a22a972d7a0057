// The desktop's HTTP client on libcurl: each request on a thread of its own, bounded by its
// timeout; a client going away stops the requests still out at once.
#ifndef __EMSCRIPTEN__

#include "platform/core/log.h"
#include "platform/http/http_queue.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <thread>

namespace platform {
namespace {

// What libcurl's two callbacks need to know of one request. It lives on Perform's stack, which is
// enough because curl_easy_perform returns only when the transfer is over.
struct Transfer
{
    std::string body;
    std::size_t limit = 0;
    bool tooLong = false;
    const std::atomic<bool>* stopping = nullptr;
};

// Called by libcurl for each piece of the body. Returning fewer bytes than it was given makes
// libcurl abort, and `tooLong` lets Perform tell this from other failures. With a limit of 1000
// and 900 bytes held, a piece of 100 is kept and one of 101 ends the transfer.
std::size_t Written(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t.body.size() + n > t.limit) {
        t.tooLong = true;
        return 0;
    }
    t.body.append(data, n);
    return n;
}

// A nonzero return makes libcurl abort the transfer. It is called regularly even while no data
// flows, so a silent server does not hold up the client's destructor until the timeout.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

// Runs one request from start to end on the calling worker thread and blocks until it is done. It
// fills either the status and body or `problem`, with the status left at 0.
HttpAnswer Perform(const HttpRequest& request, const std::atomic<bool>& stopping)
{
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.problem = "no HTTP connection could be made";
        return answer;
    }
    Transfer transfer;
    transfer.limit = request.maxAnswerBytes;
    transfer.stopping = &stopping;
    curl_slist* headers = nullptr;
    for (const HttpHeader& h : request.headers)
        headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
    // No "Expect: 100-continue" wait before a body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The limit on the whole transfer, connecting included: 8.0 seconds become 8000 ms.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000.0f));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.timeoutSeconds * 1000.0f));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Written);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress is off by default in libcurl; without this the Progress callback would not be
    // called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer to the body, so `request` must stay alive until the
        // transfer ends. The size is given apart, so a body may contain null bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    // A 404 or 500 lands here too: libcurl counts a complete answer as a success whatever its
    // status.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.status = static_cast<int>(status);
        answer.body = std::move(transfer.body);
    } else if (transfer.tooLong) {
        answer.problem =
            "the answer is longer than " + std::to_string(request.maxAnswerBytes) + " bytes";
    } else {
        answer.problem = curl_easy_strerror(code);
    }
    // The list is not copied by libcurl, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

class CurlHttpFetcher final : public HttpFetcher
{
public:
    CurlHttpFetcher() = default;

    ~CurlHttpFetcher() override
    {
        // The flag goes up before the joins, so that running transfers abort through Progress
        // instead of lasting until their timeouts. The members the threads use are destroyed after
        // this body, when no thread is left. Answers not yet delivered are dropped without a
        // callback.
        m_stopping = true;
        for (Worker& w : m_workers)
            w.thread.join();
        if (m_curlStarted)
            curl_global_cleanup();
    }

    std::uint64_t Send(HttpRequest request, Answered answered) override
    {
        // libcurl and the TLS library start at the first request, not with the game: most
        // sessions send none before the player asks for the club.
        if (!m_curlStarted) {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            m_curlStarted = true;
        }
        // Clears away finished threads here as well, so the list does not depend on Deliver alone
        // to shrink.
        JoinFinished();
        const std::uint64_t id = m_queue.Add(std::move(answered));
        Worker& w = m_workers.emplace_back();
        // The thread owns the request by move, which keeps its url and body in place for libcurl.
        // It refers to `this` and `w`, so an entry may leave the list only after its thread is
        // joined.
        w.thread = std::thread([this, id, &w, request = std::move(request)] {
            m_queue.Arrived(id, Perform(request, m_stopping));
            {
                // Set after the answer is queued: once WaitAll sees each worker finished, the
                // following Deliver finds their answers.
                std::lock_guard lock(m_mutex);
                w.finished = true;
            }
            m_changed.notify_all();
        });
        return id;
    }

    void Forget(std::uint64_t id) override { m_queue.Forget(id); }
    std::size_t Waiting() const override { return m_queue.Waiting(); }

    void Deliver() override
    {
        m_queue.Deliver();
        JoinFinished();
    }

    bool WaitAll(double seconds) override
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // Wakes when all workers are finished or the time is up; with no workers it passes
                // at once. A forgotten request's thread is waited for too.
                m_changed.wait_until(lock, until, [this] {
                    for (const Worker& w : m_workers)
                        if (!w.finished)
                            return false;
                    return true;
                });
            }
            // An answer's callback may send the next request: wait for that one too.
            Deliver();
            if (m_queue.Waiting() == 0)
                return true;
            // Checked after a delivery, so even a wait of 0 seconds hands over what has already
            // come.
            if (std::chrono::steady_clock::now() >= until)
                return false;
        }
    }

private:
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };

    // Joins and removes the workers that are done, without waiting for those still transferring. A
    // join here is short, since after setting its flag a thread has only the notification left. It
    // must come before the erase, because destroying a joinable std::thread ends the program.
    void JoinFinished()
    {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            bool finished = false;
            {
                std::lock_guard lock(m_mutex);
                finished = it->finished;
            }
            if (finished) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    http_detail::AnswerQueue m_queue;
    bool m_curlStarted = false; // sends come from the game's thread only
    // Atomic because the transfers read it without taking m_mutex.
    std::atomic<bool> m_stopping{false};
    // Guards the workers' `finished` flags. The list itself is changed only by Send and
    // JoinFinished, on the game's thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // A list: each thread refers to its own entry, which stays put as others come and go.
    std::list<Worker> m_workers;
};

}

std::unique_ptr<HttpFetcher> CreateHttpFetcher(Log&)
{
    return std::make_unique<CurlHttpFetcher>();
}

}

#endif
