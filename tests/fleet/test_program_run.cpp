// The tests' launcher of the fleet program (support/ProgramRun.h) judges
// every child it runs: a sanitizer report on the child's standard error
// fails the running test, whatever the child's exit status, and the failure
// carries the report; a child without one fails nothing of itself.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

const std::string AsanReport = "=================================================================\n"
                               "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020\n"
                               "READ of size 1 at 0x6020 thread T0\n"
                               "SUMMARY: AddressSanitizer: heap-use-after-free fleet/DeviceJob.cpp:88\n";
const std::string UbsanReport = "fleet/FleetSheet.cpp:40:12: runtime error: signed integer overflow\n";
const std::string LeakReport = "=================================================================\n"
                               "==77==ERROR: LeakSanitizer: detected memory leaks\n";
const std::string RaceReport = "==================\nWARNING: ThreadSanitizer: data race (pid=9)\n";

struct RunCase {
    const char* what;
    std::string script; // run by /bin/sh -c
    std::vector<std::string> failureHolds; // every text in the one failure; empty for none
};

// The test failures that running the child reports, kept from the running test.
std::vector<std::string> FailuresOf(const std::string& script)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        RunProgram({"/bin/sh", "-c", script});
    }
    std::vector<std::string> texts;
    for (int i = 0; i < failures.size(); ++i)
        texts.push_back(failures.GetTestPartResult(i).message());
    return texts;
}

// Writes the text on the child's standard error ('printf %s': as it is).
std::string ToError(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "printf %s " + quoted + "' >&2; ";
}

TEST(ProgramRun, ASanitizerReportOnStandardErrorFailsTheTestWhateverTheExitStatus)
{
    const RunCase cases[] = {
        {"exit status 0 with an AddressSanitizer report", "echo ran; " + ToError(AsanReport) + "exit 0",
         {"ended with exit status 0; a sanitizer report on its standard error:\n" + AsanReport}},
        {"the expected exit status 1 with UndefinedBehaviorSanitizer's line",
         ToError("devices: 3\n" + UbsanReport) + "exit 1",
         {"ended with exit status 1", "devices: 3\n" + UbsanReport}},
        {"exit status 1 with a LeakSanitizer report at the end", ToError(LeakReport) + "exit 1",
         {"ended with exit status 1", LeakReport}},
        {"a ThreadSanitizer warning and an end by a signal", ToError(RaceReport) + "kill -ABRT $$",
         {"ended with signal 6", RaceReport}},
        {"exit status 1 with the program's own words about errors",
         ToError("relvanta-fleet: \"Lobby\": error: no answer (runtime 5 s)\n") + "exit 1", {}},
        {"a report's words on standard output only", "printf %s '" + UbsanReport + "'; exit 0", {}},
    };
    for (const RunCase& row : cases) {
        const std::vector<std::string> failures = FailuresOf(row.script);
        if (row.failureHolds.empty()) {
            EXPECT_TRUE(failures.empty()) << row.what << ": " << (failures.empty() ? "" : failures[0]);
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << row.what;
        EXPECT_NE(failures[0].find("/bin/sh -c"), std::string::npos) << row.what << ": " << failures[0];
        for (const std::string& text : row.failureHolds)
            EXPECT_NE(failures[0].find(text), std::string::npos) << row.what << ": no \"" << text
                                                                 << "\" in:\n" << failures[0];
    }
}

TEST(ProgramRun, AReportFailsTheRunningTest)
{
    EXPECT_NONFATAL_FAILURE(RunProgram({"/bin/sh", "-c", "echo '==1==ERROR: LeakSanitizer: leaks' >&2; exit 1"}),
                            "a sanitizer report on its standard error");
}

} // namespace
