#pragma once

#include "platform/content/content.h"

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class World;

/// The scene list and scene loads. A load replaces every object but those kept across scenes;
/// it happens at the end of the frame that asked for it (or, in the background, at the end of
/// the frame in which the reading finished), never in the middle of a frame. A loaded scene's
/// fixed steps start afresh (Clock::RestartSteps).
class SceneManager
{
public:
    SceneManager(World& world, ContentLoader& loader);
    ~SceneManager();

    /// Reads the scene list file ("scenes/scenes.json"). False with problems when it is broken.
    bool LoadList(const std::string& path, ContentProblems& problems);
    /// Reads and checks every scene of the list and everything they use (start-up: a broken
    /// file stops the game before it shows anything). The loads of those scenes then make them
    /// from what the check read; without it, each scene is read and checked by its first load,
    /// and later loads make it from that.
    bool CheckAll(ContentProblems& problems);
    const std::vector<std::string>& List() const { return m_list; }
    /// Index of `name` in the list, or -1.
    int IndexOf(const std::string& name) const;

    /// The scene now shown: its index in the list (-1 when it is not in the list) and name.
    int CurrentIndex() const { return m_currentIndex; }
    const std::string& CurrentName() const { return m_currentName; }

    /// Loads a scene at the end of this frame. Unknown names and indices are reported in the log
    /// and change nothing.
    void Load(int index);
    void Load(const std::string& name);
    /// Loads the current scene again.
    void Reload();
    /// Reads a scene on a background thread; the scene replaces the current one at the end of
    /// the frame in which reading finished. Progress() runs from 0 to 1 meanwhile.
    void LoadInBackground(const std::string& name);
    bool Loading() const { return m_background.valid(); }
    float Progress() const { return m_progress.load(); }

    /// Replaces the scene at once (start-up and tests). False with problems when the scene is
    /// broken; nothing changes then.
    bool LoadNow(const std::string& name, ContentProblems& problems);

    /// Called after every load with the new scene (physics settings, camera, music...).
    void OnLoaded(std::function<void(const SceneDef&)> listener)
    {
        m_listeners.push_back(std::move(listener));
    }
    /// Called once per frame by the app: finishes a background load whose reading is done.
    /// With `wait`, a reading still under way is waited for first, so that the load finishes
    /// in the frame after it was asked for whatever the machine: headless runs repeat exactly.
    void Poll(bool wait = false);

private:
    void Switch(const std::string& name, std::shared_ptr<const SceneDef> def);
    void Request(const std::string& name);
    // The checked scene, or the file read and checked now.
    std::shared_ptr<const SceneDef> Read(const std::string& name, ContentProblems& problems) const;

    World& m_world;
    ContentLoader& m_loader;
    std::vector<std::string> m_list;
    // The scenes read so far, by the check or a load (a background load on its own thread).
    mutable std::mutex m_readMutex;
    mutable std::map<std::string, std::shared_ptr<const SceneDef>> m_read;
    int m_currentIndex = -1;
    std::string m_currentName;
    std::future<std::shared_ptr<const SceneDef>> m_background;
    std::string m_backgroundName;
    std::atomic<float> m_progress{0.0f};
    bool m_requested = false;
    std::vector<std::function<void(const SceneDef&)>> m_listeners;
};

}
