/*
 * Runs the start tree: a timed routine lights the ambers, while the green and red lamps follow the
 * HUD's state. The two halves meet in m_green, which the fixed step sets at the start signal and
 * the routine reads before each amber. The file also registers the strip's components and their
 * content checks.
 */
#include "race/start_lights.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/draw/sprites.h"
#include "race/parallax.h"
#include "race/race_hud.h"

namespace race {
namespace {

// Lamps are optional in content, so an empty reference is skipped.
void Show(const platform::ObjectRef& lamp, bool shown)
{
    if (lamp)
        lamp->SetActive(shown);
}

void Sound(const platform::Ref<platform::AudioSource>& source)
{
    if (source)
        source->PlayOneShot();
}

}

void start_lights::OnStart()
{
    for (const platform::ObjectRef& amber : ambers)
        Show(amber, false);
    Show(green, false);
    Show(red, false);
    StartCountdownUnlessWaiting();
}

void start_lights::StartCountdownUnlessWaiting()
{
    // Called from OnStart and again every fixed step; m_counting makes sure that only one routine
    // is ever started.
    if (m_counting || (lobby && lobby->Active()))
        return;
    m_counting = true;
    StartRoutine(Countdown());
}

platform::Routine start_lights::Countdown()
{
    co_await platform::Wait{firstAmber}; // game seconds
    // With the default times and three ambers, they light 1, 2 and 3 s after the countdown starts.
    for (const platform::ObjectRef& amber : ambers) {
        // A start signal that came early (a short countdown) leaves the remaining ambers dark.
        if (m_green)
            co_return;
        Show(amber, true);
        Sound(beep);
        co_await platform::Wait{interval};
    }
}

void start_lights::OnFixedStep()
{
    StartCountdownUnlessWaiting();
    // Stands before the early return below, so a red light is still shown once the green is lit.
    // The ActiveSelf test keeps it from being set again each step.
    if (hud && hud->RedLight() && red && !red->ActiveSelf())
        Show(red, true);
    if (m_green || !hud || !hud->Started)
        return;
    // Set before the lamps change, so a routine that wakes later lights no further amber.
    m_green = true;
    for (const platform::ObjectRef& amber : ambers)
        Show(amber, false);
    Show(green, true);
    Sound(go);
}

void RegisterStripComponents(platform::ComponentRegistry& registry)
{
    registry.Register<start_lights>("start_lights")
        .Field("hud", &start_lights::hud)
        .Required()
        .Field("ambers", &start_lights::ambers)
        .Field("green", &start_lights::green)
        .Field("red", &start_lights::red)
        .Field("lobby", &start_lights::lobby)
        .Field("firstAmber", &start_lights::firstAmber)
        .Field("interval", &start_lights::interval)
        .Field("beep", &start_lights::beep)
        .Field("go", &start_lights::go)
        .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
            // A negative wait is reported as a content error; 0 is accepted, and a field left out
            // is skipped by this check.
            for (const char* name : {"firstAmber", "interval"}) {
                const platform::ContentNode* n = fields.Get(name);
                if (n && n->IsNumber() && n->AsNumber() < 0.0)
                    n->Expected("seconds, 0 or more");
            }
        });
    registry.Register<parallax>("parallax")
        .Field("factor", &parallax::factor)
        .Field("reference", &parallax::reference)
        .Field("wrap", &parallax::wrap)
        .Field("camera", &parallax::camera)
        .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
            // Here too 0 is a valid value and only a negative number is reported.
            const platform::ContentNode* n = fields.Get("wrap");
            if (n && n->IsNumber() && n->AsNumber() < 0.0)
                n->Expected("a period in world units, 0 or more");
        });
}

}
