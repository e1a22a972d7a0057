/*
 * Works out a car's wheel power and torque over its rev range, in first gear and with the nitrous
 * off. DynoDriveOf copies the needed figures out of the car, so RunDyno can sample WheelPower and
 * TorqueNm without going back to it. Power stays in world units until the last step of WheelPower.
 */
#include "vehicle/dyno.h"

#include "platform/physics/physics_components.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vehicle {
namespace {

float Radius(const platform::Ref<platform::RigidBody>& wheel)
{
    const platform::Object* object = wheel.GetObject();
    const auto* circle = object ? object->Get<platform::CircleCollider>() : nullptr;
    if (!circle)
        return 0.0f;
    // The larger axis sets the radius; the sign is dropped because a mirrored object has a
    // negative scale.
    const platform::Vec3 scale = object->Scale();
    return circle->radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
}

float Mass(const platform::RigidBody* body)
{
    return body ? body->Mass() : 0.0f;
}

}

DynoDrive DynoDriveOf(const car& car)
{
    DynoDrive drive;
    drive.hp = car.HP;
    drive.maxRPM = car.MaxRPM;
    drive.driveTrain = car.DriveTrain;
    // A car without gears gets top speed 0, for which WheelPower reads 0.
    drive.top = car.Gears.empty() ? 0.0f : car.Gears.front();
    drive.frontRadius = Radius(car.F);
    drive.rearRadius = Radius(car.R);
    return drive;
}

float WheelPower(const DynoDrive& drive, float rpm)
{
    if (drive.top <= 0.0f || drive.maxRPM <= 0 || rpm <= 0.0f)
        return 0.0f;
    // The engine note's pitch is the engine speed; the gear's top speed comes at the limiter.
    const WheelTorques t =
        PullingTorques(drive.hp, rpm / kRpmPerPitch, drive.driveTrain, drive.top, 0, 0);
    // At 3500 of 7000 rpm a 100 km/h gear runs at 50 km/h, about 21.7 units per second.
    const float roadSpeed = drive.top * rpm / static_cast<float>(drive.maxRPM) / kKmhPerUnitSpeed;
    auto wheelPower = [roadSpeed](float torque, float radius) {
        // Torque over radius is force, and force times speed is power. Forward torque is negative,
        // hence the absolute value.
        return radius > 0.0f ? std::fabs(torque) * roadSpeed / radius : 0.0f;
    };
    // kg·unit²/s³ of the world, made into the road car's watts.
    const float world =
        wheelPower(t.front, drive.frontRadius) + wheelPower(t.rear, drive.rearRadius);
    return world * kRoadMassPerMass * kMetresPerUnit * kMetresPerUnit / kWattsPerHp;
}

float TorqueNm(float hp, float rpm)
{
    return rpm > 0.0f ? hp * kWattsPerHp / (rpm * 2.0f * std::numbers::pi_v<float> / 60.0f) : 0.0f;
}

DynoCurve RunDyno(const DynoDrive& drive, float fromRpm, int samples)
{
    DynoCurve curve;
    // At least two samples, so that n - 1 below is never 0.
    const int n = std::max(samples, 2);
    const float limit = static_cast<float>(drive.maxRPM);
    const float from = std::min(fromRpm, limit);
    curve.points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        DynoPoint point;
        // Four samples from 1000 to 7000 rpm fall on 1000, 3000, 5000 and 7000.
        point.rpm = from + (limit - from) * static_cast<float>(i) / static_cast<float>(n - 1);
        point.hp = WheelPower(drive, point.rpm);
        point.torque = TorqueNm(point.hp, point.rpm);
        // The strict comparison keeps the lowest engine speed among equal peaks.
        if (point.hp > curve.peakPower.hp)
            curve.peakPower = point;
        if (point.torque > curve.peakTorque.torque)
            curve.peakTorque = point;
        curve.points.push_back(point);
    }
    return curve;
}

float RoadMassKg(const car& car)
{
    const float world =
        Mass(car.Owner().Get<platform::RigidBody>()) + Mass(car.F.Get()) + Mass(car.R.Get());
    return world * kRoadMassPerMass;
}

}
