/*
 * Components of the showcase scene: one applies torque to wheel bodies each fixed step, one sets
 * its object's angle from game time each frame, and two write a value or a text into a label. They
 * share no state with each other. RegisterShowcaseComponents names their fields and operations for
 * content, which fills in the references.
 */
#include "app/showcase.h"

#include "platform/content/registry.h"
#include "platform/core/world.h"

#include <cmath>
#include <cstdio>

namespace app {

void ShowcaseMotor::OnStart()
{
    x = Owner().Position().x;
}

void ShowcaseMotor::OnFixedStep()
{
    // Taken before the drive check, so x keeps following the car while the drive is off.
    x = Owner().Position().x;
    if (!drive)
        return;
    // Box2D counts torque counter-clockwise; forward on wheels under a car facing +x is
    // clockwise.
    for (const platform::Ref<platform::RigidBody>& wheel : wheels)
        if (wheel)
            wheel->AddTorque(-torque);
}

void ShowcaseSpin::OnStart()
{
    m_startRotation = Owner().LocalRotation();
    m_startTime = GetWorld().Time();
}

void ShowcaseSpin::OnFrame()
{
    // At rate 90, 5 seconds give 450 degrees; from a start angle of 0, fmod leaves 90. A negative
    // total keeps its sign, so the angle then lies between -360 and 0.
    const double turned = static_cast<double>(rate) * (GetWorld().Time() - m_startTime);
    Owner().SetLocalRotation(
        static_cast<float>(std::fmod(static_cast<double>(m_startRotation) + turned, 360.0)));
}

void ShowcasePitch::OnStart()
{
    // Setting the source's own pitch back leaves it unchanged and fills the label in the same
    // format.
    if (source)
        SetPitch(source->pitch);
}

void ShowcasePitch::SetPitch(float pitch)
{
    if (source)
        source->pitch = pitch;
    if (label) {
        char text[32];
        std::snprintf(text, sizeof text, "Pitch %.2f\u00d7", static_cast<double>(pitch));
        label->text = text;
    }
}

void ShowcaseEcho::Show(std::string text)
{
    if (label)
        label->text = prefix + text;
}

void RegisterShowcaseComponents(platform::ComponentRegistry& registry)
{
    registry.Register<ShowcaseMotor>("showcase_motor")
        .Field("wheels", &ShowcaseMotor::wheels)
        .Required()
        .Field("torque", &ShowcaseMotor::torque)
        .Field("drive", &ShowcaseMotor::drive)
        .Field("x", &ShowcaseMotor::x)
        .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
            // x is registered like the other fields, so content could name it; this reports that
            // as a problem.
            if (const platform::ContentNode* x = fields.Get("x"))
                x->Problem("x is where the car is, measured each step: remove it");
        })
        .Operation("SetDrive", &ShowcaseMotor::SetDrive);
    registry.Register<ShowcaseSpin>("showcase_spin").Field("rate", &ShowcaseSpin::rate);
    registry.Register<ShowcasePitch>("showcase_pitch")
        .Field("source", &ShowcasePitch::source)
        .Required()
        .Field("label", &ShowcasePitch::label)
        .Required()
        .Operation("SetPitch", &ShowcasePitch::SetPitch);
    registry.Register<ShowcaseEcho>("showcase_echo")
        .Field("label", &ShowcaseEcho::label)
        .Required()
        .Field("prefix", &ShowcaseEcho::prefix)
        .Operation("Show", &ShowcaseEcho::Show);
}

}
