#include "app/app.h"
#include "app/command_line.h"
#include "app/interrupt.h"
#include "app/replay.h"
#include "app/strip.h"

#include <cstdio>
#include <iostream>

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
                              app::CreateProgramShell(options)->LateSounds());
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
    return options.scenario.empty() ? game.Play() : game.RunScenario();
}
