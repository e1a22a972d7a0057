/*
 * Turns the displayed car's stored best time and trap speed into one label text. Each fixed step
 * compares the car's name and the speed unit with those last written, and only on a difference
 * reads the profile and has BestsText format the line.
 */
#include "garage/car_bests.h"

#include "garage/main_menu.h"
#include "platform/content/registry.h"
#include "platform/core/world.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"

#include <cstdio>

namespace garage {

std::string BestsText(float bestTime, float bestTrap, race::SpeedUnit unit)
{
    if (bestTime <= 0.0f)
        return "Best 1/4 mile: none yet";
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(bestTime));
    return std::string("Best 1/4 mile: ") + time +
           " sec   Trap: " + race::SpeedText(bestTrap, unit);
}

void car_bests::OnFixedStep()
{
    const platform::Object* car = menu ? menu->car.Get() : nullptr;
    if (!car || !label)
        return;
    const race::SpeedUnit unit = race::SlipSpeedUnit(GetWorld());
    if (car->Name() == m_shown && unit == m_unit)
        return;
    // Stored before the profile is read, since m_shown also builds both keys. It starts empty, so
    // the first car with a name counts as a change.
    m_shown = car->Name();
    m_unit = unit;
    const platform::ProfileStore& store = GetWorld().Store();
    label->text = BestsText(store.GetFloat(profile::Key(m_shown, profile::kBestTime)),
                            store.GetFloat(profile::Key(m_shown, profile::kBestTrap)), unit);
}

void RegisterCarBestsComponents(platform::ComponentRegistry& registry)
{
    registry.Register<car_bests>("car_bests")
        .Field("menu", &car_bests::menu)
        .Required()
        .Field("label", &car_bests::label)
        .Required();
}

}
