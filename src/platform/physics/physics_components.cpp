/*
 * Ties game objects carrying physics components to a PhysicsWorld. Each component's OnCreate hands
 * it to the PhysicsSystem service, which keeps one record per object id in m_tracked, holding its
 * body, colliders, joints and last seen transform version. A fixed step copies outside changes
 * from objects to bodies, advances the world, then copies moving bodies back to their objects; the
 * stored version tells an outside move from the system's own write. Collider shapes are rebuilt
 * from the object's transform, relative to the object that owns the body. The last part registers
 * the components for content loading, with checks that try shapes in a temporary world.
 */
#include "platform/physics/physics_components.h"

#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace platform {

// Where a collider's shape goes: its body, and the map from the collider object's own space
// into that body's frame (position and rotation of the body's object, no scale).
struct ShapePlacement
{
    const Object& object;
    BodyId body;
    Vec2 bodyPosition;
    float bodyAngle; // degrees

    Vec2 ToBody(Vec2 local) const;
    // Factor of a circle's radius: the larger of the object's world x and y scale.
    float RadiusScale() const;
    // The object's world scale flips the shape (an odd number of negative axes).
    bool Mirrored() const;
};

namespace {

// A positive angle turns x towards y: (1, 0) by 90 degrees gives (0, 1), up to rounding.
Vec2 Rotate(Vec2 v, float degrees)
{
    const float r = degrees / kDegreesPerRadian;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Matches exactly, case included; an empty or unknown name gives nullopt. Callers differ in what
// they do then: EnsureBody warns and keeps the BodyDef default, SetBodyType refuses the change,
// and the content check reports the field.
std::optional<BodyType> ParseBodyType(std::string_view name)
{
    if (name == "dynamic")
        return BodyType::Dynamic;
    if (name == "static")
        return BodyType::Static;
    if (name == "kinematic")
        return BodyType::Kinematic;
    return std::nullopt;
}

// Counts ancestors: a root gives 0, its child 1. Sorting by this number puts a parent ahead of
// everything under it.
int Depth(const Object& object)
{
    int depth = 0;
    for (const Object* o = object.Parent(); o; o = o->Parent())
        ++depth;
    return depth;
}

std::string Describe(const Object& object)
{
    return "\"" + object.Path() + "\"";
}

}

// Goes through world space: the object's full transform first, scale included, then the body's
// placement undone by subtracting its position and turning back by its angle. With the body at
// (10, 0) turned 90 degrees, the world point (10, 2) becomes (0, 2) and then (2, 0).
Vec2 ShapePlacement::ToBody(Vec2 local) const
{
    return Rotate(object.TransformPoint(local) - bodyPosition, -bodyAngle);
}

// A circle has one radius, so uneven scale cannot stretch it into an ellipse. Signs are dropped: a
// scale of (2, -3) gives 3.
float ShapePlacement::RadiusScale() const
{
    const Vec3 s = object.Scale();
    return std::max(std::abs(s.x), std::abs(s.y));
}

// Two negative axes amount to a half turn, not a flip: (-1, 1) is mirrored, (-1, -1) is not.
bool ShapePlacement::Mirrored() const
{
    const Vec3 s = object.Scale();
    return (s.x < 0.0f) != (s.y < 0.0f);
}

// The body may exist by now, since a collider or joint created earlier makes it on demand;
// EnsureBody then only returns it.
void RigidBody::OnCreate()
{
    GetWorld().Service<PhysicsSystem>().EnsureBody(*this);
}

// m_system is set by EnsureBody once the body exists. Until then, or if the body was refused, the
// getters fall back to a plain value and the setters do not reach the world.
Vec2 RigidBody::Velocity() const
{
    return m_system ? m_system->GetPhysicsWorld().GetLinearVelocity(m_body) : Vec2{};
}

bool RigidBody::Awake() const
{
    return m_system && m_system->GetPhysicsWorld().IsAwake(m_body);
}

void RigidBody::SetVelocity(Vec2 velocity)
{
    if (m_system)
        m_system->GetPhysicsWorld().SetLinearVelocity(m_body, velocity);
}

float RigidBody::AngularVelocity() const
{
    return m_system ? m_system->GetPhysicsWorld().GetAngularVelocity(m_body) : 0.0f;
}

void RigidBody::SetAngularVelocity(float degreesPerSecond)
{
    if (m_system)
        m_system->GetPhysicsWorld().SetAngularVelocity(m_body, degreesPerSecond);
}

// With a body this is the world's figure, which can differ from the mass field: EnsureBody passes
// the field on only when it is above 0.
float RigidBody::Mass() const
{
    return m_system ? m_system->GetPhysicsWorld().GetMass(m_body) : mass;
}

void RigidBody::SetMass(float kg)
{
    // Stricter than the content check, which also accepts 0: here the mass must be finite and
    // above 0. EnsureBody later applies the stored value.
    if (!m_system) {
        // Taken when the body is made.
        if (std::isfinite(kg) && kg > 0.0f)
            mass = kg;
        else
            GetWorld().GetLog().Warn(Describe(Owner()) + ": refused a mass of " + FormatFloat(kg) +
                                     " kg");
        return;
    }
    // The result is read back instead of assumed, so the field keeps its earlier value after a
    // refusal. A NaN compares unequal to everything and so never reaches the field.
    PhysicsWorld& world = m_system->GetPhysicsWorld();
    world.SetMass(m_body, kg);
    // The world refuses a bad mass and ignores one for a body that is not dynamic.
    if (world.GetMass(m_body) == kg)
        mass = kg;
}

// Parses before storing, so a refused name leaves both the field and the body as they were.
// Without a body the name is only stored, and EnsureBody reads it when it makes one.
void RigidBody::SetBodyType(std::string_view type)
{
    const auto parsed = ParseBodyType(type);
    if (!parsed) {
        GetWorld().GetLog().Warn(Describe(Owner()) + ": refused the body type \"" +
                                 std::string(type) + "\"");
        return;
    }
    bodyType = type;
    if (m_system)
        m_system->ChangeBodyType(*this, *parsed);
}

// Torque and force given before the body exists are dropped, not kept for later.
void RigidBody::AddTorque(float torque)
{
    if (m_system)
        m_system->GetPhysicsWorld().AddTorque(m_body, torque);
}

void RigidBody::AddForce(Vec2 force)
{
    if (m_system)
        m_system->GetPhysicsWorld().AddForce(m_body, force);
}

// The shape is built at once, which can also create the body of a RigidBody whose own OnCreate has
// not run yet.
void Collider::OnCreate()
{
    GetWorld().Service<PhysicsSystem>().AddCollider(*this);
}

// Swaps the material on the existing shape without rebuilding it. A null reference resolves to an
// invalid id, which is replaced by the world's default material.
void Collider::SetMaterial(MaterialRef newMaterial)
{
    material = std::move(newMaterial);
    // Not registered yet: the stored reference is enough, because BuildCollider resolves it.
    if (!m_system)
        return;
    PhysicsWorld& world = m_system->GetPhysicsWorld();
    const MaterialId id = m_system->Resolve(material);
    world.SetColliderMaterial(m_id, id.IsValid() ? id : world.DefaultMaterial());
}

// The def arrives with material, layer, user value and pick depth filled in by BuildCollider; only
// density and sensor are added here. The radius takes a single scale factor while the offset goes
// through the whole transform: a radius of 0.5 at scale (2, 3) becomes 1.5.
PhysicsResult<ColliderId>
CircleCollider::Build(PhysicsWorld& world, const ShapePlacement& placement, ColliderDef def) const
{
    def.density = density;
    def.sensor = sensor;
    return world.AddCircle(placement.body, radius * placement.RadiusScale(),
                           placement.ToBody(offset), def);
}

PhysicsResult<ColliderId> BoxCollider::Build(PhysicsWorld& world, const ShapePlacement& placement,
                                             ColliderDef def) const
{
    def.density = density;
    def.sensor = sensor;
    // Corners through the object's transform, so that any scale and parent rotation applies.
    const Vec2 half = size * 0.5f;
    const std::array<Vec2, 4> corners = {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y},
                                         Vec2{half.x, half.y}, Vec2{-half.x, half.y}};
    std::array<Vec2, 4> shape;
    // The order matters: the corner turns about the box's own centre, then moves by the offset,
    // then passes through the object's transform. For a size of (2, 1) and an angle of 90, the
    // corner (-1, -0.5) first becomes (0.5, -1).
    for (std::size_t i = 0; i < corners.size(); ++i)
        shape[i] = placement.ToBody(offset + Rotate(corners[i], angle));
    return world.AddPolygon(placement.body, shape, def);
}

PhysicsResult<ColliderId>
PolygonCollider::Build(PhysicsWorld& world, const ShapePlacement& placement, ColliderDef def) const
{
    def.density = density;
    def.sensor = sensor;
    std::vector<Vec2> shape;
    for (Vec2 p : points)
        shape.push_back(placement.ToBody(p));
    return world.AddPolygon(placement.body, shape, def);
}

// Density and sensor are not set, so the def's own values stand. As an example of the reversal
// below, a line from (0, 0) to (1, 0) is solid above; flipped in x it runs to (-1, 0) and would be
// solid below, while running it from (-1, 0) to (0, 0) keeps the solid side above.
PhysicsResult<ColliderId> EdgeCollider::Build(PhysicsWorld& world, const ShapePlacement& placement,
                                              ColliderDef def) const
{
    std::vector<Vec2> line;
    for (Vec2 p : points)
        line.push_back(placement.ToBody(p));
    // The world makes the left of the line's direction solid: a mirrored line runs backwards.
    if (placement.Mirrored())
        std::reverse(line.begin(), line.end());
    return world.AddChain(placement.body, line, def);
}

// Runs once, with no later retry, so the wheel reference must already resolve here. The two bodies
// need not exist yet, as AddJoint makes them.
void WheelJoint::OnCreate()
{
    GetWorld().Service<PhysicsSystem>().AddJoint(*this);
}

PhysicsSystem::PhysicsSystem(Log& log) : m_log(log)
{
    // The handler keeps this pointer, so the system must stay at the same address for as long as
    // m_world can call it.
    m_world.SetRefusalHandler(
        [this](std::string_view why) { m_log.Warn("physics: " + std::string(why)); });
}

PhysicsSystem::~PhysicsSystem() = default;

// May be called again with other settings: the table starts from "everything collides" each time,
// so a pair no longer listed collides again.
void PhysicsSystem::Configure(const PhysicsSettings& settings)
{
    // The world's own gravity, not a force per body: it pulls a body from the first sub-step
    // it moves in and never wakes one parked at the line.
    m_world.SetGravity(settings.gravity);
    // One word per layer: bit b of collide[a] says whether layers a and b collide.
    std::array<std::uint32_t, kLayerCount> collide;
    collide.fill(0xFFFFFFFFu);
    for (const auto& [a, b] : settings.ignoredPairs) {
        // Must come before the shifts and array accesses below, which are undefined for an index
        // out of range. Only the bad pair is skipped; the rest still apply.
        if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
            m_log.Warn("physics: refused the layer pair " + std::to_string(a) + ", " +
                       std::to_string(b) + " (layers are 0 to 31)");
            continue;
        }
        // Both directions are cleared because the loop below reads only b >= a. For a pair written
        // as (5, 3), it is the second line, clearing bit 3... of the lower layer's word for the
        // higher one, that the loop sees.
        collide[a] &= ~(1u << b);
        collide[b] &= ~(1u << a);
    }
    // Only the pairs that change: each change re-filters the colliders of both layers.
    for (int a = 0; a < kLayerCount; ++a) {
        // Starting at a visits each unordered pair once and includes a layer against itself.
        for (int b = a; b < kLayerCount; ++b) {
            const bool wanted = (collide[a] >> b & 1u) != 0;
            if (m_world.GetLayerCollision(a, b) != wanted)
                m_world.SetLayerCollision(a, b, wanted);
        }
    }
}

// Works on the caller's variable. False means the value is refused and left untouched; a negative
// value becomes 0 and is accepted, so -0.5 returns true with friction at 0. There is no upper
// limit.
bool PhysicsSystem::CheckFriction(float& friction)
{
    if (!std::isfinite(friction)) {
        m_log.Warn("physics: refused a non-finite friction");
        return false;
    }
    if (friction < 0.0f) {
        m_log.Warn("physics: a friction of " + FormatFloat(friction) + " is taken as 0");
        friction = 0.0f;
    }
    return true;
}

// Makes only the shared description. The world's counterpart is created by Resolve when a collider
// first needs it.
MaterialRef PhysicsSystem::CreateMaterial(float friction, float bounciness)
{
    auto material = std::make_shared<PhysicsMaterial>();
    // CheckFriction runs before the chosen branch reads friction, so a negative argument is
    // already 0 when it is stored. A non-finite one gives the PhysicsMaterial default.
    material->friction = CheckFriction(friction) ? friction : PhysicsMaterial{}.friction;
    if (std::isfinite(bounciness) && bounciness >= 0.0f && bounciness <= 1.0f) {
        material->bounciness = bounciness;
    } else {
        m_log.Warn("physics: a bounciness of " + FormatFloat(bounciness) +
                   " is outside 0 to 1; the material does not bounce");
    }
    return material;
}

// A null reference stands for the world's default material.
float PhysicsSystem::Friction(const MaterialRef& material) const
{
    return material ? material->friction : m_world.GetFriction(m_world.DefaultMaterial());
}

void PhysicsSystem::SetFriction(const MaterialRef& material, float friction)
{
    assert(material && "the default material's friction is fixed");
    // Repeats the assert's condition because asserts vanish when NDEBUG is defined.
    if (!material || !CheckFriction(friction))
        return;
    // Stored even when the world has no counterpart yet: Resolve reads this field when it creates
    // one. If there is one, it is updated directly, with no collider rebuilt.
    material->friction = friction;
    if (const MaterialId id = Made(*material); id.IsValid())
        m_world.SetFriction(id, friction);
}

// Looks up this system's world material without creating it. A handle is a slot index plus one, so
// 0 means none and 3 means m_materials[2].
MaterialId PhysicsSystem::Made(const PhysicsMaterial& material) const
{
    if (material.handle == 0 || material.handle > m_materials.size())
        return {};
    // The owner's address is compared because a slot can have passed to another material. An
    // expired owner locks to null, which never matches.
    const MaterialSlot& slot = m_materials[material.handle - 1];
    // The handle may be another system's (a material shared by two worlds in tests).
    return slot.owner.lock().get() == &material ? slot.id : MaterialId{};
}

// Finds or creates the world's counterpart of a material. Null gives an invalid id, leaving the
// choice of a fallback to the caller.
MaterialId PhysicsSystem::Resolve(const MaterialRef& material)
{
    if (!material)
        return {};
    if (const MaterialId id = Made(*material); id.IsValid())
        return id;
    // A material nobody holds any more gives its slot to this one.
    auto slot = std::find_if(m_materials.begin(), m_materials.end(),
                             [](const MaterialSlot& s) { return s.owner.expired(); });
    // The table grows only while every slot's owner is still alive. A reused slot first gives up
    // its old world material, since its id is overwritten below.
    if (slot == m_materials.end()) {
        m_materials.emplace_back();
        slot = m_materials.end() - 1;
    } else {
        m_world.DestroyMaterial(slot->id);
    }
    // The slot holds a weak reference, so the table does not keep a material alive; expiry is what
    // marks a slot as free.
    slot->owner = material;
    slot->id = m_world.CreateMaterial(material->friction, material->bounciness);
    material->handle = static_cast<std::uint32_t>(slot - m_materials.begin()) + 1;
    return slot->id;
}

// Makes the record on first use, so asking for one is enough to start tracking the object.
// ObjectFreed must remove it before the stored pointer goes stale.
PhysicsSystem::Tracked& PhysicsSystem::TrackedOf(Object& object)
{
    Tracked& tracked = m_tracked[object.Id()];
    tracked.object = &object;
    return tracked;
}

// Returns the component's body, creating it on the first call. OnCreate, OwnerBody and AddJoint
// all come through here, so components can be created in any order.
BodyId PhysicsSystem::EnsureBody(RigidBody& rigidBody)
{
    if (m_world.HasBody(rigidBody.m_body))
        return rigidBody.m_body;
    Object& object = rigidBody.Owner();
    Tracked& tracked = TrackedOf(object);
    // This record already belongs to another RigidBody. The newcomer gets no body and no m_system,
    // so its setters leave the world alone.
    if (tracked.rigidBody) {
        m_log.Warn(Describe(object) + ": a second RigidBody on the object is ignored");
        return {};
    }
    BodyDef def;
    if (const auto type = ParseBodyType(rigidBody.bodyType))
        def.type = *type;
    else
        m_log.Warn(Describe(object) + ": unknown body type \"" + rigidBody.bodyType +
                   "\"; the body is dynamic");
    def.position = object.Position().XY();
    def.angle = object.Rotation();
    def.linearDamping = rigidBody.linearDamping;
    def.angularDamping = rigidBody.angularDamping;
    def.gravityScale = rigidBody.gravityScale;
    def.fixedRotation = rigidBody.fixedRotation;
    const BodyId body = m_world.CreateBody(def);
    // Nothing has been recorded at this point, so a later call tries again.
    if (!body.IsValid()) {
        m_log.Warn(Describe(object) + ": the physics world refused the rigid body");
        return {};
    }
    // With a mass of 0 the world's own figure is left in place.
    if (rigidBody.mass > 0.0f)
        m_world.SetMass(body, rigidBody.mass);
    // Colliders made before the RigidBody sit on the object's static body: they move over.
    const BodyId previous = tracked.body;
    // These assignments must precede the rebuild below: BuildCollider comes back into EnsureBody
    // through OwnerBody, and without m_body set it would create a second body. The old id is saved
    // above because tracked.body is overwritten here.
    rigidBody.m_system = this;
    rigidBody.m_body = body;
    tracked.body = body;
    tracked.rigidBody = &rigidBody;
    tracked.type = def.type;
    // Marks the current transform as known, so the next Sync does not take it for an outside move.
    tracked.version = object.TransformVersion();
    if (m_world.HasBody(previous)) {
        m_world.DestroyBody(previous);
        for (Collider* collider : tracked.colliders)
            BuildCollider(*collider);
    }
    return body;
}

// Finds the body a collider attaches to: that of the nearest RigidBody on the object or above it,
// else a static body on the object itself. bodyObject receives the object whose frame the shape is
// expressed in. The returned id is invalid if EnsureBody could not supply a body.
BodyId PhysicsSystem::OwnerBody(Object& object, Object*& bodyObject)
{
    for (Object* o = &object; o; o = o->Parent()) {
        if (RigidBody* rigidBody = o->Get<RigidBody>()) {
            bodyObject = o;
            return EnsureBody(*rigidBody);
        }
    }
    Tracked& tracked = TrackedOf(object);
    // Made once and shared by the object's colliders. The record has no rigidBody, so WriteBack
    // passes over it.
    if (!m_world.HasBody(tracked.body)) {
        tracked.body = m_world.CreateBody({.type = BodyType::Static,
                                           .position = object.Position().XY(),
                                           .angle = object.Rotation()});
        tracked.type = BodyType::Static;
        tracked.version = object.TransformVersion();
    }
    bodyObject = &object;
    return tracked.body;
}

// The type copied into the record has to follow the world's, because WriteBack uses it to leave
// out static bodies.
void PhysicsSystem::ChangeBodyType(RigidBody& rigidBody, BodyType type)
{
    m_world.SetBodyType(rigidBody.m_body, type);
    TrackedOf(rigidBody.Owner()).type = type;
}

void PhysicsSystem::AddCollider(Collider& collider)
{
    collider.m_system = this;
    // Listed before building, so a collider that is hidden or refused now is still found by Sync
    // and can be built later.
    TrackedOf(collider.Owner()).colliders.push_back(&collider);
    BuildCollider(collider);
}

// Replaces the collider's shape from scratch. Used at creation, when a RigidBody takes over the
// object's colliders, and when Sync sees visibility or layer change.
void PhysicsSystem::BuildCollider(Collider& collider)
{
    Object& object = collider.Owner();
    m_world.DestroyCollider(collider.m_id);
    // Cleared at once, so each early return below leaves the collider plainly without a shape.
    collider.m_id = {};
    // Recorded before the early returns: Sync compares against these, and stale values would make
    // it rebuild a hidden collider on every step.
    collider.m_builtLayer = object.Layer();
    collider.m_builtShown = object.Active();
    if (!collider.m_builtShown)
        return;
    Object* bodyObject = nullptr;
    const BodyId body = OwnerBody(object, bodyObject);
    if (!body.IsValid())
        return;
    // Both placements come from objects, not from the world's body, so a drawn offset that has
    // moved both cancels out in ToBody.
    const ShapePlacement placement{object, body, bodyObject->Position().XY(),
                                   bodyObject->Rotation()};
    // The object's id travels as the user value; QueryPoint uses it to get from a hit back to the
    // object.
    const ColliderDef def{.material = Resolve(collider.material),
                          .layer = object.Layer(),
                          .userValue = object.Id(),
                          .pickDepth = object.Position().z};
    PhysicsResult<ColliderId> result = collider.Build(m_world, placement, def);
    // A refused shape is not fatal: the collider stays listed with an invalid id until something
    // triggers another build.
    if (!result.id.IsValid())
        m_log.Warn(Describe(object) + ": a collider is left out: " + result.reason);
    collider.m_id = result.id;
}

void PhysicsSystem::AddJoint(WheelJoint& joint)
{
    Object& object = joint.Owner();
    RigidBody* car = nullptr;
    // Stops at the nearest RigidBody, the joint's own object included.
    for (Object* o = &object; o && !car; o = o->Parent())
        car = o->Get<RigidBody>();
    RigidBody* wheel = joint.wheel.Get();
    if (!car || !wheel) {
        m_log.Warn(Describe(object) + ": a wheel joint needs a RigidBody on its object or above "
                                      "it, and a wheel");
        return;
    }
    WheelJointDef def;
    // Makes either body if its component has not been created yet.
    def.bodyA = EnsureBody(*car);
    def.bodyB = EnsureBody(*wheel);
    // The anchor is the wheel object's position. The axis is given in the car's space and turned
    // with it: (0, 1) on a car rotated by 90 degrees becomes (-1, 0).
    def.anchor = wheel->Owner().Position().XY();
    def.axis = Rotate(joint.axis, car->Owner().Rotation());
    def.frequency = joint.frequency;
    def.dampingRatio = joint.dampingRatio;
    const PhysicsResult<JointId> result = m_world.CreateWheelJoint(def);
    // Kept in the record of the object carrying the joint, so freeing that object removes it.
    if (result.id.IsValid())
        TrackedOf(object).joints.push_back(result.id);
    else
        m_log.Warn(Describe(object) + ": the wheel joint is left out: " + result.reason);
}

// Carries outside changes from objects to the world: visibility, transforms and layers. Calling it
// again with nothing changed moves no body and rebuilds no collider.
void PhysicsSystem::Sync()
{
    for (auto& [id, tracked] : m_tracked) {
        Object& object = *tracked.object;
        const bool shown = object.Active();
        if (m_world.HasBody(tracked.body)) {
            if (!shown) {
                // Asleep, a body neither falls nor drifts; re-put to sleep in case a joint or a
                // force woke it.
                m_world.SetAwake(tracked.body, false);
                tracked.frozen = true;
            } else if (tracked.frozen || object.TransformVersion() != tracked.version) {
                // Objects are drawn at the body's position plus drawnOffset, so the offset comes
                // off again here: an object at x 5.5 with an offset of 0.5 puts its body at 5.
                // Without this, each outside move would push the offset into the simulation.
                m_world.SetPosition(tracked.body, object.Position().XY() - tracked.drawnOffset);
                m_world.SetAngle(tracked.body, object.Rotation());
                // Needed after hiding, which put the body to sleep, and after a move, which may
                // leave a resting body without support.
                m_world.SetAwake(tracked.body, true);
                tracked.version = object.TransformVersion();
                tracked.frozen = false;
            }
        }
        // A layer change on a hidden object is left alone, as it has no shape; the rebuild on
        // showing picks up the new layer.
        for (Collider* collider : tracked.colliders)
            if (collider->m_builtShown != shown ||
                (shown && collider->m_builtLayer != object.Layer()))
                BuildCollider(*collider);
    }
}

// Carries the step's results from bodies to objects. Left out are static bodies, bodies without a
// RigidBody and frozen ones, whose objects stay where they were put.
void PhysicsSystem::WriteBack()
{
    // Parents first: writing a parent moves its children's objects, which are written after.
    m_writeOrder.clear();
    for (auto& [id, tracked] : m_tracked)
        if (tracked.rigidBody && tracked.type != BodyType::Static && !tracked.frozen &&
            m_world.HasBody(tracked.body))
            m_writeOrder.push_back({Depth(*tracked.object), &tracked});
    // By depth, then in creation order; a sort in place, since a stable sort borrows memory on
    // every step.
    std::sort(m_writeOrder.begin(), m_writeOrder.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : a.second->object->Id() < b.second->object->Id();
    });
    for (const auto& [depth, tracked] : m_writeOrder) {
        Object& object = *tracked->object;
        const Vec2 p = m_world.GetPosition(tracked->body) + tracked->drawnOffset;
        // The world is two-dimensional, so the object's own z is kept.
        object.SetPosition({p.x, p.y, object.Position().z});
        object.SetRotation(m_world.GetAngle(tracked->body));
        // Read after both writes, so that Sync does not mistake them for an outside move.
        tracked->version = object.TransformVersion();
    }
}

// Shifts where root and the tracked objects under it are drawn, while their bodies stay put. The
// offset replaces the earlier one, and unlike WriteBack this includes static bodies.
void PhysicsSystem::SetDrawnOffset(Object& root, Vec2 offset)
{
    // True for root itself as well as for its descendants.
    auto under = [&root](const Object* object) {
        for (; object; object = object->Parent())
            if (object == &root)
                return true;
        return false;
    };
    // Shares the scratch list with WriteBack; each use clears it first, so nothing carries over
    // between them.
    m_writeOrder.clear();
    for (auto& [id, tracked] : m_tracked) {
        if (!under(tracked.object) || !m_world.HasBody(tracked.body))
            continue;
        tracked.drawnOffset = offset;
        m_writeOrder.push_back({Depth(*tracked.object), &tracked});
    }
    // Parents first, as the steps write them: moving a parent moves the objects under it.
    std::sort(m_writeOrder.begin(), m_writeOrder.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : a.second->object->Id() < b.second->object->Id();
    });
    for (const auto& [depth, tracked] : m_writeOrder) {
        Object& object = *tracked->object;
        // Starts from the body's position, not the object's, so repeated calls do not add up:
        // offsets of 1 and then 2 end at 2.
        const Vec2 p = m_world.GetPosition(tracked->body) + offset;
        object.SetPosition({p.x, p.y, object.Position().z});
        // Without the new version, Sync would see a move and reposition and wake the body.
        tracked->version = object.TransformVersion();
    }
}

void PhysicsSystem::FixedStep()
{
    // Must come before the step: WriteBack would otherwise overwrite a move made since the last
    // step with the body's old position.
    Sync();
    m_world.Step(kStepSeconds);
    WriteBack();
}

// Must run while the object's collider components still exist, because their ids are read here.
// Joints go first, then shapes, then the body they depend on. An object that was never tracked is
// ignored.
void PhysicsSystem::ObjectFreed(Object& object)
{
    const auto it = m_tracked.find(object.Id());
    if (it == m_tracked.end())
        return;
    Tracked& tracked = it->second;
    for (JointId joint : tracked.joints)
        m_world.DestroyJoint(joint);
    for (Collider* collider : tracked.colliders)
        m_world.DestroyCollider(collider->m_id);
    m_world.DestroyBody(tracked.body);
    m_tracked.erase(it);
}

Object* PhysicsSystem::QueryPoint(Vec2 p, std::uint32_t layerMask)
{
    // Brings in moves, hiding and layer changes made since the last step, so the pick matches the
    // objects as they are now.
    Sync();
    // Depths are refreshed here rather than every step: only a pick needs them.
    for (auto& [id, tracked] : m_tracked)
        for (Collider* collider : tracked.colliders)
            m_world.SetPickDepth(collider->m_id, tracked.object->Position().z);
    const ColliderId hit = m_world.QueryPoint(p, layerMask);
    if (!hit.IsValid())
        return nullptr;
    // Turns the hit's user value back into its object; null means nothing was hit or the id is no
    // longer tracked.
    const auto it = m_tracked.find(m_world.GetUserValue(hit));
    return it == m_tracked.end() ? nullptr : it->second.object;
}

namespace {

// Content checks. The field codecs have already reported values of the wrong kind, so these
// readers skip them silently (false) and leave absent fields at their defaults (true).
bool ReadNumber(const ContentNode& fields, std::string_view key, float& out)
{
    const ContentNode* n = fields.Get(key);
    if (!n)
        return true;
    if (!n->IsNumber())
        return false;
    const double d = n->AsNumber();
    // Checked before the cast, since converting a double beyond the float range is undefined: 1e39
    // is finite as a double but refused here. On false, out is unchanged.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<float>(d);
    return true;
}

bool ReadPoint(const ContentNode& n, Vec2& out)
{
    if (!n.IsArray() || n.Size() != 2)
        return false;
    // Collected apart, so a bad second number does not leave out half written.
    float xy[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const ContentNode& c = n.At(i);
        if (!c.IsNumber() || !std::isfinite(c.AsNumber()) ||
            std::abs(c.AsNumber()) > std::numeric_limits<float>::max())
            return false;
        xy[i] = static_cast<float>(c.AsNumber());
    }
    out = {xy[0], xy[1]};
    return true;
}

bool ReadPoint(const ContentNode& fields, std::string_view key, Vec2& out)
{
    const ContentNode* n = fields.Get(key);
    return !n || ReadPoint(*n, out);
}

// Unlike the single readers, a failure can leave out partly filled, so callers must drop it when
// this returns false.
bool ReadPoints(const ContentNode& fields, std::string_view key, std::vector<Vec2>& out)
{
    const ContentNode* n = fields.Get(key);
    if (!n)
        return true;
    if (!n->IsArray())
        return false;
    out.assign(n->Size(), Vec2{});
    for (std::size_t i = 0; i < n->Size(); ++i)
        if (!ReadPoint(n->At(i), out[i]))
            return false;
    return true;
}

// A throwaway world to try a shape in: what it refuses, the game's world would refuse too.
struct Probe
{
    // Must be declared before body, whose initialiser uses it: members are initialised in order of
    // declaration.
    PhysicsWorld world{{0.0f, 0.0f}};
    BodyId body = world.CreateBody({.type = BodyType::Static});
};

// Reports a refusal on the field that caused it; an absent field keeps its valid default.
void Blame(const ContentNode& fields, std::string_view key, const PhysicsResult<ColliderId>& r)
{
    const ContentNode* n = fields.Get(key);
    if (n && !r.id.IsValid())
        n->Problem(r.reason);
}

// Tries each field alone with the others at valid values, so that a refusal can be pinned on one
// field. A field that cannot be read ends the check before any shape is tried.
void CheckCircle(const ContentNode& fields, const DefLookup&)
{
    const CircleCollider defaults;
    float radius = defaults.radius;
    Vec2 offset = defaults.offset;
    float density = defaults.density;
    if (!ReadNumber(fields, "radius", radius) || !ReadPoint(fields, "offset", offset) ||
        !ReadNumber(fields, "density", density))
        return;
    Probe p;
    Blame(fields, "radius", p.world.AddCircle(p.body, radius, {}));
    Blame(fields, "offset", p.world.AddCircle(p.body, defaults.radius, offset));
    Blame(fields, "density", p.world.AddCircle(p.body, defaults.radius, {}, {.density = density}));
}

void CheckBox(const ContentNode& fields, const DefLookup&)
{
    const BoxCollider defaults;
    Vec2 size = defaults.size;
    Vec2 offset = defaults.offset;
    float density = defaults.density;
    if (!ReadPoint(fields, "size", size) || !ReadPoint(fields, "offset", offset) ||
        !ReadNumber(fields, "density", density))
        return;
    const Vec2 half = defaults.size * 0.5f;
    Probe p;
    // AddBox takes half extents, hence the halved size.
    Blame(fields, "size", p.world.AddBox(p.body, size * 0.5f, {}, 0.0f));
    Blame(fields, "offset", p.world.AddBox(p.body, half, offset, 0.0f));
    Blame(fields, "density", p.world.AddBox(p.body, half, {}, 0.0f, {.density = density}));
}

void CheckPolygon(const ContentNode& fields, const DefLookup&)
{
    std::vector<Vec2> points;
    float density = PolygonCollider{}.density;
    // Without points there is no shape to try; registration marks the field as required.
    if (!fields.Get("points") || !ReadPoints(fields, "points", points) ||
        !ReadNumber(fields, "density", density))
        return;
    Probe p;
    Blame(fields, "points", p.world.AddPolygon(p.body, points));
    // Density is tried on a plain circle, so faulty points are not reported a second time as a
    // density problem.
    Blame(fields, "density", p.world.AddCircle(p.body, 1.0f, {}, {.density = density}));
}

void CheckEdge(const ContentNode& fields, const DefLookup&)
{
    std::vector<Vec2> points;
    if (!fields.Get("points") || !ReadPoints(fields, "points", points))
        return;
    Probe p;
    Blame(fields, "points", p.world.AddChain(p.body, points));
}

void CheckRigidBody(const ContentNode& fields, const DefLookup&)
{
    if (const ContentNode* n = fields.Get("bodyType");
        n && n->IsString() && !ParseBodyType(n->AsString()))
        n->Expected("\"dynamic\", \"static\" or \"kinematic\"");
    const RigidBody defaults;
    float mass = defaults.mass;
    // An absent field passes with its default, so that default must stay within the range:
    // otherwise Get would return null here.
    if (ReadNumber(fields, "mass", mass) && !(mass >= 0.0f && mass <= 1.0e9f))
        fields.Get("mass")->Expected("a mass from 0 to 1e9 kg");
    for (const char* key : {"linearDamping", "angularDamping"}) {
        // Starts at 0, which is valid, so an absent key is never reported.
        float damping = 0.0f;
        if (ReadNumber(fields, key, damping) && damping < 0.0f)
            fields.Get(key)->Expected("a damping of at least 0 per second");
    }
}

void CheckWheelJoint(const ContentNode& fields, const DefLookup&)
{
    const WheelJoint defaults;
    Vec2 axis = defaults.axis;
    // Only the direction has to be usable, not its length: (0, 2) passes and (0, 0) is refused.
    // The default must pass too, since the field is looked up again to report it.
    if (ReadPoint(fields, "axis", axis) && !(axis.Length() > 1.0e-6f))
        fields.Get("axis")->Expected("a direction of suspension travel");
    float frequency = defaults.frequency;
    if (ReadNumber(fields, "frequency", frequency) && frequency < 0.0f)
        fields.Get("frequency")->Expected("a frequency of at least 0 Hz");
    float dampingRatio = defaults.dampingRatio;
    if (ReadNumber(fields, "dampingRatio", dampingRatio) && dampingRatio < 0.0f)
        fields.Get("dampingRatio")->Expected("a damping ratio of at least 0");
}

}

// The names given here are the content keys. The check functions look up the same strings, so
// renaming a field means changing both.
void RegisterPhysicsComponents(ComponentRegistry& registry)
{
    registry.Register<RigidBody>("RigidBody")
        .Field("bodyType", &RigidBody::bodyType)
        .Field("mass", &RigidBody::mass)
        .Field("linearDamping", &RigidBody::linearDamping)
        .Field("angularDamping", &RigidBody::angularDamping)
        .Field("gravityScale", &RigidBody::gravityScale)
        .Field("fixedRotation", &RigidBody::fixedRotation)
        .Check(CheckRigidBody);
    // `material` is a member of Collider: its type is named so that it binds to each kind.
    registry.Register<CircleCollider>("CircleCollider")
        .Field("radius", &CircleCollider::radius)
        .Field("offset", &CircleCollider::offset)
        .Field<MaterialRef>("material", &CircleCollider::material)
        .Field("density", &CircleCollider::density)
        .Field("sensor", &CircleCollider::sensor)
        .Check(CheckCircle);
    registry.Register<BoxCollider>("BoxCollider")
        .Field("size", &BoxCollider::size)
        .Field("offset", &BoxCollider::offset)
        .Field("angle", &BoxCollider::angle)
        .Field<MaterialRef>("material", &BoxCollider::material)
        .Field("density", &BoxCollider::density)
        .Field("sensor", &BoxCollider::sensor)
        .Check(CheckBox);
    registry.Register<PolygonCollider>("PolygonCollider")
        .Field("points", &PolygonCollider::points)
        .Required()
        .Field<MaterialRef>("material", &PolygonCollider::material)
        .Field("density", &PolygonCollider::density)
        .Field("sensor", &PolygonCollider::sensor)
        .Check(CheckPolygon);
    // Offers no density or sensor, matching EdgeCollider::Build, which passes neither on.
    registry.Register<EdgeCollider>("EdgeCollider")
        .Field("points", &EdgeCollider::points)
        .Required()
        .Field<MaterialRef>("material", &EdgeCollider::material)
        .Check(CheckEdge);
    registry.Register<WheelJoint>("WheelJoint")
        .Field("wheel", &WheelJoint::wheel)
        .Required()
        .Field("axis", &WheelJoint::axis)
        .Field("frequency", &WheelJoint::frequency)
        .Field("dampingRatio", &WheelJoint::dampingRatio)
        .Check(CheckWheelJoint);
}

}
