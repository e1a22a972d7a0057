/*
 * Runs an HTTP server on cpp-httplib and keeps the library's types away from the handlers: a
 * request is copied into an HttpRequest, passed to the route's handler, and the HttpResponse it
 * returns is copied back. Routes and settings go in first, then Bind takes the port and Serve
 * blocks in the library's loop while worker threads call the handlers. Stop may come from another
 * thread, and three atomic flags shared with Serve settle which of the two goes first. The flags
 * are not reset, so one object serves once.
 */
#include "platform/server/http_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace platform {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

HttpRequest ToRequest(const httplib::Request& in)
{
    HttpRequest out;
    out.method = in.method;
    out.path = in.path;
    // matches[0] is the whole path, so the groups start at 1: the pattern /v1/passes/([0-9]+) on
    // /v1/passes/12 gives pathParts {"12"}. An optional group that took no part gives an empty
    // string, which keeps the later indices in place.
    for (std::size_t i = 1; i < in.matches.size(); ++i)
        out.pathParts.push_back(in.matches[i].str());
    for (const auto& [name, value] : in.params)
        out.query.emplace_back(name, value);
    for (const auto& [name, value] : in.headers)
        out.headers.emplace_back(name, value);
    out.body = in.body;
    out.remoteAddress = in.remote_addr;
    return out;
}

void FromResponse(const HttpResponse& in, httplib::Response& out)
{
    out.status = in.status;
    for (const auto& [name, value] : in.headers)
        out.set_header(name, value);
    out.set_content(in.body, in.contentType);
}

}

std::string HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (SameName(key, name))
            return value;
    return "";
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return SameName(header.first, name); });
}

std::string HttpRequest::Query(std::string_view name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return "";
}

struct HttpServer::Impl
{
    httplib::Server server;
    int workers = 8;
    int port = 0;
    // The library's stop does nothing before its loop runs; these let Stop wait for the loop
    // or keep it from starting.
    std::atomic<bool> entered{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> left{false};
};

HttpServer::HttpServer() : m_impl(std::make_unique<Impl>())
{
    // An answer goes out at once: without this its headers and body wait on each other's
    // acknowledgement (Nagle's algorithm against the peer's delayed ACK), 40 ms an answer.
    m_impl->server.set_tcp_nodelay(true);
    // Reads workers when the library asks for the pool, not now, so a later SetWorkers still
    // counts. The raw pointer stays valid because the server holding this function is itself a
    // member of Impl. The library takes ownership of the pool.
    m_impl->server.new_task_queue = [impl = m_impl.get()] {
        return new httplib::ThreadPool(static_cast<std::size_t>(std::max(1, impl->workers)));
    };
    // A handler that fails anyway (out of memory) answers 500 with a JSON error, like the rest.
    m_impl->server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("{\"error\":\"the server failed\"}", "application/json");
        });
    // The library's own refusals (413, 400 for a broken request, 404) get a JSON body too.
    m_impl->server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // A handler that gave its own error answer with a body has it sent unchanged.
        if (!res.body.empty())
            return;
        std::string why = "the request was refused";
        if (res.status == 404)
            why = "there is nothing at this address";
        else if (res.status == 413)
            why = "the body is over the size limit";
        else if (res.status == 400)
            why = "the request is malformed";
        // Plain concatenation gives valid JSON because the texts above are fixed and hold no
        // quotes or backslashes.
        res.set_content("{\"error\":\"" + why + "\"}", "application/json");
    });
}

HttpServer::~HttpServer()
{
    Stop();
}

void HttpServer::Route(std::string_view method, const std::string& pattern, Handler handler)
{
    auto wrapped = [handler = std::move(handler)](const httplib::Request& req,
                                                  httplib::Response& res) {
        FromResponse(handler(ToRequest(req)), res);
    };
    // Any method other than "POST" is registered as GET.
    if (method == "POST")
        m_impl->server.Post(pattern, wrapped);
    else
        m_impl->server.Get(pattern, wrapped);
}

void HttpServer::SetBodyLimit(std::size_t bytes)
{
    m_impl->server.set_payload_max_length(bytes);
}

void HttpServer::SetWorkers(int workers)
{
    m_impl->workers = std::max(1, workers);
}

void HttpServer::SetTimeouts(int readSeconds, int writeSeconds)
{
    m_impl->server.set_read_timeout(std::max(1, readSeconds), 0);
    m_impl->server.set_write_timeout(std::max(1, writeSeconds), 0);
}

bool HttpServer::Bind(const std::string& host, int port, std::string& error)
{
    if (port == 0) {
        const int bound = m_impl->server.bind_to_any_port(host);
        if (bound <= 0) {
            error = "cannot listen on " + host;
            return false;
        }
        m_impl->port = bound;
        return true;
    }
    if (!m_impl->server.bind_to_port(host, port)) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    m_impl->port = port;
    return true;
}

int HttpServer::Port() const
{
    return m_impl->port;
}

bool HttpServer::Serve()
{
    // Set before stopping is read, while Stop sets stopping before it reads entered. At least one
    // side therefore sees the other: either the loop is skipped here or Stop waits for it.
    m_impl->entered = true;
    bool served = true;
    if (!m_impl->stopping)
        served = m_impl->server.listen_after_bind();
    // Set even when listening failed, or Stop would wait for a loop that never runs.
    m_impl->left = true;
    return served;
}

void HttpServer::Stop()
{
    m_impl->stopping = true;
    // Waits until the loop runs, so that the stop below takes effect, or until Serve has left it.
    // If Serve was never entered there is nothing to wait for.
    if (m_impl->entered)
        while (!m_impl->left && !m_impl->server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_impl->server.stop();
}

}
