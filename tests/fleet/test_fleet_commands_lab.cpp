// relvanta-fleet set-time, reboot and get-log in the lab: each reaches the
// chosen devices and no other; a device that does not answer, or whose log
// does not come, fails alone; every log saved is the bytes its device sent,
// in a file named after its MAC address, also when many devices send their
// logs at once, when a get-log command is lost and sent again, and when a
// log comes slowly; a log that may be another device's is not kept, and log
// connections are counted against the get-log commands sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "support/FleetLabFiles.h"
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

    std::string LogPath(int dev) { return dir_.File("logs/" + fleetlab::LogFileName(Field(dev, "mac"))); }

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

    const ProgramResult run =
        Run({"set-time", "--retries", "0", "Door 001", "198.18.1.2", "02:52:56:30:00:03"});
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

    const ProgramResult run = Run({"get-log", "--retries", "0", "--output", "logs", "--all"});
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

    const ProgramResult run = Run({"get-log", "--retries", "0", "--output", "logs", "--all"});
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
// Two get-log commands to device 2 are lost: each goes out again inside the
// one try, and the log the third brings is saved.
TEST_F(FleetCommandsLab, ALostGetLogCommandIsSentAgainInsideTheTry)
{
    Start({"--fault", "2:drop-commands=2:getlog"}, 3);
    RecordEvents(3);
    const ProgramResult run =
        Run({"get-log", "--retries", "0", "--verbose", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (int dev = 1; dev <= 3; ++dev)
        ExpectOwnLog(dev, run);
    EXPECT_NE(run.out.find(Field(2, "mac") + ": log saved in logs/"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bytes) (2 resends)"), std::string::npos) << run.out;
    EXPECT_EQ(Field(2, "faults"), "none") << "both get-log commands were dropped";
}

// The status request of device 2's get-log command goes unanswered: the
// try fails with the monitor's words as soon as the command's wait ends,
// not with the silence of a log that was never asked for.
TEST_F(FleetCommandsLab, AGetLogCommandThatGoesUnansweredFailsWithTheMonitorsWords)
{
    // The opening status request and the all-status command are answered.
    Start({"--fault", "2:answer-only=2"}, 2);
    RecordEvents(2);
    const ProgramResult run = Run({"get-log", "--retries", "0", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(Field(2, "mac") + ": FAILED: Status Response TIMEOUT!"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("no byte moved"), std::string::npos) << run.out;
    ExpectOwnLog(1, run);
}

// A log that comes a few bytes at a time, for longer than the silence
// limit but never silent for long, is saved whole.
TEST_F(FleetCommandsLab, ASlowLogThatKeepsFlowingIsSavedWhole)
{
    constexpr int PauseMs = 500;
    Start({"--fault", "1:log-slow=" + std::to_string(PauseMs)}, 1);
    RecordEvents(1);
    const ProgramResult run = Run({"get-log", "--retries", "0", "--output", "logs", "--all"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    ExpectOwnLog(1, run);
    const std::optional<std::string> sent = probe::sentLog(*sim_, "1");
    ASSERT_TRUE(sent);
    EXPECT_GT(sent->size() / 8 * PauseMs, 10000u) << "the log must take longer than the silence limit";
}

// Device 2's first log breaks off and its second try saves it: two
// connections for two get-log commands are no doubt.  A third connection
// from its address (device 3 sending from there) is.
TEST_F(FleetCommandsLab, LogConnectionsAreCountedAgainstTheGetLogCommandsSent)
{
    Start({"--fault", "2:log-close-early=1"}, 3);
    RecordEvents(3);
    const ProgramResult retried = Run({"get-log", "--retries", "1", "--output", "logs", "--all"});
    EXPECT_EQ(retried.exitStatus, 0) << retried.out << retried.err;
    EXPECT_NE(retried.out.find(Field(2, "mac") + ": log saved in logs/"), std::string::npos)
        << retried.out;
    EXPECT_NE(retried.out.find("(2 tries)"), std::string::npos) << retried.out;
    for (int dev = 1; dev <= 3; ++dev)
        ExpectOwnLog(dev, retried);

    sim_->control("fault 2 log-close-early 1");
    sim_->control("fault 3 log-wrong-source 198.18.1.2");
    const ProgramResult stray =
        Run({"get-log", "--retries", "1", "--output", "logs", "Door 002", "Door 003"});
    EXPECT_EQ(stray.exitStatus, 1) << stray.out << stray.err;
    EXPECT_NE(stray.out.find(Field(2, "mac") +
                             ": FAILED: more log connections came from its address than were asked for"),
              std::string::npos)
        << stray.out;
}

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
