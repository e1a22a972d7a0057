/*
 * Moves single passes between the passes folder beside a profile and pass files named on the
 * command line. Export looks the best pass up in that folder and writes it out; import builds just
 * enough of the game to check a file's pass, then hands it on to be kept. Both derive the folder
 * from the profile path through the same call, and both turn a failure into one line on `err` and
 * a nonzero exit code.
 */
#include "app/share.h"

#include "app/content_location.h"
#include "app/replay.h"
#include "platform/content/content.h"
#include "platform/content/program_folder.h"
#include "platform/content/registry.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/store/pass_file.h"
#include "race/pass_recorder.h"
#include "race/shared_passes.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace app {

int RunExportPass(const std::string& car, const std::filesystem::path& file,
                  const std::filesystem::path& profile, std::ostream& out, std::ostream& err)
{
    const std::filesystem::path folder = race::PassesFolderBeside(profile);
    const std::optional<platform::PassData> best = platform::PassShelf::BestIn(folder, car);
    // Returning here comes before any write, so a file already at the target path stays as it was.
    if (!best) {
        err << "dragrace: no best pass of the car \"" << car << "\" is kept in " << folder.string()
            << " (a race against the computer with it keeps one)\n";
        return 1;
    }
    std::string problem;
    if (!platform::WritePassFile(file, *best, problem)) {
        err << "dragrace: " << file.string() << ": " << problem << "\n";
        return 1;
    }
    char time[32];
    // Rounds to milliseconds: 12.3456 prints as 12.346.
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(best->time));
    out << car << ": best pass (" << time << " s) written to " << file.string() << "\n";
    return 0;
}

int RunImportPass(const std::filesystem::path& file, const std::filesystem::path& profile,
                  const std::string& contentFolder, std::ostream& out, std::ostream& err)
{
    const ContentLocation content = LocateContent(contentFolder, std::getenv(kContentVariable),
                                                  ContentCandidates(platform::ProgramFolder()));
    if (content.folder.empty()) {
        err << "dragrace: " << content.problem << "\n";
        return 1;
    }
    // The content versions are all an import reads of the game: no scene is loaded.
    platform::Log log;
    log.SetQuiet(true);
    platform::World world(log, 1);
    platform::ComponentRegistry registry;
    platform::ContentLoader loader(registry, ContentRoots(content.folder));
    // The callback holds `loader` by reference, so `loader` must be declared first and outlive
    // `shared`.
    race::SharedPasses shared(
        world, [&loader](const std::string& scene) { return PassContentVersion(loader, scene); },
        race::PassesFolderBeside(profile));
    std::string problem;
    std::string id;
    platform::PassData pass;
    // `Usable` runs only once the file has been read, and both steps share `problem`, so the line
    // printed explains whichever one refused.
    if (!platform::ReadPassFile(file, pass, problem) || !shared.Usable(pass, problem)) {
        err << "dragrace: " << file.string() << ": " << problem << "\n";
        return 2;
    }
    // What is kept is text made anew from the parsed pass, not the file's own bytes.
    if (!shared.Import(platform::PassText(pass), problem, &id)) {
        err << "dragrace: " << file.string() << " cannot be kept: " << problem << "\n";
        return 1;
    }
    out << race::SharedPassLabel(pass) << ": kept as " << id << ", on the race map\n";
    return 0;
}

}
