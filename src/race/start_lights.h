#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"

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
/// The countdown starts when the director's start sequence does: at once in a race against the
/// computer, and when the lobby of a networked race is hidden. The green follows the HUD, so it
/// never lights before the cars go.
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
    /// The player's red lamp, shown once the HUD calls a red light (the pro launch).
    platform::ObjectRef red;
    /// The lobby panel of a networked race: the countdown waits while it is shown. Empty: the
    /// countdown starts with the scene.
    platform::ObjectRef lobby;
    /// Seconds from the countdown's start to the first amber.
    float firstAmber = 1.0f;
    /// Seconds between two ambers.
    float interval = 1.0f;
    /// Played once as each amber lights (a one-shot, so beeps may overlap).
    platform::Ref<platform::AudioSource> beep;
    /// Played once as the green lights.
    platform::Ref<platform::AudioSource> go;

    /// Turns every lamp off and starts the countdown unless the lobby is shown.
    void OnStart() override;
    /// Starts the countdown on the first step without the lobby, lights the green on the
    /// first step that sees the start signal and the red on the first that sees a red light.
    void OnFixedStep() override;

private:
    void StartCountdownUnlessWaiting();
    platform::Routine Countdown();

    // The countdown has started; the green is lit.
    bool m_counting = false;
    bool m_green = false;
};

/// Registers start_lights and parallax.
void RegisterStripComponents(platform::ComponentRegistry& registry);

}
