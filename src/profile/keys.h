#pragma once

#include "platform/core/math.h"
#include "profile/tables.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ProfileStore;
}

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
/// Int: the rival the next race on a strip is against, counted from 1 along the ladder of the
/// race scene that loads; 0 for a race against the computer's random opponent.
inline constexpr std::string_view kLadderRung = "LadderRung";
/// String: the imported pass (race::SharedPasses' id, "imported-1") the next race is against,
/// replayed as the opponent, for no money; empty for any other race.
inline constexpr std::string_view kRacePass = "RacePass";
/// String: the player's key for the drag club, 64 lower-case hexadecimal digits, made the first
/// time a pass is sent; empty before.
inline constexpr std::string_view kClubKey = "ClubKey";

/// Per-car float, Key(car, kBestTime): the car's best quarter-mile time, seconds as the race
/// timer counts them; 0 until the car has finished a race.
inline constexpr std::string_view kBestTime = "BestTime";
/// Per-car float, Key(car, kBestTrap): the car's best trap speed (the average over the last
/// 66 ft before the finish), km/h; 0 until the car has finished a race.
inline constexpr std::string_view kBestTrap = "BestTrap";

/// Int, LadderBeatenKey(strip): how many rivals of the strip's ladder the player has beaten;
/// they are beaten in order, so these are the first ones ("race_1LadderBeaten").
std::string LadderBeatenKey(std::string_view strip);
/// Float, RivalBestTimeKey(rival): the rival's best quarter-mile time seen in a race, seconds
/// as the race timer counts them; 0 until the player has raced it to its finish. `rival` is the
/// name of the rival's template ("rival_airfield_3BestTime").
std::string RivalBestTimeKey(std::string_view rival);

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

/// Int, StageKey(car, stage): the stage of that kind bought for the car, 0 to kTopStage
/// ("coupeAirStage").
std::string StageKey(std::string_view car, const EngineStage& stage);
/// Int: the variant of the part fitted to the car ("coupefront bumper").
std::string PartKey(std::string_view car, const BodyPart& part);
/// Int: 1 once variant `variant` of the part is bought for the car ("coupefront bumper2").
std::string PartBoughtKey(std::string_view car, const BodyPart& part, int variant);
/// Int: the rim fitted to the car, an index among its wheels' children ("coupeRims").
std::string RimsKey(std::string_view car);
/// Int: 1 once rim `rim` is bought for the car ("coupeRims3").
std::string RimBoughtKey(std::string_view car, int rim);

/// A channel of a saved colour.
enum class ColorChannel
{
    R,
    G,
    B,
};
/// Float, 0 to 1: a channel of the car's body colour ("coupeBodyColorR").
std::string BodyColorKey(std::string_view car, ColorChannel channel);
/// Float, 0 to 1: a channel of the car's underglow colour ("coupeNeonColorG").
std::string NeonColorKey(std::string_view car, ColorChannel channel);
/// Int: 1 once the car's body has been painted white on its first set-up ("coupeNewColor").
std::string NewColorKey(std::string_view car);

/// What the paint shop paints.
enum class Paint
{
    Body,
    Neon,
};
/// The car's saved colour of `paint`, opaque; black where nothing is saved.
platform::Color SavedColor(const platform::ProfileStore& store, std::string_view car, Paint paint);
/// Saves `color`'s red, green and blue as the car's colour of `paint`.
void SaveColor(platform::ProfileStore& store, std::string_view car, Paint paint,
               platform::Color color);

/// Int: 1 while decal `index` is on the car ("coupeDecal3").
std::string DecalKey(std::string_view car, int index);
/// The same key from the name of the decal's object, which is its index.
std::string DecalKey(std::string_view car, std::string_view objectName);
/// A saved value of a decal on the car.
enum class DecalValue
{
    /// Float: its place under the car's "decals", world units.
    PosX,
    PosY,
    /// Float: its scale, the same on both axes.
    Scale,
    /// Float: its turn, degrees counter-clockwise, added to the mould's.
    Rotate,
};
/// The key of one saved value of decal `index` ("coupeDecal3PosX").
std::string DecalKey(std::string_view car, int index, DecalValue value);

/// Float: the gearbox setting of gear `gear`, first gear 1 ("coupeGear1Ratio"); a larger
/// setting is a shorter gear.
std::string GearRatioKey(std::string_view car, int gear);
/// Int: the car's rev limit, rpm ("coupeMaxRPM").
std::string MaxRPMKey(std::string_view car);

/// One profile value a car's set-up reads.
struct SetupKey
{
    std::string key;
    /// A float key; an int key otherwise.
    bool isFloat = false;
};
/// The most gears and decal images a car's set-up reads keys for.
inline constexpr int kMaxSetupGears = 6;
inline constexpr int kMaxSetupDecals = 64;
/// Every profile value the set-up of the car `car` with `gears` gears and `decals` decal images
/// reads in a race: its engine stages, rev limit, gear settings, body parts, rim, colours and
/// decals, in that order.
std::vector<SetupKey> CarSetupKeys(std::string_view car, int gears, int decals);

/// The numbers of the engine stages table that a race's physics reads (each stage's key,
/// effect and step), as text: part of what a pass's content version covers.
std::string StageTableText();

}
