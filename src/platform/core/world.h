#pragma once

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace platform {

struct ObjectDef;
class InstanceContext;
class ProfileStore;

/// Hooks of an engine facility (physics, audio, drawing) into the frame, in the order the
/// world runs them. Registered by the app; the world does not own them.
class WorldSystem
{
public:
    virtual ~WorldSystem() = default;
    /// After the components' fixed-step hooks of one step, before their late fixed-step
    /// hooks: e.g. the physics world step.
    virtual void FixedStep() {}
    /// Once per frame after routines and fixed steps, before drawing: e.g. audio updates.
    virtual void LateFrame() {}
    /// An object is about to be freed (end of frame or scene unload).
    virtual void ObjectFreed(Object&) {}
    /// Every object not kept across scenes has just been freed (a scene load), before the
    /// next scene's objects are made.
    virtual void SceneCleared() {}
    /// Last in the frame, after the marked objects are freed and the end-of-frame actions ran:
    /// e.g. the profile's changes of the frame handed to its writer.
    virtual void EndFrame() {}
};

/// The components of one type in a world (World::ComponentsOf), in the order they were
/// attached.
template <class T> class ComponentList
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        Iterator() = default;
        explicit Iterator(std::vector<Component*>::const_iterator at) : m_at(at) {}
        T* operator*() const { return static_cast<T*>(*m_at); }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        std::vector<Component*>::const_iterator m_at;
    };

    explicit ComponentList(const std::vector<Component*>& all) : m_all(&all) {}
    Iterator begin() const { return Iterator(m_all->begin()); }
    Iterator end() const { return Iterator(m_all->end()); }
    std::size_t size() const { return m_all->size(); }
    bool empty() const { return m_all->empty(); }

private:
    const std::vector<Component*>* m_all;
};

/// The live game world: every object of the current scene and those kept across scenes, the
/// timed routines, the clock, the random source and the services the components reach.
///
/// One frame (RunFrame): pending set-ups, frame hooks, due routines, then each fixed step the
/// clock owes (pending set-ups, step hooks, systems' FixedStep, late step hooks); then systems'
/// LateFrame.
/// The app draws, then calls EndFrame: marked objects are freed, a requested scene load happens,
/// then the systems' EndFrame (the profile's changes of the frame go to its writer).
class World
{
public:
    World(Log& log, std::uint64_t seed);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    Log& GetLog() const { return m_log; }
    Random& GetRandom() { return m_random; }
    Clock& GetClock() { return m_clock; }
    Scheduler& GetScheduler() { return m_scheduler; }
    /// Seconds of game time at the current frame (or fixed step, during one).
    double Time() const;

    /// The profile store, a service the app sets before any scene loads
    /// (ProfileStore::JoinWorld).
    ProfileStore& Store() const { return Service<ProfileStore>(); }

    /// Registers an engine facility's frame hooks (not owned). Run in registration order.
    void AddSystem(WorldSystem& system) { m_systems.push_back(&system); }

    /// Typed access to services the app provides (audio, input, physics, display, scenes,
    /// adverts...). Each service type is set once; Service<T>() ends the program with an error
    /// that names the service when it is missing.
    template <class T> void SetService(T* service) { m_services[TypeKey<T>()] = service; }
    template <class T> T* FindService() const
    {
        auto it = m_services.find(TypeKey<T>());
        return it == m_services.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T> T& Service() const;

    /// Makes an empty, active object at the root (or under `parent`, at local zero).
    Object& CreateObject(std::string name, Object* parent = nullptr);
    /// Makes a copy of a template (or a scene object) at a world position and rotation. The
    /// components' OnCreate hooks run inside this call, before it returns.
    Object& Instantiate(const ObjectDef& def, Vec3 position, float rotation);
    /// Makes the objects of a definition at their own placement, under `parent` (nullptr: the
    /// root).
    Object& Instantiate(const ObjectDef& def, Object* parent = nullptr);
    /// Makes the root objects of a scene; references between them resolve by scene paths.
    /// Creation hooks run after every object of the scene exists.
    std::vector<Object*> InstantiateScene(const std::vector<ObjectDef>& roots);

    /// The first active object with this name, in creation order; nullptr if none.
    Object* FindByName(std::string_view name) const;
    /// The first active object with this tag, in creation order; nullptr if none.
    Object* FindByTag(std::string_view tag) const;
    std::vector<Object*> FindAllByTag(std::string_view tag) const;
    /// An object by its path from a root object ("HUD/Dialog/state"), active or not.
    Object* FindByPath(std::string_view path) const;
    Object* FindById(std::uint64_t id) const;
    /// Every root object, in creation order. The list is kept: it stays as it is until the
    /// next call after an object was made, re-parented or freed.
    const std::vector<Object*>& Roots() const;
    std::size_t ObjectCount() const { return m_objects.size(); }
    /// Every component that is a T (see ComponentAs), on shown and hidden objects alike, in the
    /// order they were attached. The list is kept: it stays as it is until the next call after
    /// a component was attached or freed.
    template <class T> ComponentList<T> ComponentsOf() const;

    /// Counts changes to which objects exist and how they hang together: objects made, freed,
    /// shown, hidden or re-parented, components attached. While it stays the same, so do the
    /// shown objects and their components, and anything worked out from them still holds.
    std::uint64_t StructureVersion() const { return m_structureVersion; }
    /// Counts the ends of frames (and scene loads) that freed objects; ObjectRef resolves
    /// again only when it moved.
    std::uint64_t FreeCount() const { return m_freeCount; }

    /// Runs one frame of `delta` ticks (see the class comment).
    void RunFrame(Ticks delta);
    /// Ends the frame: frees marked objects and their routines, then runs end-of-frame actions.
    void EndFrame();
    /// Runs `action` at the end of the current frame, after the marked objects are freed
    /// (scene loads use it).
    void AtEndOfFrame(std::function<void()> action) { m_endOfFrame.push_back(std::move(action)); }
    /// Frees every object not kept across scenes, at once (a scene load).
    void ClearScene();
    /// True while a fixed step runs.
    bool InFixedStep() const { return m_inFixedStep; }
    /// True while RunFrame runs (its hooks, routines and steps): false for what the app does
    /// around it, such as handing the frame's events to the UI before it.
    bool InFrame() const { return m_inFrame; }

    /// Asks the program that runs the world to end once the current frame is over (the
    /// garage's exit control); the program then saves and exits normally.
    void RequestQuit() { m_quitRequested = true; }
    bool QuitRequested() const { return m_quitRequested; }

private:
    friend class Object;
    friend class Component;
    template <class T> static const void* TypeKey()
    {
        static const char key = 0;
        return &key;
    }
    // Logs the service that `pointer`, the type of a pointer to it, points to as missing and
    // ends the program.
    [[noreturn]] void MissingService(const std::type_info& pointer) const;
    Object& NewObject(Object* parent);
    Object& Make(const ObjectDef& def, Object* parent, const Vec3* position, const float* rotation);
    void BindFields(const ObjectDef& def, const std::vector<Object*>& made, std::size_t& index,
                    const InstanceContext& context);
    void BuildTree(const ObjectDef& def, Object& object, std::vector<Object*>& made);
    // What objects tell their world: shown for the first time, a component attached, a created
    // component's set-up due, a destruction marked.
    void Activated(Object& object);
    void Attached(Component& component)
    {
        m_components.push_back(&component);
        Changed();
    }
    void Changed() { ++m_structureVersion; }
    void AwaitStart(Component& component) { m_pendingStarts.push_back(&component); }
    void Marked() { m_anyMarked = true; }
    void RunPendingStarts();
    // Calls `hook` on every started component of a live, active object, in the order they were
    // made; components made meanwhile wait for the next walk. Components found without the
    // hook (`missing` set in their flags) are passed over.
    void CallHooks(void (Component::*hook)(), std::uint8_t missing);
    void FreeMarked();
    void FreeObject(Object& object);

    Log& m_log;
    Random m_random;
    Clock m_clock;
    Scheduler m_scheduler;
    std::vector<WorldSystem*> m_systems;
    std::unordered_map<const void*, void*> m_services;

    std::vector<std::unique_ptr<Object>> m_objects;
    std::unordered_map<std::uint64_t, Object*> m_byId;
    std::uint64_t m_nextId = 1;
    std::vector<Component*> m_pendingStarts;
    std::vector<Component*> m_startBatch;
    std::vector<Component*> m_components;
    std::vector<std::function<void()>> m_endOfFrame;
    bool m_anyMarked = false;
    bool m_inFixedStep = false;
    bool m_inFrame = false;
    bool m_quitRequested = false;
    std::uint64_t m_structureVersion = 0;
    std::uint64_t m_freeCount = 0;
    // Kept lists: the roots as of a structure version, the components of a type as of one.
    struct TypedComponents
    {
        std::uint64_t version = 0;
        bool made = false;
        std::vector<Component*> list;
    };
    mutable std::vector<Object*> m_roots;
    mutable std::uint64_t m_rootsVersion = 0;
    mutable bool m_rootsMade = false;
    mutable std::unordered_map<const void*, TypedComponents> m_byType;
};

template <class T> ComponentList<T> World::ComponentsOf() const
{
    TypedComponents& typed = m_byType[TypeKey<T>()];
    if (!typed.made || typed.version != m_structureVersion) {
        typed.list.clear();
        for (Component* c : m_components)
            if (ComponentAs<T>(c) != nullptr)
                typed.list.push_back(c);
        typed.version = m_structureVersion;
        typed.made = true;
    }
    return ComponentList<T>(typed.list);
}

template <class T> T& World::Service() const
{
    T* s = FindService<T>();
    // Named by its pointer's type: T may be only declared here (World::Store).
    if (!s)
        MissingService(typeid(T*));
    return *s;
}

}
