#pragma once

#include "club/club_store.h"

#include <cstdint>
#include <string>

namespace platform {
struct HttpRequest;
}

namespace club {

class PassChecker;

/// The most bytes a pass body may have: a quarter-mile pass is far smaller.
inline constexpr std::size_t kBodyLimit = 64 * 1024;
/// The most entries a leaderboard request may ask for.
inline constexpr int kBoardLimit = 100;

/// What a request asked for, or the status and reason it is refused with.
struct RequestProblem
{
    /// 0 when the request is good.
    int status = 0;
    std::string reason;
    explicit operator bool() const { return status != 0; }
};

/// Reads a POST of a pass: the player key from "Authorization: Bearer <key>" (400 when missing
/// or not a key), the player's name from "X-Club-Name", percent-encoded UTF-8 (400 when
/// missing, 422 when it is not a name the boards show), and the body as a pass (413 over
/// kBodyLimit, 400 when it is not a pass, 422 when it is refused unreplayed).
RequestProblem ReadSubmission(const platform::HttpRequest& request, const PassChecker& checker,
                              Submission& submission);

/// Reads a car name from a path: 1 to 32 lower-case letters, digits and underscores (the
/// content's template names); false otherwise.
bool IsCarName(const std::string& text);

/// Reads "limit" from a leaderboard's query: 1 to kBoardLimit, 10 when it is missing.
RequestProblem ReadBoardLimit(const platform::HttpRequest& request, int& limit);

/// Reads a pass id from a path: a positive decimal number that fits 63 bits.
bool ReadPassId(const std::string& text, std::int64_t& id);

}
