#include "profile/drive_setup.h"

#include "platform/store/profile_store.h"
#include "profile/keys.h"

namespace profile {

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
    for (int n = 1; n <= kSetUpGears; ++n)
        setUp.gears[static_cast<std::size_t>(n - 1)] = store.GetFloat(GearRatioKey(car, n));
    setUp.revLimit = store.GetInt(MaxRPMKey(car));
    return setUp;
}

void WriteDriveSetUp(platform::ProfileStore& store, const DriveSetUp& setUp)
{
    for (std::size_t i = 0; i < kEngineStages.size(); ++i)
        store.SetInt(StageKey(setUp.car, kEngineStages[i]), setUp.stages[i]);
    for (int n = 1; n <= kSetUpGears; ++n)
        store.SetFloat(GearRatioKey(setUp.car, n), setUp.gears[static_cast<std::size_t>(n - 1)]);
    store.SetInt(MaxRPMKey(setUp.car), setUp.revLimit);
}

DriveSetUp WithNextStage(DriveSetUp setUp, const EngineStage& kind)
{
    for (std::size_t i = 0; i < kEngineStages.size(); ++i)
        if (kEngineStages[i].key == kind.key && setUp.stages[i] < kTopStage)
            ++setUp.stages[i];
    return setUp;
}

}
