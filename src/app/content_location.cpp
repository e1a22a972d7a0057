/*
 * Decides which folder a run reads its content from and which folders the loader then searches.
 * LocateContent takes an explicit choice first and otherwise tries the candidates in order, such
 * as those ContentCandidates builds; ContentRoots adds the generated sounds to the folder found.
 */
#include "app/content_location.h"

#include <algorithm>
#include <system_error>

namespace app {
namespace {

// The error_code overload does not throw on a file system error; a path that cannot be examined
// counts as no folder.
bool IsFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

ContentLocation Given(const std::filesystem::path& folder, const std::string& from)
{
    if (IsFolder(folder))
        return {folder, {}};
    std::error_code ec;
    // Only picks the wording: a plain file "is not a folder", a missing path "does not exist".
    const bool exists = std::filesystem::exists(folder, ec);
    return {{},
            "the content folder " + folder.string() + " given with " + from +
                (exists ? " is not a folder" : " does not exist")};
}

}

ContentLocation LocateContent(const std::string& option, const char* environment,
                              const std::vector<std::filesystem::path>& candidates)
{
    if (!option.empty())
        return Given(option, "--content");
    // A variable that is set but empty counts as unset.
    if (environment && *environment)
        return Given(environment, kContentVariable);
    std::string looked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (IsFolder(candidates[i]))
            return {candidates[i], {}};
        // Joins the paths as a sentence: "a", "a and b", "a, b and c".
        looked += (i == 0                       ? ""
                   : i + 1 == candidates.size() ? " and "
                                                : ", ") +
                  candidates[i].string();
    }
    return {{},
            "cannot find the content folder: looked in " + looked +
                "; give one with --content DIR or " + kContentVariable};
}

std::vector<std::filesystem::path> ContentCandidates(const std::filesystem::path& programFolder)
{
    std::vector<std::filesystem::path> candidates;
    // With an empty program folder these paths would be relative to the current directory.
    if (!programFolder.empty()) {
        candidates.push_back(programFolder / "content");
        // Resolves ".." in the text alone, so the duplicate check below can match this path with a
        // built-in one.
        candidates.push_back((programFolder / DRAGRACE_CONTENT_FROM_PROGRAM).lexically_normal());
    }
    for (const std::filesystem::path built : {DRAGRACE_INSTALLED_CONTENT_DIR, DRAGRACE_CONTENT_DIR})
        if (std::find(candidates.begin(), candidates.end(), built) == candidates.end())
            candidates.push_back(built);
    return candidates;
}

std::vector<std::filesystem::path> ContentRoots(const std::filesystem::path& content)
{
    std::vector<std::filesystem::path> roots{content};
    std::error_code ec;
    const std::filesystem::path installed = content.parent_path() / "generated";
    // Sounds beside the content win over the build tree's; with neither folder, the content stands
    // alone.
    if (std::filesystem::is_directory(installed, ec))
        roots.push_back(installed);
    else if (std::filesystem::is_directory(DRAGRACE_GENERATED_DIR, ec))
        roots.emplace_back(DRAGRACE_GENERATED_DIR);
    return roots;
}

}
