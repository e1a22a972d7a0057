#pragma once

#include "platform/content/assets.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class ComponentRegistry;
class Log;
class PhysicsSystem;
struct PhysicsSettings;
struct ShapePlacement;

/// The physics layers, 0 to kLayerCount - 1.
inline constexpr int kLayerCount = 32;

/// The rigid body of its object: the object's world position and rotation follow the body after
/// every physics step, and a move of the object by game code (Object::SetPosition, a parent's
/// move) teleports the body at the next step. Colliders on the object and on descendants without
/// a RigidBody of their own are its shape. The body is made in OnCreate from the fields below
/// (or earlier, when a collider or joint needs it first); later changes to the fields do nothing
/// except through the methods.
class RigidBody : public Component
{
public:
    /// "dynamic" (moved by gravity, forces, contacts and joints), "static" (never moves) or
    /// "kinematic" (moves only by the velocity it is given).
    std::string bodyType = "dynamic";
    /// Mass, kg; 0: from the colliders' areas and densities. SetMass keeps it up to date.
    float mass = 0.0f;
    /// Fraction of linear velocity lost per second, 1/s.
    float linearDamping = 0.0f;
    /// Fraction of angular velocity lost per second, 1/s.
    float angularDamping = 0.0f;
    /// Multiplier of the scene's gravity for this body (0: floats).
    float gravityScale = 1.0f;
    /// The body never turns.
    bool fixedRotation = false;

    /// Makes the body at the object's world position and rotation.
    void OnCreate() override;

    /// Velocity of the centre of mass, world units per second; zero before the body exists.
    Vec2 Velocity() const;
    /// Sets the velocity at once, world units per second.
    void SetVelocity(Vec2 velocity);
    /// Degrees per second, counter-clockwise positive.
    float AngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    /// kg (0 for static and kinematic bodies); before the body exists, the `mass` field.
    float Mass() const;
    /// Sets a dynamic body's mass, kg (above 0), keeping it when colliders come and go; also
    /// writes the `mass` field. Refused (with a warning) when not above 0 or not finite.
    void SetMass(float kg);
    /// Changes the body to "dynamic", "static" or "kinematic" from the next step on, in place;
    /// also writes the `bodyType` field. An unknown type is refused with a warning.
    void SetBodyType(std::string_view type);
    /// Adds a torque, N·world unit, counter-clockwise positive, that acts during the current
    /// fixed step when called from a step hook (during the next one otherwise); calls add up.
    void AddTorque(float torque);
    /// Adds a force at the centre of mass, N, for the current (or next) fixed step; adds up.
    void AddForce(Vec2 force);
    /// True while the body is awake; a body at rest falls asleep and costs nothing until a
    /// force, a torque, a contact or a teleport wakes it. False before the body exists.
    bool Awake() const;

private:
    friend class PhysicsSystem;
    PhysicsSystem* m_system = nullptr;
    BodyId m_body;
};

/// What every collider shares: the shape belongs to the RigidBody on its object or on the
/// nearest ancestor that has one; with none, to a static body at the object. The collider is on
/// its object's physics layer (Object::SetLayer re-filters it at the next step), its shape is
/// scaled by the object's world scale when made, and it leaves the physics world while its
/// object is hidden. A shape the physics world refuses is left out with a warning.
class Collider : public Component
{
public:
    /// Friction material, shared with every collider that names it; empty: the physics world's
    /// default material (friction 0.2, no bounce).
    MaterialRef material;

    /// Makes the collider on its body.
    void OnCreate() override;

    const MaterialRef& Material() const { return material; }
    /// Points the collider at another material (empty: the default); its friction applies at
    /// once, to contacts already touching too.
    void SetMaterial(MaterialRef newMaterial);

private:
    friend class PhysicsSystem;
    /// Adds the shape to the physics world at `placement`; `def` carries the material, layer,
    /// owner and pick depth, the shape adds its density and sensor flag.
    virtual PhysicsResult<ColliderId> Build(PhysicsWorld& world, const ShapePlacement& placement,
                                            ColliderDef def) const = 0;
    PhysicsSystem* m_system = nullptr;
    ColliderId m_id;
    // The layer and shown state the collider was last built for.
    int m_builtLayer = 0;
    bool m_builtShown = false;
};

/// A circle: a wheel's tire.
class CircleCollider : public Collider
{
public:
    /// World units before the object's scale (the larger of its x and y scale applies).
    float radius = 0.5f;
    /// Centre in the object's own space, units before its scale.
    Vec2 offset;
    /// kg per square world unit.
    float density = 1.0f;
    /// Detects overlaps and picks (QueryPoint) but pushes nothing and weighs nothing.
    bool sensor = false;

private:
    PhysicsResult<ColliderId> Build(PhysicsWorld& world, const ShapePlacement& placement,
                                    ColliderDef def) const override;
};

/// A rectangle: a car body, a pickable region.
class BoxCollider : public Collider
{
public:
    /// Full width and height in the object's own space, units before its scale.
    Vec2 size{1.0f, 1.0f};
    /// Centre in the object's own space.
    Vec2 offset;
    /// Rotation in the object's space, degrees, counter-clockwise positive.
    float angle = 0.0f;
    /// kg per square world unit.
    float density = 1.0f;
    /// Detects overlaps and picks but pushes nothing and weighs nothing.
    bool sensor = false;

private:
    PhysicsResult<ColliderId> Build(PhysicsWorld& world, const ShapePlacement& placement,
                                    ColliderDef def) const override;
};

/// A convex polygon of 3 to 8 points.
class PolygonCollider : public Collider
{
public:
    /// Points in the object's own space, in either winding.
    std::vector<Vec2> points;
    /// kg per square world unit.
    float density = 1.0f;
    /// Detects overlaps and picks but pushes nothing and weighs nothing.
    bool sensor = false;

private:
    PhysicsResult<ColliderId> Build(PhysicsWorld& world, const ShapePlacement& placement,
                                    ColliderDef def) const override;
};

/// A ground line on a static or kinematic body, solid on its upper side when its points run
/// from left to right (a mirroring scale keeps the same side solid). Pieces longer than 50 units
/// are split.
class EdgeCollider : public Collider
{
public:
    /// At least 2 points in the object's own space, left to right.
    std::vector<Vec2> points;

private:
    PhysicsResult<ColliderId> Build(PhysicsWorld& world, const ShapePlacement& placement,
                                    ColliderDef def) const override;
};

/// A wheel on a suspension: joins the RigidBody on this object or its nearest ancestor (the car
/// body) to `wheel`, which turns freely about the point where it is when the joint is made and
/// slides along `axis`, held by a spring. Made in OnCreate; it goes when either body goes.
class WheelJoint : public Component
{
public:
    /// The wheel's body.
    Ref<RigidBody> wheel;
    /// Direction of suspension travel in the car body's own frame; need not be of unit length.
    Vec2 axis{0.0f, 1.0f};
    /// Natural frequency of the spring, Hz (0: no spring).
    float frequency = 4.0f;
    /// Damping of the spring, as a fraction of critical damping.
    float dampingRatio = 0.7f;

    /// Makes the joint (both bodies are made first if they do not exist yet).
    void OnCreate() override;
};

/// The physics of the game world: owns the one PhysicsWorld of the run, keeps the bodies of the
/// physics components in step with their objects and steps the world once per fixed step. The
/// app registers it with World::AddSystem and World::SetService, calls Configure on every scene
/// load and keeps it alive until the World is gone (the World frees its objects, and so their
/// bodies, in its destructor).
class PhysicsSystem : public WorldSystem
{
public:
    /// Problems found at run time (a refused shape, a non-finite torque) are warned in `log`.
    explicit PhysicsSystem(Log& log);
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;
    ~PhysicsSystem() override;

    /// Takes a scene's gravity (world units per second squared) and its ignored layer pairs;
    /// every other pair of layers collides. Bodies of objects kept across scenes stay.
    void Configure(const PhysicsSettings& settings);
    /// The low-level world, for what the components do not offer.
    PhysicsWorld& GetPhysicsWorld() { return m_world; }

    /// A new material with this friction (at least 0) and bounciness (0 to 1), made in the
    /// physics world when a collider first uses it. A negative value is taken as 0 and a
    /// non-finite one as the default, with a warning.
    MaterialRef CreateMaterial(float friction, float bounciness = 0.0f);
    /// The material's current friction; an empty material is the world's default.
    float Friction(const MaterialRef& material) const;
    /// Changes the friction for every live collider using the material, contacts already
    /// touching included, and writes it into the material. Negative: taken as 0; non-finite:
    /// ignored; both with a warning.
    void SetFriction(const MaterialRef& material, float friction);

    /// The object whose collider lies under world point `p` on a layer of `layerMask` (bit n for
    /// layer n), sensors included: of several, the one nearest the viewer (smallest world z),
    /// and of those the collider made last. nullptr when none. Objects moved since the last
    /// step are taken where they are now.
    Object* QueryPoint(Vec2 p, std::uint32_t layerMask = 0xFFFFFFFFu);

    /// Draws the bodies of `root` and of every object under it `offset` away from where they
    /// are simulated: from now on each such object sits at its body's place plus `offset`, and
    /// moving the object moves the body to the object's place less `offset`. The bodies do not
    /// move for it, so a car simulated on a ground line of its own is drawn in another lane,
    /// exactly as it would drive there. Replaces an offset set before.
    void SetDrawnOffset(Object& root, Vec2 offset);

    /// Teleports and re-filters what game code changed, steps the world by kStepSeconds and
    /// writes the moving bodies' poses back into their objects.
    void FixedStep() override;
    /// Destroys the object's body, colliders and joints.
    void ObjectFreed(Object& object) override;

private:
    friend class RigidBody;
    friend class Collider;
    friend class WheelJoint;

    // The physics of one object: its own body (its RigidBody's, or the static body its colliders
    // make without one), the colliders on it and the joints it holds.
    struct Tracked
    {
        Object* object = nullptr;
        BodyId body;
        RigidBody* rigidBody = nullptr;
        BodyType type = BodyType::Static;
        // Object::TransformVersion when the body and the object last agreed.
        std::uint64_t version = 0;
        // The object is hidden: its body sleeps and stays where it is.
        bool frozen = false;
        // Where the object is drawn from its body's place (SetDrawnOffset).
        Vec2 drawnOffset;
        std::vector<Collider*> colliders;
        std::vector<JointId> joints;
    };
    struct MaterialSlot
    {
        std::weak_ptr<PhysicsMaterial> owner;
        MaterialId id;
    };

    Tracked& TrackedOf(Object& object);
    BodyId EnsureBody(RigidBody& rigidBody);
    void ChangeBodyType(RigidBody& rigidBody, BodyType type);
    // The body a collider on `object` belongs to, and the object that body follows.
    BodyId OwnerBody(Object& object, Object*& bodyObject);
    void AddCollider(Collider& collider);
    void BuildCollider(Collider& collider);
    void AddJoint(WheelJoint& joint);
    // The world's material of `material`, made now if it is not yet; invalid for the default.
    MaterialId Resolve(const MaterialRef& material);
    // The world's material of `material` if this system made it; invalid otherwise.
    MaterialId Made(const PhysicsMaterial& material) const;
    bool CheckFriction(float& friction);
    void Sync();
    void WriteBack();

    Log& m_log;
    PhysicsWorld m_world;
    // By object id: creation order, so every run treats the bodies in the same order.
    std::map<std::uint64_t, Tracked> m_tracked;
    // PhysicsMaterial::handle is an index into this, plus one.
    std::vector<MaterialSlot> m_materials;
    std::vector<std::pair<int, Tracked*>> m_writeOrder;
};

/// Registers RigidBody, CircleCollider, BoxCollider, PolygonCollider, EdgeCollider and
/// WheelJoint with their fields, and the checks that refuse shapes the physics world would
/// refuse (one line naming the field).
void RegisterPhysicsComponents(ComponentRegistry& registry);

}
