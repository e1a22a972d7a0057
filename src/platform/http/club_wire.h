#pragma once

// The club's answers as the game reads them (docs/club.md, "The API"): a board, one entry and
// an error's reason. Each reader is bounded and says in one line why a body is none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One player's best on a car's board, as the server computed it.
struct ClubEntry
{
    int rank = 0;
    std::string name;
    /// Seconds, and the trap speed in km/h.
    float time = 0.0f;
    float trap = 0.0f;
    /// The pass's id, to download and race it.
    std::int64_t id = 0;
};

/// The entries of `GET /v1/leaderboard/<car>`, fastest first.
bool ReadClubBoard(std::string_view body, std::vector<ClubEntry>& entries, std::string& problem);
/// One entry: `GET /v1/leaderboard/<car>/mine`, or the 201 of a sent pass (which has no name).
bool ReadClubEntry(std::string_view body, ClubEntry& entry, std::string& problem);
/// The reason of an error answer, `{"error": "..."}`; empty when the body has none.
std::string ReadClubError(std::string_view body);

}
