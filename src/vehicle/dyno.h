#pragma once

// The dyno: a car's power and torque against engine speed, sampled from the drive the race runs
// (PullingTorques) with the wheels rolling on the dyno's drums at the road speed the engine
// speed gives in a gear. And the car's road figures: the physics world's units made into those
// of the road car a car stands for.

#include <vector>

namespace vehicle {

class car;

/// A world unit is this many metres (the strip's quarter mile is 629.7 units).
inline constexpr float kMetresPerUnit = 0.6389f;
/// The cars in content weigh a tenth of the road cars they stand for: a 98 kg hatch body on two
/// 6 kg wheels is an 1100 kg hatch, and its drive's power is a tenth of the hatch's too.
inline constexpr float kRoadMassPerMass = 10.0f;
/// Road speed as shown, km/h, per world unit per second.
inline constexpr float kKmhPerUnitSpeed = 2.3f;
/// The engine speed, rpm, that an engine-note pitch of 1.0 stands for.
inline constexpr float kRpmPerPitch = 7000.0f;
inline constexpr float kWattsPerHp = 745.7f;

/// What the drive of one car reads on the dyno.
struct DynoDrive
{
    /// Engine power as the drive takes it (car::HP), horsepower as rated.
    float hp = 0.0f;
    /// Rev limit, rpm: the gear reaches its top speed there.
    int maxRPM = 7000;
    /// Share of the drive torque to the rear wheel.
    float driveTrain = 1.0f;
    /// The top speed of the gear on the drums, km/h. With the nitrous off the wheel power does
    /// not depend on it (a shorter gear pulls harder and turns the drums slower).
    float top = 100.0f;
    /// Rolling radii of the front and rear wheels, world units.
    float frontRadius = 0.5f;
    float rearRadius = 0.5f;
};

/// The drive of `car` as it stands: its power, rev limit, drive split, first gear and wheels.
DynoDrive DynoDriveOf(const car& car);

/// Power at the driven wheels, horsepower, at `rpm` (up to the rev limit) with the nitrous off:
/// the torques PullingTorques gives at that engine speed times each wheel's speed on the drums.
float WheelPower(const DynoDrive& drive, float rpm);
/// The engine torque, N·m, that turns `hp` at `rpm`.
float TorqueNm(float hp, float rpm);

/// One reading of the dyno.
struct DynoPoint
{
    float rpm = 0.0f;
    /// Wheel power, hp.
    float hp = 0.0f;
    /// Engine torque, N·m.
    float torque = 0.0f;
};

/// A pull on the dyno from `fromRpm` to the rev limit: `samples` readings evenly spaced (at
/// least two, the last at the limit), and the highest power and torque among them.
struct DynoCurve
{
    std::vector<DynoPoint> points;
    DynoPoint peakPower;
    DynoPoint peakTorque;
};
DynoCurve RunDyno(const DynoDrive& drive, float fromRpm, int samples);

/// The road car's mass, kg: the car's body and both wheels.
float RoadMassKg(const car& car);

}
