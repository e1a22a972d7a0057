#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace app {

/// `dragrace --export-pass CAR FILE`: writes the best pass of car template `car` kept in the
/// passes folder beside the profile file `profile` to `file` (atomically), prints one line on
/// `out` saying what and where (the problem on `err` when it cannot) and returns the exit code:
/// 0 written, 1 no best pass of that car kept or the file not written.
int RunExportPass(const std::string& car, const std::filesystem::path& file,
                  const std::filesystem::path& profile, std::ostream& out, std::ostream& err);

/// `dragrace --import-pass FILE`: keeps the pass file `file` in the passes folder beside the
/// profile file `profile`, as the game's IMPORT does, and prints the race map's label of the
/// race against it on `out`; returns 0 kept, 2 refused (no pass, another content version, a
/// race this game lacks: one line on `err`), 1 when the game's content is not found or the
/// pass cannot be written. `contentFolder` is --content's folder (empty: the game's own). It
/// opens no profile, so the game may be running meanwhile.
int RunImportPass(const std::filesystem::path& file, const std::filesystem::path& profile,
                  const std::string& contentFolder, std::ostream& out, std::ostream& err);

}
