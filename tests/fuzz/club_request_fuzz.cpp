// Feeds arbitrary requests to the club server's readers of what a client sends: the player key
// and name headers, a leaderboard's limit, a pass id and car in the path, and the body read as a
// pass by the game's pass reader and the club's checks. Whatever comes, each reader ends in a
// value within its bounds or in a status of 400, 413 or 422 with a reason, never in a crash, an
// exception, a hang or undefined behaviour.
//
// The input is four lines (the Authorization header, the X-Club-Name header, the limit, the
// pass id, which is also tried as a car name) and then the body.
#include "club/players.h"
#include "club/replay_checker.h"
#include "club/requests.h"

#include "platform/server/http_server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view Line(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static club::ReplayChecker checker;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    platform::HttpRequest request;
    request.method = "POST";
    request.headers = {{"Authorization", std::string(Line(rest))},
                       {"X-Club-Name", std::string(Line(rest))}};
    request.query = {{"limit", std::string(Line(rest))}};
    const std::string id(Line(rest));
    request.body = std::string(rest);

    club::Submission submission;
    const club::RequestProblem problem = club::ReadSubmission(request, checker, submission);
    if (problem) {
        if ((problem.status != 400 && problem.status != 413 && problem.status != 422) ||
            problem.reason.empty())
            std::abort();
    } else if (!club::NameProblem(submission.name).empty() || submission.keyDigest.size() != 64 ||
               submission.claimed.car.empty() || submission.body.size() > club::kBodyLimit) {
        std::abort();
    }
    int limit = 0;
    if (const club::RequestProblem bad = club::ReadBoardLimit(request, limit)) {
        if (bad.status != 400)
            std::abort();
    } else if (limit < 1 || limit > club::kBoardLimit) {
        std::abort();
    }
    std::int64_t passId = 0;
    if (club::ReadPassId(id, passId) && passId <= 0)
        std::abort();
    if (club::IsCarName(id) && (id.empty() || id.size() > 32))
        std::abort();
    return 0;
}
