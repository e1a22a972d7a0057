// The program itself, run as a player or a script would run it: its content folder, its one
// line for each thing that stops it, its profile, its screenshots and its signals.

#include "../support/temp_folder.h"
#include "platform/core/log.h"
#include "platform/store/profile_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Where a run keeps the record of the content it checked whole, under the test's folder.
const fs::path kCheckRecord = "cache/dragrace/content_checked.txt";

// A file that cannot be opened reads as an empty string, the same as an empty one, which lets
// Printed poll for the game's output before the game has created it. Binary mode keeps every byte,
// as the comparison of whole profiles needs.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test starts the game that reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// What a run of the program left: how it ended and what it printed.
struct Finished
{
    // Until Wait has filled it, -1 counts as no normal exit, so Exited is false for every code.
    int status = -1; // as waitpid gives it
    std::string out;
    std::string err;

    // A game ended by a signal has not exited, whatever code is asked for. Exit code 1 arrives as
    // status 256 and passes Exited(1); a game killed with SIGKILL arrives as status 9 and passes
    // none.
    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// Finished; PrintToString(run) in the failure messages goes through it.
void PrintTo(const Finished& run, std::ostream* os)
{
    *os << "status " << run.status << ", stdout \"" << run.out << "\", stderr \"" << run.err
        << "\"";
}

// A folder of its own for each test, under the system's temporary folder, removed at the end.
class ProgramTest : public ::testing::Test
{
protected:
    // Starts the game with `args` in the test's folder, its output going to files there, with
    // `environment` ("NAME=value") added to its own.
    // With `fileLimit` (bytes), a write that would take a file beyond it fails as on a full disk.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                rlim_t fileLimit = RLIM_INFINITY)
    {
        // The parent returns at once with the child's process number, which must be handed to
        // Wait. Everything below runs in the child alone, and every way out of it is execv or
        // _exit: a return would run the rest of the tests a second time, and a plain exit would
        // also flush output buffers copied from the parent.
        const pid_t child = fork();
        if (child != 0)
            return child;
        // Set after the fork, so the test process keeps its own limits. Both the limit and the
        // ignored signal survive execv. The limit holds for each file by itself, the captured
        // stdout and stderr included.
        if (fileLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the game
            const rlimit limit{fileLimit, fileLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        // From here on relative names in `args`, such as p.db or shot.scenario, mean files in the
        // test's folder. A relative path to the program would be looked up there too.
        if (chdir(m_dir.c_str()) != 0)
            _exit(127);
        // O_TRUNC empties what an earlier run of the same test printed, so Finished holds the
        // output of one run only.
        const int out = open((m_dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((m_dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // The record of the checked content goes to the test's folder, not the user's.
        setenv("XDG_CACHE_HOME", (m_dir / "cache").c_str(), 1);
        // putenv keeps the pointer it is given instead of copying the text; `environment` lives
        // until execv, which is long enough. Coming after setenv, an entry for XDG_CACHE_HOME
        // would replace the one above.
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::vector<std::string> words{DRAGRACE_DRAGRACE_BIN};
        words.insert(words.end(), args.begin(), args.end());
        // These pointers lead into the strings of `words`, so `words` must not grow or change once
        // they are taken.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed. No test expects 127, so a program that could not be
        // started shows up as a failed check of the exit code.
        _exit(127);
    }

    // Waits for the game started as `child`; a game still running after `limit` is killed and
    // fails the test.
    Finished Wait(pid_t child, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        Finished run;
        const auto end = std::chrono::steady_clock::now() + limit;
        // With WNOHANG waitpid gives 0 while the game still runs and its process number once it
        // has ended, with the status filled in. The poll comes before the look at the clock, so a
        // game that ended just in time is not killed.
        while (waitpid(child, &run.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(child, SIGKILL);
                // Blocks until the killed game is gone, which leaves no dead process behind and
                // stores the kill in the status, so a later Exited check fails too.
                waitpid(child, &run.status, 0);
                ADD_FAILURE() << "the game was still running after " << limit.count() << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Read only after the game has ended, so the output is complete. Since it went to files
        // and not to pipes, a game that prints a lot never stalls waiting for a reader.
        run.out = ReadFile(m_dir / "stdout");
        run.err = ReadFile(m_dir / "stderr");
        return run;
    }

    // For runs that need nothing done to them on the way; a test that has to act while the game
    // runs calls Start and Wait itself.
    Finished Run(const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}, rlim_t fileLimit = RLIM_INFINITY)
    {
        return Wait(Start(args, environment, fileLimit));
    }

    // Must be declared before m_dir, which is initialised from it. GoogleTest builds a new fixture
    // for every test and every parameter, so no two share a profile or a record.
    const testsupport::TempFolder m_folder{"dragrace_program"};
    const fs::path m_dir = m_folder.Path();
};

// --- The content folder ---------------------------------------------------------------------

// An edit of one file of a copy of the shipped content, and the one line that refuses it.
struct ContentEdit
{
    const char* name;
    const char* file; // under content/
    // Only the first place where this text stands is edited, and it must occur in the shipped
    // file, or the test stops before it starts the game.
    const char* find;
    std::string replace;
    // Text may stand between two parts, so a long or variable stretch of the line can be left out,
    // as NestedTooDeep does with its path.
    std::vector<std::string> line; // parts of the one line, in order
};

void PrintTo(const ContentEdit& edit, std::ostream* os)
{
    // Keeps test listings and failures readable: the replacement of NestedTooDeep has over 40000
    // characters and that of CarPaddedBeyondItsLimit over a million.
    const std::string replace =
        edit.replace.size() <= 80 ? edit.replace : edit.replace.substr(0, 80) + "...";
    *os << edit.name << ": in " << edit.file << " '" << edit.find << "' -> '" << replace << "'";
}

// Nested(2) gives "deep": [[]], with the comma at the end, so it can be put in front of another
// member of an object.
std::string Nested(int depth)
{
    return "\"deep\": " + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + ",";
}

// The expected lines hold positions in the shipped files, so moving a component or a line there
// means changing them here. Indices count from 0: Gears/1 is the second gear, whose 86 becomes 0.
// In KeyWithALineBreak the JSON receives the escape for a line break, and the error must show it
// escaped again, or one fault would print as two lines. The padding of CarPaddedBeyondItsLimit is
// 1048576 spaces, exactly 1 MiB, so with the rest of the file it passes the limit.
const ContentEdit kContentEdits[] = {
    {"NoHorsepower",
     "cars/hatch.json",
     "\"HP\": 120",
     "\"HP\": 0",
     {"content/cars/hatch.json:/components/3/HP: expected a horsepower above 0, got 0"}},
    {"NegativeHorsepower",
     "cars/coupe.json",
     "\"HP\": 220",
     "\"HP\": -5",
     {"content/cars/coupe.json:/components/3/HP: expected a horsepower above 0, got -5"}},
    {"NumberTooBigForADouble",
     "cars/coupe.json",
     "\"HP\": 220",
     "\"HP\": 1e999",
     {"content/cars/coupe.json:/components/3/HP: at line 16, column 13: number overflow parsing "
      "'1e999'"}},
    {"CarListWithATemplateWithoutACar",
     "cars/cars.json",
     "\"cars/hatch.json\"",
     "\"cars/hatch.json\", \"cars/sticker.json\"",
     {"content/cars/cars.json:/templates/1: the template \"cars/sticker.json\" has no car on its "
      "root object"}},
    {"NestedTooDeep",
     "cars/sticker.json",
     "\"name\": \"sticker\",",
     Nested(20000) + "\"name\": \"sticker\",",
     {"content/cars/sticker.json:/deep", "/0/0/0/", ": nested deeper than 100 levels"}},
    {"KeyWithALineBreak",
     "cars/coupe.json",
     "\"HP\": 220",
     "\"HP\": 220, \"x\\nerror: the save is gone\": 1",
     {"content/cars/coupe.json:/components/3/x\\nerror: the save is gone: unknown field "
      "\"x\\nerror: the save is gone\" of car"}},
    {"ZeroTopSpeed",
     "cars/coupe.json",
     "[50, 86,",
     "[50, 0,",
     {"content/cars/coupe.json:/components/3/Gears/1: expected a top speed above 0, got 0"}},
    {"DuplicateKey",
     "cars/coupe.json",
     "\"HP\": 220",
     "\"HP\": 220, \"HP\": 230",
     {"content/cars/coupe.json:/components/3/HP: the key \"HP\" appears twice"}},
    {"MissingImage",
     "cars/coupe.json",
     "art/cars/coupe/body.svg",
     "art/cars/coupe/nobody.svg",
     {"content/cars/coupe.json:/components/0/image: cannot find the image "
      "art/cars/coupe/nobody.svg"}},
    {"SceneListNamesAMissingScene",
     "scenes/scenes.json",
     "\"strip\"",
     "\"strip\", \"race_9\"",
     {"content/scenes/race_9.json: cannot read the file"}},
    {"BrokenMaterial",
     "materials/road.json",
     "{\"friction\": 0.5}",
     "{\"friction\": 0.5",
     {"content/materials/road.json: parse error at line 2"}},
    {"SettingsNumberTooBigForADouble",
     "settings.json",
     "\"musicVolume\": 0.8",
     "\"musicVolume\": 1e309",
     {"content/settings.json: a number too large to read at line 7, column 18"}},
    {"CarPaddedBeyondItsLimit",
     "cars/coupe.json",
     "\"HP\": 220",
     "\"HP\": 220" + std::string(std::size_t{1} << 20, ' '),
     {"content/cars/coupe.json: cannot read the file: it is larger than 1 MiB"}},
};

// ProgramTest already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class BadContentCopy : public ProgramTest, public ::testing::WithParamInterface<ContentEdit>
{};

TEST_P(BadContentCopy, IsRefusedWithOneLineNamingTheFileAndThePlace)
{
    const ContentEdit& edit = GetParam();
    const fs::path content = m_dir / "content";
    // Each case edits a full copy of its own, so the shipped content stays as it is and the edit
    // is the only difference.
    fs::copy(DRAGRACE_CONTENT_DIR, content, fs::copy_options::recursive);
    const std::string original = ReadFile(content / edit.file);
    const std::size_t at = original.find(edit.find);
    // Without this check an edit that no longer matches would leave the content good, and the
    // failure would seem to lie in the game.
    ASSERT_NE(at, std::string::npos) << "the shipped " << edit.file << " has changed";
    std::string edited = original;
    edited.replace(at, std::string(edit.find).size(), edit.replace);
    WriteFile(content / edit.file, edited);

    // One headless frame is enough: a game that wrongly accepted the content would end by itself
    // instead of running into the time limit.
    const Finished run =
        Run({"--headless", "--frames", "1", "--profile", "p.db", "--content", content.string()});
    EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    ASSERT_THAT(run.err, ::testing::StartsWith("dragrace: error: content/"));
    // Each search starts behind the part found before, so the parts must come in their order and
    // cannot overlap.
    std::size_t from = 0;
    for (const std::string& part : edit.line) {
        const std::size_t found = run.err.find(part, from);
        ASSERT_NE(found, std::string::npos) << "\"" << part << "\" in " << run.err;
        from = found + part.size();
    }
    EXPECT_FALSE(fs::exists(m_dir / kCheckRecord)) << "broken content is never taken as checked";
}

// The name of each edit becomes the end of its test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, BadContentCopy, ::testing::ValuesIn(kContentEdits),
                         [](const auto& i) { return std::string(i.param.name); });

// A start on content it checked whole before checks only what it loads; any file written since
// makes the next start check everything again, so that a later scene broken after a good start
// still stops the game before it shows anything.
TEST_F(ProgramTest, ALaterSceneBrokenAfterAGoodStartStillStopsTheNextStart)
{
    const fs::path content = m_dir / "content";
    fs::copy(DRAGRACE_CONTENT_DIR, content, fs::copy_options::recursive);
    const std::vector<std::string> start = {"--headless", "--frames",      "1", "--profile", "p.db",
                                            "--content",  content.string()};
    // The first start checks everything and writes the record; the second shows that a start which
    // finds the record still succeeds.
    ASSERT_TRUE(Run(start).Exited(0));
    ASSERT_TRUE(fs::exists(m_dir / kCheckRecord));
    ASSERT_TRUE(Run(start).Exited(0)) << "a start on the record";

    // The same length and the same date: only the system's change time tells.
    const fs::path race = content / "scenes/race_2.json";
    struct stat old
    {};
    ASSERT_EQ(::stat(race.c_str(), &old), 0);
    std::string text = ReadFile(race);
    const std::size_t at = text.find("\"halfHeight\": 6.75");
    ASSERT_NE(at, std::string::npos) << "the shipped race_2.json has changed";
    // Both texts are 18 characters long, so the size of the file does not change, while the height
    // goes from 6.75 to -6.7.
    text.replace(at, 18, "\"halfHeight\": -6.7");
    WriteFile(race, text);
    // Puts back the access and modification times from before the edit. The system's change time
    // cannot be set this way; the write and this very call both move it on.
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, race.c_str(), times, 0), 0);

    Finished run = Run(start);
    EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, ::testing::StartsWith("dragrace: error: content/scenes/race_2.json:/"
                                               "objects/0/components/0/halfHeight:"));
    // The refused start must not have left a record that lets the same broken content through the
    // next time.
    run = Run(start);
    EXPECT_TRUE(run.Exited(1)) << "nor at the start after";
}

TEST_F(ProgramTest, AScriptedRunKeepsNoRecordOfTheCheckedContent)
{
    WriteFile(m_dir / "one.scenario", "frames 1\n");
    const Finished run = Run({"--headless", "--scenario", "one.scenario"});
    EXPECT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    // Looks for the whole cache folder, so a scripted run may not leave even an empty one behind.
    EXPECT_FALSE(fs::exists(m_dir / "cache"));
}

TEST_F(ProgramTest, TheContentFolderComesFromTheOptionOrTheEnvironmentAndAMissingOneIsNamed)
{
    const fs::path content = m_dir / "copy";
    fs::copy(DRAGRACE_CONTENT_DIR, content, fs::copy_options::recursive);
    EXPECT_TRUE(
        Run({"--headless", "--frames", "1", "--profile", "p.db", "--content", content.string()})
            .Exited(0));
    EXPECT_TRUE(Run({"--headless", "--frames", "1", "--profile", "p.db"},
                    {"DRAGRACE_CONTENT=" + content.string()})
                    .Exited(0));

    const fs::path missing = m_dir / "nothing";
    Finished run =
        Run({"--headless", "--frames", "1", "--profile", "p.db", "--content", missing.string()});
    EXPECT_TRUE(run.Exited(1));
    // The line has to say which of the two ways gave the folder, so that a player knows what to
    // correct; the variable's case below differs in just that.
    EXPECT_EQ(run.err, "dragrace: error: the content folder " + missing.string() +
                           " given with --content does not exist\n");
    // The option wins over the variable.
    run = Run({"--headless", "--frames", "1", "--profile", "p.db", "--content", missing.string()},
              {"DRAGRACE_CONTENT=" + content.string()});
    // The variable names a good copy here, so only the option's missing folder can have stopped
    // the game.
    EXPECT_TRUE(run.Exited(1));
    run = Run({"--headless", "--frames", "1", "--profile", "p.db"},
              {"DRAGRACE_CONTENT=" + missing.string()});
    EXPECT_TRUE(run.Exited(1));
    EXPECT_EQ(run.err, "dragrace: error: the content folder " + missing.string() +
                           " given with DRAGRACE_CONTENT does not exist\n");
}

// --- The profile ----------------------------------------------------------------------------

TEST_F(ProgramTest, AScriptedRunOnAProfileAnotherCopyPlaysFailsWithOneLine)
{
    platform::Log log;
    log.SetQuiet(true);
    // The test process plays the part of the other copy: it keeps the profile open while the game
    // runs, which is why the expected line names getpid().
    auto held = platform::ProfileStore::Open(m_dir / "p.db", log);
    ASSERT_NE(held, nullptr);
    held->SetInt("Cash", 1000);
    held->Flush();
    WriteFile(m_dir / "win.scenario", "key-set int Cash 1500\n");
    const Finished run = Run({"--scenario", "win.scenario", "--profile", "p.db"});
    EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "dragrace: error: the profile p.db is being played by another copy of the "
                       "game (process " +
                           std::to_string(getpid()) + "): close that one first\n");
    EXPECT_EQ(held->GetInt("Cash"), 1000);
    // The profile must be let go before the next run, or that run would be refused as well; the
    // same script then passes and its 1500 is saved.
    held.reset();
    EXPECT_TRUE(Run({"--scenario", "win.scenario", "--profile", "p.db"}).Exited(0));
    held = platform::ProfileStore::Open(m_dir / "p.db", log);
    EXPECT_EQ(held->GetInt("Cash"), 1500);
}

TEST_F(ProgramTest, AProfileOfANewerVersionStopsTheStartWithOneLineAndIsLeftAsItIs)
{
    {
        // The block closes the store before SQLite opens the same file directly below.
        platform::Log log;
        log.SetQuiet(true);
        auto store = platform::ProfileStore::Open(m_dir / "p.db", log);
        store->SetInt("Cash", 1000);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir / "p.db").c_str(), &db), SQLITE_OK);
    // user_version is a number SQLite keeps in the header of the database file; 2 is one above the
    // layout this game reads.
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the connection is closed, so that the new version number is in the file itself.
    // The bytes are compared again after both runs.
    const std::string saved = ReadFile(m_dir / "p.db");
    WriteFile(m_dir / "none.scenario", "frames 1\n");
    // A played start and a scripted one must both refuse the profile, with the same line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--headless", "--frames", "1", "--profile", "p.db"},
          std::vector<std::string>{"--scenario", "none.scenario", "--profile", "p.db"}}) {
        const Finished run = Run(args);
        EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "dragrace: error: the profile p.db was saved by a newer version of the "
                           "game (its layout is version 2, this game reads version 1): it is left "
                           "as it is; play it with that version\n");
    }
    EXPECT_EQ(ReadFile(m_dir / "p.db"), saved);
    EXPECT_FALSE(fs::exists(m_dir / "p.db.unreadable-1"));
}

// --- Settings -------------------------------------------------------------------------------

TEST_F(ProgramTest, ABadSettingsFileIsOneLineAndTheNextStartIsClean)
{
    WriteFile(m_dir / "none.scenario", "frames 1\n");
    // 1e400 is valid JSON but beyond the range of a double, which ends near 1.8e308. The number
    // starts at column 17, as the warning says.
    WriteFile(m_dir / "s.json", "{\"musicVolume\": 1e400}");
    const std::vector<std::string> args{"--scenario", "none.scenario", "--settings", "s.json"};
    Finished run = Run(args);
    EXPECT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.err, "dragrace: warning: settings: s.json: a number too large to read at line 1, "
                       "column 17; playing with the default settings, the file is kept as "
                       "s.json.bad\n");
    // mkfifo fails if the name is taken, so this also shows that the bad file was moved away and
    // not merely copied. Opening a pipe without a writer for plain reading would block, so a game
    // that did not look at the kind of file first would hang here until Wait kills it.
    ASSERT_EQ(mkfifo((m_dir / "s.json").c_str(), 0600), 0);
    run = Run(args);
    EXPECT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.err, "dragrace: warning: settings: s.json: cannot read the file: it is not a "
                       "regular file; playing with the default settings, the file is kept as "
                       "s.json.bad-2\n");
    // With the pipe moved aside as well, the third start has nothing left to warn about.
    run = Run(args);
    EXPECT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.err, "");
}

// --- Screenshots ----------------------------------------------------------------------------

TEST_F(ProgramTest, AScreenshotTheDiskCannotTakeFailsAndLeavesNoCutFile)
{
    // The screenshot is the second line, which the error names as shot.scenario:2. The echo after
    // it must not run, so the empty stdout below shows that the script stopped there.
    WriteFile(m_dir / "shot.scenario", "frames 1\nscreenshot shot.png\necho after\n");
    WriteFile(m_dir / "empty.scenario", "frames 1\n");
    WriteFile(m_dir / "shot.png", "the picture of an earlier run");
    constexpr rlim_t kFullAt = 4096; // bytes: far less than a picture of the race

    Finished run = Run({"--scenario", "shot.scenario"}, {}, kFullAt);
    EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "shot.scenario:2: expected the screenshot to be saved, got shot.png: cannot "
                       "save the screenshot (File too large)\n");
    // A failed save must leave the earlier picture whole, so the game may not write over it before
    // the new one is complete.
    EXPECT_EQ(ReadFile(m_dir / "shot.png"), "the picture of an earlier run");
    EXPECT_FALSE(fs::exists(m_dir / "shot.png.partial"));

    // The same failure by way of the option: it is reported as the program's error instead of a
    // line of the script, and since there was no last.png before, none may be there afterwards.
    run = Run({"--scenario", "empty.scenario", "--screenshot", "last.png"}, {}, kFullAt);
    EXPECT_TRUE(run.Exited(1)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.err, "dragrace: error: last.png: cannot save the screenshot (File too large)\n");
    EXPECT_FALSE(fs::exists(m_dir / "last.png"));
    EXPECT_FALSE(fs::exists(m_dir / "last.png.partial"));

    // The same command without the limit succeeds, which shows that nothing but the limit made it
    // fail.
    run = Run({"--scenario", "empty.scenario", "--screenshot", "last.png"});
    EXPECT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    // A PNG file starts with one byte that is not text, followed by the letters PNG, hence the
    // offset of 1.
    EXPECT_EQ(ReadFile(m_dir / "last.png").substr(1, 3), "PNG");
}

// --- Frame times ----------------------------------------------------------------------------

// A run that keeps to the wall clock sleeps off most of each 60 Hz frame on the first screen:
// the frame times are the frames' own work, well under the period, and the longest is there.
TEST_F(ProgramTest, ARealTimeRunTimesTheFramesWorkWithoutItsWait)
{
    WriteFile(m_dir / "paced.scenario",
              "real-time true\nframe-times start\nframes 30\nframe-times print\n");
    const Finished run = Run({"--scenario", "paced.scenario", "--profile", "p.db"});
    ASSERT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    // The matches point into run.out, so `run` has to outlive them. They are numbered as printed:
    // 1 is the median, 2 the longest, 3 the 99th percentile.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m,
                                  std::regex("frame times: 30 frames, median ([0-9.]+) ms, .*, "
                                             "longest ([0-9.]+) ms, 99th percentile ([0-9.]+) ms")))
        << run.out;
    // Half a period is about 8.3 ms. If the wait were counted, the median would come to about 16.7
    // ms and fail.
    EXPECT_LT(std::stod(m[1]), 1000.0 / 60.0 / 2.0) << run.out;
    EXPECT_LE(std::stod(m[1]), std::stod(m[3]));
    EXPECT_LE(std::stod(m[3]), std::stod(m[2]));
}

// --- Signals --------------------------------------------------------------------------------

struct SignalCase
{
    const char* name;
    int signal;
    // 128 plus the number of the signal, as shells report it: 128 + 2 for SIGINT, 128 + 15 for
    // SIGTERM. Exited accepts only a normal exit, so the game has to catch the signal and leave by
    // itself; dying of it does not pass.
    int exitCode;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

// --- The end of a run ------------------------------------------------------------------------

TEST_F(ProgramTest, ARunThatEndsLeavesItsProfileWholeItsSettingsSavedAndItsOutputPrinted)
{
    WriteFile(m_dir / "mark.scenario",
              "key-set int ScriptMark 515\nsetting-set speedUnits mph\necho done\n");
    const std::vector<std::string> scripted = {"--scenario", "mark.scenario", "--profile",
                                               "p.db",       "--settings",    "s.json"};
    Finished run = Run(scripted);
    ASSERT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    // The whole output is compared, so a missing, repeated or additional line fails as well.
    EXPECT_EQ(run.out, "done\nscenario mark.scenario: 3 commands, all passed\n");
    EXPECT_THAT(ReadFile(m_dir / "s.json"), ::testing::HasSubstr("\"mph\""));
    // A played run on the same profile: the profile closed as SQLite closes it, its log and
    // shared memory gone, and its lock let go for the next run.
    run = Run({"--headless", "--frames", "3", "--profile", "p.db"});
    ASSERT_TRUE(run.Exited(0)) << ::testing::PrintToString(run);
    EXPECT_FALSE(fs::exists(m_dir / "p.db-wal"));
    EXPECT_FALSE(fs::exists(m_dir / "p.db-shm"));
    platform::Log log;
    log.SetQuiet(true);
    auto store = platform::ProfileStore::Open(m_dir / "p.db", log);
    ASSERT_TRUE(store);
    // The mark was set by the scripted run and must still be there after the played run has opened
    // and closed the same profile.
    EXPECT_EQ(store->GetInt("ScriptMark"), 515);
}

const SignalCase kSignals[] = {{"Interrupt", SIGINT, 130}, {"Terminate", SIGTERM, 143}};

class Signalled : public ProgramTest, public ::testing::WithParamInterface<SignalCase>
{
protected:
    // Waits until the game's standard output holds `text`.
    bool Printed(const std::string& text)
    {
        // Gives up after 30 seconds, so a game that hangs or ends early fails the test instead of
        // blocking it. The output is a file, so the text is seen only once the game has flushed
        // it, not when it ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (ReadFile(m_dir / "stdout").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A key of the script's own, which the game itself never writes.
    int SavedMark()
    {
        platform::Log log;
        log.SetQuiet(true);
        auto store = platform::ProfileStore::Open(m_dir / "p.db", log);
        return store ? store->GetInt("ScriptMark") : -1;
    }
};

TEST_P(Signalled, AScriptedRunEndsAtOnceWithItsProfileSavedAndSaysItWasInterrupted)
{
    // The echo comes after the key is set, so once "ready" is printed the mark exists in the
    // running game. The billion frames that follow keep it running until the signal comes.
    WriteFile(m_dir / "long.scenario",
              "key-set int ScriptMark 4242\nframes 1\necho ready\nframes 1000000000\n");
    const pid_t game = Start({"--scenario", "long.scenario", "--profile", "p.db"}, {});
    ASSERT_TRUE(Printed("ready\n"));
    kill(game, GetParam().signal);
    // Ten seconds instead of the usual sixty: the game has to leave the long command early, not
    // finish it.
    const Finished run = Wait(game, std::chrono::seconds(10));
    EXPECT_TRUE(run.Exited(GetParam().exitCode)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.err, "long.scenario:4: interrupted\n");
    // Closed as it should be: everything is in the file itself, nothing left in its log.
    EXPECT_FALSE(fs::exists(m_dir / "p.db-wal") && fs::file_size(m_dir / "p.db-wal") > 0);
    EXPECT_EQ(SavedMark(), 4242);
}

TEST_P(Signalled, APlayedRunEndsWithItsProfileSavedAndSaysItWasInterrupted)
{
    WriteFile(m_dir / "mark.scenario", "key-set int ScriptMark 777\n");
    // A played run has no script that could set the mark, so a short scripted run puts it into the
    // profile first.
    ASSERT_TRUE(Run({"--scenario", "mark.scenario", "--profile", "p.db"}).Exited(0));
    const pid_t game = Start({"--headless", "--frames", "2000000000", "--profile", "p.db"}, {});
    // Without a script there is no echo to wait for, so a pause gives the game time to start
    // before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(game, GetParam().signal);
    const Finished run = Wait(game, std::chrono::seconds(10));
    EXPECT_TRUE(run.Exited(GetParam().exitCode)) << ::testing::PrintToString(run);
    // Unlike a scripted run, a played one prints no line about the interruption; its exit code
    // alone tells of it.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SavedMark(), 777);
}

// Both tests run once with each signal, which makes four.
INSTANTIATE_TEST_SUITE_P(Table, Signalled, ::testing::ValuesIn(kSignals),
                         [](const auto& i) { return std::string(i.param.name); });

}
