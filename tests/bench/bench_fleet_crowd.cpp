// Figures of relvanta-fleet's scan of 2000 simulated devices answering the
// same Request at once: with the receive buffer the scan asks for, and with
// the one an ordinary user gets on a stock system (net.core.rmem_max,
// 212992 bytes), where the scan repeats its Request and merges the answers.
// Prints how many devices each lists, its time and its peak memory, and for
// the stock buffer the rounds and the Responses the system dropped (from
// --verbose); every run must list every device.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 2000;
constexpr int StockReceiveBuffer = 212992;

// Data lines of a CSV answer: every line but the header.
int CsvRows(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines > 0 ? lines - 1 : 0;
}

// The scan's rounds as --verbose tells them on standard error: how many,
// the Responses dropped in all, and each round's "new/dropped".
struct ScanRounds {
    int rounds = 0;
    unsigned long long dropped = 0;
    std::string each;
};

ScanRounds RoundsOf(const std::string& err)
{
    ScanRounds rounds;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        int round = 0;
        unsigned long long added = 0, dropped = 0;
        if (std::sscanf(line.c_str(),
                        "relvanta-fleet: scan round %d: %llu new devices, %llu Responses dropped",
                        &round, &added, &dropped) != 3)
            continue;
        ++rounds.rounds;
        rounds.dropped += dropped;
        rounds.each += (rounds.each.empty() ? "" : " ") + std::to_string(added) + "/"
                       + std::to_string(dropped);
    }
    return rounds;
}

TEST(FleetCrowdBench, ScanOfTwoThousandDevicesAnsweringAtOnce)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    TempWorkDir dir;
    probe::SimProcess sim({"--count", std::to_string(Devices), "--quiet"});
    ASSERT_TRUE(sim.ready()) << sim.console();

    const ProgramResult own = RunProgram({RV_FLEET_PROGRAM, "scan", "--csv"}, dir.Path());
    ASSERT_EQ(own.exitStatus, 0) << own.err;
    EXPECT_EQ(CsvRows(own.out), Devices);
    std::printf("fleet crowd: scan with the scan's own buffer: %d of %d listed, %.2f s, peak %ld KiB\n",
                CsvRows(own.out), Devices, own.seconds, own.maxRssKb);

    for (int run = 1; run <= 3; ++run) {
        const ProgramResult stock =
            RunProgram({RV_FLEET_PROGRAM, "scan", "--csv", "--verbose", "--scan-buffer",
                        std::to_string(StockReceiveBuffer)},
                       dir.Path());
        ASSERT_EQ(stock.exitStatus, 0) << stock.err;
        const ScanRounds rounds = RoundsOf(stock.err);
        EXPECT_EQ(CsvRows(stock.out), Devices) << "run " << run << ", rounds (new/dropped) "
                                               << rounds.each;
        EXPECT_GT(rounds.rounds, 0) << "--verbose must tell the rounds";
        // The target is 3.5 s; ten times that is a regression no load on
        // the machine explains.
        EXPECT_LT(stock.seconds, 35.0) << "run " << run;
        std::printf("fleet crowd: scan with a %d-byte buffer, run %d: %d of %d listed, %d rounds, "
                    "%llu Responses dropped (new/dropped a round: %s), %.2f s, peak %ld KiB\n",
                    StockReceiveBuffer, run, CsvRows(stock.out), Devices, rounds.rounds,
                    rounds.dropped, rounds.each.c_str(), stock.seconds, stock.maxRssKb);
    }
}

}  // namespace
