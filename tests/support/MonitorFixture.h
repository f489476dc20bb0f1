#pragma once
// The monitor dialog on its own, for the tests of its sequences: a
// recording reporter, the main window's state and command channel (with no
// socket: a test files the replies the transport would), the scripted
// operator, a ReBoot socket that keeps what it would send, and a tick that
// calls the monitor's timer handler directly.

#include <gtest/gtest.h>

#include <string>

#include "command/CommandChannel.h"
#include "support/ConfigFakes.h"
#include "core/FirmwareLoadReport.h"
#include "core/MainState.h"
#include "core/MessageMode.h"
#include "discovery/DeviceFile.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

// A status2 reply of the simulator's form: 19 fields, each ended by "|",
// the last by a line feed.
inline std::string AllStatusReply(const std::string& eventIp = "198.18.0.1",
                                  const std::string& energize = "7")
{
    return "Lobby|open|0a1b2c|inactive|off|inactive|on|M3.2.0/02:00:00|M11.1.0/02:00:00|off|"
           "59999|on|"
           + eventIp + "|4000|no|0000|09:07:03|03/05/2015|" + energize + "\n";
}

class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture()
    {
        state_.SelectedDevice = SampleDevice();
        state_.ResetCommandParameters();
    }
    ~MonitorFixture() override
    {
        monitor_.DestroyWindow();
        ProcessPendingEvents();
    }

    // Opens the monitor as a modal run would, without the modal loop.
    void Open()
    {
        ASSERT_TRUE(monitor_.Create());
        monitor_.KillTimer(MonitorIds::Timer);
    }
    // One tick of the monitor's timer (the timer it starts again is stopped,
    // so that only these ticks run).
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            monitor_.OnTimer(MonitorIds::Timer);
            monitor_.KillTimer(MonitorIds::Timer);
        }
    }
    // Opens and runs the start-up delay; the all-status request is queued.
    void OpenPastStartup()
    {
        Open();
        Tick(CMonitorDlg::StartupTicks);
    }
    // A reply as the transport files it.
    void FileReply(ReplyText& slot, const std::string& text)
    {
        channel_.Replies().ResponseSender = {"198.18.1.1", 59999};
        slot.Fill(text);
    }
    CommandReplies& Replies() { return channel_.Replies(); }
    std::string Status() const { return monitor_.GetDlgItemText(MonitorIds::StatusArea); }
    std::vector<int> Queued() { return QueuedKinds(channel_.Queue()); }

    TempWorkDir dir_;
    ScriptedOperator op_;
    RecordingReporter reporter_;
    MainState state_;
    DeviceFile deviceFile_{reporter_};
    FakeMainWindow window_;
    CommandChannel channel_{state_, deviceFile_, reporter_, window_};
    FirmwareLoadOutcome firmware_;
    BroadcastLog reboots_;
    int mode_ = Friendly;
    CMonitorDlg monitor_{reporter_, state_,  channel_, firmware_, [this] { return mode_; },
                         FakeChangeSocket::Factory(reboots_)};
};
