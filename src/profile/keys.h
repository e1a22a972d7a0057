#pragma once

#include <array>
#include <string>
#include <string_view>

namespace profile {

/// Int: 1 once the first-run set-up has run.
inline constexpr std::string_view kNewGame = "NewGame";
/// Int: the player's money, in whole dollars.
inline constexpr std::string_view kCash = "Cash";
/// Int: index of the selected car in the list of car templates.
inline constexpr std::string_view kCar = "Car";
/// String: the player's name, "Player" and six digits.
inline constexpr std::string_view kName = "Name";
/// Int: 1 while the race is against another player over the network, 0 against the computer.
inline constexpr std::string_view kNetwork = "Network";
/// Int: dollars paid for winning the next race against the computer.
inline constexpr std::string_view kPrize = "Prize";
/// Int: the stake of a networked race, in dollars.
inline constexpr std::string_view kBet = "Bet";
/// String: the last address typed into the lobby.
inline constexpr std::string_view kLastIP = "LastIP";
/// Int: the races the player has finished on this profile (the house adverts wait for the
/// third).
inline constexpr std::string_view kRaces = "Races";
/// Int: what a networked race whose result is decided still owes "Cash", dollars (the stake
/// won, or minus the stake lost); written when the result is decided, and set back to 0 in the
/// same frame as it is paid (by the result dialog, or by the next garage start), so that a game
/// killed at any moment has either paid it or still owes it, never both. 0 when nothing is owed.
inline constexpr std::string_view kPendingBet = "PendingBet";

/// The eight body parts, in the order the game always lists them. A car's key for a part is
/// Key(car, part) (fitted variant) and Key(car, part, i) (variant i bought).
inline constexpr std::array<std::string_view, 8> kPartNames = {
    "front bumper", "rear bumper", "sideskirt",  "hood",
    "trunk",        "wing",        "head light", "tail light"};

/// The eleven engine upgrade stages, in the order of the engine shop. Key(car, stage) holds the
/// stage bought, 0 to 5.
inline constexpr std::array<std::string_view, 11> kStageNames = {
    "AirStage",   "ExhaustStage",   "ECUStage",    "IntakeStage",  "HeadStage", "PistonsStage",
    "TurboStage", "CamshaftsStage", "ClutchStage", "NitrousStage", "TiresStage"};

/// Per-car float, Key(car, kBestTime): the car's best quarter-mile time, seconds as the race
/// timer counts them; 0 until the car has finished a race.
inline constexpr std::string_view kBestTime = "BestTime";
/// Per-car float, Key(car, kBestTrap): the car's best trap speed (the average over the last
/// 66 ft before the finish), km/h; 0 until the car has finished a race.
inline constexpr std::string_view kBestTrap = "BestTrap";

/// Appends a text part of a key as it is.
void AppendKeyPart(std::string& key, std::string_view text);
/// Appends an index part of a key in decimal, without sign, separator or leading zeros. An index
/// is never negative (debug assert).
void AppendKeyPart(std::string& key, int index);

/// A per-car key: the car's template name followed by each part with no separator, texts as
/// they are and indices in decimal. Key("coupe", "Decal", 3, "PosX") is "coupeDecal3PosX".
template <typename... Parts> std::string Key(std::string_view car, const Parts&... parts)
{
    std::string key(car);
    (AppendKeyPart(key, parts), ...);
    return key;
}

}
