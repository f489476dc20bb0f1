// Figures of relvanta-fleet's firmware run: the realistic 32 KiB image to
// 1000 simulated devices with --jobs 1000, set against one device's load
// measured in the same run, with the program's peak memory and the most
// files it held open at once.  Every device must hold the image byte for
// byte; the figures are printed, and judged only against bounds an order of
// magnitude wide.

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/FleetLabFiles.h"
#include "support/HexImage.h"
#include "support/OpenFileLimit.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 1000;

// The files open in the running fleet program, found by its path; 0 when
// it does not run.
int OpenFilesOfTheProgram()
{
    namespace fs = std::filesystem;
    std::error_code failed;
    for (const auto& process : fs::directory_iterator("/proc", failed)) {
        if (fs::read_symlink(process.path() / "exe", failed) != fs::path(RV_FLEET_PROGRAM))
            continue;
        int count = 0;
        for (auto it = fs::directory_iterator(process.path() / "fd", failed);
             !failed && it != fs::directory_iterator(); it.increment(failed))
            ++count;
        return count;
    }
    return 0;
}

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FleetFirmwareBench, ThousandDevicesAtOnceAgainstOne)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    // The simulator and the program (started from here) get the hard
    // limit of open files.
    ASSERT_TRUE(RaiseOpenFilesToHardLimit());
    TempWorkDir dir;
    probe::SimProcess sim({"--count", std::to_string(Devices), "--quiet", "--restart-delay", "300",
                           "--firmware-dir", dir.Path()});
    ASSERT_TRUE(sim.ready()) << sim.console();
    const std::string image = heximage::Realistic(32 * 1024);
    WriteFile(dir.File("image.Hex"), image);
    const std::string expected = heximage::SentStream(image);

    ProgramResult one;
    const double oneSeconds = SecondsOf([&] {
        one = RunProgram({RV_FLEET_PROGRAM, "firmware", "image.Hex", "Door 001"}, dir.Path());
    });
    ASSERT_EQ(one.exitStatus, 0) << one.out << one.err;
    // Door 001 restarts after its load; it answers again before the big run.
    probe::waitUntil([&] { return sim.state("1")["up"] == "yes"; });

    ProgramResult all;
    int peakFiles = 0;
    const double allSeconds = SecondsOf([&] {
        all = RunProgram({RV_FLEET_PROGRAM, "firmware", "image.Hex", "--all", "--jobs",
                          std::to_string(Devices)},
                         dir.Path(), [&] {
                             // Looked at every 20 ms; never signals.
                             peakFiles = std::max(peakFiles, OpenFilesOfTheProgram());
                             return false;
                         });
    });
    EXPECT_EQ(all.exitStatus, 0) << all.out << all.err;

    int exact = 0;
    for (int dev = 1; dev <= Devices; ++dev) {
        const std::string verdict = fleetlab::FirmwareVerdict(sim, std::to_string(dev));
        const std::string received = ReadWholeFile(sim.state(std::to_string(dev))["firmware-file"]);
        const bool same = verdict == "loaded" && received == expected;
        EXPECT_TRUE(same) << "device " << dev << ": " << verdict;
        exact += same ? 1 : 0;
    }

    std::printf("fleet firmware: image %zu bytes of HEX text, %zu bytes sent per device\n",
                image.size(), expected.size());
    std::printf("fleet firmware: one device (scan and load)       %.2f s\n", oneSeconds);
    std::printf("fleet firmware: %d devices, --jobs %d (scan and load) %.2f s\n", Devices, Devices,
                allSeconds);
    std::printf("fleet firmware: ratio %.3f (target at most 1.03); %d of %d devices byte-exact\n",
                allSeconds / oneSeconds, exact, Devices);
    // An order of magnitude above the target is a regression that no load
    // on the machine explains.  Each device's load holds its command
    // socket and its firmware connection: about three files a device at
    // most, with the program's own few besides.
    EXPECT_LT(allSeconds / oneSeconds, 10.3);
    EXPECT_LE(peakFiles, 3 * Devices + 64);
    std::printf("fleet firmware: %d devices: peak memory %ld KiB, at most %d files open at once "
                "(one device: peak memory %ld KiB)\n",
                Devices, all.maxRssKb, peakFiles, one.maxRssKb);
}

}  // namespace
