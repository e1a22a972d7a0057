#pragma once

// A car's drive set-up: what its run down the strip depends on, beside the car template itself.
// The player's car takes it from the profile, a rival of a ladder from content; the race, the
// garage's quarter-mile times and its dyno all make a car's engine, gears, rev limit and tires
// from it here. Body parts, rims, paint and decals change only how the car looks (the tires
// stage, not the rim, sets the grip).

#include "profile/tables.h"

#include <array>
#include <string>
#include <string_view>
#include <tuple>

namespace platform {
class ProfileStore;
}

namespace profile {

/// The gears a set-up keeps: the most gears a car has.
inline constexpr int kSetUpGears = 6;

/// One car's drive. A zero (a gear, the rev limit) reads as the car leaves the showroom when
/// the car is made, so the stock set-up is all zeros.
struct DriveSetUp
{
    /// The car template's name ("hatch").
    std::string car;
    /// The stage of each kind, in the order of kEngineStages. A hand-edited profile can hold any
    /// stage: what the stages make is worked out in 64 bits.
    std::array<int, kEngineStages.size()> stages{};
    /// Top speed of gears 1 to kSetUpGears at the rev limit, km/h, as the drivetrain takes it.
    std::array<float, kSetUpGears> gears{};
    /// Rev limit, rpm.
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
/// What the profile holds for `car`: its stages, the top speeds its gear settings
/// (GearRatioKey) give and its rev limit (MaxRPMKey).
DriveSetUp ReadDriveSetUp(const platform::ProfileStore& store, std::string_view car);
/// The set-up with one more stage of `kind`; as it is when that kind is at kTopStage already.
DriveSetUp WithNextStage(DriveSetUp setUp, const EngineStage& kind);

/// The gearbox panel's setting of a gear whose top speed is `top` km/h (GearRatioKey holds
/// it): a shorter gear has a larger setting. The showroom's car is set from its template's
/// top speeds this way.
float GearSetting(float top);
/// The top speed, km/h, of a gear with the setting `setting`.
float GearTop(float setting);

/// What the engine stages of a set-up make of a car whose template gives `factoryHP`
/// horsepower.
struct StagedEngine
{
    /// Horsepower.
    float hp = 0.0f;
    /// Duration of one gear change, seconds.
    float shiftTime = 0.0f;
    /// Turbo boost pressure, bar.
    float bar = 0.0f;
    int nitroPower = 0;
};
StagedEngine EngineOf(const DriveSetUp& setUp, float factoryHP);

/// The tire frictions of the front and rear wheels at a set-up's tire stage.
struct TireFrictions
{
    float front = 0.0f;
    float rear = 0.0f;
    /// Grippy enough that the drag-tire overlay shows.
    bool DragTires() const { return front > 22.0f || rear > 9.0f; }
};
TireFrictions TiresOf(const DriveSetUp& setUp);

}
