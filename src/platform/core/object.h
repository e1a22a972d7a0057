#pragma once

#include "platform/core/math.h"
#include "platform/core/routine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {

class Component;
class Object;
class World;

namespace detail {
// Concrete component classes numbered from 1 in the order they were first attached; lookups
// by type keep one answer per class and per looked-up type for the first kCachedClasses.
inline constexpr std::uint32_t kCachedClasses = 256;
std::uint32_t ClassIndex(const std::type_info& type);
// Per looked-up type T and class: 0 not asked yet, 1 the class is a T, 2 it is not.
template <class T> inline std::array<std::atomic<std::uint8_t>, kCachedClasses> g_isA{};
}

/// `component` as a T (of class T or derived from it), or nullptr. The first question per
/// component class is a dynamic_cast; its answer serves every later one, so a lookup in a frame
/// costs a table read.
template <class T> T* ComponentAs(Component* component);

/// Behaviour attached to an object. The world calls the hooks:
/// - OnCreate: inside the call that creates the object (or that first activates it, for an
///   object created inactive), before that call returns;
/// - OnStart: once, before the first frame hook or fixed step that could see the object;
/// - OnFrame: once per rendered frame;
/// - OnFixedStep: once per fixed physics step of 0.02 s, before the world's physics step;
/// - OnLateFixedStep: once per fixed step, after every component's OnFixedStep and the physics
///   step, for readers of the step's results (a HUD showing the speed the car reached in it).
/// Each kind of hook runs over the components in the order they were made. Hooks of components
/// on inactive objects are not called. The base class's frame and step hooks do nothing; a
/// component that does not override one is left out of it after its first call, so that a world
/// of sprites pays nothing for hooks it does not have.
class Component
{
public:
    virtual ~Component() = default;
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnFrame() { m_withoutHooks |= kNoFrameHook; }
    virtual void OnFixedStep() { m_withoutHooks |= kNoStepHook; }
    virtual void OnLateFixedStep() { m_withoutHooks |= kNoLateStepHook; }
    /// Called when the object is destroyed (end of frame, or when the world is torn down).
    virtual void OnDestroy() {}

    Object& Owner() const { return *m_owner; }
    World& GetWorld() const;
    /// The registered type name of this component ("car", "Sprite").
    const std::string& TypeName() const { return m_typeName; }

    /// Starts a run of `routine` on this component's object (see Routine).
    void StartRoutine(Routine routine);

private:
    friend class Object;
    friend class World;
    template <class T> friend T* ComponentAs(Component* component);
    Object* m_owner = nullptr;
    std::string m_typeName;
    // detail::ClassIndex of the concrete class, set when the component joins its object.
    std::uint32_t m_class = 0;
    // The hooks found not overridden.
    static constexpr std::uint8_t kNoFrameHook = 1;
    static constexpr std::uint8_t kNoStepHook = 2;
    static constexpr std::uint8_t kNoLateStepHook = 4;
    std::uint8_t m_withoutHooks = 0;
    bool m_created = false;
    bool m_started = false;
};

template <class T> T* ComponentAs(Component* component)
{
    using Plain = std::remove_const_t<T>;
    if constexpr (!std::is_base_of_v<Component, Plain>) {
        return dynamic_cast<T*>(component);
    } else {
        if (component == nullptr)
            return nullptr;
        const std::uint32_t index = component->m_class;
        if (index == 0 || index >= detail::kCachedClasses)
            return dynamic_cast<T*>(component);
        std::atomic<std::uint8_t>& answer = detail::g_isA<Plain>[index];
        std::uint8_t known = answer.load(std::memory_order_relaxed);
        if (known == 0) {
            known = dynamic_cast<T*>(component) != nullptr ? 1 : 2;
            answer.store(known, std::memory_order_relaxed);
        }
        return known == 1 ? static_cast<T*>(component) : nullptr;
    }
}

/// A node of the scene hierarchy: name, tag, physics layer, active flag, a transform (position
/// with depth, rotation about the depth axis in degrees counter-clockwise, scale), children and
/// components. Objects are made and destroyed only through the World.
class Object
{
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    /// Unique for the whole run; never reused.
    std::uint64_t Id() const { return m_id; }
    World& GetWorld() const { return *m_world; }

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    /// Physics layer, 0 to 31.
    int Layer() const { return m_layer; }
    /// Puts the object and every object under it on the layer, so that every collider of a car
    /// (its wheels and the pick regions of its parts too) changes with it; their colliders are
    /// re-filtered at the next physics step.
    void SetLayer(int layer);

    /// The object's own flag ("shown"); the object is active when it and all its parents are.
    bool ActiveSelf() const { return m_activeSelf; }
    bool Active() const;
    /// Shows or hides the object; the first activation of a created object runs OnCreate of its
    /// components (and of its children's) inside this call.
    void SetActive(bool active);

    /// Marks the object, its children and their routines for destruction at the end of the
    /// frame. Marked objects keep working until then.
    void Destroy();
    bool Destroyed() const { return m_destroyed; }
    /// The object survives every later scene load (it and its children).
    void KeepAcrossScenes();
    bool KeptAcrossScenes() const { return m_keepAcrossScenes; }

    // Transform. Local values are relative to the parent; world values are composed through the
    // parents (rotation adds, scale multiplies per axis).
    Vec3 LocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vec3 p);
    /// Rotation about the depth axis in degrees, counter-clockwise positive.
    float LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(float degrees);
    Vec3 LocalScale() const { return m_localScale; }
    void SetLocalScale(Vec3 s);
    Vec3 Position() const;
    void SetPosition(Vec3 p);
    float Rotation() const;
    void SetRotation(float degrees);
    Vec3 Scale() const;
    /// Moves the object by `delta` along its own axes (x forward, y up), scaled by its world
    /// scale: Translate({0.05f, 0, 0}) moves a car forward 0.05 units.
    void TranslateLocal(Vec3 delta);
    /// Maps a point in this object's space to world space, and back.
    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;
    /// Counts transform changes, so that physics bodies notice a teleport.
    std::uint64_t TransformVersion() const { return m_transformVersion; }

    // Hierarchy.
    Object* Parent() const { return m_parent; }
    /// Re-parents the object (nullptr: to the root), keeping its world position, rotation and
    /// (as far as it can be kept) scale.
    void SetParent(Object* parent);
    /// Re-parents the object keeping its local values.
    void SetParentKeepLocal(Object* parent);
    std::size_t ChildCount() const { return m_children.size(); }
    Object* Child(std::size_t index) const;
    /// The child at a path of names separated by '/': FindChild("Dialog/state"). nullptr if
    /// none.
    Object* FindChild(std::string_view path) const;
    const std::vector<Object*>& Children() const { return m_children; }
    /// This object's path from its root object: "HUD/Dialog/state".
    std::string Path() const;

    // Components.
    template <class T, class... Args> T& AddComponent(Args&&... args)
    {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c), "");
        return ref;
    }
    /// Adds an already made component under its registered type name.
    Component& AttachComponent(std::unique_ptr<Component> c, std::string typeName);
    /// The first component that is a T (see ComponentAs).
    template <class T> T* Get() const
    {
        for (const auto& c : m_components)
            if (T* t = ComponentAs<T>(c.get()))
                return t;
        return nullptr;
    }
    /// The first component whose registered type name is `typeName`.
    Component* GetByTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    /// Starts a run of `routine` on this object (see Routine).
    void StartRoutine(Routine routine);

private:
    friend class World;
    Object(World& world, std::uint64_t id);
    Component& Attach(std::unique_ptr<Component> c, std::string typeName);
    void MarkDestroyed();
    void TouchTransform();
    // Sets the layer of this object and all under it; true when one of them changed.
    bool PutOnLayer(int layer);

    World* m_world;
    std::uint64_t m_id;
    std::string m_name;
    std::string m_tag;
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_destroyed = false;
    bool m_keepAcrossScenes = false;
    Vec3 m_localPosition;
    float m_localRotation = 0.0f;
    Vec3 m_localScale{1.0f, 1.0f, 1.0f};
    std::uint64_t m_transformVersion = 0;
    Object* m_parent = nullptr;
    std::vector<Object*> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

/// A reference to an object that reads as empty once the object is gone (destroyed at the end
/// of a frame, or with its scene).
class ObjectRef
{
public:
    ObjectRef() = default;
    ObjectRef(Object* object);
    Object* Get() const;
    Object* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { m_world = nullptr; }

private:
    World* m_world = nullptr;
    std::uint64_t m_id = 0;
    // The last answer and the world's free count it was found at.
    mutable Object* m_object = nullptr;
    mutable std::uint64_t m_resolvedAt = 0;
    mutable bool m_resolved = false;
};

/// A reference to a component of type T on some object; empty once the object is gone.
template <class T> class Ref
{
public:
    Ref() = default;
    Ref(T* component) : m_object(component ? &component->Owner() : nullptr), m_component(component)
    {}
    T* Get() const { return m_object.Get() ? m_component : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    Object* GetObject() const { return Get() ? m_object.Get() : nullptr; }

private:
    ObjectRef m_object;
    T* m_component = nullptr;
};

}
