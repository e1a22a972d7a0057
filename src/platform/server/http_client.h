#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

/// The answer to a request; status 0 when none came (no connection, a timeout).
struct HttpReply
{
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// Why no answer came.
    std::string error;

    /// The value of header `name`, case-insensitive; empty when it is missing.
    std::string Header(const std::string& name) const;
};

/// An HTTP/1.1 client of one server on cpp-httplib, keeping its connection open between
/// requests. One thread at a time.
class HttpClient
{
public:
    /// `host` and `port` of the server; `timeoutSeconds` bounds connecting, sending and
    /// waiting for each answer.
    HttpClient(const std::string& host, int port, double timeoutSeconds = 10.0);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpReply Get(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& headers = {});
    HttpReply Post(const std::string& path, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers = {},
                   const std::string& contentType = "application/json");

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
