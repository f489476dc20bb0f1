// The command channel inside the main window, in the lab against the
// simulator: a scan and a click on the device's row open the command socket
// through the device selection, the window's timer tick counts the reply
// time-outs down before it runs the sequencer step, and the boxes of a
// finished configuration and of a time-out reach the operator.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/CommandKinds.h"
#include "support/CommandFakes.h"
#include "support/MainWindowScan.h"
#include "support/SimProbe.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

namespace {

using namespace MainIds;

class MainWindowCommandsLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_ = std::make_unique<probe::SimProcess>(
            std::vector<std::string>{"--count", "1", "--seed", "5", "--grace", "5000"});
        ASSERT_TRUE(sim_->ready());
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
        ASSERT_EQ(window_->GetDlgItemText(StatusArea), "Initialized Ok!");
    }
    void TearDown() override
    {
        if (window_)
            window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
    }

    bool ScanEnded() { return ::ScanEnded(*window_); }

    // Scans and clicks the first row, as the operator does.
    void ScanAndSelect()
    {
        ASSERT_TRUE(ScanToTheEnd(*window_));
        ASSERT_EQ(window_->ListGetCount(DeviceList), 1);
        window_->SelectRow(DeviceList, 0);
        ASSERT_EQ(window_->State().SelectedDevice.IPAddr, sim_->state("1").at("address"));
        ASSERT_TRUE(window_->Commands().Transport().Socket().IsOpen());
    }

    CommandChannel& Channel() { return window_->Commands(); }

    TempWorkDir dir_;
    ScriptedOperator operator_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

TEST_F(MainWindowCommandsLab, TimerTickCountsDownThenStepsTheSequencer)
{
    ScanAndSelect();
    window_->KillTimer(OVDsUtilDlg::MainTimer);
    ASSERT_EQ(window_->QueueCommand(CommandKind::Energize), 0);

    // Each call is one tick; the timer it starts again is stopped so that
    // only these ticks run.
    auto tick = [&] {
        window_->OnTimer(OVDsUtilDlg::MainTimer);
        window_->KillTimer(OVDsUtilDlg::MainTimer);
    };
    tick();  // the status request goes out with a full wait
    EXPECT_EQ(Channel().Replies().StatusResponse.Ticks, 200);
    tick();  // no notification ran yet: only the countdown moved
    EXPECT_EQ(Channel().Replies().StatusResponse.Ticks, 199);

    ASSERT_TRUE(ProcessEventsUntil([&] { return Channel().Replies().StatusResponse.HasReply(); },
                                   3000));
    tick();
    tick();  // the energize command
    EXPECT_EQ(Channel().Replies().CommandResponse.Ticks, 200);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Channel().Replies().CommandResponse.HasReply(); },
                                   3000));
    tick();
    EXPECT_FALSE(Channel().Queue().HasCommand());
    EXPECT_EQ(sim_->state("1").at("relay"), "active");
    EXPECT_TRUE(operator_.MessageBoxes().empty());
}

TEST_F(MainWindowCommandsLab, FinishedConfigurationTellsOfTheRebootAndScansAgain)
{
    ScanAndSelect();
    const std::string newKey = KeyText(31);
    MainState& state = window_->State();
    state.NewSettings = state.SelectedDevice;
    state.NewSettings.Encryption = "256";
    state.NewSettings.Key = newKey;
    state.ConfigApplyPending = 1;
    const std::string fileBefore = ReadWholeFile(dir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileBefore.size(), 256u);

    window_->QueueCommand(CommandKind::StatusOnly);
    window_->QueueCommand(CommandKind::SetEncryptionKey);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !operator_.MessageBoxes().empty(); }, 10000));

    const auto boxes = operator_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Device ReBoot, allow several seconds for connection!");
    EXPECT_EQ(boxes[0].caption, "CONFIGURATION UPDATED!");
    EXPECT_EQ(boxes[0].flags, Mb::IconInformation);
    EXPECT_EQ(state.ConfigApplyPending, 0);
    EXPECT_EQ(state.SelectedDevice.Key, newKey);
    EXPECT_EQ(sim_->state("1").at("key"), newKey);

    const std::string fileAfter = ReadWholeFile(dir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileAfter.size(), 256u);
    EXPECT_EQ(fileAfter.substr(0, 174), fileBefore.substr(0, 174));
    EXPECT_EQ(fileAfter.substr(243), fileBefore.substr(243));
    EXPECT_EQ(fileAfter.substr(174, 4), std::string("256\0", 4));
    EXPECT_EQ(fileAfter.substr(178, 65), newKey + std::string(1, '\0'));

    // A new scan started.
    EXPECT_TRUE(ProcessEventsUntil([&] { return window_->DeviceScanner().IsScanning() || ScanEnded(); },
                                   3000));
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

TEST_F(MainWindowCommandsLab, SilentDeviceBringsUpTheStatusTimeoutBox)
{
    ScanAndSelect();
    ASSERT_EQ(sim_->control("fault 1 silent-status").back(), "ok");
    window_->QueueCommand(CommandKind::OpenDoor);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !operator_.MessageBoxes().empty(); }, 10000));

    const auto boxes = operator_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Status Response TIMEOUT!");
    EXPECT_EQ(boxes[0].caption, "STATUS RESPONSE FAILED!");
    EXPECT_EQ(boxes[0].flags, Mb::IconError);
    EXPECT_FALSE(Channel().Queue().HasCommand());
    ProcessEventsUntil([&] { return ScanEnded(); }, 15000);
}

}  // namespace
