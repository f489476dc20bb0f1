// The limits a terminal program asks the system for: the open-file limit
// raised to the hard limit (and said as it is now), and no terminal size
// for a descriptor that is no terminal.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/TerminalLimits.h"

namespace {

TEST(TerminalLimits, TheOpenFileLimitIsRaisedToTheHardLimit)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max > 64) {
        // Start below the hard limit, as a stock shell does.
        rlimit lowered = before;
        lowered.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    const std::optional<long> limit = RaiseOpenFileLimit();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    ASSERT_TRUE(limit.has_value());
    if (after.rlim_cur != RLIM_INFINITY)
        EXPECT_EQ(*limit, static_cast<long>(after.rlim_cur));
}

TEST(TerminalLimits, APipeHasNoTerminalSize)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(TerminalSizeOf(ends[1]).has_value());
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
