// relvanta-fleet firmware in the lab: several devices load at once, each
// receives exactly the stream the monitor sends; devices with faults fail
// with the monitor's reason while the others finish; a damaged file
// touches no device; a stop closes the running loads and says which ended.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/HexImage.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

class FleetFirmwareLab : public testing::Test {
protected:
    void Start(std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        std::vector<std::string> arguments{"--count", "5", "--seed", "5", "--restart-delay", "300",
                                           "--firmware-dir", dir_.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        image_ = heximage::Realistic(8 * 1024);
        WriteFile(dir_.File("image.Hex"), image_);
    }

    ProgramResult Run(std::vector<std::string> arguments, const std::function<bool()>& stopWhen = {})
    {
        arguments.insert(arguments.begin(), Fleet);
        return RunProgram(arguments, dir_.Path(), stopWhen);
    }

    std::string Verdict(const std::string& dev)
    {
        std::string verdict;
        probe::waitUntil([&] {
            verdict = sim_->state(dev)["firmware"];
            return verdict != "listening";
        }, 5000);
        return verdict;
    }

    std::string Received(const std::string& dev) { return ReadWholeFile(sim_->state(dev)["firmware-file"]); }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::string image_;
};

TEST_F(FleetFirmwareLab, FaultyDevicesFailWithTheMonitorsReasonWhileTheOthersFinish)
{
    Start({"--fault", "2:firmware-refuse", "--fault", "4:silent-command"});
    // Device 5's connection drops halfway: it restarts during its load
    // (about four seconds long).
    std::thread dropper([&] {
        probe::waitUntil([&] { return sim_->state("5")["firmware"] == "listening"; }, 60000, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sim_->control("restart 5");
    });
    const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "5"});
    dropper.join();

    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    for (const std::string dev : {"1", "3"}) {
        EXPECT_EQ(Verdict(dev), "loaded") << dev;
        EXPECT_TRUE(heximage::SameStream(Received(dev), heximage::SentStream(image_))) << dev;
        EXPECT_NE(run.out.find("\"Door 00" + dev + "\" 198.18.1." + dev + " 02:52:56:30:00:0" + dev +
                               ": loaded"),
                  std::string::npos)
            << run.out;
    }
    EXPECT_NE(run.out.find("\"Door 002\" 198.18.1.2 02:52:56:30:00:02: FAILED: Firmware Update Connect"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"Door 004\" 198.18.1.4 02:52:56:30:00:04: FAILED: Timeout Waiting Command Response!"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"Door 005\" 198.18.1.5 02:52:56:30:00:05: FAILED"), std::string::npos) << run.out;
    EXPECT_NE(Verdict("5"), "loaded");
    EXPECT_NE(run.out.find("firmware: 2 loaded, 3 failed"), std::string::npos) << run.out;
}

TEST_F(FleetFirmwareLab, ADamagedFileTouchesNoDevice)
{
    Start();
    std::string damaged = image_;
    damaged[damaged.find('\n') + 12] ^= 0x01;  // a digit of the second record
    WriteFile(dir_.File("damaged.Hex"), damaged);
    const std::string nonce = sim_->state("1")["nonce"];

    const ProgramResult run = Run({"firmware", "damaged.Hex", "--all"});
    EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("damaged.Hex: record 2"), std::string::npos) << run.err;
    EXPECT_EQ(Run({"firmware", "missing.Hex", "--all"}).exitStatus, 2);
    EXPECT_EQ(sim_->state("1")["nonce"], nonce);
    for (const std::string dev : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(sim_->state(dev)["firmware"], "none") << dev;
}

TEST_F(FleetFirmwareLab, AStopClosesTheRunningLoadsAndTheSummarySaysWhichFinished)
{
    Start();
    // Two at a time: the stop comes as soon as a device listens for its
    // image, each load being seconds long.
    const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "2"}, [&] {
        for (const std::string dev : {"1", "2", "3", "4", "5"})
            if (sim_->state(dev)["firmware"] == "listening")
                return true;
        return false;
    });
    EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
    EXPECT_NE(run.out.find("(interrupted)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": stopped"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not started"), std::string::npos) << run.out;
    for (const std::string dev : {"1", "2", "3", "4", "5"})
        EXPECT_NE(Verdict(dev), "loaded") << dev;
}

}  // namespace
