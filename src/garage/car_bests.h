#pragma once

#include "platform/core/object.h"
#include "race/time_slip.h"

#include <string>

namespace platform {
class ComponentRegistry;
class Label;
}

namespace garage {

class main_menu;

/// The displayed car's best quarter-mile time and trap speed, as the race's time slip keeps
/// them in the profile ("car_bests" in content): written into `label` whenever the garage shows
/// another car, or the player changes the speed units. On the controller's object after
/// `main_menu`, it writes in the same step as the car information line.
class car_bests : public platform::Component
{
public:
    /// The garage controller; its displayed car is the one shown.
    platform::Ref<main_menu> menu;
    /// The line of the car information panel that shows the bests.
    platform::Ref<platform::Label> label;

    /// Writes the line when the displayed car or the speed units are others than last written.
    void OnFixedStep() override;

private:
    std::string m_shown;
    race::SpeedUnit m_unit = race::SpeedUnit::Kmh;
};

/// "Best 1/4 mile: 11.980 sec   Trap: 182.6 km/h" (the trap in `unit`), or "Best 1/4 mile: none
/// yet" for a car that has not finished a race; `bestTime` seconds, `bestTrap` km/h, as the
/// profile holds them.
std::string BestsText(float bestTime, float bestTrap, race::SpeedUnit unit);

/// Registers car_bests.
void RegisterCarBestsComponents(platform::ComponentRegistry& registry);

}
