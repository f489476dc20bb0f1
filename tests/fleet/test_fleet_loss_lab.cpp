// relvanta-fleet on a lossy link: with 3% of the packets lost each way,
// status, set-time, get-log and firmware over forty simulated devices
// succeed for every device that answers, each saved log and each loaded
// image is exactly what was sent, and a device that never answers fails
// alone, with its own reason (shown once, by status).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/FleetLabFiles.h"
#include "support/HexImage.h"
#include "support/LinkLoss.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;
constexpr int Devices = 40;
// Answers no status request during the status command.
constexpr int Silent = 40;
// The first try and the two retries of the default.
constexpr int MostTries = 3;

class FleetLossLab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--count", std::to_string(Devices), "--seed", "7", "--restart-delay", "300",
            "--firmware-dir", dir_.Path(), "--fault", std::to_string(Silent) + ":silent-status"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        for (int dev = 1; dev <= Devices; ++dev)
            ASSERT_EQ(sim_->control("event " + std::to_string(dev) + " record of device " + std::to_string(dev))
                          .back(),
                      "ok");
        const std::string error = linkloss::LoseEachWay(3);
        ASSERT_EQ(error, "");
    }

    void TearDown() override { linkloss::Clear(); }

    // With the default settings: inside a try a lost status request or a
    // lost status, set-time or firmware command costs a resend, so a try
    // fails only when a datagram that is not resent goes (a get-log
    // command), which at this loss leaves a device failing all three tries
    // far less than once in a thousand runs.  --verbose counts the resends.
    ProgramResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {Fleet, "--verbose"});
        return RunProgram(arguments, dir_.Path());
    }

    std::string Field(int dev, const std::string& key) { return sim_->state(std::to_string(dev))[key]; }

    // The devices the run says failed, by the last number of their address.
    static std::vector<int> Failed(const ProgramResult& run)
    {
        std::vector<int> failed;
        std::istringstream lines(run.out + run.err);
        for (std::string line; std::getline(lines, line);) {
            // --verbose lines (a device's internal step, "<Class::Step()> ...")
            // are not its end.
            if (line.find(": <") != std::string::npos)
                continue;
            if (line.find(": FAILED") == std::string::npos && line.find(" failed: ") == std::string::npos)
                continue;
            for (int dev = 1; dev <= Devices; ++dev)
                if (line.find(" 198.18.1." + std::to_string(dev) + " ") != std::string::npos)
                    failed.push_back(dev);
        }
        std::sort(failed.begin(), failed.end());
        failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
        return failed;
    }

    // The devices that have no line of their own in what the run printed:
    // the scan missed them, so the run never worked them.
    static std::vector<int> Unworked(const ProgramResult& run)
    {
        std::vector<int> unworked;
        for (int dev = 1; dev <= Devices; ++dev)
            if (run.out.find(" 198.18.1." + std::to_string(dev) + " ") == std::string::npos)
                unworked.push_back(dev);
        return unworked;
    }

    // Every device was worked, and succeeded.
    void ExpectNoneFailed(const std::string& command, const ProgramResult& run)
    {
        std::cout << command << ": " << Failed(run).size() << " of " << Devices << " devices failed\n";
        EXPECT_EQ(Failed(run), std::vector<int>{}) << run.out << Tail(run.err);
        EXPECT_EQ(Unworked(run), std::vector<int>{}) << run.out << Tail(run.err);
        EXPECT_EQ(run.exitStatus, 0) << run.out << Tail(run.err);
        CountExtraWork(command, run);
    }

    // The tries and resends the devices' lines show ("(2 tries, 3
    // resends)"): none took more tries than allowed, and the loss made
    // some work again.
    void CountExtraWork(const std::string& command, const ProgramResult& run)
    {
        int retried = 0;
        int resends = 0;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t open = line.rfind(" (");
            if (open == std::string::npos || line.back() != ')')
                continue;
            std::istringstream note(line.substr(open + 2));
            for (std::string part; std::getline(note, part, ',');) {
                std::istringstream words(part);
                int count = 0;
                std::string what;
                if (!(words >> count >> what))
                    continue;
                if (what.rfind("tries", 0) == 0) {
                    ++retried;
                    EXPECT_LE(count, MostTries) << line;
                } else if (what.rfind("resend", 0) == 0) {
                    resends += count;
                }
            }
        }
        std::cout << command << ": " << retried << " devices took more than one try, " << resends
                  << " datagrams were resent\n";
        extraWork_ += retried + resends;
    }

    // The last lines of a long text, for a failure's message.
    static std::string Tail(const std::string& text, std::size_t lines = 40)
    {
        std::size_t at = text.size();
        for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
            at = text.rfind('\n', at - 1);
        return at == std::string::npos ? text : text.substr(at + 1);
    }

    std::string LogPath(int dev) { return dir_.File("logs/" + fleetlab::LogFileName(Field(dev, "mac"))); }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    int extraWork_ = 0;
};

TEST_F(FleetLossLab, EveryAnsweringDeviceSucceedsAndEveryLogAndImageIsExact)
{
    {
        SCOPED_TRACE("status");
        const ProgramResult run = Run({"status", "--all"});
        const std::vector<int> failed = Failed(run);
        std::cout << "status: " << failed.size() - std::count(failed.begin(), failed.end(), Silent)
                  << " of " << Devices - 1 << " answering devices failed\n";
        EXPECT_EQ(failed, std::vector<int>{Silent}) << run.out << Tail(run.err);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find("198.18.1.40 " + Field(Silent, "mac") + " failed: Timeout Waiting"),
                  std::string::npos)
            << Tail(run.err);
        for (int dev = 1; dev < Devices; ++dev)
            EXPECT_NE(run.out.find(Field(dev, "mac")), std::string::npos) << dev << "\n" << run.out;
        CountExtraWork("status", run);
    }
    // From here on every device answers (its tries cost time, not sense).
    ASSERT_EQ(sim_->control("fault " + std::to_string(Silent) + " silent-status off").back(), "ok");
    {
        SCOPED_TRACE("set-time");
        ExpectNoneFailed("set-time", Run({"set-time", "--all"}));
    }
    {
        SCOPED_TRACE("get-log");
        const ProgramResult run = Run({"get-log", "--output", "logs", "--all"});
        ExpectNoneFailed("get-log", run);
        for (int dev = 1; dev <= Devices; ++dev) {
            const std::optional<std::string> sent = probe::sentLog(*sim_, std::to_string(dev));
            ASSERT_TRUE(sent) << dev;
            EXPECT_NE(sent->find("record of device " + std::to_string(dev) + "\n"), std::string::npos)
                << "device " << dev << " sent " << sent->size() << " bytes:\n"
                << *sent << "\nthe device's state:\n"
                << sim_->control("state " + std::to_string(dev)).front() << "\nthe run:\n"
                << run.out << Tail(run.err);
            EXPECT_EQ(ReadWholeFile(LogPath(dev)), *sent) << "device " << dev;
        }
    }
    {
        SCOPED_TRACE("firmware");
        const std::string image = heximage::Realistic(2 * 1024);
        WriteFile(dir_.File("image.Hex"), image);
        const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "40"});
        ExpectNoneFailed("firmware", run);
        const std::string stream = heximage::SentStream(image);
        for (int dev = 1; dev <= Devices; ++dev) {
            // The device ends its load once the last of the stream reaches
            // it, which may be a moment after the program saw it go out.
            EXPECT_EQ(fleetlab::FirmwareVerdict(*sim_, std::to_string(dev)), "loaded")
                << dev << "\n" << run.out << Tail(run.err);
            EXPECT_EQ(Field(dev, "firmware-bytes"), std::to_string(stream.size())) << dev;
            EXPECT_TRUE(heximage::SameStream(ReadWholeFile(Field(dev, "firmware-file")), stream)) << dev;
        }
    }
    // The loss was real on both sides, and the runs did work again for it.
    const long droppedHere = linkloss::Dropped(false);
    const long droppedThere = linkloss::Dropped(true);
    std::cout << "dropped: " << droppedHere << " packets arriving at the workstation, " << droppedThere
              << " at the devices\n";
    EXPECT_GT(droppedHere, 0);
    EXPECT_GT(droppedThere, 0);
    EXPECT_GT(extraWork_, 0);
}

}  // namespace
