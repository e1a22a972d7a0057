#pragma once

// Runs the game's own program, as a player's shell would, for the benchmarks that time a whole
// process from its start to its exit.

#include "bench_stats.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

/// Runs the game with `arguments`, its standard output thrown away, and waits for it:
/// milliseconds from the spawn to its exit, or a negative value when it could not run or did not
/// exit with 0.
inline double RunGameMillis(std::vector<std::string> arguments)
{
    std::string program = DRAGRACE_DRAGRACE_BIN;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return Millis(start);
}

}
