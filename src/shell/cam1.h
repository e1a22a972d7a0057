#pragma once

#include "platform/content/assets.h"
#include "platform/core/object.h"

#include <vector>

namespace platform {
class ComponentRegistry;
}

namespace shell {

/// Keeps the player's car in view: the camera sits 3 units ahead of it, `yoffset` above it and
/// 10 towards the viewer, moved on every physics step with no smoothing.
class cam1 : public platform::Component
{
public:
    /// The car followed; bound by the tag "Player" when empty (also after the car is removed).
    platform::ObjectRef car;
    /// Height of the camera above the car, world units.
    float yoffset = 0.0f;

    void OnFixedStep() override;
};

/// Plays one of `Songs`, picked at random, through the audio source on its own object.
class random_song : public platform::Component
{
public:
    std::vector<platform::ClipRef> Songs;

    void OnStart() override;
};

/// Registers the shell's components.
void RegisterShellComponents(platform::ComponentRegistry& registry);

}
