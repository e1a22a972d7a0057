/*
 * Reads scenes in two stages: ParseScene turns a file into a JSON document with a problem list of
 * its own, and ReadParsedScene, under the loader's mutex, turns that document into a SceneDef. The
 * split lets LoadScenes parse on a helper thread while the calling thread reads the scenes in the
 * order asked. ReadScene does the building both for files and for CheckText. A scene with a fault
 * comes back as null, its reasons added to the caller's problems.
 */
#include "platform/content/content.h"

#include "platform/content/content_internal.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

#include <cmath>
#include <functional>
#include <future>
#include <thread>

// Scenes: parsed, the later ones on another thread while the first are read, their objects,
// physics and background; the list of scenes; a text checked as a scene or a template.

namespace platform {
using namespace content_detail;

// Takes no lock, as LoadScenes runs it for different scenes on two threads at once. That is why
// the problems go to the scene's own list and not to the caller's.
void ContentLoader::Impl::ParseScene(ParsedScene& scene)
{
    scene.at = Locate(scene.path);
    const FileScope file{scene.at.display, &scene.problems.lines};
    scene.ok = ReadJsonFile(scene.at.full, file, kMaxSceneFileBytes, scene.doc);
}

// Copies the parse problems over first, so that the caller's list follows the order in which
// scenes are read, not the order in which threads finished parsing.
std::shared_ptr<const SceneDef> ContentLoader::Impl::ReadParsedScene(const ParsedScene& scene,
                                                                     ContentProblems& problems)
{
    std::lock_guard lock(mutex);
    const Once once(problems);
    problems.lines.insert(problems.lines.end(), scene.problems.lines.begin(),
                          scene.problems.lines.end());
    if (!scene.ok)
        return nullptr;
    const FileScope file{scene.at.display, &problems.lines};
    // The scene is named after its file, without folder and extension: "scenes/level1.json" gives
    // "level1".
    return ReadScene(std::filesystem::path(scene.path).stem().string(), scene.path, scene.doc.json,
                     file);
}

// Takes no lock itself; both callers hold the mutex.
std::shared_ptr<const SceneDef> ContentLoader::Impl::ReadScene(const std::string& name,
                                                               const std::string& path,
                                                               const Json& j, const FileScope& file)
{
    // Owns the nodes handed out below it, whose addresses the context keeps for its checks, so it
    // has to live until Finish has run.
    const JsonNode node(j, "", file);
    if (!node.IsObject()) {
        node.Expected("a scene object with \"objects\"");
        return nullptr;
    }
    auto scene = std::make_shared<SceneDef>();
    scene->name = name;
    scene->source = path;
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "objects" && it.key() != "physics" && it.key() != "background") {
            node.Get(it.key())->Problem("unknown key " + Quoted(it.key()) +
                                        " (a scene has objects, physics, background)");
            ok = false;
        }
    }
    FileContext context(*this, file, false);
    const ContentNode* objects = node.Get("objects");
    // The complaint is placed at "objects" if that key exists, else at the scene itself. An empty
    // array passes: a scene may have no objects.
    if (!objects || !objects->IsArray()) {
        (objects ? *objects : static_cast<const ContentNode&>(node))
            .Expected("an array \"objects\"");
        return nullptr;
    }
    std::set<std::string> rootNames;
    for (std::size_t i = 0; i < objects->Size(); ++i) {
        ObjectDef def;
        const auto& child = static_cast<const JsonNode&>(objects->At(i));
        ok = context.ReadObject(child, def, true) && ok;
        // Paths start with a root's name, so it must be unique. A root whose name was refused has
        // none here and is left out, or two such roots would be called duplicates as well.
        if (!def.name.empty() && !rootNames.insert(def.name).second) {
            child.Problem("two root objects are named " + Quoted(def.name));
            ok = false;
        }
        scene->roots.push_back(std::move(def));
    }
    if (const ContentNode* physics = node.Get("physics"))
        ok = ReadPhysics(static_cast<const JsonNode&>(*physics), scene->physics) && ok;
    if (const ContentNode* background = node.Get("background")) {
        // Read hands back a function that sets the colour, not the colour, so it is called at once
        // on the scene's own field.
        std::function<void(Color&, const InstanceContext&)> bind;
        if (FieldCodec<Color>::Read(*background, context, bind))
            bind(scene->background, InstanceContext({}, true));
        else
            ok = false;
    }
    // Skipped after any fault: if an object's name was refused, good paths to it would be reported
    // as broken too.
    if (ok)
        ok = context.Finish(scene->roots);
    return ok ? scene : nullptr;
}

// Goes on after a fault, so physics may be partly filled when this returns false; ReadScene then
// drops the whole scene.
bool ContentLoader::Impl::ReadPhysics(const JsonNode& node, PhysicsSettings& physics)
{
    if (!node.IsObject()) {
        node.Expected("an object with \"gravity\" and \"ignore\"");
        return false;
    }
    bool ok = true;
    for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
        const ContentNode& value = *node.Get(it.key());
        std::vector<float> v;
        if (it.key() == "gravity") {
            if (ReadNumbers(value, 2, 2, -1000.0f, 1000.0f, v))
                physics.gravity = {v[0], v[1]};
            else
                ok = false;
        } else if (it.key() == "ignore") {
            if (!value.IsArray()) {
                value.Expected("an array of layer pairs");
                ok = false;
                continue;
            }
            for (std::size_t i = 0; i < value.Size(); ++i) {
                // The numbers come as floats, so each is compared with its floor: [3, 7] is kept,
                // while [3, 7.5] is refused because floor(7.5) is 7. The tests of v must come
                // after ReadNumbers, which fills it.
                if (ReadNumbers(value.At(i), 2, 2, 0.0f, 31.0f, v) && v[0] == std::floor(v[0]) &&
                    v[1] == std::floor(v[1]))
                    physics.ignoredPairs.emplace_back(static_cast<int>(v[0]),
                                                      static_cast<int>(v[1]));
                else {
                    value.At(i).Expected("a pair of physics layers from 0 to 31");
                    ok = false;
                }
            }
        } else {
            value.Problem("unknown key " + Quoted(it.key()) + " (physics has gravity and ignore)");
            ok = false;
        }
    }
    return ok;
}

// Runs both stages on the calling thread; the lock is held only for the second.
std::shared_ptr<const SceneDef> ContentLoader::LoadScene(const std::string& path,
                                                         ContentProblems& problems)
{
    Impl::ParsedScene scene;
    scene.path = path;
    m_impl->ParseScene(scene);
    return m_impl->ReadParsedScene(scene, problems);
}

// The result has one entry for each path, in the same order, with null where a scene failed, so
// callers can match them by index.
std::vector<std::shared_ptr<const SceneDef>>
ContentLoader::LoadScenes(const std::vector<std::string>& paths, ContentProblems& problems)
{
    // Sized once and never grown, because the tasks below hold references to it.
    std::vector<Impl::ParsedScene> parsed(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        parsed[i].path = paths[i];
    // The scenes are read here one by one, in order, and what they share is read once, by the
    // first one that uses it; the texts after the first are parsed meanwhile on another thread,
    // as a scene's text is its own.
    std::vector<std::packaged_task<void()>> parses;
    // An entry left invalid marks a scene without a task, which the loop below parses itself. The
    // first scene is one of these, so this thread has work while the helper starts.
    std::vector<std::future<void>> parsedLater(paths.size());
#ifndef __EMSCRIPTEN__ // a page has no thread to spare
    // The standard lets this return 0 when the number is unknown; then everything is parsed on
    // this thread.
    if (std::thread::hardware_concurrency() > 1)
        for (std::size_t i = 1; i < paths.size(); ++i) {
            parses.emplace_back([this, &parsed, i] { m_impl->ParseScene(parsed[i]); });
            parsedLater[i] = parses.back().get_future();
        }
#endif
    // Must stay declared after the vectors the helper uses. The destructor of a future from
    // std::async waits for its thread, and locals are destroyed in reverse order, so the vectors
    // outlive the helper even when an exception leaves this function.
    std::future<void> helper;
    // Started only when all tasks are in the vector, as adding one could move the others while the
    // helper runs them.
    if (!parses.empty())
        helper = std::async(std::launch::async, [&parses] {
            for (std::packaged_task<void()>& parse : parses)
                parse();
        });
    std::vector<std::shared_ptr<const SceneDef>> scenes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Waits for this one scene, not for the whole helper, so reading can begin while later
        // texts are still being parsed. An exception thrown by that parse comes out of get() here.
        if (parsedLater[i].valid())
            parsedLater[i].get();
        else
            m_impl->ParseScene(parsed[i]);
        scenes[i] = m_impl->ReadParsedScene(parsed[i], problems);
    }
    return scenes;
}

// All or nothing: the first fault ends the reading with an empty list. As an empty "scenes" array
// is refused too, an empty result means failure.
std::vector<std::string> ContentLoader::LoadSceneList(const std::string& path,
                                                      ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const auto at = m_impl->Locate(path);
    const FileScope file{at.display, &problems.lines};
    Document doc;
    // Bound before the document is read; ReadJsonFile fills this same doc, so j shows the result
    // afterwards.
    const Json& j = doc.json;
    if (!m_impl->ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
        return {};
    const JsonNode node(j, "", file);
    const ContentNode* scenes = node.Get("scenes");
    // Once "scenes" is known to be there, a size of 1 proves that it is the only key.
    if (!scenes || !scenes->IsArray() || scenes->Size() == 0 || j.size() != 1) {
        node.Expected("an object with one key, \"scenes\": an array of scene names");
        return {};
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < scenes->Size(); ++i) {
        const ContentNode& n = scenes->At(i);
        const std::string name = n.AsString();
        // A name must not carry a folder or an extension, so "level1.json" and "menus/main" are
        // both refused.
        if (!n.IsString() || name.empty() || name.find_first_of("/\\.") != std::string::npos) {
            n.Expected("a scene name (a file name under scenes/ without .json)");
            return {};
        }
        if (!seen.insert(name).second) {
            n.Problem("the scene " + Quoted(name) + " is listed twice");
            return {};
        }
        names.push_back(name);
    }
    return names;
}

// Runs a text through the same readers as a file and keeps only whether they gave a result. The
// given name stands in for the file's in messages.
bool ContentLoader::CheckText(const std::string& name, const std::string& text, bool isTemplate,
                              ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const FileScope file{name, &problems.lines};
    Document doc;
    const Json& j = doc.json;
    if (!ParseJson(text, file, doc))
        return false;
    if (isTemplate)
        return m_impl->ReadTemplate(name, j, file) != nullptr;
    return m_impl->ReadScene(name, name, j, file) != nullptr;
}

}
