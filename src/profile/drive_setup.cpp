/*
 * Turns stored tuning numbers into the figures a race computes with. ReadDriveSetUp fills the
 * all-zero stock set-up from the store, WithNextStage raises one stage in its own copy, and
 * EngineOf and TiresOf work from the result. No state is kept between calls; stages and kinds are
 * paired by position in kEngineStages.
 */
#include "profile/drive_setup.h"

#include "platform/core/math.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"

#include <cstdint>

namespace profile {
namespace {

// The index is the distance of `kind` from the table's start, so `kind` must be an element of
// kEngineStages itself, not a copy.
std::int64_t StageOf(const DriveSetUp& setUp, const EngineStage& kind)
{
    return setUp.stages[static_cast<std::size_t>(&kind - kEngineStages.data())];
}

}

DriveSetUp StockSetUp(std::string_view car)
{
    DriveSetUp setUp;
    setUp.car = std::string(car);
    return setUp;
}

DriveSetUp ReadDriveSetUp(const platform::ProfileStore& store, std::string_view car)
{
    DriveSetUp setUp = StockSetUp(car);
    for (std::size_t i = 0; i < kEngineStages.size(); ++i)
        setUp.stages[i] = store.GetInt(StageKey(car, kEngineStages[i]));
    // A setting of 0 leaves the gear at 0, the showroom value, and keeps GearTop from dividing by
    // zero.
    for (int n = 1; n <= kSetUpGears; ++n)
        if (const float setting = store.GetFloat(GearRatioKey(car, n)); setting != 0.0f)
            setUp.gears[static_cast<std::size_t>(n - 1)] = GearTop(setting);
    setUp.revLimit = store.GetInt(MaxRPMKey(car));
    return setUp;
}

DriveSetUp WithNextStage(DriveSetUp setUp, const EngineStage& kind)
{
    for (std::size_t i = 0; i < kEngineStages.size(); ++i)
        if (kEngineStages[i].key == kind.key && setUp.stages[i] < kTopStage)
            ++setUp.stages[i];
    return setUp;
}

float GearSetting(float top)
{
    return 400.0f / (top * 2.6f);
}

float GearTop(float setting)
{
    return (0.39f / setting) * 400.0f;
}

StagedEngine EngineOf(const DriveSetUp& setUp, float factoryHP)
{
    // Air stage 5 and turbo stage 2 give 5 * 2 + 2 * 45 = 100 hp.
    std::int64_t gain = 0;
    for (const EngineStage& kind : kEngineStages)
        if (kind.effect == StageEffect::Power || kind.effect == StageEffect::Boost)
            gain += kind.step * StageOf(setUp, kind);
    StagedEngine engine;
    engine.hp = factoryHP + static_cast<float>(platform::SaturateToInt(gain));
    engine.shiftTime =
        static_cast<float>(StageOf(setUp, EngineStageWith(StageEffect::ShiftTime))) / -40.0f + 0.4f;
    engine.bar = static_cast<float>(StageOf(setUp, EngineStageWith(StageEffect::Boost))) * 0.4f;
    const EngineStage& nitrous = EngineStageWith(StageEffect::Nitrous);
    engine.nitroPower = platform::SaturateToInt(StageOf(setUp, nitrous) * nitrous.step);
    return engine;
}

TireFrictions TiresOf(const DriveSetUp& setUp)
{
    const std::int64_t tires = StageOf(setUp, EngineStageWith(StageEffect::Grip));
    // Stage 4 gives 22.6 front and 9 rear; the front alone passes the DragTires limit.
    return {static_cast<float>(tires) * 2.4f + 13.0f,
            static_cast<float>(platform::SaturateToInt(tires + 5))};
}

}
