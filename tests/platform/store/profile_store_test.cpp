/*
 * Tests that a store of int, float and string keys, kept in an SQLite file, keeps what the game
 * sets through reopening, damage, locked or unwritable places and sudden death. A test sets keys,
 * ends a frame, which is then committed in the background, and calls Flush when it needs the
 * result in the file. It then judges the outcome through a reopened store, through SQLite directly
 * and by counting log lines. A store must be closed before its path is opened again, since opening
 * a profile in use gives null. Tables of cases drive the parameterised tests.
 */
#include "platform/store/profile_store.h"

#include "../../support/saved_int.h"
#include "../../support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ProfileStore;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A missing file gives the same empty string as an empty one, so a test that compares two reads
// should first make sure that there was something to read.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The folder must exist already: the stream does not create it and no
// error is reported here.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on the file with SQLite itself, as another program would.
void ExecDirect(const fs::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Opening creates the file if there is none, which the table of unreadable files uses to make
    // another program's database. A failed ASSERT leaves this function but not the test that
    // called it.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // The message belongs to SQLite's allocator, so sqlite3_free must release it; after a success
    // it is null, which that call accepts.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Gives "ok" for a sound database. Several findings are appended to one another, and a file that
// cannot be opened gives an empty string, so comparing with "ok" catches both.
std::string IntegrityCheck(const fs::path& path)
{
    sqlite3* db = nullptr;
    std::string verdict;
    // Opened for writing so that SQLite can recover the log a killed process left behind. Without
    // the create flag a missing file is an error instead of a new, empty and therefore sound
    // database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                // Any other value would make SQLite stop after this row.
                return 0;
            },
            &verdict, nullptr);
    }
    sqlite3_close(db);
    return verdict;
}

// Polls `condition` for up to `limit`; true as soon as it holds.
template <typename Condition> bool Eventually(Condition condition, std::chrono::milliseconds limit)
{
    // The steady clock does not jump when the system time is set, so the limit holds.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The condition may have come true during the last sleep, so it is asked once more after the
    // deadline.
    return condition();
}

// Gives each test a temporary folder, a profile path in it and a log. The "saves" folder does not
// exist at the start, so the store has to make it. Stores are locals of the test body and so are
// closed before the folder here is removed.
class ProfileFolder : public ::testing::Test
{
protected:
    // Quiet does not keep lines from being recorded: the tests read them back through Lines().
    void SetUp() override { m_log.SetQuiet(true); }

    fs::path Profile() const { return m_dir / "saves" / "profile.db"; }

    // The log also gets lines that are no warnings, such as the news that the profile is saved
    // again, so tests count the two separately.
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> warnings;
        for (const std::string& line : m_log.Lines())
            if (line.starts_with("warning: "))
                warnings.push_back(line);
        return warnings;
    }

    // Must stay above m_dir, which is initialised from it: members are set up in the order they
    // are declared.
    const testsupport::TempFolder m_folder{"profile_store_test"};
    const fs::path m_dir = m_folder.Path();
    platform::Log m_log;
};

// One way to end a session, run just before the store is destroyed. The same values must come back
// whichever way is used.
struct SessionEnd
{
    const char* name;
    void (*end)(ProfileStore& store);
};

void PrintTo(const SessionEnd& end, std::ostream* os)
{
    *os << end.name;
}

// The first row saves before closing. The other two leave work to the destructor: a frame that is
// ended but perhaps not written yet, and changes whose frame was never ended.
const SessionEnd kSessionEnds[] = {
    {"FlushBeforeClosing",
     [](ProfileStore& store) {
         store.EndFrame();
         store.Flush();
     }},
    {"CloseAfterTheFrame", [](ProfileStore& store) { store.EndFrame(); }},
    {"CloseInTheMiddleOfAFrame", [](ProfileStore&) {}},
};

class ProfileRoundTrip : public ProfileFolder, public ::testing::WithParamInterface<SessionEnd>
{};

TEST_P(ProfileRoundTrip, EveryKindComesBackAfterReopening)
{
    // The length is given because a plain literal would end at the zero byte. With the byte 0xff,
    // which is not valid UTF-8, this shows that strings are kept as bytes.
    const std::string bytes("a\0b\xff", 4);
    {
        // The inner scope closes this store; while it lived, the second Open below would return
        // null.
        auto store = ProfileStore::Open(Profile(), m_log);
        store->SetInt("Cash", 1000);
        store->SetFloat("coupeGear1Ratio", 3.1f);
        store->EndFrame();
        // Cash is set in two frames and Name twice in one: the last value has to win both across
        // frames and within one.
        store->SetInt("Cash", 750);
        store->SetInt("Network", 0);
        store->SetInt("coupeMaxRPM", std::numeric_limits<int>::max());
        store->SetInt("Bet", std::numeric_limits<int>::min());
        store->SetFloat("coupeGear1Ratio", 2.97f);
        store->SetFloat("coupeDecal0PosX", -0.0f);
        store->SetFloat("coupeDecal0PosY", -std::numeric_limits<float>::max());
        // The smallest positive float there is; rounding anywhere on the way would turn it into 0.
        store->SetFloat("coupeDecal0Scale", std::numeric_limits<float>::denorm_min());
        store->SetString("Name", "Player123456");
        store->SetString("Name", "Player654321");
        store->SetString("LastIP", "");
        store->SetString("coupeNote", bytes);
        store->SetString("coupeOwner", "Jérôme");
        GetParam().end(*store);
    }
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->GetInt("Cash"), 750);
    EXPECT_EQ(store->GetInt("Network"), 0);
    EXPECT_EQ(store->GetInt("coupeMaxRPM"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->GetInt("Bet"), std::numeric_limits<int>::min());
    EXPECT_EQ(store->GetFloat("coupeGear1Ratio"), 2.97f);
    EXPECT_EQ(store->GetFloat("coupeDecal0PosX"), 0.0f);
    // Negative zero equals zero, so the comparison above cannot see a lost sign.
    EXPECT_TRUE(std::signbit(store->GetFloat("coupeDecal0PosX")));
    EXPECT_EQ(store->GetFloat("coupeDecal0PosY"), -std::numeric_limits<float>::max());
    EXPECT_EQ(store->GetFloat("coupeDecal0Scale"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(store->GetString("Name"), "Player654321");
    EXPECT_EQ(store->GetString("LastIP"), "");
    EXPECT_EQ(store->GetString("coupeNote"), bytes);
    EXPECT_EQ(store->GetString("coupeOwner"), "Jérôme");
    EXPECT_TRUE(m_log.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileRoundTrip, ::testing::ValuesIn(kSessionEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileFolder, KeysNeverWrittenReadTheirKindsDefaultAndWritesShowAtOnce)
{
    auto onDisk = ProfileStore::Open(Profile(), m_log);
    auto inMemory = ProfileStore::OpenInMemory(m_log);
    // The same steps run on both stores, which holds the one in memory to the rules of the one on
    // disk.
    for (ProfileStore* store : {onDisk.get(), inMemory.get()}) {
        EXPECT_EQ(store->GetInt("Cash"), 0);
        EXPECT_EQ(store->GetFloat("coupeBodyColorR"), 0.0f);
        EXPECT_EQ(store->GetString("Name"), "");
        // A read does not give the key a kind: the first write does.
        store->SetFloat("Cash", 1.5f);
        EXPECT_EQ(store->GetFloat("Cash"), 1.5f);
        store->SetString("coupeBodyColorR", "red");
        EXPECT_EQ(store->GetString("coupeBodyColorR"), "red");
        // Ending the frame hands the changes on for writing and must not disturb what the game
        // reads.
        store->EndFrame();
        EXPECT_EQ(store->GetFloat("Cash"), 1.5f);
    }
    EXPECT_TRUE(m_log.Lines().empty());
}

// No folder here: a death test runs the test again in a child that never reaches its clean-up.
TEST(ProfileKinds, AKeyKeepsTheKindOfItsFirstWrite)
{
    // The store may have threads of its own, and a bare fork copies just the calling one. This
    // style starts the test program afresh for the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::Log log;
    log.SetQuiet(true);
    auto store = ProfileStore::OpenInMemory(log);
    store->SetInt("Cash", 1000);
    store->SetInt("coupeMaxRPM", 7000);
    // Stays -1 in a debug build, where the read happens in the child that dies.
    [[maybe_unused]] float readAsFloat = -1.0f;
    EXPECT_DEBUG_DEATH(readAsFloat = store->GetFloat("Cash"), "another kind");
    EXPECT_DEBUG_DEATH(store->SetString("Cash", "lots"), "another kind");
    EXPECT_DEBUG_DEATH(store->SetFloat("Cash", 2.0f), "another kind");
    EXPECT_DEBUG_DEATH(store->SetFloat("coupeMaxRPM", 7500.0f), "another kind");
#ifdef NDEBUG
    // With NDEBUG set, EXPECT_DEBUG_DEATH runs its statement right here and expects no death. A
    // read of the wrong kind then gives that kind's default, and a write of the wrong kind is
    // dropped.
    EXPECT_EQ(readAsFloat, 0.0f);
    EXPECT_EQ(store->GetInt("Cash"), 1000);
    EXPECT_EQ(store->GetInt("coupeMaxRPM"), 7000);
    // Cash is misused three times and coupeMaxRPM once, which makes four misuses but two lines.
    ASSERT_EQ(log.Lines().size(), 2u) << "one warning per misused key";
    EXPECT_THAT(log.Lines()[0], HasSubstr("warning: profile key \"Cash\" holds an int"));
    EXPECT_THAT(log.Lines()[1], HasSubstr("warning: profile key \"coupeMaxRPM\""));
#endif
}

TEST_F(ProfileFolder, AFrameReachesTheFileWithoutAFlush)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    store->SetInt("Cash", 1000);
    store->SetInt("coupe", 1);
    store->EndFrame();
    // Reads the file over a connection of its own while the store is open, so it sees what has
    // been committed and not what the store holds in memory.
    const std::string uri = "file:" + Profile().string();
    EXPECT_TRUE(Eventually([&] { return testsupport::SavedInt(uri, "coupe") == 1; },
                           std::chrono::seconds(5)));
    // No waiting here: both keys were set in one frame and a frame is one commit, so once coupe
    // shows, Cash has to be there.
    EXPECT_EQ(testsupport::SavedInt(uri, "Cash"), 1000);
}

TEST_F(ProfileFolder, ARequestedCheckpointPutsTheFramesIntoTheFileItself)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    // With immutable=1 SQLite takes the file as unchanging and does not look at the write-ahead
    // log. A value found this way is in the profile file itself, which is what a checkpoint has to
    // achieve.
    const std::string fileOnly = "file:" + Profile().string() + "?immutable=1";
    store->SetInt("Cash", 1000);
    store->EndFrame();
    store->RequestCheckpoint();
    // Well before the writer's own idle checkpoint (2 s).
    EXPECT_TRUE(Eventually([&] { return testsupport::SavedInt(fileOnly, "Cash") == 1000; },
                           std::chrono::milliseconds(1000)));
}

TEST_F(ProfileFolder, AFlushLeavesEverythingInTheFileAndAnEmptyLog)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    const std::string fileOnly = "file:" + Profile().string() + "?immutable=1";
    // The frames are ended faster than they need to be written, so Flush may find a queue of them
    // and has to finish it.
    for (int frame = 1; frame <= 50; ++frame) {
        store->SetInt("Cash", frame);
        store->EndFrame();
    }
    // Set after the last EndFrame, so Flush must also save a frame that is still open.
    store->SetInt("coupe", 1);
    store->Flush();
    EXPECT_EQ(testsupport::SavedInt(fileOnly, "Cash"), 50);
    EXPECT_EQ(testsupport::SavedInt(fileOnly, "coupe"), 1);
    // The log has to be cut to nothing, not just copied into the profile. Note that += changes the
    // temporary copy of the path, not the fixture's.
    EXPECT_EQ(fs::file_size(fs::path(Profile()) += "-wal"), 0u);
}

// A browser keeps the profile's files in its own storage and copies them there when they
// change: every commit and checkpoint must show, and a frame without changes must not.
TEST_F(ProfileFolder, FileChangesCountEveryCommitAndCheckpoint)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->FileChanges(), 0u);
    store->EndFrame();
    store->Flush();
    // Taken after the flush, so that whatever the flush did to the file is not mistaken for the
    // commit that follows.
    const std::uint64_t idle = store->FileChanges();
    store->SetInt("Cash", 1000);
    store->EndFrame();
    // The commit happens in the background after EndFrame returns, hence the polling.
    EXPECT_TRUE(Eventually([&] { return store->FileChanges() > idle; }, std::chrono::seconds(5)));
    const std::uint64_t committed = store->FileChanges();
    store->Flush();
    EXPECT_GT(store->FileChanges(), committed) << "the flush's checkpoint changes the file";
    // A store in memory has no file to change, so its count stays 0 even through a flush.
    auto memory = ProfileStore::OpenInMemory(m_log);
    memory->SetInt("Cash", 1);
    memory->EndFrame();
    memory->Flush();
    EXPECT_EQ(memory->FileChanges(), 0u);
}

// One kind of file that cannot be read as a profile. `make` writes it at the given path and
// expects the folder to exist.
struct UnreadableFile
{
    const char* name;
    void (*make)(const fs::path& profile);
};

void PrintTo(const UnreadableFile& file, std::ostream* os)
{
    *os << file.name;
}

// Leaves a closed profile with `keys` strings of 100 characters, named coupeDecal0 and up, and
// Cash at 1000. Later tests look for exactly these values. With 0 keys, Cash is the one row.
void MakeProfile(const fs::path& profile, int keys)
{
    platform::Log log;
    log.SetQuiet(true);
    auto store = ProfileStore::Open(profile, log);
    for (int i = 0; i < keys; ++i)
        store->SetString("coupeDecal" + std::to_string(i), std::string(100, 'x'));
    store->SetInt("Cash", 1000);
    store->Flush();
}

const UnreadableFile kUnreadableFiles[] = {
    {"GarbageBytes",
     [](const fs::path& profile) {
         // The fixed seed gives the same bytes on every run.
         std::mt19937 random(7);
         std::string bytes(10000, '\0');
         for (char& byte : bytes)
             byte = static_cast<char>(random());
         WriteBytes(profile, bytes);
     }},
    {"ShortTextFile", [](const fs::path& profile) { WriteBytes(profile, "cash=1000\n"); }},
    {"AnotherProgramsDatabase",
     [](const fs::path& profile) {
         // A sound SQLite file, but without the table a profile has.
         ExecDirect(profile, "CREATE TABLE scores(name TEXT, points INTEGER);"
                             "INSERT INTO scores VALUES('ann', 12);");
     }},
    {"ProfileWithoutALayout",
     [](const fs::path& profile) {
         MakeProfile(profile, 1);
         // The layout number is kept in user_version, and 0 is what SQLite gives a file that never
         // set it. The keys are still there, yet the file does not count as a profile. A number
         // too high is treated differently: such a file is refused and left in place.
         ExecDirect(profile, "PRAGMA user_version=0");
     }},
    {"DamagedProfile",
     [](const fs::path& profile) {
         // 200 strings of 100 characters come to more than 20000 bytes, enough to pass the check
         // below for more than three pages of 4096 bytes.
         MakeProfile(profile, 200);
         std::string bytes = ReadBytes(profile);
         ASSERT_GT(bytes.size(), 3u * 4096u);
         // Keep the header page, scramble the pages of the keys table.
         for (std::size_t i = 4096; i < bytes.size(); ++i)
             bytes[i] = static_cast<char>(i * 37);
         WriteBytes(profile, bytes);
     }},
};

class UnreadableProfile : public ProfileFolder, public ::testing::WithParamInterface<UnreadableFile>
{};

TEST_P(UnreadableProfile, IsMovedAsideUntouchedAndAFreshProfileStarts)
{
    // Nothing has opened the store yet, so the folder its files go into has to be made by hand.
    fs::create_directories(Profile().parent_path());
    GetParam().make(Profile());
    const std::string original = ReadBytes(Profile());
    ASSERT_FALSE(original.empty());
    // A file set aside by an earlier run is kept too.
    const fs::path earlier = fs::path(Profile()) += ".unreadable-1";
    WriteBytes(earlier, "earlier");
    // The suffix takes the first free number: 1 is in use, so this file gets 2.
    const fs::path aside = fs::path(Profile()) += ".unreadable-2";
    {
        auto store = ProfileStore::Open(Profile(), m_log);
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_THAT(Warnings()[0], HasSubstr(Profile().string() + " is not a readable profile"));
        EXPECT_THAT(Warnings()[0], HasSubstr("moved it to " + aside.string()));
        EXPECT_EQ(store->GetInt("Cash"), 0);
        // Closing the store saves this, which shows that the fresh profile is a working one on
        // disk and not a stand-by in memory.
        store->SetInt("Cash", 5);
    }
    EXPECT_EQ(ReadBytes(aside), original);
    EXPECT_EQ(ReadBytes(earlier), "earlier");
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->GetInt("Cash"), 5);
    // Still the warning from the first opening: the second finds a good profile and has nothing to
    // say.
    EXPECT_EQ(m_log.Lines().size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(Profile()) += ".unreadable-3"));
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableProfile, ::testing::ValuesIn(kUnreadableFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of a readable profile that does not read as its kind says.
struct BadRow
{
    const char* name;
    const char* sql;
    const char* key;  // the key that falls back to its default
    const char* says; // in the one warning
};

void PrintTo(const BadRow& row, std::ostream* os)
{
    *os << row.name;
}

// In each row the kind, the value or the key disagrees with the others, while the table stays
// readable. The bytes x'436172' spell Car, so the last row has a familiar name in a form that is
// not text.
const BadRow kBadRows[] = {
    {"CashTypedAsText", "UPDATE profile_keys SET value = '5000' WHERE key = 'Cash'", "Cash",
     "profile key \"Cash\" says an int but holds text"},
    {"IntHoldingAFraction", "UPDATE profile_keys SET value = 5000.5 WHERE key = 'Cash'", "Cash",
     "profile key \"Cash\" says an int but holds a float"},
    {"KindOfNoKnownKind", "UPDATE profile_keys SET kind = 7 WHERE key = 'Cash'", "Cash",
     "profile key \"Cash\" has the unknown kind 7 but holds an int"},
    {"FloatHoldingText", "INSERT INTO profile_keys VALUES('coupeGear1Ratio', 1, 'long')",
     "coupeGear1Ratio", "profile key \"coupeGear1Ratio\" says a float but holds text"},
    {"StringHoldingBytes", "INSERT INTO profile_keys VALUES('Name', 2, x'00ff')", "Name",
     "profile key \"Name\" says a string but holds bytes"},
    {"KeyThatIsNoText", "INSERT INTO profile_keys VALUES(x'436172', 0, 2)", "Car",
     "a row whose key \"Car\" is not text"},
};

class BadProfileRow : public ProfileFolder, public ::testing::WithParamInterface<BadRow>
{};

TEST_P(BadProfileRow, OnlyItsKeyFallsBackWithOneWarningAndTheRestIsPlayed)
{
    const BadRow& row = GetParam();
    // Compared as string_view, since == on two char pointers would compare addresses. The rows
    // that spoil Cash expect 0 for it, the others the untouched 1000.
    const bool cash = std::string_view(row.key) == "Cash";
    MakeProfile(Profile(), 3);
    ExecDirect(Profile(), row.sql);
    {
        auto store = ProfileStore::Open(Profile(), m_log);
        ASSERT_TRUE(store);
        ASSERT_EQ(m_log.Lines().size(), 1u);
        EXPECT_THAT(Warnings(), Contains(HasSubstr(row.says)));
        EXPECT_EQ(store->GetString("coupeDecal2"), std::string(100, 'x'));
        EXPECT_EQ(store->GetInt("Cash"), cash ? 0 : 1000) << "the rest of the profile is played";
        // GetInt is right even for the rows about a float or a string: the bad row was dropped, so
        // the key has no kind yet and the read raises no second warning.
        EXPECT_EQ(store->GetInt(row.key), 0) << "never written, as far as the game sees";
        EXPECT_EQ(m_log.Lines().size(), 1u);
        // The first write gives the key its kind, here an int whatever the file said before.
        store->SetInt(row.key, 250);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Profile().parent_path()))
        EXPECT_THAT(entry.path().string(), Not(HasSubstr("unreadable"))) << "nothing moved";
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->GetInt(row.key), 250) << "the game's write puts the key right";
    EXPECT_EQ(store->GetString("coupeDecal0"), std::string(100, 'x'));
    // A key that is no text stays a row the game never reads, and says so at every start.
    const bool rowStays = std::string_view(row.name) == "KeyThatIsNoText";
    // Both openings log to m_log. A repaired row is silent the second time, which leaves 1 line.
    // The write to Car makes a new row with a text key beside the one whose key is bytes, so that
    // one warns again and makes 2.
    EXPECT_EQ(m_log.Lines().size(), rowStays ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, BadProfileRow, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests run as root, where file modes do not stop writes; a folder path that runs through a
// regular file refuses them for everyone.
class BlockedFolder : public ProfileFolder
{
protected:
    // Puts a regular file where the "saves" folder belongs, so the profile's path cannot be
    // created until Unblock swaps the file for an empty folder.
    void SetUp() override
    {
        ProfileFolder::SetUp();
        WriteBytes(Blocker(), "not a folder");
    }

    fs::path Blocker() const { return m_dir / "saves"; }

    void Unblock() const
    {
        fs::remove(Blocker());
        fs::create_directory(Blocker());
    }
};

TEST_F(BlockedFolder, TheGamePlaysFromMemoryAndSaysSoOnce)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    ASSERT_NE(store, nullptr);
    // The last frame is 19, so Cash ends at 1000 - 19 = 981 and the float at 0.5 * 19 = 9.5. Flush
    // is called at frames 0, 5, 10 and 15, and these failures together may log one line.
    for (int frame = 0; frame < 20; ++frame) {
        store->SetInt("Cash", 1000 - frame);
        store->SetFloat("coupeDecal0PosX", 0.5f * static_cast<float>(frame));
        store->EndFrame();
        if (frame % 5 == 0)
            store->Flush();
    }
    EXPECT_EQ(store->GetInt("Cash"), 981);
    EXPECT_EQ(store->GetFloat("coupeDecal0PosX"), 9.5f);
    // Closed before the log is checked, so that a line logged while closing would be counted too.
    store.reset();
    ASSERT_EQ(m_log.Lines().size(), 1u);
    EXPECT_THAT(m_log.Lines()[0],
                HasSubstr("warning: cannot save the profile at " + Profile().string()));
    EXPECT_THAT(m_log.Lines()[0], HasSubstr("in memory"));
}

TEST_F(BlockedFolder, ALocationThatComesBackGetsTheWholeSession)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    store->SetInt("Cash", 1000);
    store->SetString("Name", "Player123456");
    store->EndFrame();
    // Not followed by EndFrame, so the session to be saved includes an open frame.
    store->SetInt("Cash", 900);
    store->Flush(); // the failed attempt: the next one is at the next Flush
    Unblock();
    store->Flush();
    // The first line is the warning that the profile cannot be saved, the second the news that it
    // can.
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_EQ(m_log.Lines()[1], "the profile is saved again at " + Profile().string());
    store.reset();
    auto reopened = ProfileStore::Open(Profile(), m_log);
    // Name was set before the failure and Cash after it. The new file has to get what the session
    // holds from its start, not just its latest change.
    EXPECT_EQ(reopened->GetInt("Cash"), 900);
    EXPECT_EQ(reopened->GetString("Name"), "Player123456");
}

TEST_F(BlockedFolder, AProfileThatAppearsLaterIsNotOverwritten)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    store->SetInt("Cash", 1000);
    store->Flush(); // the failed attempt: the next one is at the next Flush
    Unblock();
    {
        // Opens without trouble because the first store plays from memory and holds nothing at
        // this path. It gets a log of its own to keep the line count of m_log clear.
        platform::Log otherLog;
        otherLog.SetQuiet(true);
        auto other = ProfileStore::Open(Profile(), otherLog);
        other->SetInt("Cash", 55555);
    }
    // The retry finds a profile this session never read. Merging would mix two games, so the file
    // wins and the 1000 in memory is given up.
    store->Flush();
    store.reset();
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_THAT(m_log.Lines()[1], HasSubstr("is left as it is"));
    auto reopened = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(reopened->GetInt("Cash"), 55555);
}

TEST_F(ProfileFolder, ASecondCopyOfTheGameIsToldTheProfileIsTakenAndGetsNoStore)
{
    auto first = ProfileStore::Open(Profile(), m_log);
    ASSERT_NE(first, nullptr);
    first->SetInt("Cash", 1000);
    first->Flush();
    platform::Log secondLog;
    secondLog.SetQuiet(true);
    // Null tells the caller not to start. Playing on from memory, as with a blocked folder, would
    // lose the second session without need.
    EXPECT_EQ(ProfileStore::Open(Profile(), secondLog), nullptr);
    ASSERT_EQ(secondLog.Lines().size(), 1u);
    // Both copies live in this process, so the message names the test's own id. It also means the
    // guard has to work within one process, where a plain fcntl record lock would not conflict
    // with itself.
    EXPECT_EQ(secondLog.Lines()[0], "error: the profile " + Profile().string() +
                                        " is being played by another copy of the game (process " +
                                        std::to_string(getpid()) + "): close that one first");
    first.reset();
    auto later = ProfileStore::Open(Profile(), secondLog);
    ASSERT_NE(later, nullptr) << "the profile is free once the first copy has closed it";
    EXPECT_EQ(later->GetInt("Cash"), 1000);
    EXPECT_TRUE(m_log.Lines().empty());
}

// Another name of the profile file the first copy plays: made in the test's folder before
// or after the first copy opens the profile.
struct OtherName
{
    const char* name;
    // True when the other name is made while there is no profile yet. The first copy then opens
    // that name and the second the plain path; otherwise it is the other way round.
    bool before;
    fs::path (*make)(const fs::path& dir, const fs::path& profile);
};

void PrintTo(const OtherName& name, std::ostream* os)
{
    *os << name.name;
}

const OtherName kOtherNames[] = {
    {"SymbolicLink", false,
     [](const fs::path& dir, const fs::path& profile) {
         fs::create_symlink(profile, dir / "link.db");
         return dir / "link.db";
     }},
    {"RelativeLinkMadeBeforeTheProfile", true,
     [](const fs::path&, const fs::path& profile) {
         // Runs before the first Open, which would otherwise have made this folder.
         fs::create_directories(profile.parent_path());
         const fs::path link = profile.parent_path() / "mine.db";
         // A relative target is resolved from the folder of the link, so the bare file name is
         // enough. The link points at nothing until the first copy creates the profile through it.
         fs::create_symlink(profile.filename(), link);
         return link;
     }},
    {"LinkToTheFolder", false,
     [](const fs::path& dir, const fs::path& profile) {
         fs::create_directory_symlink(profile.parent_path(), dir / "folder");
         return dir / "folder" / profile.filename();
     }},
    {"DotDotSpelling", false,
     [](const fs::path&, const fs::path& profile) {
         // Gives saves/../saves/profile.db: different text, same file, and no link involved.
         return profile.parent_path() / ".." / profile.parent_path().filename() /
                profile.filename();
     }},
    {"HardLink", false,
     [](const fs::path& dir, const fs::path& profile) {
         // Resolving paths does not help here, since a hard link is a full name of the file. The
         // guard has to recognise the file itself.
         fs::create_hard_link(profile, dir / "copy.db");
         return dir / "copy.db";
     }},
    {"HardLinkInAnotherFolder", false,
     [](const fs::path& dir, const fs::path& profile) {
         // A lock file kept beside the profile would not be shared between these two folders
         // either.
         fs::create_directory(dir / "elsewhere");
         fs::create_hard_link(profile, dir / "elsewhere" / "profile.db");
         return dir / "elsewhere" / "profile.db";
     }},
};

class ProfileByAnotherName : public ProfileFolder, public ::testing::WithParamInterface<OtherName>
{};

TEST_P(ProfileByAnotherName, IsTakenWhileTheFirstCopyPlaysItAndFreeAfter)
{
    const OtherName& other = GetParam();
    fs::path alias;
    if (other.before)
        alias = other.make(m_dir, Profile());
    auto first = ProfileStore::Open(other.before ? alias : Profile(), m_log);
    ASSERT_NE(first, nullptr);
    first->SetInt("Cash", 1000);
    // Makes sure the profile exists on disk before a link to it is made.
    first->Flush();
    const fs::path second = other.before ? Profile() : other.make(m_dir, Profile());
    platform::Log secondLog;
    secondLog.SetQuiet(true);
    EXPECT_EQ(ProfileStore::Open(second, secondLog), nullptr);
    ASSERT_EQ(secondLog.Lines().size(), 1u);
    // The message uses the name the second copy was given, not the resolved one.
    EXPECT_EQ(secondLog.Lines()[0], "error: the profile " + second.string() +
                                        " is being played by another copy of the game (process " +
                                        std::to_string(getpid()) + "): close that one first");
    first.reset();
    auto later = ProfileStore::Open(second, secondLog);
    ASSERT_NE(later, nullptr) << "the profile is free once the first copy has closed it";
    EXPECT_EQ(later->GetInt("Cash"), 1000);
    EXPECT_TRUE(m_log.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileByAnotherName, ::testing::ValuesIn(kOtherNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileFolder, AFreshProfileIsGuardedAgainstAHardLinkMadeDuringPlay)
{
    auto first = ProfileStore::Open(Profile(), m_log);
    first->SetInt("Cash", 1000);
    first->Flush();
    // The link is outside the "saves" folder and has another file name, so nothing but the file
    // itself ties the two paths together.
    fs::create_hard_link(Profile(), m_dir / "copy.db");
    platform::Log secondLog;
    secondLog.SetQuiet(true);
    EXPECT_EQ(ProfileStore::Open(m_dir / "copy.db", secondLog), nullptr);
    EXPECT_EQ(secondLog.Lines().size(), 1u);
}

// Another program on the profile file, through SQLite itself: it holds the write lock from
// Begin until Commit.
class OtherProgram
{
public:
    explicit OtherProgram(const fs::path& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    }
    // Closing also ends an open transaction and drops the locks, which the table of unwritable
    // places relies on.
    ~OtherProgram() { sqlite3_close(m_db); }
    // A copy would close the same connection a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

private:
    sqlite3* m_db = nullptr;
};

TEST_F(ProfileFolder, AProfileOfANewerVersionIsRefusedInOneLineAndLeftAsItIs)
{
    MakeProfile(Profile(), 2);
    // One above the version this game reads.
    ExecDirect(Profile(), "PRAGMA user_version=2");
    {
        // The newer game's last change still waits in its write-ahead log.
        sqlite3* newer = nullptr;
        ASSERT_EQ(sqlite3_open(Profile().c_str(), &newer), SQLITE_OK);
        // The last connection to close normally copies the log into the file and deletes it. With
        // this setting the log stays behind, as after a crash.
        sqlite3_db_config(newer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        EXPECT_EQ(sqlite3_exec(newer,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                               "INSERT INTO profile_keys VALUES('Trophies', 0, 3)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(newer);
    }
    const std::string file = ReadBytes(Profile());
    const std::string log = ReadBytes(fs::path(Profile()) += "-wal");
    // An empty log would make the comparison at the end meaningless.
    ASSERT_FALSE(log.empty());
    // The second try shows that the first refusal left nothing behind that changes the answer.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(ProfileStore::Open(Profile(), m_log), nullptr) << "the game does not start";
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_EQ(m_log.Lines()[0],
              "error: the profile " + Profile().string() +
                  " was saved by a newer version of the game (its layout is version 2, this "
                  "game reads version 1): it is left as it is; play it with that version");
    // Comparing both files byte by byte shows that the version was read without moving the log's
    // content into the profile, which an ordinary open and close would do.
    EXPECT_EQ(ReadBytes(Profile()), file);
    EXPECT_EQ(ReadBytes(fs::path(Profile()) += "-wal"), log);
    for (const fs::directory_entry& entry : fs::directory_iterator(Profile().parent_path()))
        EXPECT_THAT(entry.path().string(), Not(HasSubstr("unreadable")));
}

TEST_F(ProfileFolder, ARetryAfterALockOutWritesOnlyTheKeysThisSessionChanged)
{
    auto store = ProfileStore::Open(Profile(), m_log);
    store->SetInt("Cash", 1000);
    store->SetInt("coupe", 1);
    // From here on Cash and coupe are saved, so they are no longer among the changes waiting to be
    // written.
    store->Flush();
    {
        OtherProgram other(Profile());
        other.Exec("BEGIN EXCLUSIVE");
        store->SetInt("coupeDecal0", 1);
        store->Flush(); // waits out the lock, then fails: the game plays on from memory
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_THAT(Warnings()[0], HasSubstr("cannot save the profile"));
        // The store still holds 1000 in memory at this point. If its retry wrote all its keys, it
        // would undo this change.
        other.Exec("UPDATE profile_keys SET value = 5000 WHERE key = 'Cash'");
        other.Exec("COMMIT");
    }
    // The lock is gone, so this attempt succeeds and writes coupeDecal0, the one change still
    // waiting.
    store->Flush();
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_EQ(m_log.Lines()[1], "the profile is saved again at " + Profile().string());
    store.reset();
    auto reopened = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(reopened->GetInt("Cash"), 5000) << "the game never changed Cash during the lock-out";
    EXPECT_EQ(reopened->GetInt("coupeDecal0"), 1);
    EXPECT_EQ(reopened->GetInt("coupe"), 1);
}

TEST_F(ProfileFolder, AProfileDeletedDuringPlayIsWrittenAgainWithEverythingTheSessionHolds)
{
    // These keys come from an earlier session: the store below reads them and does not change
    // them.
    MakeProfile(Profile(), 3);
    auto store = ProfileStore::Open(Profile(), m_log);
    store->SetString("Name", "Player123456");
    store->Flush();
    // Linux lets open files be deleted, and writes to them go on succeeding without reaching any
    // folder. The store therefore has to notice by looking at the path.
    fs::remove_all(Profile().parent_path()); // the folder, its lock file and the profile
    store->SetInt("coupe", 1);
    store->EndFrame();
    // Unlike after a lock-out, the waiting changes are not enough here: the new file starts empty,
    // so keys that were merely read have to be written too.
    store->Flush();
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_THAT(Warnings()[0], HasSubstr(Profile().string() + " was deleted or moved"));
    platform::Log otherLog;
    otherLog.SetQuiet(true);
    // The old lock file went with the folder, so the rewritten profile needs its guard set up
    // anew.
    EXPECT_EQ(ProfileStore::Open(Profile(), otherLog), nullptr)
        << "the rewritten profile is still this copy's";
    store.reset();
    auto reopened = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(reopened->GetInt("Cash"), 1000) << "a key read at the start, never written since";
    EXPECT_EQ(reopened->GetString("coupeDecal2"), std::string(100, 'x'));
    EXPECT_EQ(reopened->GetString("Name"), "Player123456");
    EXPECT_EQ(reopened->GetInt("coupe"), 1);
    EXPECT_EQ(Warnings().size(), 1u);
}

TEST_F(ProfileFolder, NumbersAndKindsFromTheFileAreOutsideInputAndReadSoundly)
{
    MakeProfile(Profile(), 0);
    // 99999999999 is beyond the int range of about 2.1 thousand million either way, so it reads as
    // the nearest limit. SQLite takes 9e999 as infinity. The row for Car is sound in itself and
    // clashes only with how the game uses the key.
    ExecDirect(Profile(), "INSERT INTO profile_keys VALUES('coupeAirStage', 0, 99999999999);"
                          "INSERT INTO profile_keys VALUES('Bet', 0, -99999999999);"
                          "INSERT INTO profile_keys VALUES('coupeGear1Ratio', 1, NULL);"
                          "INSERT INTO profile_keys VALUES('coupeGear2Ratio', 1, 9e999);"
                          "INSERT INTO profile_keys VALUES('coupeGear3Ratio', 1, -9e999);"
                          "INSERT INTO profile_keys VALUES('Car', 2, 'the red one');");
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->GetInt("Cash"), 1000) << "the profile is read, not moved aside";
    EXPECT_EQ(store->GetInt("coupeAirStage"), std::numeric_limits<int>::max());
    EXPECT_EQ(store->GetInt("Bet"), std::numeric_limits<int>::min());
    for (const char* gear : {"coupeGear1Ratio", "coupeGear2Ratio", "coupeGear3Ratio"})
        EXPECT_EQ(store->GetFloat(gear), 0.0f) << gear << " reads as never written";
    // Read twice to show that the warning comes once. A kind that clashes because of the file is
    // no mistake in the game's code, so this does not end a debug build, as mixing kinds within a
    // session does.
    EXPECT_EQ(store->GetInt("Car"), 0);
    EXPECT_EQ(store->GetInt("Car"), 0);
    store->SetInt("Car", 2);
    EXPECT_EQ(store->GetInt("Car"), 2) << "the game's write puts the key's kind right";
    store->SetFloat("coupeGear1Ratio", 1.5f);
    const std::vector<std::string> warnings = Warnings();
    // The two ints out of range, the three gear ratios and Car.
    EXPECT_EQ(warnings.size(), 6u) << "one per bad key";
    EXPECT_THAT(warnings, Contains(HasSubstr("\"coupeAirStage\" holds 99999999999")));
    EXPECT_THAT(warnings, Contains(HasSubstr("\"coupeGear2Ratio\" holds a float that is not a "
                                             "finite number")));
    EXPECT_THAT(warnings, Contains(HasSubstr("profile key \"Car\" holds a string in the file but "
                                             "the game keeps an int there")));
    store.reset();
    auto reopened = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(reopened->GetInt("Car"), 2);
    EXPECT_EQ(reopened->GetFloat("coupeGear1Ratio"), 1.5f);
}

// Tests run as root, whom file modes do not stop: the immutable flag of the file system stops
// everyone. Clears the flag again however the test ends.
class Immutable
{
public:
    explicit Immutable(const fs::path& path) : m_path(path) { m_set = Set(true); }
    // Has to run before the temporary folder is removed, because an immutable file or folder
    // cannot be deleted. A guard owned by a local of the test body does.
    ~Immutable() { Clear(); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    bool IsSet() const { return m_set; }
    void Clear()
    {
        // Clears just what this object set, so a failed constructor changes nothing and a second
        // call does no harm.
        if (m_set)
            Set(false);
        m_set = false;
    }

private:
    bool Set(bool on) const
    {
        // Read access is enough to change flags, works for folders too, and is still granted once
        // the flag is set.
        const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first so that changing one bit keeps the others.
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // If the flags could not be read, && skips this write, which would otherwise store a
        // made-up set. It fails where the file system has no such flag or the process lacks the
        // right to set it.
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    fs::path m_path;
    bool m_set = false;
};

// A profile that can be read but not written, and the way the place becomes writable again.
struct UnwritablePlace
{
    const char* name;
    // Makes the profile at `profile` unwritable; returns what undoes it, or null when this
    // machine cannot make it so.
    std::function<std::function<void()>(const fs::path& profile)> block;
};

void PrintTo(const UnwritablePlace& place, std::ostream* os)
{
    *os << place.name;
}

// The returned function owns the flag: the profile stays blocked while it lives and is freed when
// it is called or destroyed. The shared pointer is needed because std::function must be copyable
// and Immutable is not.
std::function<void()> MakeImmutable(const fs::path& path)
{
    auto flag = std::make_shared<Immutable>(path);
    if (!flag->IsSet())
        return nullptr;
    return [flag] { flag->Clear(); };
}

const UnwritablePlace kUnwritablePlaces[] = {
    {"ReadOnlyFolder",
     [](const fs::path& profile) { return MakeImmutable(profile.parent_path()); }},
    {"ReadOnlyFile", [](const fs::path& profile) { return MakeImmutable(profile); }},
    {"AnotherProgramsLock",
     [](const fs::path& profile) -> std::function<void()> {
         // A program that keeps the whole file to itself, readers and all, until it closes it.
         auto other = std::make_shared<OtherProgram>(profile);
         // In exclusive locking mode SQLite keeps its lock after the commit, until the connection
         // closes. The empty transaction is there to take the lock. Even readers are shut out, yet
         // the test expects the profile to be read.
         other->Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT");
         // Dropping the last pointer closes the connection. The lambda is mutable because reset
         // changes its captured copy.
         return [other]() mutable { other.reset(); };
     }},
};

class UnwritableProfile : public ProfileFolder,
                          public ::testing::WithParamInterface<UnwritablePlace>
{};

TEST_P(UnwritableProfile, IsPlayedFromAndGetsThisSessionsChangesOnceWritable)
{
    MakeProfile(Profile(), 2);
    // Called once the profile is made and closed, since neither would work afterwards.
    auto unblock = GetParam().block(Profile());
    if (!unblock)
        GTEST_SKIP() << "this file system cannot make a file immutable";
    auto store = ProfileStore::Open(Profile(), m_log);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("Cash"), 1000) << "the profile is read, though it cannot be written";
    ASSERT_EQ(m_log.Lines().size(), 1u);
    EXPECT_THAT(m_log.Lines()[0],
                HasSubstr("warning: cannot save the profile at " + Profile().string()));
    EXPECT_THAT(m_log.Lines()[0], HasSubstr("plays from the profile it read there"));
    store->SetInt("Cash", 1300);
    store->EndFrame();
    // Fails again, but the warning has been given and must not be repeated.
    store->Flush();
    EXPECT_EQ(m_log.Lines().size(), 1u) << "said once";
    unblock();
    store->SetInt("coupe", 1);
    // One successful flush has to save both Cash, changed while the place was blocked, and coupe,
    // changed after.
    store->Flush();
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_EQ(m_log.Lines()[1], "the profile is saved again at " + Profile().string());
    store.reset();
    auto reopened = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(reopened->GetInt("Cash"), 1300);
    EXPECT_EQ(reopened->GetInt("coupe"), 1);
    // Was in the file from the start and must survive the late save.
    EXPECT_EQ(reopened->GetString("coupeDecal1"), std::string(100, 'x'));
    EXPECT_EQ(m_log.Lines().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnwritableProfile, ::testing::ValuesIn(kUnwritablePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk, as a limit on the size of files: its own process, since the limit holds for
// every file the process writes.
TEST_F(ProfileFolder, AFullDiskAtStartStillPlaysFromTheProfileAndSavesOnceThereIsRoom)
{
    MakeProfile(Profile(), 0);
    // No store is open at this point, so the child inherits neither a lock nor a half-copied
    // thread.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends a child that hangs. The parent then sees a death by signal instead of an exit code,
        // and the test fails instead of waiting for ever.
        alarm(20);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        // Only the soft limit is lowered; the hard one stays unlimited so that the child can raise
        // the soft one again. SQLite grows the shared-memory file in steps of 32768 bytes, twice
        // this limit.
        rlimit limit{16384, RLIM_INFINITY}; // the profile fits, its shared-memory file does not
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(10);
        platform::Log log;
        log.SetQuiet(true);
        auto store = ProfileStore::Open(Profile(), log);
        // The child reports through exit codes, since a failed assertion in it would not reach the
        // parent. _exit skips destructors, so the parent's temporary folder is not removed by the
        // child.
        if (!store || store->GetInt("Cash") != 1000)
            _exit(11);
        if (log.Lines().size() != 1 || log.Lines()[0].find("cannot save") == std::string::npos)
            _exit(12);
        store->SetInt("Cash", 1300);
        store->Flush();
        if (log.Lines().size() != 1)
            _exit(13);
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        store->Flush();
        if (log.Lines().size() != 2 || log.Lines()[1].find("saved again") == std::string::npos)
            _exit(14);
        // Leaves without closing the store, so the value the parent finds was saved by the flush
        // and not by the destructor.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: not read, 12: not said, 13: said "
                                         "twice, 14: not saved once there was room";
    auto store = ProfileStore::Open(Profile(), m_log);
    EXPECT_EQ(store->GetInt("Cash"), 1300);
}

// Fits below the int limit of 2147483647 and pays for 285714285 items at 7 each, far more than the
// short-lived children can buy.
constexpr int kStartingCash = 2'000'000'000;
constexpr int kPrice = 7;
constexpr const char* kItem = "coupeDecal3";

// The child of the kill test: buys an item every frame, as fast as it can, until it is killed.
// It tells the parent through `ready` once its profile is open, so that the time to the kill
// does not depend on how long opening takes on a loaded machine or in a sanitizer build.
[[noreturn]] void BuyUntilKilled(const fs::path& profile, int ready)
{
    alarm(10); // never outlives a parent that failed to kill it
    platform::Log log;
    log.SetQuiet(true);
    auto store = ProfileStore::Open(profile, log);
    const char opened = 1;
    if (write(ready, &opened, 1) != 1)
        _exit(1);
    // The mark and the money go into one frame, so a kill leaves both or neither. Later rounds
    // find the mark and carry on with the same profile.
    if (store->GetInt("NewGame") != 1) {
        store->SetInt("NewGame", 1);
        store->SetInt("Cash", kStartingCash);
        store->EndFrame();
    }
    for (;;) {
        const int cash = store->GetInt("Cash");
        if (cash < kPrice)
            break;
        // The two writes of a purchase share a frame. After three purchases Cash is 1999999979
        // with 3 items, and Cash + 7 * items stays 2000000000 at each commit.
        store->SetInt("Cash", cash - kPrice);
        store->SetInt(kItem, store->GetInt(kItem) + 1);
        store->EndFrame();
    }
    _exit(0);
}

TEST_F(ProfileFolder, AKilledGameNeverLeavesHalfAPurchase)
{
    constexpr int kRounds = 80;
    std::mt19937 random(20241223);
    // Kill times from 0 to 40 ms scatter the kills over opening moments, commits and checkpoints.
    std::uniform_int_distribution<int> lifetimeUs(0, 40000);
    int items = 0;
    int roundsWithPurchases = 0;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            BuyUntilKilled(Profile(), ready[1]);
        // Once the parent's copy of the write end is closed, a child that dies early makes the
        // read below return 0 instead of blocking.
        close(ready[1]);
        char opened = 0;
        ASSERT_EQ(read(ready[0], &opened, 1), 1) << "round " << round << ": the child died";
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(lifetimeUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that ended in another way, by its alarm or by running out of money, did not test
        // a kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
        if (!fs::exists(Profile()))
            continue;

        ASSERT_EQ(IntegrityCheck(Profile()), "ok") << "round " << round;
        platform::Log log;
        log.SetQuiet(true);
        auto store = ProfileStore::Open(Profile(), log);
        // The streamed text is evaluated on failure alone, so Lines()[0] is not touched while the
        // log is empty.
        EXPECT_TRUE(log.Lines().empty()) << "round " << round << ": " << log.Lines()[0];
        const int cash = store->GetInt("Cash");
        const int bought = store->GetInt(kItem);
        // Without the mark the first frame was not committed, so neither key may exist. With it,
        // the sum is taken in 64 bits, so that a wrong count cannot overflow into a right answer.
        if (store->GetInt("NewGame") == 1)
            ASSERT_EQ(std::int64_t{cash} + std::int64_t{kPrice} * bought, kStartingCash)
                << "round " << round << ": " << cash << " $ with " << bought << " items";
        else
            ASSERT_EQ(cash + bought, 0) << "round " << round;
        // The rounds share one profile, so the count of items may grow or stay but not fall.
        ASSERT_GE(bought, items) << "round " << round << ": committed purchases vanished";
        if (bought > items)
            ++roundsWithPurchases;
        items = bought;
    }
    EXPECT_FALSE(fs::exists(fs::path(Profile()) += ".unreadable-1"));
    // If the children were mostly killed before buying, the checks above would prove little, so
    // more than 40 of the 80 rounds must have added items.
    EXPECT_GT(roundsWithPurchases, kRounds / 2) << "the children bought " << items << " items";
}

TEST_F(ProfileFolder, TheDefaultProfileIsInTheUsersDataFolder)
{
    const char* previous = getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Later code
    // tests `previous` just for null.
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    const fs::path path = ProfileStore::DefaultPath();
    // Put back before the check, so a failure does not leave later tests in this process with the
    // temporary folder. A variable that was unset is removed, not set to an empty text.
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, m_dir / "dragrace" / "dragrace" / "profile.db");
}
}
