#include "race/race_keys.h"

#include "platform/content/registry.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"

#include <cmath>
#include <string>

namespace race {
namespace {

// A numeral of the dial stands every 50 km/h; in miles per hour every 30.
constexpr float kKmhStep = 50.0f;
constexpr int kMphStep = 30;
// The speed needle turns 1 degree per 1.3 km/h.
constexpr float kKmhPerDegree = 1.3f;

}

void race_keys::OnFrame()
{
    auto* input = GetWorld().FindService<platform::Input>();
    // The HUD finds the player's car a moment after the scene starts. Until then the keys wait:
    // a rev key held since the garage (pressed as the strip was chosen) revs the car as soon as
    // there is one.
    if (!input || !hud || !hud->car)
        return;
    // A replayed pass drives the car: the keys it recorded come back here, where they came.
    if (auto* playback = GetWorld().FindService<PassPlayback>(); playback && playback->Playing()) {
        playback->Apply(*hud, platform::PassInputPhase::Hooks);
        return;
    }
    using platform::Key;
    const bool gas = input->KeyHeld(Key::Up) || input->KeyHeld(Key::Space);
    if (gas != m_gas)
        hud->SetGas(gas);
    m_gas = gas;
    if (input->KeyDown(Key::Right) || input->KeyDown(Key::RightShift))
        hud->ShiftUp();
    const bool nitrous = input->KeyHeld(Key::N);
    if (nitrous != m_nitrous)
        hud->ShotNitrous(nitrous ? 1 : 0);
    m_nitrous = nitrous;
}

void speed_dial::OnStart()
{
    if (GetWorld().Service<platform::Settings>().Values().speedUnits != platform::kMilesPerHour)
        return;
    for (std::size_t i = 0; i < numerals.size(); ++i) {
        platform::Label* numeral = numerals[i].Get();
        if (!numeral)
            continue;
        const int mph = kMphStep * static_cast<int>(i);
        const float kmh = kKmhStep * static_cast<float>(i);
        // Turn the numeral about the dial's centre from its km/h place to its mph place.
        const float turn = (kmh - static_cast<float>(mph) * platform::kKmhPerMph) / kKmhPerDegree *
                           3.14159265f / 180.0f;
        platform::Object& o = numeral->Owner();
        const platform::Vec3 p = o.LocalPosition();
        o.SetLocalPosition({p.x * std::cos(turn) - p.y * std::sin(turn),
                            p.x * std::sin(turn) + p.y * std::cos(turn), p.z});
        numeral->text = std::to_string(mph);
    }
    if (unit)
        unit->text = platform::kMilesPerHour;
}

void RegisterRaceKeyComponents(platform::ComponentRegistry& registry)
{
    registry.Register<race_keys>("race_keys").Field("hud", &race_keys::hud).Required();
    registry.Register<speed_dial>("speed_dial")
        .Field("numerals", &speed_dial::numerals)
        .Required()
        .Field("unit", &speed_dial::unit);
}

}
