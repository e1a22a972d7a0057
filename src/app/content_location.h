#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

/// The environment variable that points a run at another content folder (as --content does).
inline constexpr const char* kContentVariable = "DRAGRACE_CONTENT";

/// Where a run finds its content, or why it finds none.
struct ContentLocation
{
    /// The content folder; empty when there is none.
    std::filesystem::path folder;
    /// One line for the player when `folder` is empty, naming every folder looked in.
    std::string problem;
};

/// The content folder of a run: `option` (--content) when it is not empty, else `environment`
/// (the value of kContentVariable, null when unset) when it is not empty, else the first of
/// `candidates` that is a folder. A folder given that is no folder is not replaced by another.
ContentLocation LocateContent(const std::string& option, const char* environment,
                              const std::vector<std::filesystem::path>& candidates);

/// Where a run looks for its content by itself, in order: "content" beside the program in
/// `programFolder`, the data folder of the install prefix the program sits in
/// (bin/../share/dragrace/content), the data folder of the prefix it was built to be installed
/// in, and the content folder it was built from (the source tree, or DRAGRACE_CONTENT_DIR).
std::vector<std::filesystem::path> ContentCandidates(const std::filesystem::path& programFolder);

/// The folders the loader reads for the content folder `content`: it, then the sounds made at
/// build time, which an install puts in "generated" beside its content and a build tree keeps
/// in its own folder.
std::vector<std::filesystem::path> ContentRoots(const std::filesystem::path& content);

}
