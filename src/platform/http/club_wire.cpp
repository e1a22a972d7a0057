/*
 * Turns the JSON bodies of the club's answers into ClubEntry values or an error's text, with
 * malformed input refused rather than thrown. The board and the single entry take the same path:
 * Parse accepts only an object, Entry checks one row, and Number reads each figure within its
 * range. A refusal sets `problem` and returns false; success leaves `problem` as it was.
 */
#include "platform/http/club_wire.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace platform {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMostEntries = 100;
constexpr std::size_t kLongestName = 80;

bool Parse(std::string_view body, Json& out)
{
    // With exceptions turned off, broken text gives a discarded value, which the next line
    // refuses.
    out = Json::parse(body.begin(), body.end(), nullptr, false);
    return !out.is_discarded() && out.is_object();
}

bool Number(const Json& j, const char* key, double lo, double hi, double& out)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return false;
    out = it->get<double>();
    return std::isfinite(out) && out >= lo && out <= hi;
}

bool Entry(const Json& j, bool named, ClubEntry& e, std::string& problem)
{
    double rank = 0.0;
    double time = 0.0;
    double trap = 0.0;
    double id = 0.0;
    // Rank and id must be whole, so a rank of 2.5 is refused. The bounds keep the casts below
    // exact: 1e9 fits an int, and 9.0e15 is under 2^53, up to which a double holds each integer.
    if (!j.is_object() || !Number(j, "rank", 1.0, 1e9, rank) ||
        !Number(j, "time", 0.0, 600.0, time) || !Number(j, "trap", 0.0, 2000.0, trap) ||
        !Number(j, "id", 1.0, 9.0e15, id) || rank != std::floor(rank) || id != std::floor(id)) {
        problem = "an entry without its rank, time, trap speed or id";
        return false;
    }
    e.rank = static_cast<int>(rank);
    e.time = static_cast<float>(time);
    e.trap = static_cast<float>(trap);
    e.id = static_cast<std::int64_t>(id);
    e.name.clear();
    if (named) {
        const auto name = j.find("name");
        // The length counts bytes, not characters; exactly 80 passes.
        if (name == j.end() || !name->is_string() || name->get<std::string>().empty() ||
            name->get<std::string>().size() > kLongestName) {
            problem = "an entry without a name";
            return false;
        }
        e.name = name->get<std::string>();
    }
    return true;
}

}

bool ReadClubBoard(std::string_view body, std::vector<ClubEntry>& entries, std::string& problem)
{
    entries.clear();
    Json j;
    if (!Parse(body, j)) {
        problem = "the board is not a JSON object";
        return false;
    }
    const auto list = j.find("entries");
    if (list == j.end() || !list->is_array() || list->size() > kMostEntries) {
        problem = "the board has no list of entries";
        return false;
    }
    for (const Json& item : *list) {
        ClubEntry e;
        if (!Entry(item, true, e, problem)) {
            // One bad entry refuses the whole board, so the caller gets no partial list.
            entries.clear();
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadClubEntry(std::string_view body, ClubEntry& entry, std::string& problem)
{
    Json j;
    if (!Parse(body, j)) {
        problem = "the entry is not a JSON object";
        return false;
    }
    // A missing name is fine here, but one that is present must pass the same checks as on a
    // board.
    return Entry(j, j.contains("name"), entry, problem);
}

std::string ReadClubError(std::string_view body)
{
    Json j;
    if (!Parse(body, j))
        return {};
    const auto it = j.find("error");
    return it != j.end() && it->is_string() ? it->get<std::string>().substr(0, 200) : std::string{};
}

}
