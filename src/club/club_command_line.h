#pragma once

#include "club/club_service.h"

#include <string>

namespace club {

/// The server's command line, read into options.
struct ClubCommandLine
{
    ClubOptions options;
    /// --content DIR: the game's content folder; empty: found as the game finds it.
    std::string content;
    bool help = false;
};

/// Reads the arguments; false with `error` set to one line on an unknown option or a bad
/// value. Without --db the database is `environmentDb` (the DRAGRACE_CLUB_DB variable, which
/// keeps a password off the process list), when there is one.
bool ParseClubCommandLine(int argc, const char* const* argv, const char* environmentDb,
                          ClubCommandLine& line, std::string& error);

/// Reads "HOST:PORT" ("127.0.0.1:8787", "[::1]:8787"; port 0: any free one).
bool ParseListenAddress(const std::string& text, std::string& host, int& port);

/// What --help prints.
std::string ClubHelpText();

}
