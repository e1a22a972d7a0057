/*
 * Checks the club server's rules that need neither a database nor a socket: which names, keys, ids
 * and limits are taken, how the rate limiter refills, and how the command line is read. The tests
 * call the functions directly, mostly with values on both sides of a limit. Player names run as a
 * table through one parameterised test, and no test leaves state for another.
 */
#include "club/club_command_line.h"
#include "club/players.h"
#include "club/rate_limit.h"
#include "club/requests.h"

#include "platform/server/http_server.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NameCase
{
    const char* name;
    const char* text;
    bool good;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name where
// it would otherwise dump the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlayerNames : public testing::TestWithParam<NameCase>
{};

TEST_P(PlayerNames, OnlyPrintableNamesOfAtMostTwentyCharactersStand)
{
    const NameCase& c = GetParam();
    // An empty problem means the name is good, so a failed case prints the reason that was given,
    // if there was one.
    EXPECT_EQ(club::NameProblem(c.text).empty(), c.good) << club::NameProblem(c.text);
}

// Length counts characters, not bytes: the twenty accented letters take forty bytes and still
// stand. Some literals are split after a hex escape because an escape swallows every hex digit
// that follows it, so "\x8b" and "a" in one literal would read as a single escape.
const NameCase kNames[] = {
    {"the game's own", "Player123456", true},
    {"twenty letters", "abcdefghijklmnopqrst", true},
    {"twenty accented",
     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
     "\xc3\xa9\xc3\xa9",
     true},
    {"inner spaces", "Fast Ana 2", true},
    {"kana", "\xe3\x82\xa2\xe3\x83\x8a", true},
    {"empty", "", false},
    {"twenty-one", "abcdefghijklmnopqrstu", false},
    {"a tab", "Ana\tB", false},
    {"a newline", "Ana\n", false},
    {"DEL", "Ana\x7f", false},
    {"a leading space", " Ana", false},
    {"a trailing space", "Ana ", false},
    {"a zero-width space",
     "An\xe2\x80\x8b"
     "a",
     false},
    {"a direction override",
     "\xe2\x80\xae"
     "anA",
     false},
    {"a byte order mark",
     "\xef\xbb\xbf"
     "Ana",
     false},
    {"broken UTF-8", "An\xc3", false},
    {"an overlong slash", "\xc0\xaf", false},
    {"a surrogate", "\xed\xa0\x80", false},
    {"private use", "\xee\x80\x80", false},
};

INSTANTIATE_TEST_SUITE_P(Club, PlayerNames, testing::ValuesIn(kNames));

TEST(PlayerKeys, OnlySixtyFourHexDigitsAreAKeyAndOnlyItsDigestIsKept)
{
    // A key is exactly 64 lower-case hex digits, so 63 or 65 digits, capital letters and a "g" all
    // fail.
    const std::string key(64, 'a');
    EXPECT_TRUE(club::IsPlayerKey(key));
    EXPECT_FALSE(club::IsPlayerKey(key.substr(1)));
    EXPECT_FALSE(club::IsPlayerKey(key + "a"));
    EXPECT_FALSE(club::IsPlayerKey(std::string(64, 'A')));
    EXPECT_FALSE(club::IsPlayerKey(std::string(63, 'a') + "g"));
    EXPECT_EQ(club::KeyDigest(key).size(), 64u);
    EXPECT_NE(club::KeyDigest(key), key);
    EXPECT_NE(club::KeyDigest(key), club::KeyDigest(std::string(63, 'a') + "b"));
    // SHA-256 of "abc".
    EXPECT_EQ(club::KeyDigest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The scheme matches in any case and spaces around the key are dropped. Another scheme, or a
    // key with no scheme, gives an empty string.
    EXPECT_EQ(club::BearerKey("Bearer " + key), key);
    EXPECT_EQ(club::BearerKey("bearer  " + key + " "), key);
    EXPECT_EQ(club::BearerKey("Basic " + key), "");
    EXPECT_EQ(club::BearerKey(key), "");
}

TEST(PlayerKeys, NamesArriveInPercentEncoding)
{
    std::string out;
    EXPECT_TRUE(club::DecodePercent("Fast%20Ana%C3%A9", out));
    EXPECT_EQ(out, "Fast Ana\xc3\xa9");
    // An escape cut short or holding other than hex digits fails the whole text.
    EXPECT_FALSE(club::DecodePercent("Ana%2", out));
    EXPECT_FALSE(club::DecodePercent("Ana%", out));
    EXPECT_FALSE(club::DecodePercent("Ana%zz", out));
    // Folding changes ASCII letters alone: the two bytes of the accented capital come through as
    // they were.
    EXPECT_EQ(club::FoldedName("PlayerAB\xc3\x89"), "playerab\xc3\x89");
}

TEST(RateLimit, ASenderGetsItsBurstThenItsRateAndIsForgottenOnceFull)
{
    // Two tokens a second, with room for four. The time is an argument, so the test moves the
    // clock forward without sleeping.
    club::RateLimit limit(2.0, 4.0);
    const auto start = club::RateLimit::Clock::time_point{} + std::chrono::hours(1);
    int retry = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(limit.Take("a", start, retry)) << i;
    EXPECT_FALSE(limit.Take("a", start, retry));
    // The next token is half a second away, but the wait is told in whole seconds, so it comes out
    // as 1.
    EXPECT_EQ(retry, 1);
    // Another sender has a bucket of its own.
    EXPECT_TRUE(limit.Take("b", start, retry));
    // Half a second brings one token back, at two a second.
    EXPECT_TRUE(limit.Take("a", start + std::chrono::milliseconds(500), retry));
    EXPECT_FALSE(limit.Take("a", start + std::chrono::milliseconds(500), retry));
    EXPECT_EQ(limit.Senders(), 2u);
    // Ten seconds at two a second would bring twenty tokens, more than the four that fit, so the
    // buckets of "a" and "b" are full and dropped. Only "c" is left.
    EXPECT_TRUE(limit.Take("c", start + std::chrono::seconds(10), retry));
    EXPECT_EQ(limit.Senders(), 1u);
    // A rate of zero turns the limit off, so a thousand calls at one moment all pass.
    club::RateLimit open(0.0, 0.0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(open.Take("a", start, retry));
}

TEST(ClubRequests, LimitsAndIdsAreHeldToTheirRanges)
{
    platform::HttpRequest request;
    int limit = 0;
    // The result tests false when there is no error to send. A request without the parameter is no
    // error and gets ten rows.
    EXPECT_FALSE(club::ReadBoardLimit(request, limit));
    EXPECT_EQ(limit, 10);
    for (const char* bad : {"0", "101", "-1", "1e2", "", "ten", "99999999999999999999"}) {
        request.query = {{"limit", bad}};
        EXPECT_EQ(club::ReadBoardLimit(request, limit).status, 400) << bad;
    }
    request.query = {{"limit", "100"}};
    EXPECT_FALSE(club::ReadBoardLimit(request, limit));
    EXPECT_EQ(limit, 100);
    std::int64_t id = 0;
    EXPECT_TRUE(club::ReadPassId("42", id));
    EXPECT_EQ(id, 42);
    // Ids start at 1 and are plain digits: a sign, trailing letters or a number too large for 64
    // bits is refused.
    for (const char* bad : {"0", "-4", "4x", "", "99999999999999999999", "+4"})
        EXPECT_FALSE(club::ReadPassId(bad, id)) << bad;
    EXPECT_TRUE(club::IsCarName("hatch"));
    EXPECT_FALSE(club::IsCarName("Hatch"));
    EXPECT_FALSE(club::IsCarName("../x"));
    EXPECT_FALSE(club::IsCarName(std::string(33, 'a')));
}

TEST(ClubCommandLine, ReadsTheServersOptions)
{
    const char* args[] = {"dragrace-club",
                          "--db",
                          "postgresql://a@127.0.0.1/db",
                          "--listen",
                          "[::1]:9000",
                          "--verifiers",
                          "3",
                          "--verify-only",
                          "--rate",
                          "0"};
    club::ClubCommandLine line;
    std::string error;
    ASSERT_TRUE(club::ParseClubCommandLine(10, args, nullptr, line, error)) << error;
    EXPECT_EQ(line.options.db, "postgresql://a@127.0.0.1/db");
    // The brackets only part an IPv6 address from its port, so they are not in the host.
    EXPECT_EQ(line.options.host, "::1");
    EXPECT_EQ(line.options.port, 9000);
    EXPECT_EQ(line.options.verifiers, 3);
    EXPECT_TRUE(line.options.verifyOnly);
    EXPECT_EQ(line.options.addressRate, 0.0);
    std::string host;
    int port = 0;
    // Both host and port must be there, the port may not pass 65535, and an opening bracket needs
    // its closing one.
    for (const char* bad : {"8787", ":8787", "host:", "host:65536", "host:-1", "[::1:80"})
        EXPECT_FALSE(club::ParseListenAddress(bad, host, port)) << bad;
    const char* noDb[] = {"dragrace-club"};
    club::ClubCommandLine bare;
    EXPECT_FALSE(club::ParseClubCommandLine(1, noDb, nullptr, bare, error));
    // The third argument supplies the database URL when --db is absent; with neither, reading
    // fails.
    ASSERT_TRUE(club::ParseClubCommandLine(1, noDb, "postgresql://b@127.0.0.1/db", bare, error));
    EXPECT_EQ(bare.options.db, "postgresql://b@127.0.0.1/db");
    const char* unknown[] = {"dragrace-club", "--db", "x", "--fast"};
    club::ClubCommandLine other;
    EXPECT_FALSE(club::ParseClubCommandLine(4, unknown, nullptr, other, error));
    EXPECT_NE(error.find("--fast"), std::string::npos);
}

}
