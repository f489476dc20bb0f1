#pragma once
// The exit code of a test executable: a run in which some test was skipped
// and none failed ends with SkippedExitCode, which ctest reports as
// "Skipped" (every test carries SKIP_RETURN_CODE 77), so that a skip is
// never counted as a pass.

#include <gtest/gtest.h>

constexpr int SkippedExitCode = 77;

// The exit code for RUN_ALL_TESTS()'s result.
inline int TestRunExitCode(int runAllTestsResult)
{
    if (runAllTestsResult != 0)
        return runAllTestsResult;
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    return run.skipped_test_count() > 0 ? SkippedExitCode : 0;
}
