/*
 * Implements the scene tree: parent links, active flags, 2D transforms, component attachment and
 * references to objects. Only local transforms are stored; world values are worked out by walking
 * up the parents, and world setters convert back before storing. Changes to a transform, layer or
 * parent raise version counters down the subtree, while changes that make an object active are
 * passed to the world. Components get their owner and class number on attachment, before their
 * creation hook runs.
 */
#include "platform/core/object.h"

#include "platform/core/object_def.h"
#include "platform/core/world.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace platform {

// Numbers start at 1, leaving 0 for a component that is not attached yet. The size is read before
// the insertion, so the first class gets 0 + 1 = 1, and a class already listed keeps its number.
std::uint32_t detail::ClassIndex(const std::type_info& type)
{
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::uint32_t> indices;
    const std::lock_guard lock(mutex);
    return indices.try_emplace(type, static_cast<std::uint32_t>(indices.size() + 1)).first->second;
}

namespace {

Vec2 Rotate(Vec2 v, float degrees)
{
    const float r = degrees / kDegreesPerRadian;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float SafeDiv(float a, float b)
{
    return b == 0.0f ? 0.0f : a / b;
}

}

World& Component::GetWorld() const
{
    return m_owner->GetWorld();
}

void Component::StartRoutine(Routine routine)
{
    m_owner->StartRoutine(std::move(routine));
}

Object::Object(World& world, std::uint64_t id) : m_world(&world), m_id(id) {}

Object::~Object() = default;

void Object::SetLayer(int layer)
{
    assert(layer >= 0 && layer < 32);
    if (PutOnLayer(layer))
        TouchTransform();
}

bool Object::PutOnLayer(int layer)
{
    bool changed = m_layer != layer;
    m_layer = layer;
    // The child call stands left of ||, so a change already found cannot short-circuit it and
    // leave later children on the old layer.
    for (Object* child : m_children)
        changed = child->PutOnLayer(layer) || changed;
    return changed;
}

bool Object::Active() const
{
    for (const Object* o = this; o; o = o->m_parent)
        if (!o->m_activeSelf)
            return false;
    return true;
}

void Object::SetActive(bool active)
{
    if (active == m_activeSelf)
        return;
    m_activeSelf = active;
    m_world->Changed();
    // Under an inactive parent the flag alone does not make the object active, so the world is not
    // told.
    if (active && Active())
        m_world->Activated(*this);
}

void Object::Destroy()
{
    MarkDestroyed();
    m_world->Marked();
}

void Object::MarkDestroyed()
{
    m_destroyed = true;
    for (Object* child : m_children)
        child->MarkDestroyed();
}

void Object::KeepAcrossScenes()
{
    // Only a root object can survive a load; a child goes with its parent.
    SetParent(nullptr);
    m_keepAcrossScenes = true;
}

void Object::TouchTransform()
{
    ++m_transformVersion;
    for (Object* child : m_children)
        child->TouchTransform();
}

void Object::SetLocalPosition(Vec3 p)
{
    m_localPosition = p;
    TouchTransform();
}

void Object::SetLocalRotation(float degrees)
{
    m_localRotation = degrees;
    TouchTransform();
}

void Object::SetLocalScale(Vec3 s)
{
    m_localScale = s;
    TouchTransform();
}

Vec2 Object::TransformPoint(Vec2 local) const
{
    // Scale, then rotation, then offset, then the parent's own mapping. With scale 2, rotation 90
    // and position (3, 0), local (1, 0) becomes (2, 0), (0, 2) and finally (3, 2).
    Vec2 p{local.x * m_localScale.x, local.y * m_localScale.y};
    p = Rotate(p, m_localRotation);
    p = p + m_localPosition.XY();
    return m_parent ? m_parent->TransformPoint(p) : p;
}

Vec2 Object::InverseTransformPoint(Vec2 world) const
{
    // Undoes TransformPoint in reverse, outermost parent first: (3, 2) in the example there goes
    // back through (0, 2) and (2, 0) to (1, 0). An axis with scale 0 yields 0 instead of a
    // division by zero.
    Vec2 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    p = Rotate(p - m_localPosition.XY(), -m_localRotation);
    return {SafeDiv(p.x, m_localScale.x), SafeDiv(p.y, m_localScale.y)};
}

Vec3 Object::Position() const
{
    if (!m_parent)
        return m_localPosition;
    const Vec2 xy = m_parent->TransformPoint(m_localPosition.XY());
    return {xy.x, xy.y, m_parent->Position().z + m_localPosition.z};
}

void Object::SetPosition(Vec3 p)
{
    if (!m_parent) {
        SetLocalPosition(p);
        return;
    }
    const Vec2 xy = m_parent->InverseTransformPoint(p.XY());
    SetLocalPosition({xy.x, xy.y, p.z - m_parent->Position().z});
}

float Object::Rotation() const
{
    return m_parent ? m_parent->Rotation() + m_localRotation : m_localRotation;
}

void Object::SetRotation(float degrees)
{
    SetLocalRotation(m_parent ? degrees - m_parent->Rotation() : degrees);
}

Vec3 Object::Scale() const
{
    if (!m_parent)
        return m_localScale;
    const Vec3 s = m_parent->Scale();
    return {s.x * m_localScale.x, s.y * m_localScale.y, s.z * m_localScale.z};
}

void Object::TranslateLocal(Vec3 delta)
{
    // At world scale 2 and rotation 90, a delta of (0.05, 0) moves the object 0.1 up. Depth is
    // added unscaled.
    const Vec3 s = Scale();
    const Vec2 d = Rotate({delta.x * s.x, delta.y * s.y}, Rotation());
    const Vec3 p = Position();
    SetPosition({p.x + d.x, p.y + d.y, p.z + delta.z});
}

void Object::SetParent(Object* parent)
{
    // World values must be read before the parent link changes, since they are composed through
    // it.
    const Vec3 position = Position();
    const float rotation = Rotation();
    const Vec3 scale = Scale();
    SetParentKeepLocal(parent);
    SetRotation(rotation);
    if (parent) {
        const Vec3 ps = parent->Scale();
        m_localScale = {SafeDiv(scale.x, ps.x), SafeDiv(scale.y, ps.y), SafeDiv(scale.z, ps.z)};
    } else {
        m_localScale = scale;
    }
    // The scale above is written straight to the field; this call raises the transform version
    // after it.
    SetPosition(position);
}

void Object::SetParentKeepLocal(Object* parent)
{
    assert(parent != this);
    if (parent == m_parent)
        return;
    // Moving from an inactive parent to an active one counts as an activation, so the state before
    // the move is needed for comparison.
    const bool wasActive = Active();
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    }
    m_parent = parent;
    if (parent)
        parent->m_children.push_back(this);
    m_world->Changed();
    TouchTransform();
    if (!wasActive && Active())
        m_world->Activated(*this);
}

Object* Object::Child(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : nullptr;
}

Object* Object::FindChild(std::string_view path) const
{
    const Object* current = this;
    // "Dialog/state" gives the name "Dialog" and leaves "state". Empty names and "." are skipped,
    // so an empty path returns the object itself. Among children with the same name the first
    // wins, with no return to the others.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty() || name == ".")
            continue;
        const Object* next = nullptr;
        for (const Object* child : current->m_children) {
            if (child->m_name == name) {
                next = child;
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return const_cast<Object*>(current);
}

std::string Object::Path() const
{
    return m_parent ? m_parent->Path() + "/" + m_name : m_name;
}

Component& Object::AttachComponent(std::unique_ptr<Component> c, std::string typeName)
{
    return Attach(std::move(c), std::move(typeName));
}

Component& Object::Attach(std::unique_ptr<Component> c, std::string typeName)
{
    Component& ref = *c;
    ref.m_owner = this;
    ref.m_typeName = std::move(typeName);
    ref.m_class = detail::ClassIndex(typeid(ref));
    m_components.push_back(std::move(c));
    m_world->Attached(ref);
    if (Active()) {
        ref.m_created = true;
        ref.OnCreate();
        m_world->AwaitStart(ref);
    }
    return ref;
}

Component* Object::GetByTypeName(std::string_view typeName) const
{
    for (const auto& c : m_components)
        if (c->TypeName() == typeName)
            return c.get();
    return nullptr;
}

void Object::StartRoutine(Routine routine)
{
    Routine::Handle handle = routine.Release();
    if (!handle)
        return;
    // The promise may name a component on another object, so the scheduler gets both ids; without
    // a component they are the same.
    const Component* self = handle.promise().component;
    const std::uint64_t componentOwner = self ? self->Owner().Id() : m_id;
    m_world->GetScheduler().Start(m_id, componentOwner, Routine::Adopt(handle));
}

ObjectRef::ObjectRef(Object* object)
    : m_world(object ? &object->GetWorld() : nullptr), m_id(object ? object->Id() : 0)
{}

Object* ObjectRef::Get() const
{
    if (!m_world)
        return nullptr;
    // Objects go only when a frame ends, so an answer holds until the world frees again.
    if (m_resolvedAt != m_world->FreeCount() || !m_resolved) {
        m_object = m_world->FindById(m_id);
        m_resolvedAt = m_world->FreeCount();
        // Keeps the initial 0 in m_resolvedAt from passing as an answer found at free count 0. A
        // null answer is kept as well.
        m_resolved = true;
    }
    return m_object;
}

Object* InstanceContext::Resolve(std::string_view path) const
{
    if (m_roots.empty())
        return nullptr;
    if (m_relativeToRoot)
        return m_roots.front()->FindChild(path);
    const std::size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    // The first root with the name decides: for "HUD/Dialog" a HUD without that child gives
    // nullptr, even if another root is also called HUD.
    for (Object* root : m_roots) {
        if (root->Name() == rootName)
            return slash == std::string_view::npos ? root : root->FindChild(path.substr(slash + 1));
    }
    return nullptr;
}

}
