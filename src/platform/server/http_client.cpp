/*
 * Sends GET and POST requests to one server through cpp-httplib and turns each outcome into an
 * HttpReply. The constructor sets the timeouts and connection options once; both request methods
 * then use that same client, converting headers on the way in and the result on the way out.
 */
#include "platform/server/http_client.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {

namespace {

HttpReply ToReply(const httplib::Result& result)
{
    HttpReply reply;
    // No response at all leaves status at 0 and fills error; a 404 or 500 is still a response, so
    // it takes the path below with error empty.
    if (!result) {
        reply.error = httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.body = result->body;
    for (const auto& [name, value] : result->headers)
        reply.headers.emplace_back(name, value);
    return reply;
}

httplib::Headers ToHeaders(const std::vector<std::pair<std::string, std::string>>& headers)
{
    httplib::Headers out;
    for (const auto& [name, value] : headers)
        out.emplace(name, value);
    return out;
}

}

std::string HttpReply::Header(const std::string& name) const
{
    // Sizes are compared first because std::equal reads name for as many characters as key has.
    // The first match wins when a header is repeated.
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    return "";
}

struct HttpClient::Impl
{
    Impl(const std::string& host, int port) : client(host, port) {}
    httplib::Client client;
};

HttpClient::HttpClient(const std::string& host, int port, double timeoutSeconds)
    : m_impl(std::make_unique<Impl>(host, port))
{
    // The library takes whole seconds and microseconds apart: 2.5 becomes 2 s and 500000
    // microseconds.
    const double whole = std::floor(timeoutSeconds);
    const auto seconds = static_cast<time_t>(whole);
    const auto micros = static_cast<time_t>((timeoutSeconds - whole) * 1e6);
    m_impl->client.set_connection_timeout(seconds, micros);
    m_impl->client.set_read_timeout(seconds, micros);
    m_impl->client.set_write_timeout(seconds, micros);
    m_impl->client.set_keep_alive(true);
    m_impl->client.set_tcp_nodelay(true);
}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::Get(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& headers)
{
    return ToReply(m_impl->client.Get(path, ToHeaders(headers)));
}

HttpReply HttpClient::Post(const std::string& path, const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& contentType)
{
    return ToReply(m_impl->client.Post(path, ToHeaders(headers), body, contentType));
}

}
