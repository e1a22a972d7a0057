/*
 * Tests the fingerprint of a list of content folders, the record file that remembers one, and the
 * choice of the user's cache folder. The fixture writes a small tree into a temporary folder, and
 * Print works out its fingerprint afresh, so a test can compare the text before and after an edit.
 * The record tests pass that text to Keep and ask Holds about it. An empty text stands for content
 * without a fingerprint, and the record neither keeps nor confirms it.
 */
#include "platform/content/content_fingerprint.h"

#include "../../support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A content folder of a few files and a sub-folder, and a second root beside it.
class ContentFingerprintTest : public ::testing::Test
{
protected:
    ContentFingerprintTest()
    {
        m_folder.Write("content/scenes/garage.json", R"({"objects": []})");
        m_folder.Write("content/scenes/race_1.json", R"({"objects": [1]})");
        m_folder.Write("content/art/car.svg", "<svg/>");
        m_folder.Write("generated/sounds/engine.wav", "RIFF");
        m_roots = {m_folder.Path() / "content", m_folder.Path() / "generated"};
    }

    // Nothing is kept between calls in the fixture, so each call sees the files as they are now.
    std::string Print() const { return platform::ContentFingerprint(m_roots); }

    testsupport::TempFolder m_folder{"dragrace_fingerprint"};
    std::vector<fs::path> m_roots;
};

struct ContentChange
{
    const char* name;
    // Gets the temporary folder that contains both content roots, so paths inside start with
    // content/ or generated/.
    std::function<void(const fs::path& root)> change;
};

void PrintTo(const ContentChange& c, std::ostream* os)
{
    *os << c.name;
}

class ContentChanges : public ContentFingerprintTest,
                       public ::testing::WithParamInterface<ContentChange>
{};

TEST_P(ContentChanges, GiveAnotherFingerprint)
{
    const std::string before = Print();
    ASSERT_FALSE(before.empty());
    // Without this check a fingerprint that differed on each call would pass all the rows.
    EXPECT_EQ(Print(), before) << "nothing changed";
    GetParam().change(m_folder.Path());
    EXPECT_NE(Print(), before);
}

// Rewrites `file` with `text` of the same length and gives it back its old modification time,
// as a copy that keeps times would: only the change time tells.
void RewriteKeepingItsDate(const fs::path& file, const std::string& text)
{
    // The word `struct` is needed because the function stat has the same name.
    struct stat old
    {};
    ASSERT_EQ(::stat(file.c_str(), &old), 0);
    // The stream is a temporary, closed at the end of this statement. A write that came after
    // utimensat would set a new modification time.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    // Setting the times moves the change time to now, and this call has no way to put that one
    // back.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Guards the caller's promise: with another length the size would give the change away and the
    // row would prove less.
    ASSERT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(old.st_size));
}

const ContentChange kChanges[] = {
    {"ASceneRewrittenWithItsSizeAndDate",
     [](const fs::path& root) {
         // Only the digit differs from the fixture's text, so both are 16 bytes long.
         RewriteKeepingItsDate(root / "content/scenes/race_1.json", R"({"objects": [2]})");
     }},
    {"AnImageGrown",
     [](const fs::path& root) {
         // One byte more: the size goes from 6 to 7.
         std::ofstream(root / "content/art/car.svg", std::ios::app) << " ";
     }},
    {"AFileAdded",
     [](const fs::path& root) {
         std::ofstream(root / "content/scenes/race_2.json") << R"({"objects": []})";
     }},
    {"AFileRemoved", [](const fs::path& root) { fs::remove(root / "content/art/car.svg"); }},
    {"AFileRenamed",
     [](const fs::path& root) {
         // Text and size stay the same; the name is what differs.
         fs::rename(root / "content/art/car.svg", root / "content/art/van.svg");
     }},
    {"AnotherFileMovedOverOne",
     [](const fs::path& root) {
         // The same text as the race_1.json it replaces. After the rename the folder has the same
         // names and sizes as before, but another file stands behind one of them.
         std::ofstream(root / "content/scenes/next.json") << R"({"objects": [1]})";
         fs::rename(root / "content/scenes/next.json", root / "content/scenes/race_1.json");
     }},
    {"AnEmptyFolderAdded",
     [](const fs::path& root) { fs::create_directory(root / "content/cars"); }},
    {"ASoundInTheSecondRootChanged",
     [](const fs::path& root) {
         // A change under the second root must count as much as one under the first.
         std::ofstream(root / "generated/sounds/engine.wav", std::ios::app) << "WAVE";
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, ContentChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ContentFingerprintTest, ContentThatCannotBeListedHasNone)
{
    // A root that does not exist and a root that is a file both give the empty text, not an
    // exception.
    EXPECT_EQ(platform::ContentFingerprint({m_folder.Path() / "nothing"}), "");
    EXPECT_EQ(platform::ContentFingerprint({m_folder.Path() / "content/art/car.svg"}), "");
}

TEST_F(ContentFingerprintTest, AFolderLinkedIntoItselfEndsTheListingWithoutAFingerprint)
{
    // The link points at the folder it lies in, so content/loop/loop/... has no end for a listing
    // that follows links.
    fs::create_directory_symlink(m_folder.Path() / "content", m_folder.Path() / "content/loop");
    EXPECT_EQ(Print(), "");
}

TEST_F(ContentFingerprintTest, TheRecordHoldsWhatItKeptAndNothingElse)
{
    // Neither cache nor cache/dragrace exists yet, so Keep has to make both.
    const platform::ContentCheckRecord record(m_folder.Path() / "cache/dragrace/checked.txt");
    const std::string print = Print();
    EXPECT_FALSE(record.Holds(print)) << "no record yet";
    ASSERT_TRUE(record.Keep(print));
    EXPECT_TRUE(record.Holds(print));
    // The kept text must match in full; sharing its beginning is not enough.
    EXPECT_FALSE(record.Holds(print + "x"));
    EXPECT_FALSE(record.Holds("")) << "content that has no fingerprint is never checked before";
    EXPECT_FALSE(record.Keep(""));
    EXPECT_TRUE(record.Holds(print)) << "a refused keep leaves the record as it was";
    // Nothing but the record is left in its folder: the file written before the rename is gone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(record.File().parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"checked.txt"});
}

TEST_F(ContentFingerprintTest, ABadRecordIsIgnored)
{
    const platform::ContentCheckRecord record(m_folder.Path() / "cache/checked.txt");
    const std::string print = Print();
    // An empty file, a record cut in half, one with 10 more characters after its end, and bytes
    // that are not text.
    const std::vector<std::string> bad = {"", print.substr(0, print.size() / 2),
                                          print + print.substr(0, 10), "\xff\xfe garbage\n"};
    for (const std::string& text : bad) {
        m_folder.Write("cache/checked.txt", text);
        EXPECT_FALSE(record.Holds(print)) << text.size() << " bytes";
    }
    // A record as large as no record is, padded: refused before it is read whole.
    m_folder.Write("cache/checked.txt", print + std::string(std::size_t{5} << 20, ' '));
    // The text begins with the right fingerprint, so it is the 5 MiB of spaces after it that must
    // lead to the refusal.
    EXPECT_FALSE(record.Holds(print));
    // Something else in its place: a folder.
    fs::remove(record.File());
    // The file had to go first, as a folder cannot be made under a name in use.
    fs::create_directory(record.File());
    EXPECT_FALSE(record.Holds(print));
    // A file cannot be renamed over a folder, so the new record has nowhere to go.
    EXPECT_FALSE(record.Keep(print));
}

TEST_F(ContentFingerprintTest, ARecordThatCannotBeWrittenIsRefused)
{
    // Its folder would have to be made inside a file.
    const platform::ContentCheckRecord record(m_folder.Path() / "content/art/car.svg/checked.txt");
    EXPECT_FALSE(record.Keep(Print()));
}

TEST(UserCacheFolder, FollowsTheCacheVariableThenTheHome)
{
    // The values are copied into strings before the first setenv, which may invalidate what getenv
    // returned.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string savedCache = cache ? cache : "";
    const std::string savedHome = home ? home : "";
    setenv("XDG_CACHE_HOME", "/var/cache/player", 1);
    EXPECT_EQ(platform::UserCacheFolder(), fs::path("/var/cache/player/dragrace"));
    // A relative path in this variable is passed over, and HOME decides.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(platform::UserCacheFolder(), fs::path("/home/player/.cache/dragrace"));
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    // With neither variable set the answer is an empty path, not a guess.
    EXPECT_EQ(platform::UserCacheFolder(), fs::path());
    // The environment belongs to the whole process, so later tests would see what is left here.
    // The old pointers are only compared with null, which tells a variable that was unset from one
    // that was empty.
    cache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}
