/*
 * Places a camera relative to the car on every physics step, starts a random song, and registers
 * the shell's components in one call.
 */
#include "shell/cam1.h"

#include "shell/ads_timer.h"
#include "shell/settings_panel.h"

#include "platform/audio/audio_components.h"
#include "platform/content/registry.h"
#include "platform/core/world.h"

namespace shell {

void cam1::OnFixedStep()
{
    if (!car)
        car = GetWorld().FindByTag("Player");
    // With no car found the camera stays where it is, and the search is repeated on the next step.
    if (!car)
        return;
    const platform::Vec3 p = car->Position();
    Owner().SetPosition({p.x + 3.0f, p.y + yoffset, p.z - 10.0f});
}

void random_song::OnStart()
{
    auto* source = Owner().Get<platform::AudioSource>();
    if (Songs.empty() || !source)
        return;
    // Both ends of the range can come up: three songs give 0, 1 or 2.
    const int index = GetWorld().GetRandom().Range(0, static_cast<int>(Songs.size()) - 1);
    source->SetClip(Songs[static_cast<std::size_t>(index)]);
    source->Play();
}

void RegisterShellComponents(platform::ComponentRegistry& registry)
{
    RegisterAdsComponents(registry);
    RegisterSettingsComponents(registry);
    registry.Register<cam1>("cam1").Field("car", &cam1::car).Field("yoffset", &cam1::yoffset);
    registry.Register<random_song>("random_song")
        .Field("Songs", &random_song::Songs)
        .Required()
        .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
            // Refuses an empty list in the content, which OnStart would pass over in silence.
            const platform::ContentNode* songs = fields.Get("Songs");
            if (songs && songs->IsArray() && songs->Size() == 0)
                songs->Expected("at least one song");
        });
}

}
