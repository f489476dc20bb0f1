// relvanta-fleet firmware --expect-version, --wait and --canary, and reboot
// --wait, in the lab: a loaded device must come back from its restart
// answering the scan with the version expected (with --wait, with any
// version), or it fails with what it showed; the canaries are loaded and
// proven before the other devices start, and a canary that fails leaves
// the others untouched.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/HexImage.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

class FleetFirmwareProofLab : public testing::Test {
protected:
    void Start(std::vector<std::string> extra)
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        std::vector<std::string> arguments{"--count", "3", "--seed", "5", "--restart-delay", "300",
                                           "--firmware-dir", dir_.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        WriteFile(dir_.File("image.Hex"), heximage::Realistic(1024));
    }

    ProgramResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Fleet);
        return RunProgram(arguments, dir_.Path(), {});
    }

    // The device as the program names it in its lines.
    static std::string Label(const std::string& dev)
    {
        return "\"Door 00" + dev + "\" 198.18.1." + dev + " 02:52:56:30:00:0" + dev;
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
};

// One device, each way it can come back from its load (the simulated
// devices report 2.07.3 until a load makes them report loaded-firmware).
TEST_F(FleetFirmwareProofLab, ALoadedDeviceIsProvenByTheVersionItComesBackWith)
{
    struct Case {
        std::string what;
        std::vector<std::string> sim;
        std::string proveWithin;
        int exitStatus;
        std::string line;
    };
    const Case cases[] = {
        {"the version expected", {"--set", "1:loaded-firmware=3.1.0"}, "30", 0,
         ": loaded and running firmware 3.1.0, "},
        {"another new version", {"--set", "1:loaded-firmware=3.0.9"}, "30", 1,
         ": FAILED: came back running firmware 3.0.9, not 3.1.0\n"},
        // Away for longer than a scan round, then back unchanged.
        {"its old version after its restart", {"--set", "1:restart-delay=2500"}, "30", 1,
         ": FAILED: came back running firmware 2.07.3, not 3.1.0\n"},
        {"silence past the limit",
         {"--set", "1:loaded-firmware=3.1.0", "--set", "1:restart-delay=60000"}, "2", 1,
         ": FAILED: did not answer after its restart within 2 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.sim);
        const ProgramResult run = Run({"firmware", "image.Hex", "Door 001", "--expect-version",
                                       "3.1.0", "--prove-within", c.proveWithin});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        EXPECT_EQ(sim_->state("1")["firmware"], "loaded");
        // The plain lines: loaded and awaited, then the verdict.
        const std::size_t awaited =
            run.out.find(Label("1") + ": loaded, waiting for it to come back running firmware 3.1.0\n");
        EXPECT_NE(awaited, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(Label("1") + c.line, awaited), std::string::npos) << run.out;
        sim_.reset();
    }
}

// Without --expect-version a load that went out whole is enough, as before.
TEST_F(FleetFirmwareProofLab, WithoutAnExpectedVersionNothingIsAwaited)
{
    Start({"--set", "1:restart-delay=60000"});
    const ProgramResult run = Run({"firmware", "image.Hex", "Door 001"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(Label("1") + ": loaded, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("waiting for it"), std::string::npos) << run.out;
}

// With --wait the run ends only once each loaded device answers a scan
// again, whatever version it runs, so that the next command finds it; one
// that stays silent past the limit fails.  The records carry the version
// it came back running.
TEST_F(FleetFirmwareProofLab, WithWaitTheRunEndsOnceTheDeviceAnswersAgain)
{
    struct Case {
        std::string what;
        std::vector<std::string> sim;
        std::string proveWithin;
        int exitStatus;
        std::string line;
        std::string up;
    };
    const Case cases[] = {
        // Away for longer than a scan round, then back on its old version.
        {"back on its old version", {"--set", "1:restart-delay=2500"}, "30", 0,
         ": loaded and running firmware 2.07.3, ", "yes"},
        {"back on a new version",
         {"--set", "1:loaded-firmware=3.0.9", "--set", "1:restart-delay=2500"}, "30", 0,
         ": loaded and running firmware 3.0.9, ", "yes"},
        {"silence past the limit", {"--set", "1:restart-delay=60000"}, "2", 1,
         ": FAILED: did not answer after its restart within 2 s\n", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.sim);
        const ProgramResult run =
            Run({"firmware", "image.Hex", "Door 001", "--wait", "--prove-within", c.proveWithin});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        EXPECT_EQ(sim_->state("1")["firmware"], "loaded");
        // The device is up again when the run has ended, unless it failed.
        EXPECT_EQ(sim_->state("1")["up"], c.up);
        const std::size_t awaited =
            run.out.find(Label("1") + ": loaded, waiting for it to answer again\n");
        EXPECT_NE(awaited, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(Label("1") + c.line, awaited), std::string::npos) << run.out;
        sim_.reset();
    }
    Start({"--set", "2:loaded-firmware=3.0.9", "--set", "2:restart-delay=1500"});
    const ProgramResult records =
        Run({"firmware", "image.Hex", "Door 002", "--csv", "--wait", "--prove-within", "30"});
    EXPECT_EQ(records.exitStatus, 0) << records.out << records.err;
    EXPECT_NE(records.out.find(",Seconds,FirmWareVer\r\n"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("Door 002,198.18.1.2,02:52:56:30:00:02,done,"), std::string::npos)
        << records.out;
    EXPECT_NE(records.out.find(",3.0.9\r\n"), std::string::npos) << records.out;
    EXPECT_EQ(sim_->state("2")["up"], "yes");
}

// reboot --wait ends once each device restarted answers a scan again.
TEST_F(FleetFirmwareProofLab, WithWaitAReBootEndsOnceTheDeviceAnswersAgain)
{
    struct Case {
        std::string what;
        std::string restartDelay;
        std::string proveWithin;
        int exitStatus;
        std::string line;
        std::string up;
    };
    const Case cases[] = {
        {"back after its restart", "2500", "30", 0,
         ": ReBoot sent and answering again, running firmware 2.07.3\n", "yes"},
        {"silence past the limit", "60000", "2", 1,
         ": FAILED: did not answer after its restart within 2 s\n", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start({"--set", "1:restart-delay=" + c.restartDelay});
        const ProgramResult run =
            Run({"reboot", "Door 001", "--wait", "--prove-within", c.proveWithin});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        // Back up when the run has ended, or still restarting when it failed.
        EXPECT_EQ(sim_->state("1")["up"], c.up);
        const std::size_t awaited =
            run.out.find(Label("1") + ": ReBoot sent, waiting for it to answer again\n");
        EXPECT_NE(awaited, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(Label("1") + c.line, awaited), std::string::npos) << run.out;
        sim_.reset();
    }
}

// The canary is loaded and proven before the others start, all at once
// as they may (--jobs 3), and then they are; the records carry the version
// each came back running.
TEST_F(FleetFirmwareProofLab, TheOthersStartOnlyOnceTheCanarySucceeded)
{
    Start({"--set", "all:loaded-firmware=3.1.0"});
    const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "3", "--canary", "1",
                                   "--expect-version", "3.1.0", "--prove-within", "30"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const ProgramResult records = Run({"firmware", "image.Hex", "Door 002", "--csv",
                                       "--expect-version", "3.1.0", "--prove-within", "30"});
    EXPECT_EQ(records.exitStatus, 0) << records.out << records.err;
    EXPECT_NE(records.out.find(",Seconds,FirmWareVer\r\n"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("Door 002,198.18.1.2,02:52:56:30:00:02,done,"), std::string::npos)
        << records.out;
    EXPECT_NE(records.out.find(",3.1.0\r\n"), std::string::npos) << records.out;
    const std::size_t canary = run.out.find(Label("1") + ": loaded and running firmware 3.1.0");
    ASSERT_NE(canary, std::string::npos) << run.out;
    for (const std::string dev : {"2", "3"}) {
        EXPECT_GT(run.out.find(Label(dev) + ": loading"), canary) << run.out;
        EXPECT_NE(run.out.find(Label(dev) + ": loaded and running firmware 3.1.0"), std::string::npos)
            << run.out;
    }
    EXPECT_NE(run.out.find("firmware: 3 loaded, 0 failed\n"), std::string::npos) << run.out;
}

// A canary that comes back wrong stops the rollout: the other devices are
// never touched and end as not started, in the lines and in the records.
TEST_F(FleetFirmwareProofLab, ACanaryThatFailsStopsTheRollout)
{
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "records" : "plain lines");
        Start({"--set", "1:loaded-firmware=3.0.9", "--set", "2:loaded-firmware=3.1.0",
               "--set", "3:loaded-firmware=3.1.0"});
        std::vector<std::string> arguments{"firmware", "image.Hex", "--all", "--canary", "1",
                                           "--expect-version", "3.1.0"};
        if (csv)
            arguments.push_back("--csv");
        const ProgramResult run = Run(arguments);
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        const std::string& said = csv ? run.err : run.out;
        EXPECT_NE(said.find("the rollout stopped after the canaries: 1 of 1 failed, 2 devices not "
                            "started"),
                  std::string::npos)
            << said;
        if (csv) {
            EXPECT_NE(run.out.find("Door 001,198.18.1.1,02:52:56:30:00:01,failed,"
                                   "\"came back running firmware 3.0.9, not 3.1.0\""),
                      std::string::npos)
                << run.out;
            for (const std::string dev : {"2", "3"})
                EXPECT_NE(run.out.find("Door 00" + dev + ",198.18.1." + dev + ",02:52:56:30:00:0" + dev +
                                       ",not started,"),
                          std::string::npos)
                    << run.out;
            EXPECT_NE(run.err.find("firmware: 3 devices, 0 succeeded, 1 failed, 2 not started"),
                      std::string::npos)
                << run.err;
        } else {
            EXPECT_NE(run.out.find("firmware: 0 loaded, 1 failed, 2 not started\n"), std::string::npos)
                << run.out;
        }
        for (const std::string dev : {"2", "3"})
            EXPECT_EQ(sim_->state(dev)["firmware"], "none") << dev;
        sim_.reset();
    }
}

}  // namespace
