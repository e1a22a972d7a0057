/*
 * Resolves child paths under a given root and logs each miss with the scene's name, which is
 * copied once in the constructor, so a lookup kept across a scene change goes on naming the
 * earlier scene.
 */
#include "platform/content/scene_lookup.h"

#include "platform/content/scene_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace platform {

SceneLookup::SceneLookup(World& world) : m_world(world)
{
    if (const auto* scenes = world.FindService<SceneManager>())
        m_scene = scenes->CurrentName();
}

Object* SceneLookup::Find(const Object* root, std::string_view path)
{
    if (!root)
        return nullptr;
    Object* found = root->FindChild(path);
    // The place is built from the root's path, as there is no found object to ask.
    if (!found)
        Missing(root->Path() + "/" + std::string(path), "object");
    return found;
}

void SceneLookup::Missing(const std::string& path, std::string_view what)
{
    m_world.GetLog().Warn("scene \"" + m_scene + "\" has no " + std::string(what) + " \"" + path +
                          "\"");
}

}
