/*
 * Checks how a dragrace command line becomes an app::Options or a one-line error, and what is then
 * derived from the result, such as the seed of the run. Lines that are accepted are checked field
 * by field, while refused lines and seed choices stand in tables whose rows run as separately
 * named tests. These tests reach the parser through Parse, which builds the argument list in
 * memory. The last test runs the built program through a shell instead, to see the parser's
 * message and the exit code come out of the real process.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Parses a command line given as its arguments after the program name.
bool Parse(const std::vector<const char*>& args, app::Options& options, std::string& error)
{
    // The parser takes writable char pointers, so the literals are copied into strings first.
    // Every string has to be in place before a pointer is taken: a vector that grows moves its
    // strings, which would leave earlier pointers dangling.
    std::vector<std::string> storage{"dragrace"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    // No null pointer closes the list, unlike the argv of main, so the count is its only bound.
    return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLine, NoArgumentsIsAWindowedRunWithDefaults)
{
    app::Options options;
    std::string error;
    ASSERT_TRUE(Parse({}, options, error)) << error;
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.headless);
    EXPECT_EQ(options.profile, "");
    // A seed of 0 is a valid choice (see kSeeds), so a seed that was not given has to stay
    // distinct from 0.
    EXPECT_FALSE(options.seed);
    EXPECT_FALSE(options.frames);
    EXPECT_EQ(options.scenario, "");
    EXPECT_FALSE(options.racePort);
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings)
{
    app::Options a;
    app::Options b;
    std::string error;
    // The seed is the largest 64-bit unsigned number, 2^64 - 1, and the port the largest UDP port,
    // so this also covers the accepted side of the limits that kBad oversteps by one.
    ASSERT_TRUE(Parse({"--headless", "--profile", "/tmp/p.db", "--seed", "18446744073709551615",
                       "--screenshot", "shot.png", "--scene", "garage", "--frames", "120",
                       "--race-port", "65535", "--content", "mods/content"},
                      a, error))
        << error;
    ASSERT_TRUE(Parse({"--headless", "--profile=/tmp/p.db", "--seed=18446744073709551615",
                       "--screenshot=shot.png", "--scene=garage", "--frames=120",
                       "--race-port=65535", "--content=mods/content"},
                      b, error))
        << error;
    for (const app::Options* o : {&a, &b}) {
        EXPECT_TRUE(o->headless);
        EXPECT_EQ(o->profile, "/tmp/p.db");
        EXPECT_EQ(o->seed, 18446744073709551615ull);
        EXPECT_EQ(o->screenshot, "shot.png");
        EXPECT_EQ(o->scene, "garage");
        EXPECT_EQ(o->frames, 120);
        EXPECT_EQ(o->racePort, 65535);
        EXPECT_EQ(o->content, "mods/content");
    }
}

TEST(CommandLine, ScenarioAndStripRunHeadless)
{
    app::Options options;
    std::string error;
    ASSERT_TRUE(Parse({"--scenario", "tests/garage.scenario"}, options, error)) << error;
    EXPECT_EQ(options.scenario, "tests/garage.scenario");
    EXPECT_TRUE(options.headless);
    // The same object is parsed into again while it still holds the scenario of the first line; a
    // value left over from there would show in the scenario check below.
    ASSERT_TRUE(Parse({"--strip=coupe"}, options, error)) << error;
    EXPECT_EQ(options.strip, "coupe");
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.scenario, "") << "a new parse starts from the defaults";
    EXPECT_FALSE(options.window);
    ASSERT_TRUE(Parse({"--window", "--scenario", "a.scenario"}, options, error)) << error;
    EXPECT_TRUE(options.window) << "a scripted run can show in a window";
    EXPECT_TRUE(options.headless) << "and keeps its fixed clock";
}

TEST(CommandLine, HelpStopsReadingTheRest)
{
    for (const char* help : {"--help", "-h"}) {
        app::Options options;
        std::string error;
        // The unknown option at the end would be refused if it were read, so success shows that
        // reading stopped at help. The flag in front shows that help need not come first.
        ASSERT_TRUE(Parse({"--headless", help, "--no-such-option"}, options, error)) << help;
        EXPECT_TRUE(options.help);
    }
}

// --export-pass takes a car and a file, the car also after an equals sign.
TEST(CommandLine, SharingAPassTakesItsValues)
{
    app::Options options;
    std::string error;
    // The option takes exactly two values: --profile after them is read as an option again. The
    // space in the path does no harm, as the arguments arrive already split.
    ASSERT_TRUE(
        Parse({"--export-pass", "hatch", "/tmp/my pass.json", "--profile", "p.db"}, options, error))
        << error;
    EXPECT_EQ(options.exportCar, "hatch");
    EXPECT_EQ(options.exportFile, "/tmp/my pass.json");
    EXPECT_EQ(options.profile, "p.db");
    // Only the car is joined by the equals sign; the file is still the next argument.
    ASSERT_TRUE(Parse({"--export-pass=coupe", "c.json"}, options, error)) << error;
    EXPECT_EQ(options.exportCar, "coupe");
    EXPECT_EQ(options.exportFile, "c.json");
    ASSERT_TRUE(Parse({"--import-pass=friend.json", "--content", "c"}, options, error)) << error;
    EXPECT_EQ(options.importPass, "friend.json");
    EXPECT_TRUE(options.exportCar.empty());
}

TEST(CommandLine, VersionSettingsAndTimeStart)
{
    app::Options options;
    std::string error;
    ASSERT_TRUE(Parse({"--version", "--no-such-option"}, options, error)) << error;
    EXPECT_TRUE(options.version) << "like --help, --version stops reading the rest";
    EXPECT_EQ(app::VersionText(), std::string("dragrace ") + DRAGRACE_VERSION + "\n");
    // Neither of these options makes the run headless, unlike --scenario and --strip.
    ASSERT_TRUE(Parse({"--settings", "/tmp/mine.json", "--time-start"}, options, error)) << error;
    EXPECT_EQ(options.settings, "/tmp/mine.json");
    EXPECT_TRUE(options.timeStart);
    EXPECT_FALSE(options.headless);
}

// One refused command line. The name becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits and underscores.
struct BadCase
{
    const char* name;
    std::vector<const char*> args;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failure would show the raw bytes of the row instead of the command line.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name << ":";
    for (const char* a : c.args)
        *os << " " << a;
}

// Numbers are tried just outside their range: 2147483648 frames is one more than the largest
// 32-bit int, and port 65536 one more than 65535. A value such as -1 is quoted as a bad number,
// while --headless in the place of a value is reported as an option. An empty value after an
// equals sign counts as nothing given, the same as a missing one.
const BadCase kBad[] = {
    {"UnknownOption",
     {"--fullscreen"},
     "unknown option '--fullscreen' (dragrace --help lists the options)"},
    {"StrayArgument",
     {"garage"},
     "unexpected argument 'garage' (dragrace --help lists the options)"},
    {"MissingValueAtTheEnd",
     {"--seed"},
     "--seed: expected a whole number from 0 to 18446744073709551615, got nothing"},
    {"MissingValueBeforeAnOption",
     {"--profile", "--headless"},
     "--profile: expected a file path, got the option '--headless'"},
    {"EmptyValue", {"--scene="}, "--scene: expected a scene name, got nothing"},
    {"SeedNegative",
     {"--seed", "-1"},
     "--seed: expected a whole number from 0 to 18446744073709551615, got '-1'"},
    {"SeedTooBig",
     {"--seed=18446744073709551616"},
     "--seed: expected a whole number from 0 to 18446744073709551615, got '18446744073709551616'"},
    {"SeedNotWhole",
     {"--seed", "1e3"},
     "--seed: expected a whole number from 0 to 18446744073709551615, got '1e3'"},
    {"SeedWithASign",
     {"--seed", "+4"},
     "--seed: expected a whole number from 0 to 18446744073709551615, got '+4'"},
    {"FramesZero",
     {"--frames", "0"},
     "--frames: expected a whole number of frames from 1 to 2147483647, got '0'"},
    {"FramesTooMany",
     {"--frames", "2147483648"},
     "--frames: expected a whole number of frames from 1 to 2147483647, got '2147483648'"},
    {"RacePortZero",
     {"--race-port", "0"},
     "--race-port: expected a UDP port from 1 to 65535, got '0'"},
    {"RacePortTooBig",
     {"--race-port=65536"},
     "--race-port: expected a UDP port from 1 to 65535, got '65536'"},
    {"FlagWithAValue", {"--headless=yes"}, "--headless: takes no value, got 'yes'"},
    {"GivenTwice", {"--scene", "garage", "--scene", "race1"}, "--scene: given twice"},
    {"ScenarioAndStrip",
     {"--scenario", "a.scenario", "--strip", "coupe"},
     "--scenario and --strip cannot be used together: give one of them"},
    {"FramesWithScenario",
     {"--frames", "10", "--scenario", "a.scenario"},
     "--frames cannot be used with --scenario: that run ends by itself"},
    {"WindowWithoutAScenario",
     {"--window", "--headless"},
     "--window needs --scenario: a game played by hand has its window already"},
    {"ExportWithoutItsFile",
     {"--export-pass", "hatch"},
     "--export-pass: expected a car name and a file path, got nothing"},
    {"ExportWithAnOptionForItsFile",
     {"--export-pass=hatch", "--headless"},
     "--export-pass: expected a car name and a file path, got the option '--headless'"},
    {"ImportWithReplay",
     {"--replay", "a.json", "--import-pass", "b.json"},
     "--import-pass cannot be used with --replay: give one of them"},
    {"ExportAndImport",
     {"--export-pass", "hatch", "out.json", "--import-pass", "b.json"},
     "--import-pass cannot be used with --export-pass: give one of them"},
    {"FramesWithStrip",
     {"--strip", "coupe", "--frames", "10"},
     "--frames cannot be used with --strip: that run ends by itself"},
};

class CommandLineBad : public ::testing::TestWithParam<BadCase>
{};

// The whole message is compared, so rewording an error in the parser means changing its rows in
// kBad too.
TEST_P(CommandLineBad, IsRefusedWithOneClearLine)
{
    const BadCase& c = GetParam();
    app::Options options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, options, error));
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineBad, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

// Each option must open its own line, indented by exactly two spaces and followed by a space, so
// "--frames N" mentioned in the middle of a sentence does not count. The list is kept by hand: a
// new option goes unchecked until it is added here.
TEST(CommandLine, HelpDescribesEveryOptionTheParserTakes)
{
    const std::string help = app::HelpText();
    for (const char* option :
         {"--help", "--headless", "--profile PATH", "--seed N", "--scenario FILE",
          "--screenshot FILE", "--scene NAME", "--frames N", "--strip CAR", "--race-port N",
          "--version", "--settings FILE", "--time-start", "--content DIR", "--window",
          "--replay FILE", "--export-pass CAR FILE", "--import-pass FILE"})
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    EXPECT_NE(help.find("Exit codes"), std::string::npos);
}

struct SeedCase
{
    const char* name;
    std::vector<const char*> args;
    std::uint64_t seed;
};

void PrintTo(const SeedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Differs from the fixed seed 1 and from the given seeds 0 and 77, so the result shows which
// source SeedFor picked.
constexpr std::uint64_t kTimeSeed = 987654321;

// A given seed comes first, even 0. Without one, a headless run gets 1 so that it repeats, and a
// windowed run gets the time's seed. The scenario row gets 1 without --headless because --scenario
// turns headless on by itself.
const SeedCase kSeeds[] = {
    {"WindowedRunSeedsFromTheTime", {}, kTimeSeed},
    {"HeadlessRunRepeats", {"--headless"}, 1},
    {"ScenarioRunRepeats", {"--scenario", "a.scenario"}, 1},
    {"GivenSeedWins", {"--seed", "0"}, 0},
    {"GivenSeedWinsHeadless", {"--headless", "--seed", "77"}, 77},
};

class CommandLineSeed : public ::testing::TestWithParam<SeedCase>
{};

TEST_P(CommandLineSeed, PicksTheSeedOfTheRun)
{
    const SeedCase& c = GetParam();
    app::Options options;
    std::string error;
    ASSERT_TRUE(Parse(c.args, options, error)) << error;
    EXPECT_EQ(app::SeedFor(options, kTimeSeed), c.seed);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineSeed, ::testing::ValuesIn(kSeeds),
                         [](const auto& i) { return std::string(i.param.name); });

// The program itself: a bad option is one line on standard error and exit code 2, before any
// window or file is opened.
TEST(CommandLineProgram, BadOptionExitsWithCodeTwoAndOneLine)
{
    // popen hands over standard output only, so standard error is joined to it; otherwise the
    // message would miss the pipe.
    const std::string command = std::string(DRAGRACE_DRAGRACE_BIN) + " --seed=x 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    // A longer line arrives in pieces of up to 255 characters, which are joined here. Reading to
    // the end before closing keeps the program from writing into a closed pipe.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // This is a wait status, not the exit code itself; the code can be taken from it only if the
    // program ended normally, which the next check makes sure of.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), app::kExitBadOptions);
    // Comparing everything that was printed also proves that no second line came out. The program
    // puts its name in front of the parser's message.
    EXPECT_EQ(output, "dragrace: --seed: expected a whole number from 0 to 18446744073709551615, "
                      "got 'x'\n");
}

}
