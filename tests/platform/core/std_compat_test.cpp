/*
 * Holds the platform's number-to-text and text-to-number functions against std::to_chars and
 * std::from_chars. The two local templates wrap the standard calls and serve as the reference, so
 * the tests need a library that has the floating-point forms of both. Values come from tables of
 * edge cases and from generators with fixed seeds, so a failure comes back on the next run. The
 * last test drops the reference and feeds one function's output to the other.
 */
#include "platform/core/std_compat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace {

// to_chars writes no terminating zero, so the string is cut at result.ptr. The shortest text of a
// float or double fits well within 64 characters.
template <class T> std::string StdText(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Succeeds only if the whole text was used: from_chars alone would accept "1.2.3" and stop after
// "1.2".
template <class T> bool StdRead(std::string_view text, T& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The web build's library has no floating-point to_chars: its replacement must write exactly
// what the desktop's does, or a script's expected texts would differ between the builds.
TEST(StdCompat, ShortestTextWritesWhatToCharsWrites)
{
    const float floats[] = {0.0f,
                            -0.0f,
                            0.1f,
                            2.5f,
                            1e10f,
                            1e-4f,
                            100000.0f,
                            123456.0f,
                            1234567.0f,
                            16777216.0f,
                            0.3f,
                            1.0f / 3.0f,
                            3e38f,
                            1e-45f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float f : floats)
        EXPECT_EQ(platform::ShortestText(f), StdText(f))
            << "float bits " << platform::BitCast<std::uint32_t>(f);
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Random bits, not random values, reach tiny and huge exponents as often as ordinary ones.
        // Infinities and NaNs among them are skipped; the table above holds one of each kind.
        const auto f = platform::BitCast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(f))
            continue;
        ASSERT_EQ(platform::ShortestText(f), StdText(f))
            << "float bits " << platform::BitCast<std::uint32_t>(f);
    }
    // Values of a game's own size: speeds, times, positions.
    std::uniform_real_distribution<float> game(-1000.0f, 1000.0f);
    for (int i = 0; i < 100000; ++i) {
        const float f = game(random);
        ASSERT_EQ(platform::ShortestText(f), StdText(f));
    }
    std::mt19937_64 random64(9);
    for (int i = 0; i < 50000; ++i) {
        const auto d = platform::BitCast<double>(static_cast<std::uint64_t>(random64()));
        if (!std::isfinite(d))
            continue;
        ASSERT_EQ(platform::ShortestText(d), StdText(d));
    }
    for (double d : {0.0, 0.1, 1e22, 1e-7, 12.34, 629.7, 1e300})
        EXPECT_EQ(platform::ShortestText(d), StdText(d));
}

TEST(StdCompat, ReadNumberReadsWhatFromCharsReads)
{
    const char* texts[] = {"0",      "-0",       "1.5",   "-2.25",  ".5",
                           "5.",     "1e5",      "1E-3",  "12.340", "inf",
                           "-inf",   "nan",      "1e400", "-1e400", "",
                           "-",      "+1",       " 1",    "1 ",     "0x10",
                           "1e",     "abc",      "1.2.3", "1e-50",  "3.4028235e38",
                           "3.5e38", "infinity", "e5",    "--1",    "0.1f"};
    for (const char* text : texts) {
        // Both start from the same odd value, so a successful read that stores nothing would be
        // noticed.
        float stdFloat = 42.0f;
        float ours = 42.0f;
        const bool stdOk = StdRead(text, stdFloat);
        EXPECT_EQ(platform::ReadNumber(text, ours), stdOk) << '"' << text << '"';
        // A NaN equals nothing, itself included, so for "nan" only the success flags are compared.
        if (stdOk && !std::isnan(stdFloat)) {
            EXPECT_EQ(ours, stdFloat) << '"' << text << '"';
        }
        double stdDouble = 42.0;
        double oursDouble = 42.0;
        const bool stdDoubleOk = StdRead(text, stdDouble);
        EXPECT_EQ(platform::ReadNumber(text, oursDouble), stdDoubleOk) << '"' << text << '"';
        if (stdDoubleOk && !std::isnan(stdDouble)) {
            EXPECT_EQ(oursDouble, stdDouble) << '"' << text << '"';
        }
    }
    float unchanged = 7.0f;
    // 1e99 lies beyond the range of a float: the read must fail and leave the old 7 in place.
    EXPECT_FALSE(platform::ReadNumber("1e99", unchanged));
    EXPECT_EQ(unchanged, 7.0f);
}

TEST(StdCompat, ShortestTextReadsBackExactly)
{
    std::mt19937 random(11);
    for (int i = 0; i < 100000; ++i) {
        const auto f = platform::BitCast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(f))
            continue;
        float back = 0.0f;
        ASSERT_TRUE(platform::ReadNumber(platform::ShortestText(f), back));
        // Compared as bits because -0 and 0 are equal as floats but must not be swapped.
        ASSERT_EQ(platform::BitCast<std::uint32_t>(back), platform::BitCast<std::uint32_t>(f));
    }
}

}
