/*
 * Owns the game's objects and drives them through creation, frames and removal. Definitions become
 * objects in stages: build the tree, bind the fields, then run creation hooks, which queue each
 * component for its set-up. RunFrame runs queued set-ups before the frame and step hooks, and
 * resumes timed routines in between. Destroying only marks an object; EndFrame or ClearScene frees
 * it, so pointers held during a frame's hooks stay valid. m_objects owns the objects, while
 * m_components, m_pendingStarts, m_byId and the child lists hold plain pointers that FreeMarked
 * must clean up.
 */
#include "platform/core/world.h"

#include "platform/core/object_def.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace platform {

World::World(Log& log, std::uint64_t seed) : m_log(log), m_random(seed) {}

// Routines end first, so none is left when the objects they use go. The objects then leave by the
// usual path, with OnDestroy and ObjectFreed called, so the systems in m_systems must still be
// alive here.
World::~World()
{
    m_scheduler.Clear();
    for (auto& o : m_objects)
        o->MarkDestroyed();
    m_anyMarked = true;
    FreeMarked();
}

// Inside a fixed step this is the step's own time, so several steps run in one frame each see a
// different time.
double World::Time() const
{
    return TicksToSeconds(m_inFixedStep ? m_clock.StepTime() : m_clock.FrameTime());
}

Object& World::NewObject(Object* parent)
{
    auto object = std::unique_ptr<Object>(new Object(*this, m_nextId++));
    Object& ref = *object;
    m_byId.emplace(ref.Id(), &ref);
    m_objects.push_back(std::move(object));
    Changed();
    if (parent) {
        ref.m_parent = parent;
        parent->m_children.push_back(&ref);
    }
    return ref;
}

Object& World::CreateObject(std::string name, Object* parent)
{
    Object& object = NewObject(parent);
    object.m_name = std::move(name);
    return object;
}

// Fills in `object` and makes its descendants, without running hooks or binding fields. `made`
// receives the objects parents first: a root A with children B and D, where B has a child C, gives
// A, B, C, D.
void World::BuildTree(const ObjectDef& def, Object& object, std::vector<Object*>& made)
{
    object.m_name = def.name;
    object.m_tag = def.tag;
    object.m_layer = def.layer;
    object.m_activeSelf = def.active;
    object.m_localPosition = def.position;
    object.m_localRotation = def.rotation;
    object.m_localScale = def.scale;
    made.push_back(&object);
    for (const ComponentDef& c : def.components) {
        std::unique_ptr<Component> component = c.make();
        component->m_owner = &object;
        component->m_typeName = c.type;
        const Component& built = *component;
        component->m_class = detail::ClassIndex(typeid(built));
        object.m_components.push_back(std::move(component));
        m_components.push_back(object.m_components.back().get());
        Changed();
    }
    for (const ObjectDef& childDef : def.children)
        BuildTree(childDef, NewObject(&object), made);
}

void World::BindFields(const ObjectDef& def, const std::vector<Object*>& made, std::size_t& index,
                       const InstanceContext& context)
{
    // `made` lists the objects in depth-first order, the order of this walk.
    Object* object = made[index++];
    // Definitions and components are paired by position, so nothing may add or reorder components
    // between BuildTree and this walk.
    for (std::size_t i = 0; i < def.components.size(); ++i)
        for (const FieldBinder& bind : def.components[i].fields)
            bind(*object->m_components[i], context);
    for (const ObjectDef& child : def.children)
        BindFields(child, made, index, context);
}

// A null `position` or `rotation` keeps the definition's own value.
Object& World::Make(const ObjectDef& def, Object* parent, const Vec3* position,
                    const float* rotation)
{
    std::vector<Object*> made;
    Object& root = NewObject(parent);
    BuildTree(def, root, made);
    // Placing happens before the creation hooks run, so they see the final placement.
    if (position)
        root.m_localPosition = *position;
    if (rotation)
        root.m_localRotation = *rotation;
    // Fields are set once the whole tree exists, so that references inside it resolve.
    std::size_t index = 0;
    BindFields(def, made, index, InstanceContext({&root}, true));
    if (root.Active())
        Activated(root);
    return root;
}

// Each stage finishes for all roots before the next begins, so fields may refer from one root's
// tree to another's, and a creation hook finds the whole scene built and bound.
std::vector<Object*> World::InstantiateScene(const std::vector<ObjectDef>& roots)
{
    std::vector<std::vector<Object*>> made(roots.size());
    std::vector<Object*> rootObjects;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Object& root = NewObject(nullptr);
        BuildTree(roots[i], root, made[i]);
        rootObjects.push_back(&root);
    }
    const InstanceContext context(rootObjects, false);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Restarts for each root because each has its own `made` list.
        std::size_t index = 0;
        BindFields(roots[i], made[i], index, context);
    }
    for (Object* root : rootObjects)
        if (root->Active())
            Activated(*root);
    return rootObjects;
}

Object& World::Instantiate(const ObjectDef& def, Object* parent)
{
    return Make(def, parent, nullptr, nullptr);
}

Object& World::Instantiate(const ObjectDef& def, Vec3 position, float rotation)
{
    return Make(def, nullptr, &position, &rotation);
}

void World::Activated(Object& object)
{
    // Creation hooks run parents first, in child order, for every object that is now active.
    if (!object.m_activeSelf)
        return;
    for (auto& c : object.m_components) {
        if (!c->m_created) {
            // Set before the hook, so a component gets OnCreate once even if Activated reaches it
            // again, from the hook itself or later.
            c->m_created = true;
            c->OnCreate();
            m_pendingStarts.push_back(c.get());
        }
    }
    // Goes by index and reads the size each time, because a creation hook may add children and
    // move the list.
    for (std::size_t i = 0; i < object.m_children.size(); ++i)
        Activated(*object.m_children[i]);
}

// Looks at active objects only; among several of one name the earliest made wins, as m_objects
// keeps creation order.
Object* World::FindByName(std::string_view name) const
{
    for (const auto& o : m_objects)
        if (o->m_name == name && o->Active())
            return o.get();
    return nullptr;
}

Object* World::FindByTag(std::string_view tag) const
{
    for (const auto& o : m_objects)
        if (o->m_tag == tag && o->Active())
            return o.get();
    return nullptr;
}

std::vector<Object*> World::FindAllByTag(std::string_view tag) const
{
    std::vector<Object*> found;
    for (const auto& o : m_objects)
        if (o->m_tag == tag && o->Active())
            found.push_back(o.get());
    return found;
}

// Unlike the searches by name and tag, this also finds inactive objects. "/HUD/Dialog" and
// "HUD/Dialog" are the same path. The first root with the right name decides: if it lacks the rest
// of the path, later roots of that name are not tried.
Object* World::FindByPath(std::string_view path) const
{
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    for (const auto& o : m_objects) {
        if (!o->m_parent && o->m_name == rootName)
            return slash == std::string_view::npos ? o.get() : o->FindChild(path.substr(slash + 1));
    }
    return nullptr;
}

Object* World::FindById(std::uint64_t id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Rebuilt only when the structure version has moved since the last call. The reference is to a
// shared list, so a later call may change its contents while a caller is still walking it.
const std::vector<Object*>& World::Roots() const
{
    if (!m_rootsMade || m_rootsVersion != m_structureVersion) {
        m_roots.clear();
        for (const auto& o : m_objects)
            if (!o->m_parent)
                m_roots.push_back(o.get());
        m_rootsVersion = m_structureVersion;
        m_rootsMade = true;
    }
    return m_roots;
}

void World::RunPendingStarts()
{
    // A set-up may create objects whose own set-up then runs in the same call.
    while (!m_pendingStarts.empty()) {
        // The two lists trade places, so that both keep their room from frame to frame.
        std::vector<Component*>& batch = m_startBatch;
        batch.clear();
        batch.swap(m_pendingStarts);
        for (Component* c : batch) {
            if (!c->m_started && !c->Owner().Destroyed()) {
                if (!c->Owner().Active()) {
                    // Put back in the queue, so its set-up runs in a later pass once the object is
                    // active.
                    m_pendingStarts.push_back(c);
                    continue;
                }
                c->m_started = true;
                c->OnStart();
            }
        }
        // Set-ups waiting for their object to be shown wait for a later pass.
        if (std::all_of(m_pendingStarts.begin(), m_pendingStarts.end(),
                        [](Component* c) { return !c->Owner().Active(); }))
            break;
    }
}

// Calls `hook` on started components of active, living objects, skipping those whose
// m_withoutHooks has the `missing` bit. The count is fixed at the start, so a component added by a
// hook waits for the next pass; indexing stays valid if the list grows meanwhile.
void World::CallHooks(void (Component::*hook)(), std::uint8_t missing)
{
    const std::size_t count = m_components.size();
    for (std::size_t i = 0; i < count && i < m_components.size(); ++i) {
        Component* c = m_components[i];
        if (c && (c->m_withoutHooks & missing) == 0 && c->m_started && !c->Owner().Destroyed() &&
            c->Owner().Active())
            (c->*hook)();
    }
}

void World::RunFrame(Ticks delta)
{
    m_clock.BeginFrame(delta);
    m_inFrame = true;
    m_scheduler.SetNow(m_clock.FrameTime(), m_clock.FrameCount());

    // Runs ahead of the hooks so that new components of active objects are set up in time to take
    // part in this frame.
    RunPendingStarts();
    CallHooks(&Component::OnFrame, Component::kNoFrameHook);
    m_scheduler.ResumeDue();

    // With two steps owed, the body runs twice, while OnFrame and LateFrame still run once.
    while (m_clock.StepOwed()) {
        m_inFixedStep = true;
        // Waits begun during a step count from the step's time; frame time is put back after the
        // loop.
        m_scheduler.SetNow(m_clock.StepTime(), m_clock.FrameCount());
        RunPendingStarts();
        CallHooks(&Component::OnFixedStep, Component::kNoStepHook);
        for (WorldSystem* s : m_systems)
            s->FixedStep();
        CallHooks(&Component::OnLateFixedStep, Component::kNoLateStepHook);
        m_clock.AdvanceStep();
        m_inFixedStep = false;
    }
    m_scheduler.SetNow(m_clock.FrameTime(), m_clock.FrameCount());
    for (WorldSystem* s : m_systems)
        s->LateFrame();
    m_inFrame = false;
}

void World::EndFrame()
{
    // Freeing comes first, so the queued actions run with the marked objects already gone.
    FreeMarked();
    std::vector<std::function<void()>> actions;
    // Swapped out so that an action may queue another: it joins the emptied list and runs at the
    // next EndFrame.
    actions.swap(m_endOfFrame);
    for (auto& action : actions)
        action();
    for (WorldSystem* s : m_systems)
        s->EndFrame();
}

void World::ClearScene()
{
    // The keep flag is read on roots alone.
    for (auto& o : m_objects)
        if (!o->m_parent && !o->m_keepAcrossScenes)
            o->MarkDestroyed();
    // FreeMarked returns at once unless this is set.
    m_anyMarked = true;
    FreeMarked();
    for (WorldSystem* s : m_systems)
        s->SceneCleared();
}

// Tells the components, then the systems, then ends the object's routines. The object itself still
// exists throughout, and is erased later by FreeMarked.
void World::FreeObject(Object& object)
{
    for (auto& c : object.m_components)
        c->OnDestroy();
    for (WorldSystem* s : m_systems)
        s->ObjectFreed(object);
    m_scheduler.EndRunsOf(object.Id());
}

void World::FreeMarked()
{
    if (!m_anyMarked)
        return;
    m_anyMarked = false;
    ++m_freeCount;
    Changed();
    // A marked object leaves its parent first, so the parent's child list stays true.
    for (auto& o : m_objects) {
        if (o->m_destroyed) {
            FreeObject(*o);
            // A parent that is going too needs no repair. For a surviving one, the object must be
            // in its child list, since erasing at the end iterator is undefined.
            if (o->m_parent && !o->m_parent->m_destroyed) {
                auto& siblings = o->m_parent->m_children;
                siblings.erase(std::find(siblings.begin(), siblings.end(), o.get()));
            }
        }
    }
    // These lists are pruned before m_objects, because the tests read each component's owner,
    // which the last erase deletes.
    std::erase_if(m_components, [](Component* c) { return c->Owner().Destroyed(); });
    std::erase_if(m_pendingStarts, [](Component* c) { return c->Owner().Destroyed(); });
    for (auto& o : m_objects)
        if (o->m_destroyed)
            m_byId.erase(o->Id());
    std::erase_if(m_objects, [](const std::unique_ptr<Object>& o) { return o->m_destroyed; });
}

// Logs the type's name and aborts, so it does not return to the caller.
void World::MissingService(const std::type_info& pointer) const
{
    // The compiler's own name of the type ("PN8platform12ProfileStoreE" under GCC and Clang)
    // spelled as in the source, without the pointer's star.
    std::string name = pointer.name();
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    char* readable = abi::__cxa_demangle(pointer.name(), nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr)
        name = readable;
    // __cxa_demangle allocates its result with malloc, so it is released with free, which also
    // accepts the null of a failed call.
    std::free(readable);
#endif
    // Turns "platform::ProfileStore*" into "platform::ProfileStore".
    while (name.ends_with('*') || name.ends_with(' '))
        name.pop_back();
    m_log.Error("a service the game needs is missing: " + name);
    std::abort();
}

}
