#pragma once

#include "platform/core/object.h"

#include <string>

namespace platform {
class ComponentRegistry;
class Label;
class UIRect;
}

namespace vehicle {
class rival;
}

namespace race {

class race1;
class race_hud;

/// What the result card says of a rival of the ladder: "You beat DANA REYES", "DANA REYES wins",
/// the boss named as the boss ("You beat the boss, KING SOLOMON", "The boss, KING SOLOMON,
/// wins").
std::string RivalResultText(const std::string& name, bool boss, bool won);

/// The rival of a ladder race at the line ("rival_card" in content, on the HUD): a speech card
/// with its name and its line of trash talk over its car from the race's load until the green,
/// kept inside the screen whatever its shape, and the rival named on the result card. A quick
/// race and a networked race show neither.
class rival_card : public platform::Component
{
public:
    /// The race director: the rival, its car.
    platform::Ref<race1> director;
    /// The HUD: the start signal, the result.
    platform::Ref<race_hud> hud;
    /// The speech card, a child of the HUD's canvas anchored at its bottom left, its pivot
    /// where its tail points; its labels.
    platform::Ref<platform::UIRect> card;
    platform::Ref<platform::Label> name;
    platform::Ref<platform::Label> line;
    /// World units above the rival car's origin that the tail points at.
    float above = 0.8f;
    /// The result card's line that names the rival.
    platform::Ref<platform::Label> result;

    void OnStart() override;
    /// Follows the rival's car with the card and writes the result once the HUD has it.
    void OnFrame() override;

private:
    const vehicle::rival* Rival() const;
    bool IsBoss() const;
    void FollowCar();

    bool m_resultTold = false;
};

/// Registers rival_card.
void RegisterRivalCardComponents(platform::ComponentRegistry& registry);

}
