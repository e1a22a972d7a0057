#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// A handle to a body, collider, joint or material of one PhysicsWorld: a slot and the
/// generation of that slot, so that a handle to something destroyed never reaches whatever
/// later takes its slot. The default handle is invalid.
template <class Tag> struct PhysicsHandle
{
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    /// False for the default handle and for the one a refused creation returns. A valid handle
    /// may still name something since destroyed: PhysicsWorld::HasBody and friends tell.
    bool IsValid() const { return generation != 0; }
    friend bool operator==(PhysicsHandle, PhysicsHandle) = default;
};

using BodyId = PhysicsHandle<struct PhysicsBodyTag>;
using ColliderId = PhysicsHandle<struct PhysicsColliderTag>;
using JointId = PhysicsHandle<struct PhysicsJointTag>;
using MaterialId = PhysicsHandle<struct PhysicsMaterialTag>;

/// What a collider or joint creation returns: the new handle, or an invalid handle and one line
/// saying why the shape or joint was refused (nothing reaches the physics library then).
template <class Id> struct PhysicsResult
{
    Id id{};
    std::string reason;
};

enum class BodyType
{
    /// Never moves (the ground); infinite mass.
    Static,
    /// Moves only by the velocity it is given; pushes dynamic bodies, is not pushed.
    Kinematic,
    /// Moved by gravity, forces, torques, contacts and joints.
    Dynamic,
};

/// A rigid body as it is created. Angles are in degrees, counter-clockwise positive.
struct BodyDef
{
    BodyType type = BodyType::Dynamic;
    /// World position of the body's origin, world units.
    Vec2 position{};
    /// Rotation about the body's origin, degrees, counter-clockwise positive.
    float angle = 0.0f;
    /// Fraction of linear velocity lost per second (1/s); 0 keeps it.
    float linearDamping = 0.0f;
    /// Fraction of angular velocity lost per second (1/s); 0 keeps it.
    float angularDamping = 0.0f;
    /// Multiplier of the world's gravity for this body (0: floats).
    float gravityScale = 1.0f;
    /// The body never rotates (infinite rotational inertia).
    bool fixedRotation = false;
    /// Continuous collision against other moving bodies too, not only static ones.
    bool bullet = false;
};

/// What every collider carries besides its shape.
struct ColliderDef
{
    /// Friction material; the default handle means the world's default material.
    MaterialId material{};
    /// Physics layer 0 to 31; the world's layer matrix decides which layers touch.
    int layer = 0;
    /// Mass per area, kg per square world unit, 0 to 1e6; the body's mass is the sum over its
    /// colliders but sensors until SetMass overrides it.
    float density = 1.0f;
    /// A sensor detects overlaps (IsTouching, QueryPoint) but never pushes anything and has no
    /// mass (a pick region does not change how a car drives).
    bool sensor = false;
    /// Opaque value for the owner of the collider (the object model keeps its object id here).
    std::uint64_t userValue = 0;
    /// Depth for QueryPoint: a smaller value is nearer the viewer.
    float pickDepth = 0.0f;
};

/// A wheel on a suspension: body B (the wheel) turns freely about the anchor and slides along
/// the axis fixed in body A (the car), held by a spring. No motor: the drive is a torque.
struct WheelJointDef
{
    BodyId bodyA{};
    BodyId bodyB{};
    /// World point where the wheel is attached (usually the wheel's centre), world units.
    Vec2 anchor{};
    /// World direction of suspension travel; need not be of unit length.
    Vec2 axis = {0.0f, 1.0f};
    /// Natural frequency of the suspension spring, Hz (0: no spring); with the damping ratio it
    /// follows the bodies' masses when they change.
    float frequency = 4.0f;
    /// Damping of the spring, as a fraction of critical damping.
    float dampingRatio = 0.7f;
    /// Limit the travel along the axis to [lowerTranslation, upperTranslation], world units.
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
};

/// The 2D rigid-body world of a scene. Units: world units (one is 0.6389 m), seconds, kg;
/// angles in degrees and angular velocities in degrees per second, both counter-clockwise
/// positive with y up; torques in N·world unit.
///
/// Handles of destroyed things are tolerated: getters return zero (or an invalid handle),
/// setters do nothing. Non-finite values (NaN, infinity) and out-of-range ones (a layer of 40,
/// a negative mass) are refused at every entry: the call does nothing, RefusedCount() goes up
/// and the refusal handler, if set, hears why. Refused shapes and joints say why in their
/// result instead, for the loader to report with the content's file.
class PhysicsWorld
{
public:
    /// An empty world; gravity in world units per second squared (non-finite: refused, default).
    explicit PhysicsWorld(Vec2 gravity = {0.0f, -9.81f});
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    /// Changes the gravity, world units per second squared, from the next step on. Like every
    /// gravity it pulls only bodies that are awake and wakes none. Non-finite: refused.
    void SetGravity(Vec2 gravity);

    /// Advances the world by one game step of `dt` seconds (0.02 in the game), as SubSteps()
    /// equal sub-steps; the torques and forces added since the last step act during every one
    /// of them and are then cleared. A `dt` of 0 does nothing; a non-finite or negative one is
    /// refused. Either way the accumulated torques and forces are dropped.
    void Step(float dt);
    /// Sub-steps per Step, 1 to 64 (default 8). The library moves a body at most 2 world units
    /// and turns it at most 90 degrees per sub-step: 8 sub-steps of 0.0025 s allow 800 units/s
    /// and 36000 degrees per second.
    void SetSubSteps(int count);
    int SubSteps() const;

    /// Makes a body; an invalid handle when a value of `def` is not finite or a damping is
    /// negative (refused).
    BodyId CreateBody(const BodyDef& def);
    /// Destroys the body with its colliders and joints.
    void DestroyBody(BodyId body);
    bool HasBody(BodyId body) const;

    /// World position of the body's origin, world units.
    Vec2 GetPosition(BodyId body) const;
    /// Moves the body there at once (a teleport: no velocity change, joints pull afterwards).
    void SetPosition(BodyId body, Vec2 position);
    /// Rotation, degrees, counter-clockwise positive; not wrapped (two turns read 720).
    float GetAngle(BodyId body) const;
    /// Turns the body about its origin at once.
    void SetAngle(BodyId body, float degrees);
    /// Velocity of the body's centre of mass, world units per second.
    Vec2 GetLinearVelocity(BodyId body) const;
    void SetLinearVelocity(BodyId body, Vec2 velocity);
    /// Degrees per second, counter-clockwise positive.
    float GetAngularVelocity(BodyId body) const;
    void SetAngularVelocity(BodyId body, float degreesPerSecond);
    /// Mass, kg (0 for static and kinematic bodies).
    float GetMass(BodyId body) const;
    /// Sets a dynamic body's mass, kg (above 0, at most 1e9), keeping its centre of mass and
    /// scaling its rotational inertia by the same factor; the mass stays when colliders are added
    /// or removed later. Ignored for other bodies; refused when out of range.
    void SetMass(BodyId body, float kg);
    /// Adds a torque, N·world unit, counter-clockwise positive, acting during the next Step
    /// only; several calls before a step add up. Wakes the body.
    void AddTorque(BodyId body, float torque);
    /// Adds a force at the centre of mass, N, acting during the next Step only; adds up.
    void AddForce(BodyId body, Vec2 force);
    /// Changes the velocity at once by impulse / mass (impulse in N·s, at the centre of mass).
    void ApplyLinearImpulse(BodyId body, Vec2 impulse);
    /// Changes how the body moves from now on, keeping its place and its colliders; a body that
    /// becomes dynamic takes its mass from SetMass or its colliders again.
    void SetBodyType(BodyId body, BodyType type);
    /// A body at rest falls asleep and costs nothing until something wakes it.
    bool IsAwake(BodyId body) const;
    void SetAwake(BodyId body, bool awake);
    /// Puts every collider of the body on `layer` (0 to 31) at once; contacts that the layer
    /// matrix no longer allows end at the next step. Out of range: refused.
    void SetBodyLayer(BodyId body, int layer);

    /// A circle of `radius` world units centred at `offset` in the body's frame.
    PhysicsResult<ColliderId> AddCircle(BodyId body, float radius, Vec2 offset,
                                        const ColliderDef& def = {});
    /// A rectangle of half-extents `halfSize` world units centred at `offset` in the body's
    /// frame, turned by `degrees` counter-clockwise.
    PhysicsResult<ColliderId> AddBox(BodyId body, Vec2 halfSize, Vec2 offset, float degrees,
                                     const ColliderDef& def = {});
    /// A convex polygon of 3 to 8 points in the body's frame, in either winding; points closer
    /// than 0.0025 units count as one and points on an edge are dropped.
    PhysicsResult<ColliderId> AddPolygon(BodyId body, std::span<const Vec2> points,
                                         const ColliderDef& def = {});
    /// A ground line through `points` (body frame) on a static or kinematic body, solid on the
    /// left of the way from the first point to the last: a ground given from left to right
    /// carries what lies on it. Segments longer than 50 units are split.
    PhysicsResult<ColliderId> AddChain(BodyId body, std::span<const Vec2> points,
                                       const ColliderDef& def = {});
    void DestroyCollider(ColliderId collider);
    bool HasCollider(ColliderId collider) const;
    /// The body the collider belongs to.
    BodyId ColliderBody(ColliderId collider) const;
    std::uint64_t GetUserValue(ColliderId collider) const;
    void SetUserValue(ColliderId collider, std::uint64_t value);
    float GetPickDepth(ColliderId collider) const;
    void SetPickDepth(ColliderId collider, float depth);
    int GetColliderLayer(ColliderId collider) const;
    /// True while the collider overlaps another one the layer matrix lets it touch.
    bool IsTouching(ColliderId collider) const;

    /// A shared friction material; friction >= 0 (contacts mix two as the square root of their
    /// product), restitution >= 0 (0: no bounce). Invalid handle when refused.
    MaterialId CreateMaterial(float friction, float restitution = 0.0f);
    /// Destroys a material; its colliders go over to the default material. The default
    /// material itself is never destroyed.
    void DestroyMaterial(MaterialId material);
    bool HasMaterial(MaterialId material) const;
    /// The material colliders get when their definition names none: friction 0.2, no bounce.
    MaterialId DefaultMaterial() const;
    float GetFriction(MaterialId material) const;
    /// Changes the friction of every live collider using the material, including contacts
    /// already touching, from the next step on.
    void SetFriction(MaterialId material, float friction);
    float GetRestitution(MaterialId material) const;
    MaterialId GetColliderMaterial(ColliderId collider) const;
    /// Moves the collider to another live material (its contacts follow at once).
    void SetColliderMaterial(ColliderId collider, MaterialId material);

    /// Whether colliders on layers `a` and `b` (0 to 31) touch; symmetric. All do at first.
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;

    /// The collider whose shape contains world point `p`, among those on a layer of
    /// `layerMask` (bit n for layer n), sensors included: the one of smallest pick depth, and
    /// of those the most recently created. Invalid handle when none does.
    ColliderId QueryPoint(Vec2 p, std::uint32_t layerMask = 0xFFFFFFFFu) const;

    /// Makes a wheel joint; refused (with the reason) when a body is missing, both are the
    /// same, a value is not finite, the axis is zero or the limits are upside down.
    PhysicsResult<JointId> CreateWheelJoint(const WheelJointDef& def);
    void DestroyJoint(JointId joint);
    bool HasJoint(JointId joint) const;

    /// How many values (and step lengths) were refused since the world was made.
    std::uint64_t RefusedCount() const;
    /// Hears one line per refused value, e.g. "refused a non-finite torque (nan)".
    void SetRefusalHandler(std::function<void(std::string_view)> handler);

    /// Seconds the physics library itself took over the last Step: its sub-steps with the
    /// torques and forces handed to it before each, as bare Box2D code would make the same
    /// calls. For benchmarks and profiles that weigh the engine against the library.
    double LibraryStepSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
