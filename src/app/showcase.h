#pragma once

#include "platform/audio/audio_components.h"
#include "platform/core/object.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/ui_system.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
}

namespace app {

/// Drives the showcase car ("showcase_motor" in content): while `drive` is on, every fixed step
/// turns each of `wheels` with `torque`. A held button switches it with SetDrive. Every step it
/// also records where its own object is, so that scripts can follow the car.
class ShowcaseMotor : public platform::Component
{
public:
    /// The driven wheels' bodies.
    std::vector<platform::Ref<platform::RigidBody>> wheels;
    /// Torque on each driven wheel while the drive is on, N·world unit; a positive torque turns
    /// the wheels clockwise, which rolls a car facing +x forward.
    float torque = 0.0f;
    /// The drive is on; content may start the scene driving.
    bool drive = false;
    /// World x of this object at the start of the latest fixed step (where the physics step
    /// before it left the car), world units. Measured: content cannot set it.
    float x = 0.0f;

    /// Records the starting x.
    void OnStart() override;
    /// Records x, then applies the drive's torque for this step.
    void OnFixedStep() override;
    /// Turns the drive on (a press of the Drive button) or off (its release).
    void SetDrive(bool on) { drive = on; }
};

/// Turns its object at a steady rate ("showcase_spin" in content): the showcase dial's needle.
/// The angle follows game time from the object's first frame, so it never drifts.
class ShowcaseSpin : public platform::Component
{
public:
    /// Degrees per second of game time, counter-clockwise positive.
    float rate = 90.0f;

    /// Takes the starting angle and time.
    void OnStart() override;
    /// Sets the local rotation: the starting angle plus `rate` × the seconds since the start,
    /// kept within one turn.
    void OnFrame() override;

private:
    float m_startRotation = 0.0f;
    double m_startTime = 0.0;
};

/// Sets the pitch of the showcase engine note from a slider ("showcase_pitch" in content) and
/// shows it in a label.
class ShowcasePitch : public platform::Component
{
public:
    /// The note whose pitch changes.
    platform::Ref<platform::AudioSource> source;
    /// Shows the pitch: "Pitch 1.25×".
    platform::Ref<platform::Label> label;

    /// Shows the source's pitch as content set it.
    void OnStart() override;
    /// Sets the source's pitch (playback-rate multiplier, 1 as recorded) and shows it.
    void SetPitch(float pitch);
};

/// Writes a text field's text into a label ("showcase_echo" in content).
class ShowcaseEcho : public platform::Component
{
public:
    /// Where the text shows.
    platform::Ref<platform::Label> label;
    /// Shown before the text: "You typed: ".
    std::string prefix;

    /// Shows `prefix` followed by `text`.
    void Show(std::string text);
};

/// Registers showcase_motor (operation SetDrive), showcase_spin, showcase_pitch (SetPitch) and
/// showcase_echo (Show) with their fields, named as the members.
void RegisterShowcaseComponents(platform::ComponentRegistry& registry);

}
