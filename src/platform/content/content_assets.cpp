/*
 * Loads the assets that content names and keeps one shared object for each pair of type and path.
 * A request goes from the public methods to the cache in Impl::LoadAsset and, on a miss, through
 * Read to the loader for its type. Template lists come back to that cache for their entries, so
 * the mutex has to be recursive. A loader signals failure with a null pointer, and failures are
 * not cached. A late sound is first cached without its clip, which SoundArrived fills in.
 */
#include "platform/content/content.h"

#include "platform/content/content_internal.h"
#include "platform/content/image_size.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

// The assets content names: templates, their lists, images, sounds and physics materials, each
// read once and kept.

namespace platform {
using namespace content_detail;

// The lock is held through the whole read, so two threads asking for one asset cannot both load
// it. A null result is not stored: the next request reads the file again and reports its problems
// again.
std::shared_ptr<const void> ContentLoader::Impl::LoadAsset(std::type_index type,
                                                           const std::string& path,
                                                           ContentProblems& problems)
{
    std::lock_guard lock(mutex);
    auto key = std::make_pair(type, path);
    if (auto it = assets.find(key); it != assets.end())
        return it->second;
    auto asset = Read(type, path, problems);
    if (asset)
        assets[key] = asset;
    return asset;
}

// The result loses its type here, so a caller must cast it back to the type it asked for. Each
// branch therefore has to return a pointer to exactly the struct it tests for.
std::shared_ptr<const void> ContentLoader::Impl::Read(std::type_index type, const std::string& path,
                                                      ContentProblems& problems)
{
    if (type == typeid(Prefab))
        return LoadTemplate(path, problems);
    if (type == typeid(ImageAsset))
        return LoadImage(path, problems);
    if (type == typeid(ClipAsset))
        return LoadClip(path, problems);
    if (type == typeid(PhysicsMaterial))
        return LoadMaterial(path, problems);
    if (type == typeid(TemplateList))
        return LoadTemplateList(path, problems);
    problems.lines.push_back("an asset of a kind the loader does not know: " + Escaped(path));
    return nullptr;
}

void ContentLoader::Impl::Forward(const ContentProblems& problems, std::type_index type,
                                  const std::string& path, const ContentNode& where) const
{
    if (problems.Empty())
        return;
    const bool document =
        type == typeid(Prefab) || type == typeid(TemplateList) || type == typeid(PhysicsMaterial);
    // A missing template has no file to name in its own lines, so it is reported at the value that
    // refers to it, as images and sounds are.
    const bool located = document && !Find(path).empty();
    for (const std::string& line : problems.lines) {
        // The cast relies on where being a JsonNode; its file's list takes the line without a
        // second place in front.
        if (located)
            static_cast<const JsonNode&>(where).File().problems->push_back(line);
        else
            where.Problem(line);
    }
}

std::shared_ptr<const void> ContentLoader::Impl::LoadImage(const std::string& path,
                                                           ContentProblems& problems)
{
    const std::filesystem::path file = Find(path);
    if (file.empty()) {
        problems.lines.push_back("cannot find the image " + Escaped(path));
        return nullptr;
    }
    // The size is in the first bytes: the <svg> element's attributes, or a PNG's header.
    std::string bytes;
    // ReadFileHead gives no reason of its own, so this text stands when it fails; ReadFile can
    // replace it.
    std::string why = "it cannot be read";
    // The head is normally enough. Only an .svg whose head does not show the tag yet is read again
    // in full, up to its size limit.
    if (!ReadFileHead(file, bytes, kImageHead) ||
        (file.extension() == ".svg" && !HasSvgTag(bytes) &&
         !ReadFile(file, bytes, kMaxSvgFileBytes, why))) {
        problems.lines.push_back("cannot read the image " + Escaped(path) + ": " + why);
        return nullptr;
    }
    auto image = std::make_shared<ImageAsset>();
    image->source = path;
    image->file = file.string();
    std::string error;
    // The extension is compared exactly, so "car.SVG" ends in the last branch, where the comma
    // expression sets the error and yields false.
    const bool ok = file.extension() == ".svg" ? SvgSize(bytes, image->width, image->height, error)
                    : file.extension() == ".png"
                        ? PngSize(bytes, image->width, image->height, error)
                        : (error = "an image must be .svg or .png", false);
    if (!ok) {
        problems.lines.push_back("the image " + Escaped(path) + " is unusable: " + error);
        return nullptr;
    }
    return image;
}

std::shared_ptr<const void> ContentLoader::Impl::LoadClip(const std::string& path,
                                                          ContentProblems& problems)
{
    const std::filesystem::path file = Find(path);
    // An expected sound that no root holds yet gives an asset with a null clip. LoadAsset caches
    // it, so the holders share the one object that SoundArrived later completes. If the file is
    // already there, it is decoded at once like any other.
    if (file.empty() && late.contains(path)) {
        auto asset = std::make_shared<ClipAsset>();
        asset->source = path;
        return asset;
    }
    if (file.empty()) {
        problems.lines.push_back("cannot find the sound " + Escaped(path));
        return nullptr;
    }
    std::string error;
    auto clip = LoadClipFile(file, error);
    if (!clip) {
        problems.lines.push_back("the sound " + Escaped(path) + " is unusable: " + error);
        return nullptr;
    }
    auto asset = std::make_shared<ClipAsset>();
    asset->source = path;
    asset->clip = std::move(clip);
    return asset;
}

// Both keys are optional: an empty object gives the defaults, friction 0.4 and bounciness 0. A bad
// key does not end the loop, so one load checks them all.
std::shared_ptr<const void> ContentLoader::Impl::LoadMaterial(const std::string& path,
                                                              ContentProblems& problems)
{
    Document doc;
    // Bound before the document is filled: ReadJsonFile writes into doc in place, and j then shows
    // the parsed values.
    const Json& j = doc.json;
    const auto at = Locate(path);
    const FileScope file{at.display, &problems.lines};
    if (!ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
        return nullptr;
    const JsonNode node(j, "", file);
    auto material = std::make_shared<PhysicsMaterial>();
    material->source = path;
    if (!node.IsObject()) {
        node.Expected("an object with \"friction\" and \"bounciness\"");
        return nullptr;
    }
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const ContentNode& value = *node.Get(it.key());
        float v = 0.0f;
        if (it.key() != "friction" && it.key() != "bounciness") {
            value.Problem("unknown key " + Quoted(it.key()) +
                          " (a material has friction and bounciness)");
            ok = false;
        } else if (!FieldCodec<float>::ReadValue(value, v)) {
            ok = false;
        } else if (v < 0.0f || (it.key() == "bounciness" && v > 1.0f) || v > 1000.0f) {
            value.Expected(it.key() == "friction" ? "a friction from 0 to 1000"
                                                  : "a bounciness from 0 to 1");
            ok = false;
        } else {
            (it.key() == "friction" ? material->friction : material->bounciness) = v;
        }
    }
    return ok ? material : nullptr;
}

std::shared_ptr<const void> ContentLoader::Impl::LoadTemplateList(const std::string& path,
                                                                  ContentProblems& problems)
{
    Document doc;
    const Json& j = doc.json;
    const auto at = Locate(path);
    const FileScope file{at.display, &problems.lines};
    if (!ReadJsonFile(at.full, file, kMaxListFileBytes, doc))
        return nullptr;
    const JsonNode node(j, "", file);
    const ContentNode* templates = node.Get("templates");
    // The null test must come first, as the later ones use the pointer. The size test refuses
    // extra keys: {"templates": ["a.json"], "note": 1} fails.
    if (!templates || !templates->IsArray() || templates->Size() == 0 || j.size() != 1) {
        node.Expected("an object with one key, \"templates\": an array of template paths");
        return nullptr;
    }
    auto list = std::make_shared<TemplateList>();
    list->source = path;
    bool ok = true;
    for (std::size_t i = 0; i < templates->Size(); ++i) {
        const ContentNode& e = templates->At(i);
        if (!e.IsString()) {
            e.Expected("a template path");
            ok = false;
            continue;
        }
        // Collected apart from problems so that Forward can decide whether the lines go on as they
        // are or are told at this entry.
        ContentProblems inner;
        auto t =
            std::static_pointer_cast<const Prefab>(LoadAsset(typeid(Prefab), e.AsString(), inner));
        Forward(inner, typeid(Prefab), e.AsString(), e);
        // places and templates grow together, so index i means the same entry in both. A null
        // template may be added too, but ok is false by then and the list is dropped.
        list->places.push_back(file.display + ":" + static_cast<const JsonNode&>(e).Pointer());
        ok = ok && t;
        list->templates.push_back(t);
    }
    return ok ? list : nullptr;
}

// Works in two passes: ReadObject builds the tree, then Finish runs the checks that need the whole
// file. The second runs only if the first succeeded. Finish takes a list of roots, so it is given
// a copy of this single one.
TemplateRef ContentLoader::Impl::ReadTemplate(const std::string& path, const Json& j,
                                              const FileScope& file)
{
    FileContext context(*this, file, true);
    auto prefab = std::make_shared<Prefab>();
    prefab->source = path;
    prefab->root.templateRoot = true;
    const JsonNode node(j, "", file);
    bool ok = context.ReadObject(node, prefab->root, true);
    std::vector<ObjectDef> roots;
    if (ok) {
        roots.push_back(prefab->root);
        ok = context.Finish(roots);
    }
    return ok ? prefab : nullptr;
}

TemplateRef ContentLoader::Impl::LoadTemplate(const std::string& path, ContentProblems& problems)
{
    std::lock_guard lock(mutex);
    const auto at = Locate(path);
    const FileScope file{at.display, &problems.lines};
    // A template enters the cache only once it is complete, so a nested request for the same path
    // gets here again and finds its name in the set. With A using B and B using A, the second
    // request for A stops here. The name stays in the set, as the outer call still needs it and
    // removes it itself.
    if (!loadingTemplates.insert(path).second) {
        file.Line(": the template contains itself");
        return nullptr;
    }
    Document doc;
    const Json& j = doc.json;
    TemplateRef prefab;
    if (ReadJsonFile(at.full, file, kMaxTemplateFileBytes, doc))
        prefab = ReadTemplate(path, j, file);
    // Runs after a failed read too; a name left behind would make the next load of this path
    // report that it contains itself.
    loadingTemplates.erase(path);
    return prefab;
}

TemplateRef ContentLoader::LoadTemplate(const std::string& path, ContentProblems& problems)
{
    const Once once(problems);
    return std::static_pointer_cast<const Prefab>(
        m_impl->LoadAsset(typeid(Prefab), path, problems));
}

std::shared_ptr<const void> ContentLoader::LoadAsset(std::type_index type, const std::string& path,
                                                     ContentProblems& problems)
{
    // Removes repeated lines when it goes out of scope, after the load has added its own. Lines
    // that were in the list before the call stay untouched.
    const Once once(problems);
    return m_impl->LoadAsset(type, path, problems);
}

void ContentLoader::ExpectLater(std::vector<std::string> paths)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->late.insert(paths.begin(), paths.end());
}

std::vector<std::string> ContentLoader::ExpectedLater() const
{
    std::lock_guard lock(m_impl->mutex);
    return {m_impl->late.begin(), m_impl->late.end()};
}

bool ContentLoader::SoundArrived(const std::string& path, ContentProblems& problems)
{
    std::lock_guard lock(m_impl->mutex);
    const auto key = std::make_pair(std::type_index(typeid(ClipAsset)), path);
    const auto it = m_impl->assets.find(key);
    // Calls LoadClip directly, because LoadAsset would return the cached asset that has no sound.
    // LoadClip does not touch the cache, so the iterator found above stays valid.
    const auto decoded =
        std::static_pointer_cast<const ClipAsset>(m_impl->LoadClip(path, problems));
    // While no root holds an expected file, LoadClip still returns an asset, but without a clip,
    // so both are tested. The cached asset is then left as it was.
    if (!decoded || !decoded->clip)
        return false;
    // If nobody has asked for the sound yet, the decoded asset is cached as it is. Otherwise only
    // the clip is put into the existing asset: replacing the asset would leave its present holders
    // with the silent one.
    if (it == m_impl->assets.end())
        m_impl->assets[key] = decoded;
    else
        std::static_pointer_cast<const ClipAsset>(it->second)->clip = decoded->clip;
    return true;
}

}
