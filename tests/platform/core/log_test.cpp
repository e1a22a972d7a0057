/*
 * Checks what the log keeps in memory and what it writes to the terminal. Three of the four tests
 * set it quiet and judge the strings that Lines() hands back: their prefixes, their number and
 * which end of the history survives. The other leaves it speaking, captures stderr and compares
 * that text once the log's life has ended.
 */
#include "platform/core/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;

TEST(Log, KeepsEveryLineWithItsSeverity)
{
    platform::Log log;
    log.SetQuiet(true);
    log.Info("advert timer started");
    log.Warn("no sound device");
    log.Error("cannot open profile");
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], "advert timer started");
    EXPECT_EQ(log.Lines()[1], "warning: no sound device");
    EXPECT_EQ(log.Lines()[2], "error: cannot open profile");
}

// A back key held where the garage cannot load asks for it on every frame: the terminal gets the
// line once and then its count, not one line per frame; the memory keeps every line.
TEST(Log, SaysALineRepeatedAtOnceOnceWithItsCount)
{
    const std::string missing = "scenes/garage.json: cannot read the file";
    ::testing::internal::CaptureStderr();
    {
        platform::Log log;
        for (int frame = 0; frame < 60; ++frame)
            log.Error(missing);
        log.Info("garage loaded");
        log.Info("garage loaded");
        log.Warn("no sound device");
        log.Warn("no sound device");
        const std::vector<std::string> lines = log.Lines();
        // The 60 errors and the 4 lines after them: memory keeps the repeats that the terminal
        // folds into a count.
        ASSERT_EQ(lines.size(), 64u);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "error: " + missing), 60);
        EXPECT_THAT(std::vector(lines.end() - 4, lines.end()),
                    ElementsAre("garage loaded", "garage loaded", "warning: no sound device",
                                "warning: no sound device"));
    }
    // The inner block has ended, so the log is gone and has written the count of its last repeat.
    // The first line is not part of that count: 60 errors give one line and 59 more.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dragrace: error: " + missing +
                  "\n"
                  "dragrace: last line repeated 59 more times\n"
                  "dragrace: garage loaded\n"
                  "dragrace: last line repeated 1 more times\n"
                  "dragrace: warning: no sound device\n"
                  "dragrace: last line repeated 1 more times\n")
        << "a repeat going on when the log closes is counted then";
}

TEST(Log, KeepsOnlyTheLatestLines)
{
    platform::Log log;
    log.SetQuiet(true);
    // With N kept lines, 2N + 500 are written, so the oldest survivor must be line N + 500.
    const std::size_t written = platform::Log::kKeptLines * 2 + 500;
    for (std::size_t i = 0; i < written; ++i)
        log.Info("line " + std::to_string(i));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), platform::Log::kKeptLines);
    EXPECT_EQ(lines.front(), "line " + std::to_string(written - platform::Log::kKeptLines));
    EXPECT_EQ(lines.back(), "line " + std::to_string(written - 1));
}

// A background scene load writes from its own thread while the game thread writes too.
TEST(Log, KeepsEveryLineWrittenFromSeveralThreadsWhole)
{
    platform::Log log;
    log.SetQuiet(true);
    constexpr int kThreads = 4;
    // The four shares together are no more than kKeptLines, so no line may be dropped for want of
    // room.
    const int perThread = static_cast<int>(platform::Log::kKeptLines) / kThreads;
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < perThread; ++i)
            expected.push_back("thread " + std::to_string(t) + " line " + std::to_string(i));
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&log, t, perThread] {
            for (int i = 0; i < perThread; ++i)
                log.Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (std::thread& w : writers)
        w.join();
    std::vector<std::string> lines = log.Lines();
    // The threads interleave in no fixed order, so both lists are sorted; a torn, lost or doubled
    // line would still show as a difference.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}
