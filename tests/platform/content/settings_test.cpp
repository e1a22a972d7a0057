/*
 * Reads settings from a defaults file and a player's file, changes and saves them, and checks what
 * happens when either file is bad. The fixture reads a set of defaults from a temporary folder and
 * names a player's file there without creating it, so each test decides what the settings find at
 * that path. The two files are treated differently: bad defaults give no values and leave lines in
 * a problem list, while a bad player's file gives the defaults, one log line and a copy moved
 * aside. Separate tests cover defaults laid over other defaults, the shipped files and a save that
 * fails.
 */
#include "platform/content/settings.h"

#include "../../support/temp_folder.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* kDefaults = R"({
  "privacyPolicies": ["https://dragrace.example.org/privacy/adverts",
                      "https://dragrace.example.org/privacy"],
  "advertProvider": "house",
  "adverts": true,
  "masterVolume": 1.0,
  "musicVolume": 0.8,
  "effectsVolume": 1.0,
  "speedUnits": "km/h",
  "fullscreen": false,
  "windowSize": [1280, 720],
  "keyboardHelpSeen": false,
  "proLaunch": false,
  "raceBestPass": false,
  "clubAddress": "",
  "clubSend": false
})";

// A folder of the test's own, with the shipped defaults in it.
class SettingsTest : public ::testing::Test
{
protected:
    SettingsTest()
    {
        folder = testsupport::NewTempFolder("dragrace_settings");
        log.SetQuiet(true);
        platform::ContentProblems problems;
        // The second argument is the name used in problem lines, in place of the temporary path.
        // The result is dereferenced unchecked, so the text above has to stay valid.
        defaults = *platform::Settings::ReadDefaults(Write("defaults.json", kDefaults),
                                                     "content/settings.json", problems);
        // Only the path is set; nothing is written there, so a test starts with no player's file
        // unless it makes one.
        file = folder / "settings.json";
    }
    ~SettingsTest() override { fs::remove_all(folder); }

    // Returns the path so that a call can be nested in the read that needs it. Binary mode keeps
    // the bytes as given, which the comparisons with moved files rely on.
    fs::path Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    // Gives the whole file byte for byte; one that cannot be opened comes back as an empty string.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
    fs::path file;
    platform::Log log;
    platform::SettingsValues defaults;
};

TEST_F(SettingsTest, ThePlayersFileHoldsOnlyWhatDiffersAndReadsBackTheSame)
{
    EXPECT_FLOAT_EQ(defaults.musicVolume, 0.8f);
    EXPECT_EQ(defaults.privacyPolicy2, "https://dragrace.example.org/privacy");
    {
        platform::Settings settings(defaults, file, log);
        EXPECT_EQ(settings.Values(), defaults) << "no file yet: the defaults";
        int heard = 0;
        // The count is captured by reference, so it has to outlive the settings object, as it does
        // by being declared after it but used only while both exist.
        settings.OnChanged([&heard](const platform::SettingsValues&) { ++heard; });
        settings.Change([](platform::SettingsValues& v) {
            v.speedUnits = platform::kMilesPerHour;
            v.musicVolume = 0.25f;
            v.windowWidth = 1600;
            v.proLaunch = true;
            v.clubAddress = "http://127.0.0.1:8787";
            v.clubSend = true;
        });
        // The function runs but leaves the values equal, so the listener's count must stay at 1.
        settings.Change([](platform::SettingsValues&) {});
        EXPECT_EQ(heard, 1) << "a change that changes nothing is not heard";
        ASSERT_TRUE(settings.Save());
    }
    const std::string saved = Read(file);
    EXPECT_NE(saved.find("\"mph\""), std::string::npos);
    EXPECT_EQ(saved.find("privacyPolicies"), std::string::npos) << "defaults are not copied";
    // No file with the suffix ".new" may be left beside the settings after a save.
    EXPECT_FALSE(fs::exists(folder / "settings.json.new"));
    platform::Settings again(defaults, file, log);
    EXPECT_EQ(again.Values().speedUnits, platform::kMilesPerHour);
    EXPECT_FLOAT_EQ(again.Values().musicVolume, 0.25f);
    EXPECT_EQ(again.Values().windowWidth, 1600);
    // Only the width was changed, yet the two sides share one key in the file; the height must
    // come back as the default 720.
    EXPECT_EQ(again.Values().windowHeight, 720);
    EXPECT_TRUE(again.Values().proLaunch);
    EXPECT_EQ(again.Values().clubAddress, "http://127.0.0.1:8787");
    EXPECT_TRUE(again.Values().clubSend);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsTest, ChangesAreBroughtIntoRange)
{
    // An empty path means settings without a file, which is why the save at the end succeeds with
    // nothing written.
    platform::Settings settings(defaults, {}, log);
    // Values out of range are brought to the nearest limit: 3 becomes 1, -1 becomes 0 and a height
    // of 10 becomes the least window side. Texts have no nearest value, so the units, the privacy
    // page and the club address go back to their defaults.
    settings.Change([](platform::SettingsValues& v) {
        v.masterVolume = 3.0f;
        v.effectsVolume = -1.0f;
        v.speedUnits = "knots";
        v.windowHeight = 10;
        v.privacyPolicy1 = "file:///etc/passwd";
        v.clubAddress = "file:///etc/passwd";
    });
    const platform::SettingsValues& v = settings.Values();
    EXPECT_FLOAT_EQ(v.masterVolume, 1.0f);
    EXPECT_FLOAT_EQ(v.effectsVolume, 0.0f);
    EXPECT_EQ(v.speedUnits, "km/h");
    EXPECT_EQ(v.windowHeight, platform::kMinWindowSide);
    EXPECT_EQ(v.privacyPolicy1, defaults.privacyPolicy1);
    EXPECT_EQ(v.clubAddress, "") << "the club is a web address or none";
    EXPECT_TRUE(settings.Save()) << "kept in memory: nothing to write";
}

// One bad player's file: its text, and a part of the single log line it must lead to.
struct BadFile
{
    const char* name;
    const char* text;
    const char* says;
};
void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}
// Line and column count from 1 and point at the offending character or at the start of the number.
// In NotJson the second comma is the 22nd character; in the two-line case the number follows two
// spaces, the 13 characters of the quoted key, a colon and a space, hence column 18.
const BadFile kBadFiles[] = {
    {"NotJson", "{\"masterVolume\": 0.5,,}", "parse error at line 1, column 22"},
    {"NotAnObject", "[1, 2]", "expected a JSON object"},
    {"LoudVolume", "{\"musicVolume\": 4}", "/musicVolume: expected a volume from 0 to 1, got 4"},
    {"UnknownUnits", "{\"speedUnits\": \"knots\"}", "/speedUnits: expected \"km/h\" or \"mph\""},
    {"LocalPrivacyPage", R"({"privacyPolicies": ["https://a.example.org", "file:///x"]})",
     "/privacyPolicies/1: expected an http or https address"},
    {"TinyWindow", "{\"windowSize\": [100, 720]}", "/windowSize/0: expected a whole number"},
    {"Empty", "", "parse error"},
    {"NumberBeyondADouble", "{\n  \"musicVolume\": 1e400}",
     "a number too large to read at line 2, column 18"},
    {"NumberBeyondADoubleInAList", "{\"windowSize\": [1280, -1e309]}",
     "a number too large to read at line 1, column 23"},
};
// SettingsTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadSettingsFile : public SettingsTest, public ::testing::WithParamInterface<BadFile>
{};

TEST_P(BadSettingsFile, GivesOneLineTheDefaultsAndIsMovedAsideNeverOverwritten)
{
    const BadFile& c = GetParam();
    Write("settings.json", c.text);
    platform::Settings settings(defaults, file, log);
    EXPECT_EQ(settings.Values(), defaults);
    // One line has to carry the path, the reason and the name of the copy, so each is searched for
    // in the same line below.
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string line = log.Lines()[0];
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_NE(line.find("settings.json.bad"), std::string::npos) << line;
    EXPECT_EQ(Read(folder / "settings.json.bad"), c.text) << "the player's file is kept as it was";
    // The bad file is moved, not copied, which leaves the path free for the next save.
    EXPECT_FALSE(fs::exists(file));

    // A real change followed by a save writes a new settings file; the copy set aside must not be
    // touched by it.
    settings.Change([](platform::SettingsValues& v) { v.adverts = false; });
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(Read(folder / "settings.json.bad"), c.text);
    // The same bad text is put back to act as a second bad start. The name ending in ".bad" is
    // taken by then, so the new copy gets "-2".
    Write("settings.json", c.text);
    platform::Settings second(defaults, file, log);
    EXPECT_EQ(Read(folder / "settings.json.bad-2"), c.text) << "an older copy is not replaced";
}
INSTANTIATE_TEST_SUITE_P(Table, BadSettingsFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& i) { return std::string(i.param.name); });

// Something at the player's path that is no file of settings at all.
struct BadPlace
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the path they
    // work on is passed in.
    void (*make)(const fs::path& file);
    const char* says;
};
void PrintTo(const BadPlace& c, std::ostream* os)
{
    *os << c.name;
}
// These are places where simply opening and reading could go on without end: a fifo with no writer
// blocks the reader, and /dev/zero never runs out. The link to nowhere.json dangles, since no such
// file exists beside it, and so gives a different reason.
const BadPlace kBadPlaces[] = {
    {"Folder", [](const fs::path& file) { fs::create_directory(file); },
     "it is not a regular file"},
    {"Fifo", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
     "it is not a regular file"},
    {"LinkToAnEndlessDevice", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
     "it is not a regular file"},
    {"LinkToNothing", [](const fs::path& file) { fs::create_symlink("nowhere.json", file); },
     "cannot read the file"},
    {"ThreeGigabytes", // sparse: no disk space is taken
     [](const fs::path& file) {
         std::ofstream(file) << "{}";
         // Three times two to the 30th is 3221225472 bytes, too many for a 32-bit int, so the
         // shift is done in uintmax_t.
         fs::resize_file(file, std::uintmax_t{3} << 30);
     },
     "it is larger than 64 KiB"},
};
class BadSettingsPlace : public SettingsTest, public ::testing::WithParamInterface<BadPlace>
{};

TEST_P(BadSettingsPlace, GivesOneLineTheDefaultsAndIsMovedAsideAtOnce)
{
    GetParam().make(file);
    platform::Settings settings(defaults, file, log);
    EXPECT_EQ(settings.Values(), defaults);
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string line = log.Lines()[0];
    EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
    EXPECT_NE(line.find("kept as settings.json.bad"), std::string::npos) << line;
    // symlink_status looks at the entry itself. Plain exists on the path would follow a link, and
    // the dangling one would seem not to have been moved at all.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "settings.json.bad")));
    settings.Change([](platform::SettingsValues& v) { v.adverts = false; });
    ASSERT_TRUE(settings.Save());
    // A regular file now stands at the path, so this start reads it and the log still holds only
    // the line from the first.
    platform::Settings next(defaults, file, log);
    EXPECT_FALSE(next.Values().adverts) << "the next start reads the new file";
    EXPECT_EQ(log.Lines().size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Table, BadSettingsPlace, ::testing::ValuesIn(kBadPlaces),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SettingsTest, ShippedDefaultsThatCannotBeReadAreOneRefusalLine)
{
    // Each case gives a file name, its contents and the one line expected; the file name serves
    // only to tell failures apart, as the problem line uses the name passed to the reader.
    const struct
    {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"big.json", std::string(kDefaults).replace(std::string(kDefaults).find("0.8"), 3, "1e309"),
         "content/settings.json: a number too large to read at line 7, column 18"},
        {"padded.json", std::string(kDefaults) + std::string(65 * 1024, ' '),
         "content/settings.json: cannot read the file: it is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        platform::ContentProblems problems;
        EXPECT_FALSE(platform::Settings::ReadDefaults(Write(c.name, c.text),
                                                      "content/settings.json", problems));
        EXPECT_EQ(problems.lines, std::vector<std::string>{c.line}) << c.name;
    }
    // Nothing ever writes to this fifo, so a reader that opened it in the ordinary way would block
    // and hang the test instead of failing it.
    ASSERT_EQ(mkfifo((folder / "fifo.json").c_str(), 0600), 0);
    platform::ContentProblems problems;
    EXPECT_FALSE(
        platform::Settings::ReadDefaults(folder / "fifo.json", "content/settings.json", problems));
    EXPECT_EQ(problems.lines, std::vector<std::string>{"content/settings.json: cannot read the "
                                                       "file: it is not a regular file"});
}

TEST_F(SettingsTest, BrokenDefaultsAreContentProblemsOneLineEach)
{
    platform::ContentProblems problems;
    const auto read = platform::Settings::ReadDefaults(
        Write("broken.json", R"({"adverts": 1, "masterVolume": 1, "speedUnits": "mph"})"),
        "content/settings.json", problems);
    EXPECT_FALSE(read);
    // The text lacks many keys besides the first, so the count is only a lower bound. The missing
    // privacy pages must come first, while the wrong type of "adverts" may stand anywhere in the
    // list.
    ASSERT_GE(problems.lines.size(), 2u);
    EXPECT_EQ(problems.lines[0], "content/settings.json:/privacyPolicies: missing");
    EXPECT_NE(std::find(problems.lines.begin(), problems.lines.end(),
                        "content/settings.json:/adverts: expected true or false, got 1"),
              problems.lines.end());
}

TEST_F(SettingsTest, APlatformsOwnDefaultsChangeOnlyTheKeysTheyHold)
{
    platform::ContentProblems problems;
    // Keys absent from the file keep the values passed in as the base, unlike in ReadDefaults,
    // where a missing key is a problem.
    const auto web = platform::Settings::ReadOver(
        defaults, Write("web.json", R"({"advertProvider": "unavailable", "musicVolume": 0.5})"),
        "content/settings_web.json", problems);
    ASSERT_TRUE(web) << problems.lines.front();
    platform::SettingsValues expected = defaults;
    expected.advertProvider = "unavailable";
    expected.musicVolume = 0.5f;
    EXPECT_EQ(*web, expected);

    const auto bad = platform::Settings::ReadOver(
        defaults, Write("bad.json", R"({"adverts": "no", "advertProvider": ""})"),
        "content/settings_web.json", problems);
    EXPECT_FALSE(bad);
    // Both faults are told in one reading, the provider first although the text has "adverts"
    // first. The comparison is exact, so the successful read before it must have left the list
    // empty.
    EXPECT_EQ(problems.lines,
              (std::vector<std::string>{
                  "content/settings_web.json:/advertProvider: expected the name of an advert "
                  "provider, got \"\"",
                  "content/settings_web.json:/adverts: expected true or false, got \"no\""}));
}

TEST(ShippedSettings, AWebPageHasNoAdvertsAndOtherwiseTheDesktopsDefaults)
{
    // This test reads the real content folder, whose path comes from a macro, so an edit to the
    // shipped settings can fail it.
    const fs::path content = DRAGRACE_CONTENT_DIR;
    platform::ContentProblems problems;
    const auto desktop = platform::Settings::ReadDefaults(content / "settings.json",
                                                          "content/settings.json", problems);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->advertProvider, "house");
    const auto web = platform::Settings::ReadOver(*desktop, content / "settings_web.json",
                                                  "content/settings_web.json", problems);
    ASSERT_TRUE(web) << problems.lines.front();
    platform::SettingsValues expected = *desktop;
    // The provider is the one value allowed to differ; another key in the web file that changes a
    // value has to be matched here.
    expected.advertProvider = "unavailable";
    EXPECT_EQ(*web, expected);
}

TEST_F(SettingsTest, ADiskThatRefusesTheSaveKeepsTheChangesWithOneWarning)
{
    // A regular file stands where the path needs a folder, so the settings file beneath it cannot
    // be created.
    Write("blocker", "a file where the settings folder should be");
    platform::Settings settings(defaults, folder / "blocker" / "settings.json", log);
    for (int i = 0; i < 3; ++i) {
        // The volumes set are 0, 0.1 and 0.2, each different from the one before and the first
        // from the default of 1, so each round has a real change to save.
        settings.Change([i](platform::SettingsValues& v) { v.masterVolume = 0.1f * i; });
        EXPECT_FALSE(settings.Save());
    }
    // Three failed saves give one line in total, and the last change, 0.1 times 2, is still held
    // in memory.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_FLOAT_EQ(settings.Values().masterVolume, 0.2f);
}

}
