#pragma once

// The content loader's own state, shared by its files: finding content files, reading a file's
// objects, the assets and the scenes. Only those files include this.

#include "platform/content/content.h"
#include "platform/content/json_document.h"
#include "platform/content/registry.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform {

// Defined with the audio service: decodes a sound clip, or says why it cannot.
std::shared_ptr<const AudioClip> LoadClipFile(const std::filesystem::path& file,
                                              std::string& error);

namespace content_detail {

// Keeps each problem line once in a list that several loads fill: a broken template that
// every race scene uses is one problem, told once.
class Once
{
public:
    explicit Once(ContentProblems& problems) : m_problems(problems), m_before(problems.lines.size())
    {}
    ~Once()
    {
        std::vector<std::string>& lines = m_problems.lines;
        std::set<std::string> seen(lines.begin(),
                                   lines.begin() + static_cast<std::ptrdiff_t>(m_before));
        std::size_t kept = m_before;
        for (std::size_t i = m_before; i < lines.size(); ++i) {
            if (!seen.insert(lines[i]).second)
                continue;
            if (kept != i)
                lines[kept] = std::move(lines[i]);
            ++kept;
        }
        lines.resize(kept);
    }
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

private:
    ContentProblems& m_problems;
    std::size_t m_before;
};

}

struct ContentLoader::Impl
{
    const ComponentRegistry& registry;
    std::vector<std::filesystem::path> roots;
    std::recursive_mutex mutex;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> assets;
    std::set<std::string> loadingTemplates;
    std::map<std::string, LateFile, std::less<>> late;

    Impl(const ComponentRegistry& r, std::vector<std::filesystem::path> rs)
        : registry(r), roots(std::move(rs))
    {}

    // The first root that holds the file `path`, or nullptr.
    const std::filesystem::path* RootOf(const std::string& path) const;

    std::filesystem::path Find(const std::string& path) const;

    // A content file: where it is (empty when no root holds it) and the name its problems give.
    struct Located
    {
        std::filesystem::path full;
        std::string display;
    };
    // Looks for the file once, for both.
    Located Locate(const std::string& path) const;

    std::string Display(const std::string& path) const;

    // Reads one file's objects; the context below belongs to one file.
    class FileContext final : public LoadContext
    {
    public:
        FileContext(Impl& impl, const content_detail::FileScope& file, bool isTemplate)
            : m_impl(impl), m_file(file), m_isTemplate(isTemplate)
        {}

        void RequirePath(const ContentNode& where, std::string path,
                         std::string componentType) override;

        std::shared_ptr<const void> Asset(const ContentNode& where, std::type_index type,
                                          const std::string& path) override;

        void Located(const std::string& line) override;

        std::string TypeName(std::type_index type) const override;

        const ComponentRegistry& Registry() const override { return m_impl.registry; }

        // Builds one object definition from its JSON.
        bool ReadObject(const content_detail::JsonNode& node, ObjectDef& def, bool needName);

        bool ReadComponent(const content_detail::JsonNode& node, ObjectDef& owner);

        // Runs the checks that need the whole file: object paths and cross-field checks.
        bool Finish(const std::vector<ObjectDef>& roots);

    private:
        struct PathCheck
        {
            std::string pointer;
            std::string path;
            std::string componentType;
        };
        Impl& m_impl;
        const content_detail::FileScope& m_file;
        bool m_isTemplate;
        std::vector<PathCheck> m_paths;
        std::vector<std::pair<const content_detail::JsonNode*, ComponentCheck>> m_checks;
    };

    std::shared_ptr<const void> LoadAsset(std::type_index type, const std::string& path,
                                          ContentProblems& problems);

    std::shared_ptr<const void> Read(std::type_index type, const std::string& path,
                                     ContentProblems& problems);

    // Passes on the problems of the asset at `path`, which the value `where` names. A content
    // file that exists names itself and the place of each of its problems, the same for every
    // file that uses it: its lines go on as they are. Any other line (a missing file, a broken
    // image) is told at `where`.
    void Forward(const ContentProblems& problems, std::type_index type, const std::string& path,
                 const ContentNode& where) const;

    std::shared_ptr<const void> LoadImage(const std::string& path, ContentProblems& problems);

    std::shared_ptr<const void> LoadClip(const std::string& path, ContentProblems& problems);

    std::shared_ptr<const void> LoadMaterial(const std::string& path, ContentProblems& problems);

    std::shared_ptr<const void> LoadTemplateList(const std::string& path,
                                                 ContentProblems& problems);

    bool ReadJsonFile(const std::filesystem::path& full, const content_detail::FileScope& file,
                      std::size_t maxBytes, content_detail::Document& j);

    TemplateRef ReadTemplate(const std::string& path, const content_detail::Json& j,
                             const content_detail::FileScope& file);

    TemplateRef LoadTemplate(const std::string& path, ContentProblems& problems);

    // A scene file parsed and not yet read: where it is, the problems so far and its values.
    struct ParsedScene
    {
        std::string path;
        Located at;
        ContentProblems problems;
        content_detail::Document doc;
        bool ok = false;
    };

    // A file's own work, which needs nothing that other files share.
    void ParseScene(ParsedScene& scene);

    std::shared_ptr<const SceneDef> ReadParsedScene(const ParsedScene& scene,
                                                    ContentProblems& problems);

    std::shared_ptr<const SceneDef> ReadScene(const std::string& name, const std::string& path,
                                              const content_detail::Json& j,
                                              const content_detail::FileScope& file);

    bool ReadPhysics(const content_detail::JsonNode& node, PhysicsSettings& physics);
};

}
