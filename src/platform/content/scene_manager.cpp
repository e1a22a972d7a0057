/*
 * Brings scenes from their files to the world, with each load ending in Switch, which replaces the
 * world's objects. Load and Reload queue their work for the end of the frame, LoadNow switches at
 * once, and LoadInBackground reads on another thread until Poll collects the result and queues the
 * switch. Read stands in front of the loader and keeps every definition it reads, so the map
 * behind it is shared between threads and guarded by m_readMutex.
 */
#include "platform/content/scene_manager.h"

#include "platform/core/world.h"
#include "platform/store/profile_store.h"

#include <chrono>

namespace platform {

SceneManager::SceneManager(World& world, ContentLoader& loader) : m_world(world), m_loader(loader)
{}

// The background task uses this object's members, so it has to finish before they are destroyed.
SceneManager::~SceneManager()
{
    if (m_background.valid())
        m_background.wait();
}

bool SceneManager::LoadList(const std::string& path, ContentProblems& problems)
{
    m_list = m_loader.LoadSceneList(path, problems);
    return !m_list.empty();
}

bool SceneManager::CheckAll(ContentProblems& problems)
{
    std::vector<std::string> paths;
    for (const std::string& name : m_list)
        paths.push_back("scenes/" + name + ".json");
    auto defs = m_loader.LoadScenes(paths, problems);
    bool ok = true;
    std::lock_guard lock(m_readMutex);
    // The definitions are matched to names by index, which relies on LoadScenes answering in the
    // order of the paths. A broken scene does not stop the loop: the good ones are still kept, and
    // only the result turns false.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        ok = defs[i] != nullptr && ok;
        if (defs[i])
            m_read[m_list[i]] = std::move(defs[i]);
    }
    return ok;
}

std::shared_ptr<const SceneDef> SceneManager::Read(const std::string& name,
                                                   ContentProblems& problems) const
{
    // A scene checked at start-up, or loaded before, is made from what was read then: nothing
    // is read twice.
    {
        std::lock_guard lock(m_readMutex);
        if (const auto read = m_read.find(name); read != m_read.end())
            return read->second;
    }
    // The file is read without the lock, so a long background read does not hold up a lookup on
    // the main thread. If both threads read the same scene, emplace keeps the first one stored.
    auto def = m_loader.LoadScene("scenes/" + name + ".json", problems);
    if (def) {
        std::lock_guard lock(m_readMutex);
        m_read.emplace(name, def);
    }
    return def;
}

int SceneManager::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i] == name)
            return static_cast<int>(i);
    return -1;
}

void SceneManager::Load(int index)
{
    if (index < 0 || index >= static_cast<int>(m_list.size())) {
        m_world.GetLog().Warn("there is no scene number " + std::to_string(index));
        return;
    }
    Request(m_list[static_cast<std::size_t>(index)]);
}

void SceneManager::Load(const std::string& name)
{
    Request(name);
}

void SceneManager::Reload()
{
    if (!m_currentName.empty())
        Request(m_currentName);
}

void SceneManager::Request(const std::string& name)
{
    // Two loads asked for in one frame: the last one wins, as the player saw it last.
    m_requested = true;
    m_world.AtEndOfFrame([this, name] {
        if (!m_requested)
            return;
        ContentProblems problems;
        auto def = Read(name, problems);
        if (!def) {
            for (const std::string& line : problems.lines)
                m_world.GetLog().Error(line);
            return;
        }
        m_requested = false;
        Switch(name, def);
    });
}

void SceneManager::LoadInBackground(const std::string& name)
{
    // Only one background load runs at a time: a request made while one is pending is dropped,
    // whatever its name.
    if (m_background.valid())
        return;
    m_progress = 0.0f;
    m_backgroundName = name;
    m_background = std::async(std::launch::async, [this, name] {
        ContentProblems problems;
        auto def = Read(name, problems);
        for (const std::string& line : problems.lines)
            m_world.GetLog().Error(line);
        m_progress = 1.0f;
        return def;
    });
}

void SceneManager::Poll(bool wait)
{
    if (!m_background.valid())
        return;
    if (wait)
        m_background.wait();
    else if (m_background.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Taking the result also empties the future, so Loading() turns false here, before the switch
    // at the end of the frame. A null result leaves the current scene in place.
    auto def = m_background.get();
    if (def) {
        const std::string name = m_backgroundName;
        m_world.AtEndOfFrame([this, name, def] { Switch(name, def); });
    }
}

bool SceneManager::LoadNow(const std::string& name, ContentProblems& problems)
{
    auto def = Read(name, problems);
    if (!def)
        return false;
    Switch(name, def);
    return true;
}

// The order matters: the old objects go first, then the name and index are set so that listeners
// and new objects see the new scene as current. Listeners run before the new objects are made.
void SceneManager::Switch(const std::string& name, std::shared_ptr<const SceneDef> def)
{
    m_world.ClearScene();
    m_world.GetClock().RestartSteps();
    m_currentName = name;
    m_currentIndex = IndexOf(name);
    for (auto& listener : m_listeners)
        listener(*def);
    m_world.InstantiateScene(def->roots);
    // A load is a natural pause: the profile's writer checkpoints while the scene starts.
    if (auto* store = m_world.FindService<ProfileStore>())
        store->RequestCheckpoint();
}

}
