#pragma once

#include "platform/core/world.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log;

struct HttpHeader
{
    std::string name;
    std::string value;
};

struct HttpRequest
{
    /// "GET" or "POST".
    std::string method = "GET";
    /// An http or https address.
    std::string url;
    std::vector<HttpHeader> headers;
    /// What a POST sends.
    std::string body;
    /// The whole request, from its start to its last byte, may take this long.
    float timeoutSeconds = 8.0f;
    /// An answer longer than this is cut off and counts as none.
    std::size_t maxAnswerBytes = 256 * 1024;
};

struct HttpAnswer
{
    /// The server's status (200, 404...); 0 when no answer came: no server, a timeout, a cut
    /// connection, an answer over its size.
    int status = 0;
    std::string body;
    /// One line saying why no answer came; empty when one did.
    std::string problem;
};

/// HTTP requests for the game, each run off the game's thread with its timeout: Send returns at
/// once and the answer is handed to its callback on the game's thread, at the end of a later
/// frame. The desktop sends through libcurl, the browser through its fetch. A world has one, as
/// its service and one of its systems.
class HttpFetcher : public WorldSystem
{
public:
    using Answered = std::function<void(const HttpAnswer&)>;

    ~HttpFetcher() override = default;

    /// Starts `request`; `answered` is called once, on the game's thread, unless the request
    /// is forgotten first. Returns the request's number (never 0).
    virtual std::uint64_t Send(HttpRequest request, Answered answered) = 0;
    /// The answer of request `id` is dropped unheard (its caller is gone).
    virtual void Forget(std::uint64_t id) = 0;
    /// Requests sent whose answers have not been handed over yet.
    virtual std::size_t Waiting() const = 0;
    /// Hands over every answer that came; the end of each frame does it.
    virtual void Deliver() = 0;
    /// For scripts and tests: waits up to `seconds` of real time until every request sent has
    /// been answered, handing the answers over. False when some are still out (always in the
    /// browser, which cannot wait).
    virtual bool WaitAll(double seconds) = 0;

    void EndFrame() override { Deliver(); }
    void JoinWorld(World& world)
    {
        world.SetService(this);
        world.AddSystem(*this);
    }
};

/// The client of this build: libcurl on the desktop, fetch in the browser.
std::unique_ptr<HttpFetcher> CreateHttpFetcher(Log& log);

/// `text` as an address or header carries it: letters, digits and "-._~" as they are, every
/// other byte as %XX.
std::string PercentEncode(std::string_view text);

}
