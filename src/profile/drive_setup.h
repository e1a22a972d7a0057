#pragma once

// What a car's run down the strip depends on, as the profile holds it for one car: its engine
// stages, its gearbox settings and its rev limit. Body parts, rims, paint and decals change
// only how the car looks (the tires stage, not the rim, sets the grip).

#include "profile/tables.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace platform {
class ProfileStore;
}

namespace profile {

/// The gearbox settings a set-up keeps: the most gears a car has.
inline constexpr int kSetUpGears = 6;

/// One car's drive as the profile holds it. A zero where the profile holds nothing (a gear
/// setting, the rev limit) reads as the template's own value when the car is made, so the
/// stock set-up is all zeros.
struct DriveSetUp
{
    /// The car template's name ("hatch").
    std::string car;
    /// The stage bought of each kind, in the order of kEngineStages.
    std::array<int, kEngineStages.size()> stages{};
    /// GearRatioKey of gears 1 to kSetUpGears.
    std::array<float, kSetUpGears> gears{};
    /// MaxRPMKey, rpm.
    int revLimit = 0;

    friend bool operator==(const DriveSetUp&, const DriveSetUp&) = default;
    // Spelled out: the web build's standard library has no three-way comparison of strings.
    friend bool operator<(const DriveSetUp& a, const DriveSetUp& b)
    {
        return std::tie(a.car, a.stages, a.gears, a.revLimit) <
               std::tie(b.car, b.stages, b.gears, b.revLimit);
    }
};

/// The car `car` with nothing bought and nothing set: as it leaves the showroom.
DriveSetUp StockSetUp(std::string_view car);
/// What the profile holds for `car`.
DriveSetUp ReadDriveSetUp(const platform::ProfileStore& store, std::string_view car);
/// Writes every key of the set-up, zeros included, so that a store that held another set-up of
/// the same car makes the car of this one.
void WriteDriveSetUp(platform::ProfileStore& store, const DriveSetUp& setUp);
/// The set-up with one more stage of `kind`; as it is when that kind is at kTopStage already.
DriveSetUp WithNextStage(DriveSetUp setUp, const EngineStage& kind);

/// The horsepower a car's stages add to its template's: `step` per stage of every kind whose
/// effect is Power or Boost. `stageOf` gives the stage bought of a kind; the sum runs in 64 bits
/// (a hand-edited profile can hold any stage).
template <class StageOf> std::int64_t PowerGain(StageOf&& stageOf)
{
    std::int64_t gain = 0;
    for (const EngineStage& kind : kEngineStages)
        if (kind.effect == StageEffect::Power || kind.effect == StageEffect::Boost)
            gain += kind.step * static_cast<std::int64_t>(stageOf(kind));
    return gain;
}

}
