// The tests' launcher of doorlock-sim ends it with a check: a simulator
// that exits non-zero, ends by a signal, does not stop when told, or leaves
// a sanitizer report in its console is a fault of the test that owns it,
// and the fault carries the console's report.

#include "support/ExpectFaults.h"
#include "support/SimProbe.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using probe::SimProcess;

// A canned AddressSanitizer report that opens with its row of '=' signs. One end case writes it
// into a running simulator's console, and its fault must quote it in full.
const std::string AsanReport = "=================================================================\n"
                               "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
                               "READ of size 1 at 0x602000000010 thread T0\n"
                               "    #0 0x55d1 in sim::LogSender::send() sim/LogSender.cpp:88\n"
                               "SUMMARY: AddressSanitizer: heap-use-after-free sim/LogSender.cpp:88\n";

// ------------------------------------------------ reports found in a console

struct ReportCase {
    // Names the row in the message of a failed expectation.
    const char *what;
    std::string console;
    std::string report; // "" for none
};

// The report runs from the line just before the sanitizer's first line to the end of the console.
// In the UndefinedBehaviorSanitizer row, that keeps the status line before the runtime error and
// the status line after the SUMMARY, since that sanitizer goes on running.
TEST(SanitizerReport, IsFoundFromTheLineBeforeItsFirstLine)
{
    const std::string before = "device 1 up at 198.18.1.1\nstatus request from 198.18.0.1\n";
    const std::string ubsan = "sim/Cipher.cpp:40:12: runtime error: shift exponent 40 is too large for 32-bit type 'int'\n"
                              "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior sim/Cipher.cpp:40:12\n";
    const std::string leak = "\n=================================================================\n"
                             "==77==ERROR: LeakSanitizer: detected memory leaks\n\n"
                             "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n";
    const std::string race = "==================\nWARNING: ThreadSanitizer: data race (pid=9)\n"
                             "  Write of size 4 at 0x7b04 by thread T1:\n";
    const ReportCase cases[] = {
        {"AddressSanitizer after activity", before + AsanReport,
         AsanReport},
        {"a report on the first line", AsanReport.substr(AsanReport.find('\n') + 1),
         AsanReport.substr(AsanReport.find('\n') + 1)},
        {"UndefinedBehaviorSanitizer, which goes on running", before + ubsan + "status request from 198.18.0.1\n",
         "status request from 198.18.0.1\n" + ubsan + "status request from 198.18.0.1\n"},
        {"LeakSanitizer at the exit", before + "stopped 1 devices\n" + leak,
         leak.substr(1)},
        {"ThreadSanitizer", before + race, race},
        {"the simulator's own words about errors", before + "packet type \"error\": not a runtime packet\n"
                                                            "doorlock-sim: Sanitizer option ignored\n",
         ""},
        {"an empty console", "", ""},
    };
    for (const ReportCase &row : cases)
        EXPECT_EQ(probe::sanitizerReport(row.console), row.report) << row.what;
}

// ------------------------------------------------- how a simulator's run ends

class SimProcessEnd : public testing::Test {
protected:
    // The faults told while a simulator with these arguments runs, is
    // worked by the action, and is ended.
    std::vector<std::string> faultsOf(const std::vector<std::string> &arguments,
                                      const std::function<void(SimProcess &)> &action)
    {
        std::vector<std::string> faults;
        {
            // The callback collects each fault instead of failing the test. The inner scope makes
            // the SimProcess destructor, which ends the run and tells its faults, finish before
            // faults is returned.
            SimProcess sim(arguments, [&](const std::string &fault) { faults.push_back(fault); });
            action(sim);
        }
        return faults;
    }

    static void appendToConsole(SimProcess &sim, const std::string &text)
    {
        // Appending to console.txt puts a report into the console the end check scans, as the
        // expected fault text shows, without the simulator producing one.
        std::ofstream(sim.directory() + "/console.txt", std::ios::app) << text;
    }
};

struct EndCase {
    const char *what;
    std::vector<std::string> arguments;
    std::function<void(SimProcess &)> action;
    std::vector<std::string> faultHolds; // every text in the one fault; empty for no fault
};

TEST_F(SimProcessEnd, AnythingButACleanExitIsAFaultThatShowsTheConsole)
{
    const std::vector<std::string> device = {"--count", "1"};
    // An ASSERT inside a lambda returns only from the lambda, so a caller's later steps still run
    // after it fails.
    const auto ready = [](SimProcess &sim) { ASSERT_TRUE(sim.ready()) << sim.console(); };
    const EndCase cases[] = {
        {"quit and exit status 0", device, ready, {}},
        {"an unknown option", {"--no-such-option"},
         [](SimProcess &sim) { EXPECT_FALSE(sim.ready()); },
         {"doorlock-sim ended with exit status 2", "--no-such-option"}},
        {"an abort", device,
         [&](SimProcess &sim) {
             ready(sim);
             ASSERT_TRUE(sim.signal(SIGABRT));
             // Waiting up to 10000 ms for the process to stop lets the abort itself end it before
             // the SimProcess is destroyed.
             EXPECT_TRUE(probe::waitUntil([&] { return !sim.running(); }, 10000));
         },
         {"doorlock-sim ended with signal 6"}},
        {"no end on quit", device,
         [&](SimProcess &sim) {
             ready(sim);
             // A stopped process cannot act on "quit", so the end check kills it after 10 s.
             ASSERT_TRUE(sim.signal(SIGSTOP));
         },
         {"did not end within 10 s of \"quit\" and was killed"}},
        {"a sanitizer report and exit status 0", device,
         [&](SimProcess &sim) {
             ready(sim);
             // The run exits 0, yet the report in the console still makes a fault that carries the
             // report in full.
             appendToConsole(sim, AsanReport);
         },
         {"doorlock-sim ended with exit status 0; a sanitizer report in its console:\n" + AsanReport}},
    };
    for (const EndCase &row : cases) {
        const std::vector<std::string> faults = faultsOf(row.arguments, row.action);
        // Each row gets a fresh simulator, and its faults are checked against faultHolds under the
        // row's name.
        ExpectFaults(faults, row.faultHolds, row.what);
    }
}

TEST_F(SimProcessEnd, AFaultFailsTheRunningTestByDefault)
{
    // Without a fault callback, the fault becomes a non-fatal failure of the running test, and its
    // message must hold the exit status.
    EXPECT_NONFATAL_FAILURE({ SimProcess sim({"--no-such-option"}); }, "doorlock-sim ended with exit status 2");
}

} // namespace
