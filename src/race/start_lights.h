#pragma once

#include "platform/object.h"
#include "platform/routine.h"

#include <vector>

namespace platform {
class AudioSource;
class ComponentRegistry;
}

namespace race {

class race_hud;

/// The start tree's countdown ("start_lights" in content): the amber stages light one by one
/// while the cars wait at the line, with a beep each, and at the start signal (the HUD's
/// `Started`) the ambers go dark and the green lights with the start sound.
///
/// The countdown runs from the scene's start, as the director's four-second wait does in a race
/// against the computer; the green follows the HUD, so it never lights before the cars go.
class start_lights : public platform::Component
{
public:
    /// The HUD whose `Started` flag is the start signal.
    platform::Ref<race_hud> hud;
    /// The amber stages in lighting order; each object (a lamp, or a group of one lamp per
    /// lane) is shown when its stage lights.
    std::vector<platform::ObjectRef> ambers;
    /// Shown at the start signal.
    platform::ObjectRef green;
    /// Seconds from the scene's start to the first amber.
    float firstAmber = 1.0f;
    /// Seconds between two ambers.
    float interval = 1.0f;
    /// Played once as each amber lights (a one-shot, so beeps may overlap).
    platform::Ref<platform::AudioSource> beep;
    /// Played once as the green lights.
    platform::Ref<platform::AudioSource> go;

    /// Turns every lamp off and starts the countdown.
    void OnStart() override;
    /// Lights the green on the first step that sees the start signal.
    void OnFixedStep() override;

private:
    platform::Routine Countdown();

    /// The green is lit.
    bool m_green = false;
};

/// Registers start_lights and parallax.
void RegisterStripComponents(platform::ComponentRegistry& registry);

}
