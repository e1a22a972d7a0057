#pragma once

#include "platform/core/object.h"

#include <vector>

namespace platform {
class ComponentRegistry;
class Label;
}

namespace race {

class race_hud;

/// The race's keyboard and pad controls beside the touch controls: hold Up or Space (a pad's A
/// or its right trigger) to rev, Right or right Shift (X or the right shoulder) to shift up
/// (left Shift and left Control are the car's own), hold N (Y or the left shoulder) for
/// nitrous. Each works through the HUD's own operation, as its button does.
class race_keys : public platform::Component
{
public:
    platform::Ref<race_hud> hud;

    void OnFrame() override;

private:
    bool m_gas = false;
    bool m_nitrous = false;
};

/// Writes the speed dial in the player's speed units: in miles per hour its numerals read 0, 30,
/// ... and stand where the needle points at those speeds (the needle itself follows km/h).
class speed_dial : public platform::Component
{
public:
    /// The numerals of 0, 50, 100 ... km/h, in that order, placed around the dial's centre.
    std::vector<platform::Ref<platform::Label>> numerals;
    /// The label that names the unit.
    platform::Ref<platform::Label> unit;

    void OnStart() override;
};

/// Registers race_keys and speed_dial.
void RegisterRaceKeyComponents(platform::ComponentRegistry& registry);

}
