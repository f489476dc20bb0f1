// relvanta-fleet firmware in the lab: several devices load at once, each
// receives exactly the stream the monitor sends; devices with faults fail
// with the monitor's reason while the others finish; a damaged file
// touches no device; a stop cuts the loads in progress and the summary says
// how each device ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/FleetLabFiles.h"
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

    std::string Verdict(const std::string& dev) { return fleetlab::FirmwareVerdict(*sim_, dev); }

    std::string Received(const std::string& dev) { return ReadWholeFile(sim_->state(dev)["firmware-file"]); }

    // Bytes of the running load (or of the last one) the device has received.
    std::size_t BytesArrived(const std::string& dev)
    {
        return std::strtoul(sim_->state(dev)["firmware-bytes"].c_str(), nullptr, 10);
    }

    // The device as the program names it in its lines.
    static std::string Label(const std::string& dev)
    {
        return "\"Door 00" + dev + "\" 198.18.1." + dev + " 02:52:56:30:00:0" + dev;
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::string image_;
};

TEST_F(FleetFirmwareLab, FaultyDevicesFailWithTheMonitorsReasonWhileTheOthersFinish)
{
    Start({"--fault", "2:firmware-refuse", "--fault", "4:silent-command"});
    // Device 5's connection drops halfway: it restarts once half of the
    // image has arrived.
    const std::size_t total = heximage::SentStream(image_).size();
    std::atomic<bool> ended{false};
    std::thread dropper([&] {
        if (probe::waitUntil([&] { return ended || BytesArrived("5") >= total / 2; }, 120000) && !ended)
            sim_->control("restart 5");
    });
    // Without retries: each failure stands as its first try ended.
    const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "5", "--retries", "0"});
    ended = true;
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

// A load whose connection drops halfway is tried again from its start: the
// device ends with the whole image, and the image is the file read once
// before the run, even when the file changes on the disk meanwhile.
TEST_F(FleetFirmwareLab, ALoadCutHalfwayIsLoadedWholeOnItsNextTry)
{
    Start();
    const std::size_t total = heximage::SentStream(image_).size();
    std::atomic<bool> ended{false};
    std::thread dropper([&] {
        if (probe::waitUntil([&] { return ended || BytesArrived("2") >= total / 2; }, 120000) && !ended) {
            WriteFile(dir_.File("image.Hex"), heximage::Realistic(1024, 0x08100000));
            sim_->control("restart 2");
        }
    });
    const ProgramResult run = Run({"firmware", "image.Hex", "Door 002", "Door 003"});
    ended = true;
    dropper.join();

    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(sim_->state("2")["restarts"], "1");
    // Device 2's line says it took more than one try; device 3 took one.
    auto lineOf = [&](const std::string& dev) {
        const std::size_t at = run.out.find(Label(dev) + ": loaded");
        return at == std::string::npos ? std::string() : run.out.substr(at, run.out.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("2").find(" tries)"), std::string::npos) << run.out;
    EXPECT_EQ(lineOf("3").find("tries"), std::string::npos) << run.out;
    for (const std::string dev : {"2", "3"}) {
        EXPECT_EQ(Verdict(dev), "loaded") << dev;
        EXPECT_TRUE(heximage::SameStream(Received(dev), heximage::SentStream(image_))) << dev;
        EXPECT_NE(run.out.find(Label(dev) + ": loaded"), std::string::npos) << run.out;
    }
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

// Three at a time, device 2 failing at its connect: the stop comes while
// devices 1, 3 and 4 (which took 2's place) are each in the middle of their
// image.  Their loads are cut, each device's line says how it ended, and
// device 5 is never touched.
TEST_F(FleetFirmwareLab, AStopCutsTheLoadsInProgressAndTheSummarySaysHowEachDeviceEnded)
{
    Start({"--fault", "2:firmware-refuse"});
    // Long enough a load (some fifteen seconds) that 1 and 3 are still
    // loading when 4 begins, after 2's connect wait.
    const std::string image = heximage::Realistic(32 * 1024);
    WriteFile(dir_.File("long.Hex"), image);
    const std::size_t total = heximage::SentStream(image).size();
    const std::vector<std::string> loading{"1", "3", "4"};
    auto midway = [&](const std::string& dev) {
        const std::size_t arrived = BytesArrived(dev);
        return sim_->state(dev)["firmware"] == "listening" && arrived > 0 && arrived < total;
    };
    const ProgramResult run = Run({"firmware", "long.Hex", "--all", "--jobs", "3", "--retries", "0"}, [&] {
        return std::all_of(loading.begin(), loading.end(), midway);
    });

    EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
    for (const std::string& dev : loading)
        EXPECT_NE(run.out.find(Label(dev) + ": stopped\n"), std::string::npos) << dev << "\n" << run.out;
    EXPECT_NE(run.out.find(Label("2") + ": FAILED: Firmware Update Connect Timeout!\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(Label("5") + ": waiting\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("firmware: 0 loaded, 1 failed, 3 stopped, 1 not started (interrupted)\n"),
              std::string::npos)
        << run.out;

    // The devices saw their loads end unfinished, with the connection
    // closed, not left open until their own wait ran out.
    for (const std::string& dev : loading) {
        EXPECT_EQ(Verdict(dev), "incomplete") << dev;
        EXPECT_GT(BytesArrived(dev), 0u) << dev;
        EXPECT_LT(BytesArrived(dev), total) << dev;
    }
    EXPECT_EQ(sim_->consoleCount("connection closed before the end-of-file record"), 3) << sim_->console();
    for (const std::string dev : {"2", "5"})
        EXPECT_EQ(sim_->state(dev)["firmware"], "none") << dev;
    for (const std::string dev : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(sim_->state(dev)["restarts"], "0") << dev;
}

}  // namespace
