/*
 * Turns the server's arguments into ClubOptions and holds the text for --help. Each option is
 * matched by name, its value is taken from the next argument and checked against a range, and the
 * first bad one ends the reading with a one-line error. Checks that involve two options, or an
 * option left out, come after the loop, when the order of the arguments no longer matters.
 */
#include "club/club_command_line.h"

#include <charconv>
#include <cmath>

namespace club {

namespace {

// Takes the text only when the number fills it and lies between the bounds, both included: "8787"
// passes, while "", "87x", " 87" and a number too large for long long are refused. The caller
// should use `value` only on true, since a number out of range has already been written to it.
bool ReadWhole(const std::string& text, long long lowest, long long highest, long long& value)
{
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && code == std::errc() && end == text.data() + text.size() &&
           value >= lowest && value <= highest;
}

bool ReadReal(const std::string& text, double lowest, double highest, double& value)
{
    // from_chars reads "inf" and "nan" as numbers too, hence the isfinite test below.
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && code == std::errc() && end == text.data() + text.size() &&
           std::isfinite(value) && value >= lowest && value <= highest;
}

}

bool ParseListenAddress(const std::string& text, std::string& host, int& port)
{
    // The last colon parts host from port, because an IPv6 host has colons of its own:
    // "[::1]:8787" splits into "[::1]" and "8787".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string name = text.substr(0, colon);
    if (name.front() == '[') {
        // At least one character must stand between the brackets, so "[]" is refused; "[::1]"
        // becomes "::1".
        if (name.size() < 3 || name.back() != ']')
            return false;
        name = name.substr(1, name.size() - 2);
    }
    long long number = 0;
    if (!ReadWhole(text.substr(colon + 1), 0, 65535, number))
        return false;
    // The outputs are written only once both parts have been read, so a failure leaves the
    // caller's host and port as they were.
    host = name;
    port = static_cast<int>(number);
    return true;
}

bool ParseClubCommandLine(int argc, const char* const* argv, const char* environmentDb,
                          ClubCommandLine& line, std::string& error)
{
    ClubOptions& o = line.options;
    // Set before the arguments are read, so that a --db among them replaces it.
    if (environmentDb)
        o.db = environmentDb;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves `i` past it, so the loop does not read the
        // value as an option.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        long long whole = 0;
        double real = 0.0;
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--verify-only") {
            o.verifyOnly = true;
        } else if (arg == "--db") {
            if (!value(o.db))
                return false;
        } else if (arg == "--content") {
            if (!value(line.content))
                return false;
        } else if (arg == "--listen") {
            if (!value(v))
                return false;
            if (!ParseListenAddress(v, o.host, o.port)) {
                error = "--listen takes ADDRESS:PORT (127.0.0.1:8787), got " + v;
                return false;
            }
        } else if (arg == "--verifiers" || arg == "--http-workers") {
            if (!value(v))
                return false;
            // No verifier threads is a valid choice, but requests need at least one worker. A
            // negative verifier count, which ClubServer::Start takes as one per core, cannot be
            // given here; it comes from leaving the option out.
            const long long lowest = arg == "--verifiers" ? 0 : 1;
            if (!ReadWhole(v, lowest, 1024, whole)) {
                error = arg + " takes a whole number from " + std::to_string(lowest) +
                        " to 1024, got " + v;
                return false;
            }
            (arg == "--verifiers" ? o.verifiers : o.httpWorkers) = static_cast<int>(whole);
        } else if (arg == "--rate" || arg == "--pass-rate") {
            if (!value(v))
                return false;
            if (!ReadReal(v, 0.0, 1e6, real)) {
                error = arg + " takes a number of requests a second (0: no limit), got " + v;
                return false;
            }
            // The burst follows the rate: --rate 20 gives an address a burst of 40, and
            // --pass-rate 2 gives a player a burst of 10.
            if (arg == "--rate") {
                o.addressRate = real;
                o.addressBurst = real * 2.0;
            } else {
                o.keyRate = real;
                o.keyBurst = real * 5.0;
            }
        } else if (arg == "--answer-wait" || arg == "--cpu-budget") {
            if (!value(v))
                return false;
            if (!ReadReal(v, 0.001, 3600.0, real)) {
                error = arg + " takes seconds (0.001 to 3600), got " + v;
                return false;
            }
            (arg == "--answer-wait" ? o.answerSeconds : o.cpuSeconds) = real;
        } else {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
    }
    // Help can be asked for without a database.
    if (!line.help && o.db.empty()) {
        error = "--db URL (or DRAGRACE_CLUB_DB) is needed (./club.sh runs the server on a "
                "database of its own)";
        return false;
    }
    if (o.verifyOnly && o.verifiers == 0) {
        error = "--verify-only with --verifiers 0 would do nothing";
        return false;
    }
    return true;
}

// The defaults and the option names are plain text here, not read from ClubOptions or the parser,
// so a change to either has to be made here as well.
std::string ClubHelpText()
{
    return "usage: dragrace-club --db URL [options]\n"
           "The drag club's server: a leaderboard of passes re-simulated before they count.\n"
           "  --db URL              the PostgreSQL database (postgresql://user@host:port/db;\n"
           "                        default: the DRAGRACE_CLUB_DB variable)\n"
           "  --listen ADDR:PORT    the HTTP address (default 127.0.0.1:8787; port 0: any)\n"
           "  --verify-only         verify waiting passes only, serve no HTTP\n"
           "  --verifiers N         verifier threads (default: one per core; 0: none)\n"
           "  --http-workers N      threads answering requests (default 64)\n"
           "  --rate N              requests a second one address may send (default 20; 0: "
           "any)\n"
           "  --pass-rate N         passes a second one player may send (default 2; 0: any)\n"
           "  --answer-wait S       seconds a POST waits for its verdict (default 30)\n"
           "  --cpu-budget S        processor seconds one replay may take (default 2)\n"
           "  --content DIR         the game's content folder (default: the game's own)\n";
}

}
