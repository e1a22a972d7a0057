#pragma once

#include "platform/core/object.h"

#include <string>
#include <string_view>

namespace platform {

class World;

/// Finds the objects a component looks up by names it builds or types ("chart/plot", "ray" and
/// a gear number), once, when its scene starts, so that the frame's code reads what was found.
/// A name that finds nothing is one warning line naming the object looked for and the scene,
/// `scene "garage" has no object "UI/Setup/chart/plot"`; it reads as nullptr from then on and
/// the code leaves it out, as it would any object it lacks.
class SceneLookup
{
public:
    /// Looks up in the scene the world shows now (the scene manager's current scene; a world
    /// without one is named "").
    explicit SceneLookup(World& world);

    /// The object at `path` (names separated by '/') under `root`; nullptr, with its warning,
    /// when there is none. A missing `root` was told of where it was looked up, or is no
    /// object the scene must have: nothing more is said of what lies under it.
    Object* Find(const Object* root, std::string_view path);

    /// The component T of the object at `path` under `root`, named `typeName` in the warning
    /// for an object that lacks it ("Label"); nullptr, with one warning, when the object or
    /// its component is not there.
    template <typename T>
    T* Get(const Object* root, std::string_view path, std::string_view typeName)
    {
        Object* found = Find(root, path);
        if (!found)
            return nullptr;
        T* component = found->Get<T>();
        if (!component)
            Missing(found->Path(), typeName);
        return component;
    }

private:
    void Missing(const std::string& path, std::string_view what);

    World& m_world;
    std::string m_scene;
};

}
