#include "app/app.h"
#include "app/command_line.h"

#include <cstdio>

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
    app::App game(options);
    if (!game.Start())
        return app::kExitFailed;
    return options.scenario.empty() ? game.Play() : game.RunScenario();
}
