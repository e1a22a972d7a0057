/*
 * Places a scenery layer afresh from its stored base and the camera's position at each fixed step,
 * so rounding errors do not build up.
 */
#include "race/parallax.h"

#include "platform/core/world.h"
#include "platform/draw/sprites.h"

#include <cmath>

namespace race {

void parallax::OnStart()
{
    m_base = Owner().LocalPosition();
    Follow();
}

void parallax::OnFixedStep()
{
    Follow();
}

void parallax::Follow()
{
    if (!camera)
        camera = platform::Camera::Main(GetWorld());
    if (!camera)
        return;
    const platform::Vec3 at = camera->Owner().Position();
    float x = m_base.x + factor * (at.x - reference.x);
    const float y = m_base.y + factor * (at.y - reference.y);
    // With x at 3, wrap 10 and the camera at 47, round(4.4) is 4, so x becomes 43.
    if (wrap > 0.0f)
        x += wrap * std::round((at.x - x) / wrap);
    Owner().SetLocalPosition({x, y, m_base.z});
}

}
