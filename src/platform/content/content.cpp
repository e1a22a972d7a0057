/*
 * Maps content paths such as "cars/coupe.json" to files on disk and reads JSON from them. The
 * roots are tried in order and the first one with a regular file at the path wins, so an earlier
 * root hides the same path in a later one. A lookup that fails gives an empty path, which
 * ReadJsonFile turns into a problem line.
 */
#include "platform/content/content.h"

#include "platform/content/content_internal.h"
#include "platform/core/files.h"

#include <system_error>

// The content loader: where its files are, and reading one.

namespace platform {
using namespace content_detail;

const std::filesystem::path* ContentLoader::Impl::RootOf(const std::string& path) const
{
    // Joining a path that starts with '/' would drop the root altogether. The ".." test looks at
    // the plain text, so a name like "a..b.json" is refused too.
    if (path.empty() || path.find("..") != std::string::npos || path.front() == '/')
        return nullptr;
    for (const auto& root : roots) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(root / path, ec))
            return &root;
    }
    return nullptr;
}

std::filesystem::path ContentLoader::Impl::Find(const std::string& path) const
{
    const std::filesystem::path* root = RootOf(path);
    return root ? *root / path : std::filesystem::path();
}

ContentLoader::Impl::Located ContentLoader::Impl::Locate(const std::string& path) const
{
    const std::filesystem::path* root = RootOf(path);
    if (!root)
        return {{}, Display(path)};
    return {*root / path, root->filename().string() + "/" + path};
}

std::string ContentLoader::Impl::Display(const std::string& path) const
{
    for (const auto& root : roots) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(root / path, ec))
            return root.filename().string() + "/" + path;
    }
    return (roots.empty() ? std::string("content") : roots.front().filename().string()) + "/" +
           path;
}

bool ContentLoader::Impl::ReadJsonFile(const std::filesystem::path& full, const FileScope& file,
                                       std::size_t maxBytes, Document& j)
{
    std::string text;
    std::string why;
    // An empty path skips ReadFile, so why stays empty and the message carries no reason.
    if (full.empty() || !ReadFile(full, text, maxBytes, why)) {
        file.Line(": cannot read the file" + (why.empty() ? "" : ": " + why));
        return false;
    }
    return ParseJson(text, file, j);
}

// m_impl is declared before m_roots, so Impl gets its copy of the roots before they are moved
// from. With the members swapped it would get an empty list.
ContentLoader::ContentLoader(const ComponentRegistry& registry,
                             std::vector<std::filesystem::path> roots)
    : m_impl(std::make_unique<Impl>(registry, roots)), m_roots(std::move(roots))
{}

ContentLoader::~ContentLoader() = default;

std::filesystem::path ContentLoader::Find(const std::string& path) const
{
    return m_impl->Find(path);
}

}
