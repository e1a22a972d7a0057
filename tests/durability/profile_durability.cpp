// The profile's durability harness: a game that buys one thing after another is killed with
// SIGKILL at random moments, over and over, and after every kill the file must pass SQLite's
// integrity check, open without a word, and hold, key by key, exactly the profile after some
// purchase: the one before the kill or a later one, never a mix of two, never an older one.
//
//   profile_durability [--rounds N] [--seed N]
//
// ./test.sh runs a short round of it; ./test.sh --durability N runs N rounds.

#include "platform/core/log.h"
#include "platform/store/profile_store.h"

#include <sqlite3.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace {

namespace fs = std::filesystem;

constexpr int kStartingCash = 2'000'000'000;
constexpr int kSlots = 10;

using Value = std::variant<std::int64_t, double, std::string>;
using Profile = std::map<std::string, Value>;

int Price(int purchase)
{
    return 7 + purchase % 13;
}

// What purchase number `n` changes, all of it in the one frame of the purchase.
struct Purchase
{
    int n;
    int cash; // after paying
    template <class Set> void Apply(Set&& set) const
    {
        const std::string slot = "coupeDecal" + std::to_string(n % kSlots);
        set("Cash", cash);
        set("Purchases", n);
        set(slot, n);
        set(slot + "PosX", static_cast<float>(n) * 0.25f);
        set(std::string("LastItem"), "item " + std::to_string(n));
        // Now and then a purchase of many parts, a bigger transaction.
        if (n % 50 == 0)
            for (int part = 0; part < 20; ++part)
                set("coupeBulk" + std::to_string(part), n);
    }
};

// The profile after every purchase up to `n`, built one purchase at a time.
class Expected
{
public:
    const Profile& After(int n)
    {
        while (m_n < n) {
            ++m_n;
            m_cash -= Price(m_n);
            Purchase{m_n, m_cash}.Apply([this](const std::string& key, auto value) {
                using T = decltype(value);
                if constexpr (std::is_same_v<T, int>)
                    m_profile[key] = std::int64_t{value};
                else if constexpr (std::is_same_v<T, float>)
                    m_profile[key] = static_cast<double>(value);
                else
                    m_profile[key] = std::string(value);
            });
        }
        return m_profile;
    }
    int Last() const { return m_n; }

private:
    int m_n = 0;
    int m_cash = kStartingCash;
    Profile m_profile{{"Cash", std::int64_t{kStartingCash}}};
};

// The child: opens the profile, says so through `ready`, and buys as fast as it can until it
// is killed.
[[noreturn]] void BuyUntilKilled(const fs::path& file, int ready)
{
    alarm(20); // never outlives a harness that failed to kill it
    platform::Log log;
    log.SetQuiet(true);
    auto store = platform::ProfileStore::Open(file, log);
    if (!store)
        _exit(3);
    // The harness may have stopped listening: it kills this game while it opens the profile.
    signal(SIGPIPE, SIG_IGN);
    const char byte = 1;
    const bool told = write(ready, &byte, 1) == 1;
    static_cast<void>(told);
    if (store->GetInt("Purchases") == 0) {
        store->SetInt("Cash", kStartingCash);
        store->EndFrame();
    }
    for (int n = store->GetInt("Purchases") + 1;; ++n) {
        const Purchase purchase{n, store->GetInt("Cash") - Price(n)};
        purchase.Apply([&store](const std::string& key, auto value) {
            using T = decltype(value);
            if constexpr (std::is_same_v<T, int>)
                store->SetInt(key, value);
            else if constexpr (std::is_same_v<T, float>)
                store->SetFloat(key, value);
            else
                store->SetString(key, value);
        });
        store->EndFrame();
        // A scene load now and then: the writer checkpoints while the game buys on.
        if (n % 200 == 0)
            store->RequestCheckpoint();
    }
}

// Reads every key of the file with SQLite itself; false with `error` when it cannot.
bool ReadFile(const fs::path& file, Profile& profile, std::string& error)
{
    // Read-write, as the game opens it: a killed writer's log is recovered by the next one.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    std::string verdict;
    ok = ok && sqlite3_exec(
                   db, "PRAGMA integrity_check",
                   [](void* out, int, char** values, char**) {
                       *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                       return 0;
                   },
                   &verdict, nullptr) == SQLITE_OK;
    if (!ok || verdict != "ok") {
        error = "integrity check: " + (ok ? verdict : std::string(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, kind, value FROM profile_keys", -1, &rows, nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
        const std::string key(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        switch (sqlite3_column_int(rows, 1)) {
        case 0:
            profile[key] = static_cast<std::int64_t>(sqlite3_column_int64(rows, 2));
            break;
        case 1:
            profile[key] = sqlite3_column_double(rows, 2);
            break;
        default:
            profile[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 2)));
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return true;
}

std::string Describe(const Value& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value))
        return std::to_string(*d);
    return "\"" + std::get<std::string>(value) + "\"";
}

// The first key in which `found` differs from `expected`, or "".
std::string Difference(const Profile& expected, const Profile& found)
{
    for (const auto& [key, value] : expected) {
        const auto it = found.find(key);
        if (it == found.end())
            return key + " is missing (expected " + Describe(value) + ")";
        if (it->second != value)
            return key + " is " + Describe(it->second) + ", expected " + Describe(value);
    }
    for (const auto& [key, value] : found)
        if (!expected.contains(key))
            return key + " = " + Describe(value) + " should not be there";
    return "";
}

bool ParseNumber(std::string_view text, std::uint64_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

int Fail(const std::string& line)
{
    std::fprintf(stderr, "profile_durability: %s\n", line.c_str());
    return 1;
}

}

int main(int argc, char** argv)
{
    std::uint64_t rounds = 60;
    std::uint64_t seed = 20241224;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::uint64_t* target = arg == "--rounds" ? &rounds : arg == "--seed" ? &seed : nullptr;
        if (!target || i + 1 >= argc || !ParseNumber(argv[i + 1], *target))
            return Fail("usage: profile_durability [--rounds N] [--seed N]");
        ++i;
    }

    std::string pattern = (fs::temp_directory_path() / "dragrace_durability.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return Fail("cannot make a temporary folder");
    const fs::path folder = pattern;
    const fs::path file = folder / "profile.db";
    struct Cleanup
    {
        fs::path folder;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};

    std::mt19937_64 random(seed);
    // Most kills come at a random moment of the stream of purchases, some while the game still
    // opens the profile (and recovers what the last kill left), however busy the machine is.
    std::uniform_int_distribution<int> lifetimeUs(0, 30000);
    std::bernoulli_distribution whileOpening(0.2);
    Expected expected;
    std::uint64_t progressed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t round = 1; round <= rounds; ++round) {
        int ready[2];
        if (pipe(ready) != 0)
            return Fail("cannot make a pipe");
        const pid_t child = fork();
        if (child < 0)
            return Fail("cannot start a game");
        if (child == 0) {
            close(ready[0]);
            BuyUntilKilled(file, ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        if (!whileOpening(random) && read(ready[0], &byte, 1) != 1)
            return Fail("the game did not open the profile");
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(lifetimeUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string where = "round " + std::to_string(round) + ": ";
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return Fail(where + "the game ended before it was killed (status " +
                        std::to_string(status) + ")");
        if (!fs::exists(file))
            continue; // killed before it made the file

        Profile found;
        std::string error;
        if (!ReadFile(file, found, error))
            return Fail(where + error);
        {
            platform::Log log;
            log.SetQuiet(true);
            auto store = platform::ProfileStore::Open(file, log);
            if (!store || !log.Lines().empty())
                return Fail(where + "the game does not open the profile quietly: " +
                            (log.Lines().empty() ? "no store" : log.Lines().front()));
        }
        const auto purchases = found.find("Purchases");
        const int n = purchases == found.end()
                          ? 0
                          : static_cast<int>(std::get<std::int64_t>(purchases->second));
        if (n < expected.Last())
            return Fail(where + "the profile went back from purchase " +
                        std::to_string(expected.Last()) + " to " + std::to_string(n));
        if (n > expected.Last())
            ++progressed;
        // Killed before the first frame reached the file: a profile without keys.
        const bool untouched = n == 0 && found.empty();
        if (const std::string difference = Difference(expected.After(n), found);
            !untouched && !difference.empty())
            return Fail(where + "not the profile after purchase " + std::to_string(n) + ": " +
                        difference);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find(".unreadable") != std::string::npos)
                return Fail(where + "the profile was moved aside as unreadable");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("profile_durability: %llu kills in %.1f s, %d purchases, %llu rounds with new "
                "purchases: every file whole, every key old or new, never a mix\n",
                static_cast<unsigned long long>(rounds), seconds, expected.Last(),
                static_cast<unsigned long long>(progressed));
    if (rounds >= 10 && progressed < rounds / 3)
        return Fail("too few rounds bought anything: the kills came too early to test much");
    return 0;
}
