// A key change killed with SIGKILL at each of its points: before the
// Changes leave, between the Changes and the verification scan, and after
// the verification.  Afterwards the next status of every device succeeds
// and its record holds the key the device uses.  The commissioning runs in
// a child process of the test, which kills itself at the point reached.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceFileRecord.h"
#include "fleet/Commissioning.h"
#include "fleet/FleetCommandLine.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetStation.h"
#include "fleet/Plan.h"
#include "platform/NetworkAdapters.h"
#include "support/PlanEdit.h"
#include "support/ProgramRun.h"
#include "support/RecordedKeys.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string OldKey(64, '5');


// Runs `configure --plan plan.csv` in a child that kills itself with
// SIGKILL when it reaches the step; the child's end status.
int ConfigureKilledAt(Commissioning::Step step)
{
    const pid_t child = fork();
    if (child == 0) {
        int argc = 1;
        char name[] = "relvanta-fleet";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        const FleetRequest request = ParseFleetCommandLine({"configure", "--plan", "plan.csv"});
        FleetReporter reporter;
        const AdapterChoice adapters(SystemAdapterAddresses, "");
        FleetStation station(reporter, FleetStation::CrowdScanSocket, adapters);
        station.Scan();
        std::FILE* nowhere = std::fopen("/dev/null", "w");
        Commissioning commissioning(request, station, adapters, nowhere, nowhere,
                                    Commissioning::SystemRandomKey, [step](Commissioning::Step at) {
                                        if (at == step)
                                            raise(SIGKILL);
                                    });
        _exit(commissioning.Configure());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class CommissioningKillLab : public testing::TestWithParam<Commissioning::Step> {};

TEST_P(CommissioningKillLab, TheNextStatusSucceedsAndTheRecordHoldsTheKeyInUse)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    const std::vector<std::string> addresses = probe::labAddresses();
    TempWorkDir dir;
    // Device 1 on an address of its own (the window's Change and
    // set-commands), devices 2 and 3 sharing one (the Change alone); all
    // encrypting under the same old key, which their records hold.
    probe::SimProcess sim({"--share-addresses", "--addresses",
                           addresses[0] + " " + addresses[1] + " " + addresses[1], "--set",
                           "all:encryption=256", "--set", "all:key=" + OldKey,
                           "--restart-delay", "300", "--grace", "200", "--seed", "3"});
    ASSERT_TRUE(sim.ready()) << sim.console();
    std::string records;
    for (const std::string dev : {"1", "2", "3"}) {
        const auto state = sim.state(dev);
        DeviceRecord device;
        device.SerialNum = state.at("serial");
        device.MacAddr = state.at("mac");
        DeviceFileRecord record;
        record.Fill(device);
        record.SetEncryption("256");
        record.SetKey(OldKey);
        records.append(record.Data(), DeviceFileRecord::Size);
    }
    WriteFile(dir.File("OVDsDev.OVDS"), records);
    chmod(dir.File("OVDsDev.OVDS").c_str(), 0600);

    const ProgramResult plan = RunProgram(
        {RV_FLEET_PROGRAM, "plan", "--first-ip", addresses[2], "--output", "plan.csv"}, dir.Path());
    ASSERT_EQ(plan.exitStatus, 0) << plan.err;
    const std::vector<PlanRow> rows = EditPlan(dir.File("plan.csv"), [](std::vector<PlanRow>& rows) {
        for (PlanRow& row : rows)
            row.Key = "new";
    });
    ASSERT_EQ(rows.size(), 3u);

    const int status = ConfigureKilledAt(GetParam());
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // A key was on disk before anything was sent: the pending-key file.
    struct stat info {};
    ASSERT_EQ(stat(dir.File("OVDsDev.Pending").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    if (GetParam() == Commissioning::Step::KeysPending) {
        // Killed with the keys in custody and nothing sent yet.
        EXPECT_EQ(sim.consoleCount("Change accepted"), 0) << sim.console();
        for (const std::string dev : {"1", "2", "3"}) {
            EXPECT_EQ(sim.state(dev).at("key"), OldKey) << "device " << dev;
            EXPECT_EQ(sim.state(dev).at("address"), dev == "1" ? addresses[0] : addresses[1]);
        }
    }
    if (GetParam() == Commissioning::Step::ChangesSent) {
        EXPECT_TRUE(sim.waitForConsole("Change accepted", 10000, 3)) << sim.console();
    }
    // Every device is back from any restart before it is asked.
    ASSERT_TRUE(probe::waitUntil([&] {
        for (const std::string dev : {"1", "2", "3"})
            if (sim.state(dev).at("up") != "yes")
                return false;
        return true;
    }));
    // The next status of each device that can be told apart: one that
    // still shares the factory address answers no command of its own
    // (killed before the Changes, devices 2 and 3 do).
    std::vector<std::string> asked{"status", "--csv"};
    std::map<std::string, int> holders;
    for (const std::string dev : {"1", "2", "3"})
        ++holders[sim.state(dev).at("address")];
    for (const std::string dev : {"1", "2", "3"})
        if (holders[sim.state(dev).at("address")] == 1)
            asked.push_back(sim.state(dev).at("mac"));
    ASSERT_GT(asked.size(), 2u);
    asked.insert(asked.begin(), RV_FLEET_PROGRAM);
    const ProgramResult next = RunProgram(asked, dir.Path());
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    const auto keys = RecordedKeys(dir.File("OVDsDev.OVDS"));
    const std::string pending = ReadWholeFile(dir.File("OVDsDev.Pending"));
    for (const std::string dev : {"1", "2", "3"}) {
        const auto state = sim.state(dev);
        ASSERT_EQ(keys.count(state.at("mac")), 1u);
        EXPECT_EQ(keys.at(state.at("mac")), state.at("key")) << "device " << dev;
        EXPECT_EQ(next.out.find(state.at("key")), std::string::npos);
        EXPECT_EQ(next.err.find(state.at("key")), std::string::npos);
        // A device asked has settled its keys.
        if (std::find(asked.begin(), asked.end(), state.at("mac")) != asked.end()) {
            EXPECT_EQ(pending.find(state.at("mac")), std::string::npos) << pending;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Points, CommissioningKillLab,
                         testing::Values(Commissioning::Step::KeysPending,
                                         Commissioning::Step::ChangesSent,
                                         Commissioning::Step::DevicesBack),
                         [](const testing::TestParamInfo<Commissioning::Step>& info) {
                             switch (info.param) {
                             case Commissioning::Step::KeysPending: return std::string("BeforeTheChanges");
                             case Commissioning::Step::ChangesSent: return std::string("BeforeTheVerification");
                             case Commissioning::Step::DevicesBack: return std::string("AfterTheVerification");
                             default: return std::string("KeysSettled");
                             }
                         });

}  // namespace
