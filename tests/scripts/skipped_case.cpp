// A test executable with one passing and one skipped case: its run must end
// with exit code 77, which ctest reports as skipped, so that the test
// command never counts a skipped test as passed.

#include <gtest/gtest.h>

TEST(SkippedCase, Passes)
{
    EXPECT_EQ(1 + 1, 2);
}

TEST(SkippedCase, IsSkipped)
{
    GTEST_SKIP() << "skipped on purpose";
}
