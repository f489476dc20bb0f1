// Figures of commissioning: 200 simulated factory-fresh devices sharing one
// address get their addresses, names and new keys from one plan; the whole
// time is split into the Changes, the restarts with the verification scans,
// and the key verification, and set against one device configured the way
// the window's Configure does it (its Change and set-commands, its restart
// and the same checks).  Every device must end as planned; the figures are
// printed, not judged.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fleet/Commissioning.h"
#include "fleet/FleetCommandLine.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetStation.h"
#include "fleet/Plan.h"
#include "platform/NetworkAdapters.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 200;

struct Figures {
    // Seconds from the start of the run to each step.
    double scanned = 0, keysPending = 0, changesSent = 0, devicesBack = 0, keysSettled = 0;
    int exitStatus = -1;
    long peakKb = 0;
};

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes the plan (from `first` up, every key new) and applies it in a child
// process, which writes the time of each step to a pipe.
Figures Commission(const TempWorkDir& dir, const std::string& first)
{
    Figures figures;
    const ProgramResult plan =
        RunProgram({RV_FLEET_PROGRAM, "plan", "--first-ip", first, "--names", "Door {n:03}",
                    "--output", "plan.csv"},
                   dir.Path());
    EXPECT_EQ(plan.exitStatus, 0) << plan.err;
    PlanReading reading = ReadPlan(ReadWholeFile(dir.File("plan.csv")));
    for (PlanRow& row : reading.rows) {
        row.Encryption = "256";
        row.Key = "new";
    }
    WriteFile(dir.File("plan.csv"), WritePlanText(reading.rows));

    int times[2];
    if (pipe(times) != 0)
        return figures;
    const pid_t child = fork();
    if (child == 0) {
        close(times[0]);
        const auto start = std::chrono::steady_clock::now();
        int argc = 1;
        char name[] = "relvanta-fleet";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        const FleetRequest request = ParseFleetCommandLine({"configure", "--plan", "plan.csv"});
        FleetReporter reporter;
        const AdapterChoice adapters(SystemAdapterAddresses, "");
        FleetStation station(reporter, FleetStation::CrowdScanSocket, adapters);
        station.Scan();
        Figures own;
        own.scanned = Since(start);
        std::FILE* result = std::fopen("result.txt", "w");
        Commissioning commissioning(request, station, adapters, result, result,
                                    Commissioning::SystemRandomKey, [&](Commissioning::Step step) {
                                        const double now = Since(start);
                                        switch (step) {
                                        case Commissioning::Step::KeysPending: own.keysPending = now; break;
                                        case Commissioning::Step::ChangesSent: own.changesSent = now; break;
                                        case Commissioning::Step::DevicesBack: own.devicesBack = now; break;
                                        case Commissioning::Step::KeysSettled: own.keysSettled = now; break;
                                        }
                                    });
        own.exitStatus = commissioning.Configure();
        std::fclose(result);
        (void)!write(times[1], &own, sizeof own);
        _exit(0);
    }
    close(times[1]);
    (void)!read(times[0], &figures, sizeof figures);
    close(times[0]);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    figures.peakKb = usage.ru_maxrss;
    return figures;
}

void Print(const char* what, int devices, const Figures& f)
{
    std::printf("fleet commissioning: %s, %d devices: %.2f s in all (scan %.2f s, keys on disk "
                "%.3f s, Changes %.2f s, restarts and verification scans %.2f s, key "
                "verification %.2f s), peak memory %ld KiB\n",
                what, devices, f.keysSettled, f.scanned, f.keysPending - f.scanned,
                f.changesSent - f.keysPending, f.devicesBack - f.changesSent,
                f.keysSettled - f.devicesBack, f.peakKb);
}

TEST(FleetCommissionBench, TwoHundredDevicesSharingOneAddressAgainstTheWindowsOneDevice)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    const std::vector<std::string> addresses = probe::labAddresses();
    ASSERT_GE(addresses.size(), static_cast<std::size_t>(Devices + 1));

    // One device on an address of its own: the window's Configure.
    Figures one;
    {
        TempWorkDir dir;
        probe::SimProcess sim({"--addresses", addresses[0], "--quiet"});
        ASSERT_TRUE(sim.ready()) << sim.console();
        one = Commission(dir, addresses[1]);
        EXPECT_EQ(one.exitStatus, 0) << ReadWholeFile(dir.File("result.txt"));
        EXPECT_EQ(sim.state("1").at("address"), addresses[1]);
    }
    Print("the window's way, one device", 1, one);

    TempWorkDir dir;
    probe::SimProcess sim({"--share-addresses", "--addresses",
                           probe::sharedAddress(addresses[0], Devices), "--quiet"});
    ASSERT_TRUE(sim.ready()) << sim.console();
    const Figures all = Commission(dir, addresses[1]);
    EXPECT_EQ(all.exitStatus, 0) << ReadWholeFile(dir.File("result.txt"));
    int planned = 0;
    for (int dev = 1; dev <= Devices; ++dev)
        planned += sim.state(std::to_string(dev)).at("address") != addresses[0];
    EXPECT_EQ(planned, Devices);
    Print("sharing one factory address", Devices, all);
    std::printf("fleet commissioning: %.2f s a device against %.2f s for the window's one device "
                "(%.0f times as fast a device)\n",
                all.keysSettled / Devices, one.keysSettled,
                one.keysSettled / (all.keysSettled / Devices));
    // Many devices at once are worked far faster a device than one alone;
    // slower a device is a regression of more than an order of magnitude.
    EXPECT_LT(all.keysSettled / Devices, one.keysSettled);
}

}  // namespace
