#include "app/app.h"
#include "app/command_line.h"
#include "app/interrupt.h"
#include "app/replay.h"
#include "app/share.h"
#include "app/strip.h"
#include "platform/store/profile_store.h"

#include <cstdio>
#include <iostream>

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kFreesAllAtExit = true;
#else
constexpr bool kFreesAllAtExit = false;
#endif

}

int main(int argc, char** argv)
{
    app::Options options;
    std::string error;
    if (!app::ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "dragrace: %s\n", error.c_str());
        return app::kExitBadOptions;
    }
    if (options.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return app::kExitOk;
    }
    if (options.version) {
        std::fputs(app::VersionText().c_str(), stdout);
        return app::kExitOk;
    }
    // A replay wires a game of its own, headless, with nothing of the player's.
    if (!options.replay.empty())
        return app::RunReplay(options.replay, std::cout, std::cerr, options.content,
                              app::CreateProgramShell(options)->LateFiles());
    // Sharing a pass reads and writes only the passes beside the profile.
    const std::filesystem::path profile = options.profile.empty()
                                              ? platform::ProfileStore::DefaultPath()
                                              : std::filesystem::path(options.profile);
    if (!options.exportCar.empty())
        return app::RunExportPass(options.exportCar, options.exportFile, profile, std::cout,
                                  std::cerr);
    if (!options.importPass.empty())
        return app::RunImportPass(options.importPass, profile, options.content, std::cout,
                                  std::cerr);
    // The strip run has a scene of its own: a long flat road and the start.
    if (!options.strip.empty())
        options.scene = "strip";
    app::CatchInterrupts();
    app::App game(options);
    const bool started = game.Start();
    if (app::Interruption() != 0)
        return app::InterruptedExitCode(app::Interruption()); // the game flushes as it closes
    if (!started)
        return app::kExitFailed;
    if (!options.strip.empty()) {
        app::StripResult result;
        const bool ran = app::RunStrip(game, options.strip, result, error);
        if (app::Interruption() != 0)
            return app::InterruptedExitCode(app::Interruption());
        if (!ran) {
            std::fprintf(stderr, "dragrace: %s\n", error.c_str());
            return app::kExitFailed;
        }
        app::PrintStrip(std::cout, options.strip, result);
        return app::kExitOk;
    }
    const int code = options.scenario.empty() ? game.Play() : game.RunScenario();
    // The game has saved: the rest of what it holds goes with the process, unless a leak
    // checker is to see it all freed.
    if (!kFreesAllAtExit && app::Interruption() == 0)
        game.ExitNow(code);
    return code;
}
