/*
 * Runs the club server as a process: it reads the command line, proves that a replay checker can
 * be made, starts the server and sleeps until SIGINT or SIGTERM asks it to stop. The signals must
 * be blocked before the server starts its threads, or one of those could take the signal in place
 * of sigwait.
 */
#include "club/club_command_line.h"
#include "club/club_server.h"
#include "club/replay_checker.h"

#include "platform/core/log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    club::ClubCommandLine line;
    std::string error;
    if (!club::ParseClubCommandLine(argc, argv, std::getenv("DRAGRACE_CLUB_DB"), line, error)) {
        std::fprintf(stderr, "dragrace-club: %s\n", error.c_str());
        // A bad command line exits with 2, a failed start with 1.
        return 2;
    }
    if (line.help) {
        std::fputs(club::ClubHelpText().c_str(), stdout);
        return 0;
    }
    // Every thread started below inherits the blocked signals; the main thread waits for them.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    std::vector<std::filesystem::path> roots;
    if (!line.content.empty())
        roots.push_back(line.content);
    {
        // This checker lives only for the inner block; it reports unusable content before the
        // server starts.
        club::ReplayChecker first(roots);
        if (!first.Ready()) {
            std::fprintf(stderr, "dragrace-club: the game cannot replay passes: %s\n",
                         first.Problem().c_str());
            return 1;
        }
    }
    platform::Log log;
    // The lambda holds its own copy of `roots` and makes a new checker at each call, since Replay
    // is not to be shared between verifiers.
    club::ClubServer server(
        line.options, [roots] { return std::make_unique<club::ReplayChecker>(roots); }, log);
    if (!server.Start(error)) {
        std::fprintf(stderr, "dragrace-club: %s\n", error.c_str());
        return 1;
    }
    if (line.options.verifyOnly)
        std::printf("dragrace-club: verifying\n");
    else
        std::printf("dragrace-club: serving on http://%s:%d\n", line.options.host.c_str(),
                    server.Port());
    // Output to a pipe or file is buffered, and the line would otherwise stay unseen while the
    // process sleeps below.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopping, &signal);
    server.Stop();
    return 0;
}
