// The browser's HTTP client on its fetch (Emscripten's fetch API): the browser runs each
// request beside the page and calls back on the game's thread, bounded by the timeout.
#ifdef __EMSCRIPTEN__

#include "platform/http/http_queue.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <set>

namespace platform {
namespace {

class BrowserHttpFetcher;

// One request in flight. It lives on the heap because the strings and pointers handed to the fetch
// must outlast Send; Finished deletes it.
struct Pending
{
    BrowserHttpFetcher* client = nullptr;
    std::uint64_t id = 0;
    std::size_t limit = 0;
    std::string body;
    // The header pairs and the null that ends them, pointing into `text`.
    std::vector<std::string> text;
    std::vector<const char*> headers;
};

class BrowserHttpFetcher final : public HttpFetcher
{
public:
    std::uint64_t Send(HttpRequest request, Answered answered) override
    {
        const std::uint64_t id = m_queue.Add(std::move(answered));
        auto* p = new Pending;
        p->client = this;
        p->id = id;
        p->limit = request.maxAnswerBytes;
        p->body = std::move(request.body);
        for (const HttpHeader& h : request.headers) {
            p->text.push_back(h.name);
            p->text.push_back(h.value);
        }
        // A second loop, once `text` is complete: growing the vector moves its strings, and a
        // short string's characters move with it, so pointers taken earlier would dangle.
        for (const std::string& t : p->text)
            p->headers.push_back(t.c_str());
        p->headers.push_back(nullptr);
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        // The attributes were zeroed by the init call, so copying one byte less than the field
        // holds leaves a closing null.
        std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned long>(request.timeoutSeconds * 1000.0f);
        attr.requestHeaders = p->headers.data();
        if (!p->body.empty()) {
            attr.requestData = p->body.data();
            attr.requestDataSize = p->body.size();
        }
        attr.userData = p;
        // Success and failure share one handler, which tells them apart by the status.
        attr.onsuccess = Finished;
        attr.onerror = Finished;
        // Entered before the fetch starts, so that Finished finds it there to take out.
        m_live.insert(p);
        emscripten_fetch(&attr, request.url.c_str());
        return id;
    }

    void Forget(std::uint64_t id) override { m_queue.Forget(id); }
    std::size_t Waiting() const override { return m_queue.Waiting(); }
    void Deliver() override { m_queue.Deliver(); }
    bool WaitAll(double) override
    {
        // Blocking would keep the browser from calling back on this thread, so this hands over
        // what has come and reports whether anything is left.
        Deliver();
        return m_queue.Waiting() == 0;
    }

    ~BrowserHttpFetcher() override
    {
        // The browser still calls back for the requests out: they find no client.
        for (Pending* p : m_live)
            p->client = nullptr;
    }

private:
    // Called by the browser when a request ends. It queues the answer for the next Deliver rather
    // than running the callback here, and frees the request whether or not its client still
    // exists.
    static void Finished(emscripten_fetch_t* fetch)
    {
        auto* p = static_cast<Pending*>(fetch->userData);
        if (p->client) {
            HttpAnswer answer;
            // Status 0 means no HTTP answer came. An error status such as 404 goes on to the last
            // branch and keeps its status and body.
            if (fetch->status == 0) {
                answer.problem = "the address cannot be reached";
            } else if (static_cast<std::size_t>(fetch->numBytes) > p->limit) {
                answer.problem = "the answer is longer than " + std::to_string(p->limit) + " bytes";
            } else {
                answer.status = fetch->status;
                // Copied, because closing the fetch below releases its data.
                answer.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
            }
            p->client->m_live.erase(p);
            p->client->m_queue.Arrived(p->id, std::move(answer));
        }
        emscripten_fetch_close(fetch);
        delete p;
    }

    http_detail::AnswerQueue m_queue;
    // The requests still out, kept so that the destructor can detach them. The set does not own
    // them: Finished does the deleting.
    std::set<Pending*> m_live;
};

}

std::unique_ptr<HttpFetcher> CreateHttpFetcher(Log&)
{
    return std::make_unique<BrowserHttpFetcher>();
}

}

#endif
