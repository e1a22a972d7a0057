#pragma once

#include "platform/core/math.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Component;
class Object;

/// Resolves object paths while a definition is being made into objects. In a template, a path
/// is relative to the template's root object ("" is the root itself, "F/rim_0" a descendant);
/// in a scene, a path starts with the name of one of the scene's root objects ("HUD/Dialog").
class InstanceContext
{
public:
    InstanceContext(std::vector<Object*> roots, bool relativeToRoot)
        : m_roots(std::move(roots)), m_relativeToRoot(relativeToRoot)
    {}
    /// The object at `path`, or nullptr.
    Object* Resolve(std::string_view path) const;

private:
    std::vector<Object*> m_roots;
    bool m_relativeToRoot;
};

/// Sets one field of a new component from checked content.
using FieldBinder = std::function<void(Component&, const InstanceContext&)>;

/// One component of an object definition: its registered type, how to make it and its fields.
struct ComponentDef
{
    std::string type;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldBinder> fields;
};

/// An object tree as content describes it (a scene object or a template), already checked:
/// making objects from it cannot fail.
struct ObjectDef
{
    std::string name;
    std::string tag;
    int layer = 0;
    bool active = true;
    Vec3 position;
    float rotation = 0.0f;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    std::vector<ComponentDef> components;
    std::vector<ObjectDef> children;
    /// True for a template's root: paths inside resolve from it.
    bool templateRoot = false;
};

}
