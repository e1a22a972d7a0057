#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// One HTTP request as a route's handler sees it, already read and checked by the HTTP library.
struct HttpRequest
{
    std::string method;
    /// The path without the query ("/v1/passes/12").
    std::string path;
    /// The groups the route's pattern captured from the path, in order.
    std::vector<std::string> pathParts;
    /// The query's parameters, decoded, in the order they came.
    std::vector<std::pair<std::string, std::string>> query;
    /// Header names as sent; `Header` finds one whatever its case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The peer's address ("127.0.0.1").
    std::string remoteAddress;

    /// The value of header `name`, case-insensitive; empty when it is missing.
    std::string Header(std::string_view name) const;
    /// True when header `name` came, even empty.
    bool HasHeader(std::string_view name) const;
    /// The first value of query parameter `name`; empty when it is missing.
    std::string Query(std::string_view name) const;
};

/// The answer a handler gives.
struct HttpResponse
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/// An HTTP/1.1 server on cpp-httplib: routes by method and path pattern (ECMAScript regular
/// expressions matched against the whole path), a pool of worker threads that run the
/// handlers, and a limit on the size of a body (413 before the handler runs). Handlers run on
/// the workers, several at once.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Adds a route for GET or POST; the first route whose pattern matches wins.
    void Route(std::string_view method, const std::string& pattern, Handler handler);
    /// A body over `bytes` is answered 413 without reading it whole.
    void SetBodyLimit(std::size_t bytes);
    /// The number of worker threads (at least 1); set before `Bind`.
    void SetWorkers(int workers);
    /// Seconds a connection may take to send a request or read an answer.
    void SetTimeouts(int readSeconds, int writeSeconds);

    /// Binds to `host`:`port` (port 0: any free one); false with `error` set when it cannot.
    bool Bind(const std::string& host, int port, std::string& error);
    /// The port bound to.
    int Port() const;
    /// Serves until `Stop` (from another thread or a handler); false when it could not.
    bool Serve();
    /// Stops serving: `Serve` returns once the requests in hand are answered.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
