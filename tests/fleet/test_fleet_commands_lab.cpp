// relvanta-fleet set-time, reboot and get-log in the lab: each reaches the
// chosen devices and no other; a device that does not answer, or whose log
// does not come, fails alone; every log saved is the bytes its device sent,
// in a file named after its MAC address, also when many devices send their
// logs at once; a log that may be another device's is not kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

class FleetCommandsLab : public testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}, int devices = 6)
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        std::vector<std::string> arguments{"--count", std::to_string(devices), "--seed", "3",
                                           "--restart-delay", "300"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    ProgramResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Fleet);
        return RunProgram(arguments, dir_.Path());
    }

    std::string Field(int dev, const std::string& key) { return sim_->state(std::to_string(dev))[key]; }

    std::string LogPath(int dev)
    {
        // Named after the MAC address's 12 hexadecimal digits alone.
        std::string name = Field(dev, "mac");
        name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
        return dir_.File("logs/" + name + ".Log");
    }

    // The device's saved log is exactly what it sent, its own record in it.
    void ExpectOwnLog(int dev, const ProgramResult& run)
    {
        const std::string path = LogPath(dev);
        ASSERT_TRUE(std::filesystem::exists(path)) << path << "\n" << run.out << run.err;
        const std::optional<std::string> sent = probe::sentLog(*sim_, std::to_string(dev));
        ASSERT_TRUE(sent);
        EXPECT_EQ(ReadWholeFile(path), *sent) << "device " << dev;
        EXPECT_NE(sent->find("record of device " + std::to_string(dev)), std::string::npos);
    }

    void ExpectNoLog(int dev, const ProgramResult& run)
    {
        EXPECT_FALSE(std::filesystem::exists(LogPath(dev))) << LogPath(dev);
        EXPECT_NE(run.out.find(Field(dev, "mac") + ": FAILED"), std::string::npos) << run.out;
    }

    void RecordEvents(int devices)
    {
        for (int dev = 1; dev <= devices; ++dev)
            sim_->control("event " + std::to_string(dev) + " record of device " + std::to_string(dev));
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(FleetCommandsLab, SetTimeReachesTheChosenDevicesAndASilentOneFailsAlone)
{
    Start({"--fault", "3:silent-command"});
    std::vector<std::string> before;
    for (int dev = 1; dev <= 6; ++dev)
        before.push_back(Field(dev, "log-records"));

    const ProgramResult run = Run({"set-time", "Door 001", "198.18.1.2", "02:52:56:30:00:03"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("\"Door 001\" 198.18.1.1 02:52:56:30:00:01: done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Door 002\" 198.18.1.2 02:52:56:30:00:02: done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Door 003\" 198.18.1.3 02:52:56:30:00:03: FAILED: Timeout Waiting Command Response!"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("set-time: 2 set, 1 failed"), std::string::npos) << run.out;
    // The clock setting is an event in the device's log.
    for (int dev = 1; dev <= 6; ++dev) {
        const int added = std::stoi(Field(dev, "log-records")) - std::stoi(before[dev - 1]);
        EXPECT_EQ(added, dev <= 2 ? 1 : 0) << "device " << dev;
    }
}

TEST_F(FleetCommandsLab, RebootRestartsTheChosenDevicesOnly)
{
    Start();
    const ProgramResult run = Run({"reboot", "Door 002", "Door 005"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    probe::waitUntil([&] { return Field(2, "restarts") == "1" && Field(5, "restarts") == "1"; }, 5000);
    for (int dev = 1; dev <= 6; ++dev)
        EXPECT_EQ(Field(dev, "restarts"), dev == 2 || dev == 5 ? "1" : "0") << "device " << dev;
}

TEST_F(FleetCommandsLab, GetLogSavesEachDevicesLogUnderItsMacAddress)
{
    // Device 4's log comes from an address no device has.
    Start({"--fault", "2:log-no-data", "--fault", "4:log-wrong-source=198.18.1.7", "--fault",
           "5:log-close-early"});
    RecordEvents(6);

    const ProgramResult run = Run({"get-log", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    for (int dev = 1; dev <= 6; ++dev) {
        if (dev == 2 || dev == 4 || dev == 5)
            ExpectNoLog(dev, run);
        else
            ExpectOwnLog(dev, run);
    }
    EXPECT_NE(run.out.find("get-log: 3 saved, 3 failed"), std::string::npos) << run.out;
}

TEST_F(FleetCommandsLab, ALogFromAnotherChosenDevicesAddressIsKeptForNeither)
{
    // Device 3 connects from device 1's address: which of the two
    // connections from that address is device 1's own cannot be told.
    Start({"--fault", "3:log-wrong-source=198.18.1.1"});
    RecordEvents(6);

    const ProgramResult run = Run({"get-log", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    for (int dev = 1; dev <= 6; ++dev) {
        if (dev == 1 || dev == 3)
            ExpectNoLog(dev, run);
        else
            ExpectOwnLog(dev, run);
    }
}

// A second get-log in which a device's log breaks off: that try's file goes,
// the device's earlier log stays as it was, and no file but the logs is
// left in the folder.
TEST_F(FleetCommandsLab, AFailedGetLogKeepsTheEarlierLogAndLeavesNoOtherFile)
{
    Start({}, 3);
    RecordEvents(3);
    ASSERT_EQ(Run({"get-log", "--output", "logs", "--all"}).exitStatus, 0);
    const std::string earlier = ReadWholeFile(LogPath(2));
    ASSERT_NE(earlier.find("record of device 2"), std::string::npos);

    sim_->control("event 2 a later record");
    sim_->control("fault 2 log-close-early");
    const ProgramResult run = Run({"get-log", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(Field(2, "mac") + ": FAILED"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWholeFile(LogPath(2)), earlier);
    for (int dev : {1, 3})
        ExpectOwnLog(dev, run);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("logs")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"025256300001.Log", "025256300002.Log",
                                               "025256300003.Log"}));
}

TEST_F(FleetCommandsLab, GetLogOfManyDevicesAtOnce)
{
    constexpr int Devices = 30;
    Start({}, Devices);
    RecordEvents(Devices);

    const ProgramResult run =
        Run({"get-log", "--output", "logs", "--all", "--jobs", std::to_string(Devices)});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (int dev = 1; dev <= Devices; ++dev)
        ExpectOwnLog(dev, run);
    EXPECT_NE(run.out.find("get-log: 30 saved, 0 failed"), std::string::npos) << run.out;
}

}  // namespace
