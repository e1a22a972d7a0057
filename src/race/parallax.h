#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace platform {
class Camera;
}

namespace race {

/// Gives far scenery its depth ("parallax" in content): the object follows the main camera's
/// movement by `factor`, so a layer at 0 stays put in the world, one at 1 stays put on the
/// screen, and the layers between slide past slower than the road.
///
/// A layer that repeats seamlessly along x (a tiled sky, hills, a stand, the road itself) sets
/// `wrap` to its period: it then jumps by whole periods to stay near the camera, which looks
/// the same and lets a few tiles cover a strip of any length.
///
/// The layer moves in the fixed step, after the camera's follower when the camera object comes
/// before it in the scene (the world runs step hooks in creation order).
class parallax : public platform::Component
{
public:
    /// Share of the camera's movement the object follows, along x and y: 0 fixed to the world,
    /// 1 fixed to the camera.
    float factor = 0.0f;
    /// The camera position (world units) at which the object stands at its scene position.
    platform::Vec2 reference;
    /// Period of the layer along x, world units: its x is shifted by whole periods to lie within
    /// half a period of the camera's. 0: never shifted.
    float wrap = 0.0f;
    /// The camera followed; the world's main camera when empty.
    platform::Ref<platform::Camera> camera;

    /// Takes the object's local position as its scene position and places it for the camera.
    void OnStart() override;
    /// Places the object for where the camera is now.
    void OnFixedStep() override;

private:
    // Moves the object to its scene position shifted by factor × (camera − reference), then by
    // whole periods of `wrap` towards the camera.
    void Follow();

    /// The object's local position in the scene, world units.
    platform::Vec3 m_base;
};

}
