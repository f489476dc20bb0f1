// Latency of the command channel against a prompt simulated device, in the
// lab: the main-timer ticks (and milliseconds) from queuing a command to the
// removal of its entry, plain and encrypted, and for a status request
// alone.  Each tick is one sequencer step followed by a fixed 10 ms of
// socket notifications, as the main window's 10 ms timer runs it, so the
// milliseconds are mostly those waits: the figure that tells the channel's
// own cost is the time beyond them (the whole time less 10 ms a wait).
// Prints figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/MainState.h"
#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "support/CommandFakes.h"
#include "support/SimProbe.h"
#include "discovery/DeviceFile.h"
#include "platform/UiThread.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

constexpr int Rounds = 100;
constexpr int WaitMs = 10;  // the fixed wait after each tick but the last

struct Figures {
    std::vector<int> ticks;
    std::vector<double> milliseconds;
    std::vector<double> beyondWaits;  // milliseconds less WaitMs for each wait
};

void Print(const char* what, Figures figures)
{
    std::sort(figures.ticks.begin(), figures.ticks.end());
    std::sort(figures.milliseconds.begin(), figures.milliseconds.end());
    std::sort(figures.beyondWaits.begin(), figures.beyondWaits.end());
    const std::size_t n = figures.ticks.size();
    const double meanTicks =
        std::accumulate(figures.ticks.begin(), figures.ticks.end(), 0.0) / static_cast<double>(n);
    const double meanBeyond =
        std::accumulate(figures.beyondWaits.begin(), figures.beyondWaits.end(), 0.0) / static_cast<double>(n);
    std::printf("%-38s n=%zu  ticks min %d  median %d  mean %.2f  max %d  |  ms min %.1f  "
                "median %.1f  max %.1f  |  ms beyond the %d ms waits: min %.2f  median %.2f  mean %.2f  "
                "max %.2f\n",
                what, n, figures.ticks.front(), figures.ticks[n / 2], meanTicks, figures.ticks.back(),
                figures.milliseconds.front(), figures.milliseconds[n / 2], figures.milliseconds.back(),
                WaitMs, figures.beyondWaits.front(), figures.beyondWaits[n / 2], meanBeyond,
                figures.beyondWaits.back());
    // A command takes a few ticks; ten times the ticks a reply wait allows
    // is a regression no load on the machine explains.
    EXPECT_LT(figures.ticks[n / 2], 200) << what;
}

class CommandLatency : public ::testing::Test {
protected:
    CommandLatency()
        : deviceFile_(reporter_, workDir_.File("OVDsDev.OVDS")),
          channel_(state_, deviceFile_, reporter_, window_)
    {
    }

    void Start(const std::vector<std::string>& arguments)
    {
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready());
        const auto device = sim_->state("1");
        DeviceRecord& selected = state_.SelectedDevice;
        selected.DevName = device.at("name");
        selected.IPAddr = device.at("address");
        selected.Encryption = device.at("encryption");
        selected.Key = device.count("key") ? device.at("key") : "";
        state_.SelectedCmdPort = 59999;
        int error = 0;
        ASSERT_TRUE(channel_.OpenCommandSocket(59999, error));
        ProcessEventsFor(20);
    }

    // Queues one entry and ticks until it is removed.
    Figures Measure(std::int8_t kind)
    {
        Figures figures;
        for (int round = 0; round < Rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            channel_.QueueCommand(kind);
            int ticks = 0;
            int waits = 0;
            while (channel_.Queue().HasCommand() && ticks < 1000) {
                channel_.CountDownReplies();
                channel_.PPCommands();
                ++ticks;
                if (channel_.Queue().HasCommand()) {
                    ProcessEventsFor(WaitMs);
                    ++waits;
                }
            }
            const std::chrono::duration<double, std::milli> elapsed =
                std::chrono::steady_clock::now() - start;
            figures.ticks.push_back(ticks);
            figures.milliseconds.push_back(elapsed.count());
            figures.beyondWaits.push_back(elapsed.count() - static_cast<double>(waits) * WaitMs);
        }
        return figures;
    }

    TempWorkDir workDir_;
    RecordingReporter reporter_;
    FakeMainWindow window_;
    MainState state_;
    DeviceFile deviceFile_;
    CommandChannel channel_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(CommandLatency, PlainDevice)
{
    Start({"--count", "1", "--seed", "3"});
    Print("energize (kind 17), plain", Measure(CommandKind::Energize));
    Print("status request alone (kind 1), plain", Measure(CommandKind::StatusOnly));
    EXPECT_EQ(reporter_.Count(ReportCall::Kind::AskOperator), 0u);  // no time-out on the way
}

TEST_F(CommandLatency, EncryptedDevice)
{
    Start({"--count", "1", "--seed", "3", "--set", "1:encryption=256", "--set", "1:key=" + KeyText(9)});
    Print("energize (kind 17), encrypted", Measure(CommandKind::Energize));
    EXPECT_EQ(reporter_.Count(ReportCall::Kind::AskOperator), 0u);
}

}  // namespace
