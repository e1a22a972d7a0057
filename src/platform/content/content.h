#pragma once

#include "platform/content/assets.h"
#include "platform/core/math.h"
#include "platform/core/object_def.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class ComponentRegistry;
class Log;

/// Every problem found in the content files of one load, one line each:
/// "content/cars/coupe.json:/components/2/Gears/2: expected a number above 0, got -4".
struct ContentProblems
{
    std::vector<std::string> lines;
    bool Empty() const { return lines.empty(); }
};

/// Physics settings of a scene.
struct PhysicsSettings
{
    Vec2 gravity{0.0f, -9.81f};
    /// Pairs of physics layers whose colliders do not touch; every other pair does.
    std::vector<std::pair<int, int>> ignoredPairs;
};

/// A scene as its file describes it: root objects and settings, already checked.
struct SceneDef
{
    std::string name;
    std::string source;
    std::vector<ObjectDef> roots;
    PhysicsSettings physics;
    /// Colour the display clears to before drawing the scene.
    Color background{0.12f, 0.15f, 0.19f, 1.0f};
};

/// Reads scenes, templates and assets from the content folders, checks them completely and
/// caches what it read. Nothing unchecked reaches the world: a broken file gives one line per
/// problem and no definition. Safe to use from one background thread at a time besides the
/// game thread (scene loads in the background).
class ContentLoader
{
public:
    /// `roots`: folders searched in order for a content path ("cars/coupe.json"): the
    /// content folder, then the folder of generated content (sounds).
    ContentLoader(const ComponentRegistry& registry, std::vector<std::filesystem::path> roots);
    ~ContentLoader();

    /// A scene file ("scenes/garage.json"); nullptr when it has problems.
    std::shared_ptr<const SceneDef> LoadScene(const std::string& path, ContentProblems& problems);
    /// Several scene files ("scenes/garage.json"), as LoadScene one after the other would read
    /// them: the scenes in the order of `paths` (nullptr for each one with problems) and their
    /// problems in that order, each line once; faster, as a scene's text is parsed while the
    /// one before it is read.
    std::vector<std::shared_ptr<const SceneDef>> LoadScenes(const std::vector<std::string>& paths,
                                                            ContentProblems& problems);
    /// A template file ("cars/coupe.json"); nullptr when it has problems.
    TemplateRef LoadTemplate(const std::string& path, ContentProblems& problems);
    /// The scene list ("scenes/scenes.json": an array of scene names; the file of scene `n` is
    /// "scenes/<n>.json").
    std::vector<std::string> LoadSceneList(const std::string& path, ContentProblems& problems);
    /// An image, a clip, a template or a material by its content path (see assets.h).
    std::shared_ptr<const void> LoadAsset(std::type_index type, const std::string& path,
                                          ContentProblems& problems);

    /// Checks a scene or template given as text, as if it were the file `name` (fuzzing and
    /// tests). `isTemplate` picks the template format.
    bool CheckText(const std::string& name, const std::string& text, bool isTemplate,
                   ContentProblems& problems);

    /// Sounds that reach the game after it starts (a web page loads its songs once the first
    /// screen answers). A clip among `paths` that no root holds yet loads as an asset without
    /// sound instead of a problem, and takes its sound in SoundArrived.
    void ExpectLater(std::vector<std::string> paths);
    /// The sounds expected later (ExpectLater), whether they have arrived or not.
    std::vector<std::string> ExpectedLater() const;
    /// The late sound `path` is now in a root: decodes it into the asset every user holds.
    /// False, with the problem in `problems`, when it is not a sound the game can play.
    bool SoundArrived(const std::string& path, ContentProblems& problems);

    /// The full path of a content path, or empty when no root holds it.
    std::filesystem::path Find(const std::string& path) const;
    const std::vector<std::filesystem::path>& Roots() const { return m_roots; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<std::filesystem::path> m_roots;
};

}
