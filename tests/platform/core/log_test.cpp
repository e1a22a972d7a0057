#include "platform/core/log.h"

#include <gtest/gtest.h>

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
