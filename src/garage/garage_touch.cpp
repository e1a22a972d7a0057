// The garage's pointer and touch input, which only two modes take: in the body kit a tap on the
// car picks the body part under it; in the decal editor a drag moves, scales or turns the decal
// being edited and stores its placement at once, so that the race shows it where the player
// left it. The controls of every other mode work through the UI alone.
#include "garage/main_menu.h"

#include "garage/garage_text.h"
#include "platform/core/world.h"
#include "platform/draw/sprites.h"
#include "platform/input/input.h"
#include "platform/physics/physics_components.h"
#include "platform/store/profile_store.h"
#include "platform/ui/widgets.h"
#include "profile/keys.h"

#include <cmath>
#include <optional>
#include <utility>

namespace garage {
namespace {

// Where a moved decal may go, world units: the garage's car stands centred on the origin.
constexpr float kDecalReachX = 5.0f;
constexpr float kDecalReachY = 1.4f;
// Scales past the largest are taken back to it on the next step of the drag; the smallest
// keeps a decal the right way round and big enough to see.
constexpr float kLargestDecal = 1.6f;
constexpr float kSmallestDecal = 0.2f;
// Degrees a decal turns per world unit of upward movement.
constexpr float kTurnPerUnit = 10.0f;

// 0 up to (not including) 360 degrees.
float Normalized(float degrees)
{
    const float turned = std::fmod(degrees, 360.0f);
    return turned < 0.0f ? turned + 360.0f : turned;
}

}

void main_menu::GatherInput()
{
    GatherPicks();
    GatherDecalDrag();
}

void main_menu::GatherPicks()
{
    if (!BodyBool) {
        m_touchPick.reset();
        m_mousePick.reset();
        return;
    }
    const auto* input = GetWorld().FindService<platform::Input>();
    if (!input)
        return;
    // A tap or a click shorter than a frame is down and up again by the frame's end: where it
    // went down counts as a held one's point does.
    if (input->TouchCount() >= 1)
        m_touchPick = input->TouchPosition();
    else if (input->TouchBegan())
        m_touchPick = input->TouchBeganPosition();
    if (input->MouseHeld())
        m_mousePick = input->PointerPosition();
    else if (input->MousePressed())
        m_mousePick = input->MousePressPosition();
}

void main_menu::PickParts()
{
    // The points gathered since the last step are picked once, here: a frame without a step
    // keeps its points for the next one.
    const std::optional<platform::Vec2> touch = std::exchange(m_touchPick, std::nullopt);
    const std::optional<platform::Vec2> mouse = std::exchange(m_mousePick, std::nullopt);
    if (!BodyBool)
        return;
    platform::World& world = GetWorld();
    auto* physics = world.FindService<platform::PhysicsSystem>();
    if (!physics)
        return;
    auto pick = [&](platform::Vec2 screen) {
        const platform::Camera* camera = platform::Camera::Main(world);
        if (!camera)
            return;
        // Only the collider the query reports counts: a region beneath another collider is
        // not picked.
        const platform::Object* hit = physics->QueryPoint(camera->ScreenToWorld(screen));
        if (!hit || hit->Tag() != "part")
            return;
        const std::string part = hit->Name();
        SetTuningPart(part);
        if (SelectedPartName)
            SelectedPartName->text = UpperCase(part);
    };
    if (touch)
        pick(*touch);
    if (mouse)
        pick(*mouse);
}

void main_menu::GatherDecalDrag()
{
    if (!DecalsMode) {
        m_drag = {};
        return;
    }
    platform::World& world = GetWorld();
    const auto* input = world.FindService<platform::Input>();
    const platform::Camera* camera = platform::Camera::Main(world);
    const float pixelsPerUnit = camera ? camera->PixelsPerUnit() : 0.0f;
    if (!input || !(pixelsPerUnit > 0.0f))
        return;
    // Only movement made while the button or the finger is down counts, and both paths turn
    // pixels into world units of the garage camera as it shows the car now, so that the decal
    // stays under the pointer or the finger at any size of the screen.
    const platform::Vec2 moved =
        input->IsTouchDevice() ? input->TouchDelta() : input->PointerDragDelta();
    m_drag = m_drag + moved * (1.0f / pixelsPerUnit);
}

void main_menu::DragDecal()
{
    // The movement of the frames since the last step is applied once, here: a frame without a
    // step keeps its movement for the next one, and a second step in a frame has none left.
    const platform::Vec2 d = m_drag;
    m_drag = {};
    if (!DecalsMode)
        return;
    auto* input = GetWorld().FindService<platform::Input>();
    if (!input)
        return;
    const bool held = input->IsTouchDevice() ? input->TouchCount() >= 1 : input->MouseHeld();
    if (!held && d == platform::Vec2{})
        return;
    platform::Object* edited = decal.Get();
    if (!edited || !car)
        return;
    platform::ProfileStore& store = GetWorld().Store();
    const std::string& c = car->Name();
    if (decal_mode == 0) {
        const platform::Vec3 at = edited->Position();
        edited->SetPosition({platform::Clamp(at.x + d.x, -kDecalReachX, kDecalReachX),
                             platform::Clamp(at.y + d.y, -kDecalReachY, kDecalReachY), 0.0f});
        const platform::Vec3 local = edited->LocalPosition();
        store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::PosX), local.x);
        store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::PosY), local.y);
    }
    if (decal_mode == 1) {
        platform::Vec3 size = edited->LocalScale();
        if (size.x <= kLargestDecal)
            size = {size.x + d.y, size.y + d.y, size.z};
        else
            size = {kLargestDecal, kLargestDecal, 1.0f};
        if (size.x < kSmallestDecal)
            size = {kSmallestDecal, kSmallestDecal, 1.0f};
        edited->SetLocalScale(size);
        store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::Scale), size.x);
    }
    if (decal_mode == 2) {
        edited->SetLocalRotation(Normalized(edited->LocalRotation() + kTurnPerUnit * d.y));
        store.SetFloat(profile::DecalKey(c, p, profile::DecalValue::Rotate),
                       edited->LocalRotation());
    }
}

}
