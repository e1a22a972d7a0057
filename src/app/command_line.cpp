/*
 * Turns the program's arguments into an Options value, driven by one table. Each row of kOptions
 * carries an option's name, the placeholder for its values, the wording for errors and help, and a
 * function that checks one value and stores it. ParseCommandLine finds the row for an argument,
 * hands its values to that function one by one and, after the last argument, lets CheckCombination
 * look for options that clash. HelpText prints from the same rows, so help and parser agree on the
 * names. SeedFor settles the seed from the finished Options.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

namespace {

// The desktop loop prints its frame count as an int, so the count has to fit 32 bits.
constexpr std::int64_t kMaxFrames = std::numeric_limits<std::int32_t>::max();
// Help lines fit a terminal of 80 columns; option help starts in this column.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpIndent = 22;

// Checks the value of one option and stores it; false when the value is not what the option
// expects.
using Apply = bool (*)(std::string_view value, Options& options);

struct OptionInfo
{
    // Includes the leading dashes, since FindOption compares it with the argument as typed.
    std::string_view name;
    // Placeholder shown in the help ("N", "FILE"); empty for a flag without a value.
    std::string_view value;
    // What a bad value should have been, for the error line.
    std::string_view expected;
    std::string_view help;
    // A plain function pointer, so the lambdas in the table capture nothing: what must last from
    // one value to the next lives in Options.
    Apply apply;
};

bool AllDigits(std::string_view text)
{
    // all_of is true for an empty range, so emptiness needs its own test.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts decimal digits only, and only when the number fits T; on failure `out` keeps its old
// value.
template <class T> bool ParseWhole(std::string_view text, T& out)
{
    // from_chars takes a minus sign for signed types; the digit test refuses "-3" for every T
    // alike.
    if (!AllDigits(text))
        return false;
    // A number too large for T comes back as an error in `ec`, not as a wrapped value: 65536 fails
    // for a 16-bit T.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Refuses an empty value because an empty string in Options means the option was not given.
bool SetText(std::string_view value, std::string& field)
{
    field = value;
    return !value.empty();
}

// The rows appear in the help in this order. A row whose placeholder has several words gets its
// function called once for each value, in turn.
const OptionInfo kOptions[] = {
    {"--help", "", "", "print this text and exit",
     [](std::string_view, Options& o) {
         o.help = true;
         return true;
     }},
    {"--version", "", "", "print the version and exit",
     [](std::string_view, Options& o) {
         o.version = true;
         return true;
     }},
    {"--headless", "", "", "run without a window: offscreen drawing, no sound, fixed clock",
     [](std::string_view, Options& o) {
         o.headless = true;
         return true;
     }},
    {"--profile", "PATH", "a file path", "use the profile file PATH instead of the per-user one",
     [](std::string_view v, Options& o) { return SetText(v, o.profile); }},
    {"--seed", "N", "a whole number from 0 to 18446744073709551615",
     "seed the random source with N (0 to 18446744073709551615); default: the time, or 1 in "
     "a headless run",
     [](std::string_view v, Options& o) {
         std::uint64_t seed = 0;
         if (!ParseWhole(v, seed))
             return false;
         o.seed = seed;
         return true;
     }},
    {"--scenario", "FILE", "a scenario file",
     "run the scenario script FILE headless, then exit with its result (see docs/scenarios.md)",
     [](std::string_view v, Options& o) {
         // Headless is implied here, so a scenario without --seed gets seed 1 from SeedFor.
         o.headless = true;
         return SetText(v, o.scenario);
     }},
    {"--screenshot", "FILE", "a PNG file path",
     "when the run ends, save the last frame drawn as the PNG file FILE",
     [](std::string_view v, Options& o) { return SetText(v, o.screenshot); }},
    {"--scene", "NAME", "a scene name",
     "start in the scene NAME instead of the first scene of the list",
     [](std::string_view v, Options& o) { return SetText(v, o.scene); }},
    {"--frames", "N", "a whole number of frames from 1 to 2147483647",
     "run N frames (1 to 2147483647), then exit; meant for headless runs",
     [](std::string_view v, Options& o) {
         // Parsed in 64 bits and then checked against the range, so 2147483648 is read correctly
         // and refused by the comparison.
         std::int64_t frames = 0;
         if (!ParseWhole(v, frames) || frames < 1 || frames > kMaxFrames)
             return false;
         o.frames = frames;
         return true;
     }},
    {"--strip", "CAR", "a car name",
     "run the car CAR headless down the quarter-mile strip, then exit",
     [](std::string_view v, Options& o) {
         o.headless = true;
         return SetText(v, o.strip);
     }},
    {"--replay", "FILE", "a pass file",
     "replay the pass file FILE headless and print its car, the replayed and the recorded time "
     "and trap speed; exit 0 when it finishes at the recorded step, 1 when not, 2 when the file "
     "cannot be used (see docs/passes.md)",
     [](std::string_view v, Options& o) {
         o.headless = true;
         return SetText(v, o.replay);
     }},
    {"--export-pass", "CAR FILE", "a car name and a file path",
     "write the best pass of the car CAR, as kept beside the profile, to the file FILE to "
     "share it; exit 0 when written, 1 when there is none or it cannot be written",
     [](std::string_view v, Options& o) {
         // Called twice: the first value finds exportCar empty and fills it, the second then goes
         // to exportFile. This relies on ParseCommandLine resetting the options first and on
         // SetText refusing an empty car name.
         return SetText(v, o.exportCar.empty() ? o.exportCar : o.exportFile);
     }},
    {"--import-pass", "FILE", "a pass file",
     "keep the pass file FILE beside the profile: a race against it on the race map; exit 0 "
     "when kept, 2 when refused (no pass, another content version)",
     [](std::string_view v, Options& o) { return SetText(v, o.importPass); }},
    {"--race-port", "N", "a UDP port from 1 to 65535",
     "host and join races over the local network on the UDP port N (1 to 65535) instead of "
     "27960; both players' games must use the same",
     [](std::string_view v, Options& o) {
         // The 16-bit type makes ParseWhole refuse anything above 65535, which leaves only 0 to
         // rule out.
         std::uint16_t port = 0;
         if (!ParseWhole(v, port) || port == 0)
             return false;
         o.racePort = port;
         return true;
     }},
    {"--content", "DIR", "a folder",
     "read the game's content from the folder DIR; default: the folder DRAGRACE_CONTENT names, "
     "else content/ beside the program, else share/dragrace/content under its install prefix",
     [](std::string_view v, Options& o) { return SetText(v, o.content); }},
    {"--settings", "FILE", "a file path",
     "use the settings file FILE instead of the per-user one (a scripted run uses none unless "
     "given one)",
     [](std::string_view v, Options& o) { return SetText(v, o.settings); }},
    {"--time-start", "", "",
     "print how long the game took to show its first screen that takes input, then quit",
     [](std::string_view, Options& o) {
         o.timeStart = true;
         return true;
     }},
    {"--window", "", "",
     "with --scenario: show the run in a window, every frame drawn, for watching a script or "
     "timing its frames; the run is the same as without",
     [](std::string_view, Options& o) {
         o.window = true;
         return true;
     }},
};

// Matches whole names only, so "--see" does not find "--seed"; null when no row matches. The
// pointer leads into the static table and stays valid.
const OptionInfo* FindOption(std::string_view name)
{
    for (const OptionInfo& option : kOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// An option takes as many values as its placeholder has words ("CAR FILE": two), the first of
// which may follow an equals sign; a flag takes none.
std::size_t ValueCount(const OptionInfo& option)
{
    if (option.value.empty())
        return 0;
    // Counts spaces, so placeholder words must be separated by exactly one: "CAR FILE" has one
    // space and gives 2.
    return static_cast<std::size_t>(std::count(option.value.begin(), option.value.end(), ' ')) + 1;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Options that contradict each other: each pair names what the player should drop.
bool CheckCombination(const Options& o, std::string& error)
{
    if (!o.scenario.empty() && !o.strip.empty()) {
        error = "--scenario and --strip cannot be used together: give one of them";
        return false;
    }
    // Scenario and strip cannot both be set past the check above, so the message names the one
    // that was given.
    if (!o.replay.empty() && (!o.scenario.empty() || !o.strip.empty())) {
        error = std::string("--replay cannot be used with ") +
                (o.scenario.empty() ? "--strip" : "--scenario") + ": give one of them";
        return false;
    }
    // Sharing a pass is a run of its own, like a replay.
    const std::pair<bool, const char*> runs[] = {
        {!o.scenario.empty(), "--scenario"},      {!o.strip.empty(), "--strip"},
        {!o.replay.empty(), "--replay"},          {!o.exportCar.empty(), "--export-pass"},
        {!o.importPass.empty(), "--import-pass"},
    };
    // Holds the first run option found; a second one is an error. With --replay and --import-pass
    // this gives "--import-pass cannot be used with --replay", in the order of the list, whatever
    // the order typed.
    const char* first = nullptr;
    for (const auto& [given, name] : runs) {
        if (!given)
            continue;
        if (first) {
            error = std::string(name) + " cannot be used with " + first + ": give one of them";
            return false;
        }
        first = name;
    }
    if (o.frames && (!o.scenario.empty() || !o.strip.empty())) {
        error = std::string("--frames cannot be used with ") +
                (o.scenario.empty() ? "--strip" : "--scenario") + ": that run ends by itself";
        return false;
    }
    if (o.window && o.scenario.empty()) {
        error = "--window needs --scenario: a game played by hand has its window already";
        return false;
    }
    return true;
}

// One option's help: `left` then the words of `help`, wrapped to the width of a terminal with
// the continuation lines indented under the first.
std::string Wrapped(std::string line, std::string_view help)
{
    std::string text;
    std::size_t at = 0;
    bool first = true;
    while (at < help.size()) {
        std::size_t end = help.find(' ', at);
        if (end == std::string_view::npos)
            end = help.size();
        const std::string_view word = help.substr(at, end - at);
        // The 1 is the space before the word, so a line holds at most 79 characters unless a
        // single word is too long. The first word of a line skips the test, or such a word would
        // wrap forever onto new lines.
        if (!first && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + "\n";
            line.assign(kHelpIndent, ' ');
            first = true;
        }
        // The line already ends in padding or indentation before its first word, so only later
        // words get a space.
        line += (first ? "" : " ") + std::string(word);
        first = false;
        // Steps over the space; after the last word this passes the end of the text and stops the
        // loop.
        at = end + 1;
    }
    return text + line + "\n";
}

}

bool ParseCommandLine(int argc, char** argv, Options& options, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier call shows through, even when parsing
    // fails midway.
    options = Options{};
    // Holds names from the table rather than the arguments, so "--seed 1" and "--seed=2" count as
    // the same option.
    std::vector<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        // Without an equals sign this is the whole argument. Only the first one splits:
        // "--content=a=b" gives the value "a=b".
        const std::string_view name = arg.substr(0, equals);
        const OptionInfo* option = arg == "-h" ? FindOption("--help") : FindOption(name);
        if (!option) {
            error = (arg.starts_with("-") ? "unknown option " : "unexpected argument ") +
                    Quoted(arg) + " (dragrace --help lists the options)";
            return false;
        }
        if (std::find(seen.begin(), seen.end(), option->name) != seen.end()) {
            error = std::string(option->name) + ": given twice";
            return false;
        }
        seen.push_back(option->name);

        // Even "--headless=" is refused, as the sign alone announces a value.
        if (equals != std::string_view::npos && option->value.empty()) {
            error = std::string(option->name) + ": takes no value, got " +
                    Quoted(arg.substr(equals + 1));
            return false;
        }
        // A flag is applied once, with no value.
        const std::size_t values = ValueCount(*option);
        for (std::size_t n = 0; n < std::max<std::size_t>(values, 1); ++n) {
            std::string_view value;
            // Only the first value can follow the equals sign; with "--export-pass=CAR FILE" the
            // second comes from the next argument.
            if (n == 0 && equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (values > 0) {
                // An argument starting with two dashes is taken for the next option, not a value;
                // a first value that starts so must be joined with an equals sign. One dash
                // passes, so "--seed -3" reaches the number check and is reported as '-3'.
                if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) {
                    error = std::string(option->name) + ": expected " +
                            std::string(option->expected) + ", got " +
                            (i + 1 >= argc ? "nothing" : "the option " + Quoted(argv[i + 1]));
                    return false;
                }
                // Moves the outer loop's index too, so the value is not read again as an option.
                value = argv[++i];
            }
            if (!option->apply(value, options)) {
                error = std::string(option->name) + ": expected " + std::string(option->expected) +
                        ", got " + (value.empty() ? "nothing" : Quoted(value));
                return false;
            }
        }
        // Ends the parsing at once: arguments after --help or --version are not checked, nor are
        // combinations, while a bad argument before them still fails.
        if (options.help || options.version)
            return true;
    }
    return CheckCombination(options, error);
}

std::string HelpText()
{
    std::string text = "Usage: dragrace [OPTION]...\n"
                       "A side-view drag-racing game.\n\n"
                       "Options (a value may also be given as --option=VALUE):\n";
    for (const OptionInfo& option : kOptions) {
        std::string left = "  " + std::string(option.name);
        if (!option.value.empty())
            left += " " + std::string(option.value);
        // Pads to the help column but keeps at least two spaces. "  --export-pass CAR FILE" is 24
        // long, so its help starts after 26 characters and continues after 22.
        left.resize(std::max<std::size_t>(left.size() + 2, kHelpIndent), ' ');
        text += Wrapped(left, option.help);
    }
    // This part is not drawn from the table: keep it in step with the rows that set headless and
    // with the exit codes the program returns.
    text += "\n--scenario, --strip and --replay imply --headless; --export-pass and\n"
            "--import-pass open no window.\n\n"
            "Exit codes:\n"
            "  0  the run ended normally (a scenario: every command passed)\n"
            "  1  a scenario expectation failed, or the game could not start\n"
            "  2  bad options, or a scenario script with a syntax error\n"
            "  130, 143  stopped by SIGINT or SIGTERM (the profile is saved first)\n";
    return text;
}

std::string VersionText()
{
    return std::string("dragrace ") + DRAGRACE_VERSION + "\n";
}

std::uint64_t SeedFor(const Options& options, std::uint64_t timeSeed)
{
    // Tests whether a seed was given, not its value, so "--seed 0" is honoured.
    if (options.seed)
        return *options.seed;
    return options.headless ? 1 : timeSeed;
}

}
