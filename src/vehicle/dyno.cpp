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
    const platform::Vec3 scale = object->Scale();
    return circle->radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
}

float Mass(const platform::RigidBody* body)
{
    return body ? body->Mass() : 0.0f;
}

}

DriveSpec DriveSpecOf(const car& car)
{
    DriveSpec spec;
    spec.hp = car.HP;
    spec.maxRPM = car.MaxRPM;
    spec.driveTrain = car.DriveTrain;
    spec.top = car.Gears.empty() ? 0.0f : car.Gears.front();
    spec.frontRadius = Radius(car.F);
    spec.rearRadius = Radius(car.R);
    return spec;
}

float WheelPower(const DriveSpec& spec, float rpm)
{
    if (spec.top <= 0.0f || spec.maxRPM <= 0 || rpm <= 0.0f)
        return 0.0f;
    // The engine note's pitch is the engine speed; the gear's top speed comes at the limiter.
    const WheelTorques t =
        PullingTorques(spec.hp, rpm / kRpmPerPitch, spec.driveTrain, spec.top, 0, 0);
    const float roadSpeed = spec.top * rpm / static_cast<float>(spec.maxRPM) / kKmhPerUnitSpeed;
    auto wheelPower = [roadSpeed](float torque, float radius) {
        return radius > 0.0f ? std::fabs(torque) * roadSpeed / radius : 0.0f;
    };
    // kg·unit²/s³ of the world, made into the road car's watts.
    const float world = wheelPower(t.front, spec.frontRadius) + wheelPower(t.rear, spec.rearRadius);
    return world * kRoadMassPerMass * kMetresPerUnit * kMetresPerUnit / kWattsPerHp;
}

float TorqueNm(float hp, float rpm)
{
    return rpm > 0.0f ? hp * kWattsPerHp / (rpm * 2.0f * std::numbers::pi_v<float> / 60.0f) : 0.0f;
}

DynoCurve RunDyno(const DriveSpec& spec, float fromRpm, int samples)
{
    DynoCurve curve;
    const int n = std::max(samples, 2);
    const float limit = static_cast<float>(spec.maxRPM);
    const float from = std::min(fromRpm, limit);
    curve.points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        DynoPoint point;
        point.rpm = from + (limit - from) * static_cast<float>(i) / static_cast<float>(n - 1);
        point.hp = WheelPower(spec, point.rpm);
        point.torque = TorqueNm(point.hp, point.rpm);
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
