/*
 * Turns the raw parts of an HTTP request into checked values, or into the status and reason to
 * refuse it with. ReadSubmission tests size, key and name before it has the checker parse the
 * body, so the costlier work is kept for requests that got that far. The numeric readers share
 * ReadPositive.
 */
#include "club/requests.h"

#include "club/pass_check.h"
#include "club/players.h"

#include "platform/server/http_server.h"

#include <algorithm>
#include <charconv>

namespace club {

namespace {

// The largest 64-bit signed value has 19 digits, so longer text is refused at once, and from_chars
// catches 19-digit numbers that still overflow. Signs and spaces are refused; leading zeros are
// not, so "007" reads as 7.
bool ReadPositive(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    return code == std::errc() && end == text.data() + text.size() && value > 0;
}

}

RequestProblem ReadSubmission(const platform::HttpRequest& request, const PassChecker& checker,
                              Submission& submission)
{
    // Cleared first and filled only after the last check, so a refused request leaves it empty.
    submission = {};
    if (request.body.size() > kBodyLimit)
        return {413, "the pass is over the size limit of 64 KB"};
    const std::string key = BearerKey(request.Header("Authorization"));
    if (!IsPlayerKey(key))
        return {400, "the request has no player key (Authorization: Bearer and 64 hex digits)"};
    if (!request.HasHeader("X-Club-Name"))
        return {400, "the request has no player name (X-Club-Name)"};
    std::string name;
    if (!DecodePercent(request.Header("X-Club-Name"), name))
        return {400, "the player name is not percent-encoded"};
    if (const std::string problem = NameProblem(name); !problem.empty())
        return {422, problem};
    const PassReading reading = checker.Read(request.body);
    if (reading.kind == PassReading::Kind::NotAPass)
        return {400, "not a pass: " + reading.reason};
    if (reading.kind == PassReading::Kind::Refused)
        return {422, reading.reason};
    // Only the digest of the key goes into the submission, not the key.
    submission.keyDigest = KeyDigest(key);
    submission.name = name;
    submission.claimed = reading.claimed;
    submission.body = request.body;
    return {};
}

bool IsCarName(const std::string& text)
{
    return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

RequestProblem ReadBoardLimit(const platform::HttpRequest& request, int& limit)
{
    limit = 10;
    // Tells a missing limit, which means 10, from an empty one, which is refused like "0" or
    // "101".
    const bool given = std::any_of(request.query.begin(), request.query.end(),
                                   [](const auto& p) { return p.first == "limit"; });
    if (!given)
        return {};
    std::int64_t value = 0;
    if (!ReadPositive(request.Query("limit"), value) || value > kBoardLimit)
        return {400, "limit must be a whole number from 1 to 100"};
    limit = static_cast<int>(value);
    return {};
}

bool ReadPassId(const std::string& text, std::int64_t& id)
{
    return ReadPositive(text, id);
}

}
