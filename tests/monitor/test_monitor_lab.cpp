// The monitor end to end in the lab: the real main window and monitor on
// the offscreen platform against the simulated devices of the default lab
// (Lobby plain, Server Room encrypting).  The main window's timer sends the
// queued commands while the monitor's own timer shows the replies, exactly
// as during a modal run.  Each check looks at what the simulator did.

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "discovery/Packets.h"
#include "monitor/MonitorDlg.h"
#include "platform/System.h"
#include "platform/UiThread.h"
#include "support/KeyFileWriter.h"
#include "support/MainWindowScan.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

using namespace MonitorIds;
namespace Main = MainIds;

class MonitorLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs inside lab/lab.sh";
        sim_ = std::make_unique<probe::SimProcess>(
            std::vector<std::string>{"--default-lab", "--seed", "11", "--restart-delay", "500"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "--- status log\n" << ReadWholeFile("OVDs.Log") << "--- simulator\n"
                      << sim_->console() << std::endl;
        Monitor().DestroyWindow();
        window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
    }

    CMonitorDlg& Monitor() { return window_->MonitorDialog(); }
    std::string Status() { return Monitor().GetDlgItemText(StatusArea); }
    std::map<std::string, std::string> Device(const std::string& dev) { return sim_->state(dev); }

    // Scans and clicks the row of the named device, as the operator does.
    void ScanAndSelect(const std::string& name)
    {
        ASSERT_TRUE(ScanAndSelectRow(*window_, name));
        ASSERT_EQ(window_->State().SelectedDevice.DevName, name);
    }

    // Opens the monitor on the selected device (the key, for an encrypting
    // one, as the key prompt would leave it) and waits for its panel.
    void OpenMonitor()
    {
        ASSERT_TRUE(Monitor().Create());
        ASSERT_TRUE(WaitForPanel());
    }
    // The panel filled, and the main window's sequencer done with the
    // request (an operator's next press comes later than its next tick).
    bool WaitForPanel(int ms = 5000)
    {
        return ProcessEventsUntil(
            [&] {
                return !Monitor().GetDlgItemText(PanelEdit(19)).empty()
                       && !window_->Commands().Queue().HasCommand();
            },
            ms);
    }
    bool WaitForStatus(const std::string& start, int ms = 5000)
    {
        return ProcessEventsUntil([&] { return Status().rfind(start, 0) == 0; }, ms);
    }
    // Presses a button and waits for the device's answer to it.
    // (An event report may follow the answer at once, so the answer is
    // awaited as the monitor takes it.)
    void Press(int id)
    {
        Monitor().Click(id);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return Monitor().CommandCopyLength != 0
                       && Monitor().WaitState == CMonitorDlg::NoWait
                       && !window_->Commands().Queue().HasCommand();
            },
            5000))
            << "button " << id << ": " << Status();
    }
    std::vector<std::string> Panel()
    {
        std::vector<std::string> values;
        for (int n = 1; n <= 19; ++n)
            values.push_back(Monitor().GetDlgItemText(PanelEdit(n)));
        return values;
    }
    // Asks the device for its log with the probe's own client and listener
    // on another port: the bytes the device sends for its log as it stands.
    std::string ProbeLog(const std::string& dev, std::uint16_t port)
    {
        const auto state = Device(dev);
        probe::UdpProbe socket("0.0.0.0", 0);
        probe::CommandClient client(socket, state.at("address"), 59999, state.at("name"));
        probe::LogListener listener(port);
        if (client.command("getlog|" + std::to_string(port)).empty())
            return "no answer";
        std::string peer;
        if (!listener.accept(5000, peer))
            return "no connection";
        listener.readUntilMarkerOrClose(5000);
        return listener.all();
    }

    TempWorkDir dir_;
    ScriptedOperator op_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

TEST_F(MonitorLab, OpeningFillsThePanelFromStatus2WithoutAButton)
{
    ScanAndSelect("Lobby");
    ASSERT_TRUE(Monitor().Create());
    EXPECT_EQ(Monitor().GetDlgItemText(DeviceName), "Lobby");
    ASSERT_TRUE(WaitForPanel()) << Status();
    EXPECT_EQ(op_.MessageBoxes().size(), 0u);

    // The panel is the simulator's status2 reply, field by field.
    const std::string reply = Monitor().CommandCopy;
    EXPECT_EQ(Status(), "Command Response From:" + Device("1").at("address") + ":59999=" + reply);
    EXPECT_EQ(Panel(), probe::statusFields(reply));
    const auto state = Device("1");
    EXPECT_EQ(Panel()[0], "Lobby");
    EXPECT_EQ(Panel()[1], state.at("door"));
    EXPECT_EQ(Panel()[10], state.at("cmdport"));
    EXPECT_EQ(Panel()[18], state.at("energize-time"));

    // A second reply nobody asked for changes nothing.
    const std::vector<std::string> before = Panel();
    window_->Commands().Replies().CommandResponse.Fill("Lobby|open|abcdef|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|99|");
    ProcessEventsFor(200);
    EXPECT_EQ(Panel(), before);
}

TEST_F(MonitorLab, EachCommandButtonChangesTheDevice)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    const std::string address = Device("1").at("address");

    Press(EnergizeRelay);
    EXPECT_EQ(Device("1").at("relay"), "active");
    EXPECT_EQ(Status().rfind("Command Response From:" + address + ":59999=Lobby|energize|", 0), 0u)
        << Status();

    // The close releases the energized relay, so the open that follows
    // is seen to activate it again, and the next close to release it.
    Press(CloseDoor);
    EXPECT_EQ(Device("1").at("relay"), "inactive");
    Press(OpenDoor);
    ProcessEventsFor(100);
    EXPECT_EQ(Device("1").at("relay"), "active");
    Press(CloseDoor);
    EXPECT_EQ(Device("1").at("relay"), "inactive");

    op_.OnModal(ParameterIds::EnergizeTimeResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::EnergizeTime, "12");
        d.Click(Id::Ok);
    });
    Press(EnergizeTime);
    EXPECT_EQ(Device("1").at("energize-time"), "12");

    op_.OnModal(ParameterIds::EventIpPortResource, [&](Dialog& d) {
        d.SetDlgItemText(ParameterIds::EventIP, window_->LocalAddressText());
        d.SetDlgItemText(ParameterIds::EventPort, "4321");
        d.Click(Id::Ok);
    });
    Press(EventOn);
    EXPECT_EQ(Device("1").at("events"), "on");
    EXPECT_EQ(Device("1").at("event-ip"), window_->LocalAddressText());
    EXPECT_EQ(Device("1").at("event-port"), "4321");
    Press(EventOff);
    EXPECT_EQ(Device("1").at("events"), "off");

    op_.OnModal(ParameterIds::DaylightSavingsResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::DstBeginDate, "03/08/2015");
        d.SetDlgItemText(ParameterIds::DstBeginTime, "02:00:00");
        d.SetDlgItemText(ParameterIds::DstEndDate, "11/01/2015");
        d.SetDlgItemText(ParameterIds::DstEndTime, "02:00:00");
        d.Click(Id::Ok);
    });
    Press(DstOn);
    EXPECT_EQ(Device("1").at("dst"), "on");
    Press(DstOff);
    EXPECT_EQ(Device("1").at("dst"), "off");

    LocalTime pressed;
    pressed.year = 2015; pressed.month = 3; pressed.day = 5;
    pressed.hour = 9; pressed.minute = 7; pressed.second = 3; pressed.weekday = 4;
    SetLocalTimeSource([pressed] { return pressed; });
    Press(SetDateTime);
    SetLocalTimeSource({});
    Press(GetStatus);
    ASSERT_TRUE(WaitForPanel());
    EXPECT_EQ(Panel()[17], "03/05/2015");
    EXPECT_EQ(Panel()[16].substr(0, 5), "09:07");

    const int records = std::stoi(Device("1").at("log-records"));
    ASSERT_GT(records, 3);
    Press(ClearLog);
    EXPECT_LT(std::stoi(Device("1").at("log-records")), records);
    EXPECT_EQ(op_.MessageBoxes().size(), 0u) << op_.MessageBoxTexts().front();
}

TEST_F(MonitorLab, EventDatagramsAreShownOnceEach)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    // Events come to the command socket, which listens on the device's
    // command port on every local address.
    op_.OnModal(ParameterIds::EventIpPortResource, [&](Dialog& d) {
        d.SetDlgItemText(ParameterIds::EventIP, window_->LocalAddressText());
        d.SetDlgItemText(ParameterIds::EventPort, "59999");
        d.Click(Id::Ok);
    });
    Press(EventOn);
    ProcessEventsFor(300);

    std::vector<std::string> shown;
    for (const char* text : {"first test event", "second test event"}) {
        ASSERT_EQ(sim_->control(std::string("event 1 \"") + text + "\"").back(), "ok");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return Status().find(text) != std::string::npos; }, 3000))
            << Status();
        shown.push_back(Status());
    }
    // The simulator's events are not status-type, so they are filed and
    // shown as other replies.
    for (const std::string& s : shown)
        EXPECT_EQ(s.rfind("Other Rx From:" + Device("1").at("address") + ":59999=Lobby|event|", 0),
                  0u)
            << s;

    // Each distinct text once: the status log holds each event line once.
    const std::string log = ReadWholeFile("OVDs.Log");
    for (const char* text : {"first test event", "second test event"}) {
        std::size_t count = 0;
        for (std::size_t at = log.find(std::string("Other Rx From:")); at != std::string::npos;
             at = log.find("Other Rx From:", at + 1)) {
            const std::size_t end = log.find('\n', at);
            if (log.substr(at, end - at).find(text) != std::string::npos)
                ++count;
        }
        EXPECT_EQ(count, 1u) << text;
    }
}

TEST_F(MonitorLab, ASilentDeviceTimesOutAndTheMonitorCloses)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    ASSERT_EQ(sim_->control("fault 1 silent-command").back(), "ok");
    Monitor().Click(EnergizeRelay);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Monitor().HasEnded(); }, 6000)) << Status();
    EXPECT_EQ(Status(), "Timeout Waiting Command Response!");
    bool boxed = false;
    for (const auto& box : op_.MessageBoxes())
        boxed |= box.text == "Timeout Waiting Command Response!"
                 && box.caption == "COMMAND RESPONSE TIMEOUT!" && box.ownerId == Resource;
    EXPECT_TRUE(boxed);
    EXPECT_EQ(Monitor().Result(), Id::Ok);
    EXPECT_EQ(Device("1").at("relay"), "inactive");
}

TEST_F(MonitorLab, ReBootSendsOneDatagramAndTheDeviceRestarts)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    // A socket beside the simulator's hears what the devices hear.
    probe::UdpProbe heard("0.0.0.0", 10004, false, probe::Side::Device);
    ASSERT_TRUE(heard.valid());
    const int restartsBefore = std::stoi(Device("1").at("restarts"));

    Monitor().Click(ReBoot);
    EXPECT_TRUE(Monitor().HasEnded());
    EXPECT_EQ(Status(), "ReBoot Command Successful!");

    std::vector<std::string> reboots;
    while (const auto datagram = heard.receive(300)) {
        const std::string packet = datagram->text();
        if (packet.find("<PacketType>ReBoot</PacketType>") != std::string::npos)
            reboots.push_back(packet);
    }
    EXPECT_EQ(reboots, std::vector<std::string>{BuildReBoot(window_->State().SelectedDevice)});
    EXPECT_TRUE(probe::waitUntil(
        [&] { return std::stoi(Device("1").at("restarts")) == restartsBefore + 1; }, 5000));
}

// The log retrieval and its failures.
class MonitorLogLab : public MonitorLab {
protected:
    // Presses Get Log, saving to path, and keeps the log port.
    void FetchLog(const std::string& path)
    {
        op_.AnswerFileBoxes({path});
        op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
        Monitor().Click(MonitorIds::GetLog);
    }
};

TEST_F(MonitorLogLab, TheFileHoldsExactlyWhatTheDeviceSent)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    const std::string path = dir_.File("lobby.Log");
    FetchLog(path);
    EXPECT_EQ(op_.FileBoxes().at(0).caption, "Save Log File");
    EXPECT_EQ(op_.FileBoxes().at(0).filter, "Log File <*.Log>|*.Log|All Files <*.*>|*.*||");
    ASSERT_TRUE(WaitForStatus("Saved Log File To ", 8000)) << Status();
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(Status(), "Saved Log File To =" + path + ",=" + std::to_string(file.size())
                            + ", CLOSED!");
    EXPECT_EQ(file.substr(file.size() - 16), "END OF LOG FILE\n");
    EXPECT_EQ(file, ProbeLog("1", 41001));
    EXPECT_EQ(Monitor().TcpPhase, 0);
    EXPECT_TRUE(op_.MessageBoxes().empty()) << op_.MessageBoxTexts().front();

    // The progress reports grow, and the accept names the device's port.
    const std::string log = ReadWholeFile("OVDs.Log");
    EXPECT_NE(log.find("Listening On Port=49999"), std::string::npos);
    EXPECT_NE(log.find("ACCEPTed Connection From " + Device("1").at("address") + ":"),
              std::string::npos);
    std::vector<long> sizes;
    const std::string progress = "Received Log File=";
    for (std::size_t at = log.find(progress); at != std::string::npos; at = log.find(progress, at + 1))
        sizes.push_back(std::stol(log.substr(at + progress.size())));
    ASSERT_FALSE(sizes.empty());
    for (std::size_t i = 1; i < sizes.size(); ++i)
        EXPECT_LT(sizes[i - 1], sizes[i]) << "each block's report names the grown file";
    EXPECT_EQ(sizes.back(), static_cast<long>(file.size()));
}

TEST_F(MonitorLogLab, ASplitMarkerEndsWithTheRecordTimeoutAndKeepsEverything)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    ASSERT_EQ(sim_->control("fault 1 log-split-marker").back(), "ok");
    const std::string path = dir_.File("split.Log");
    FetchLog(path);
    ASSERT_TRUE(WaitForStatus("Timeout Waiting Log Record!", 10000)) << Status();
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Timeout Waiting Log Record! / LOG RECORD TIMEOUT!"});
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(file.substr(file.size() - 16), "END OF LOG FILE\n");
    EXPECT_EQ(ReadWholeFile("OVDs.Log").find("Saved Log File To"), std::string::npos);
    EXPECT_FALSE(Monitor().HasEnded());
}

TEST_F(MonitorLogLab, AnEarlyCloseIsAReceiveError)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    ASSERT_EQ(sim_->control("fault 1 log-close-early").back(), "ok");
    const std::string path = dir_.File("early.Log");
    FetchLog(path);
    ASSERT_TRUE(WaitForStatus("Error Receiving Log!", 8000)) << Status();
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Error Receiving Log! / LOG RECIEVE ERROR"});
    EXPECT_EQ(Monitor().TcpPhase, 0);
    EXPECT_FALSE(ReadWholeFile(path).empty()) << "the file keeps what arrived";
    EXPECT_FALSE(Monitor().Listener().IsOpen());
}

TEST_F(MonitorLogLab, AConnectionFromAnotherAddressIsUnexpected)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    ASSERT_EQ(sim_->control("fault 1 silent-command").back(), "ok");  // it never connects
    FetchLog(dir_.File("other.Log"));
    ASSERT_EQ(Monitor().TcpPhase, 1);
    const std::string other = Device("3").at("address");
    const std::string workstation = window_->LocalAddressText();
    const int fd = probe::connectFromDevice(other, workstation, 49999);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitForStatus("Unexpected Connection!", 3000)) << Status();
    ::close(fd);
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Unexpected Connection! / UNEXPECTED CONNECTION!"});
    EXPECT_EQ(Monitor().TcpPhase, 0);
    EXPECT_FALSE(Monitor().Listener().IsOpen());
}

TEST_F(MonitorLogLab, AButtonDuringTheRetrievalCancelsIt)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    ASSERT_EQ(sim_->control("fault 1 silent-command").back(), "ok");
    FetchLog(dir_.File("cancel.Log"));
    ProcessEventsFor(100);
    ASSERT_EQ(Monitor().TcpPhase, 1);
    Monitor().Click(GetStatus);
    EXPECT_EQ(op_.MessageBoxTexts().at(0), "Get LOG Cancelled! / GET LOG CANCELLED!");
    EXPECT_EQ(Monitor().TcpPhase, 0);
    EXPECT_FALSE(Monitor().Listener().IsOpen());
    EXPECT_EQ(Status(), "All Status Request!");
}

TEST_F(MonitorLogLab, AFailedWriteIsToldAndNothingIsCalledSaved)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    FetchLog("/dev/full");
    ASSERT_TRUE(WaitForStatus("Error Writing Log File!", 8000)) << Status();
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Error Writing Log File! / LOG FILE WRITE ERROR!"});
    EXPECT_EQ(Monitor().TcpPhase, 0);
    ProcessEventsFor(500);
    EXPECT_EQ(ReadWholeFile("OVDs.Log").find("Saved Log File To"), std::string::npos);
}

// A log port that another program holds: the operator is told at once, in
// the status area and in a box, and the retrieval ends there; the device is
// never asked to send its log to that port.
TEST_F(MonitorLogLab, ABusyLogPortIsToldAtOnceAndThePortDialogDecidesThePort)
{
    ScanAndSelect("Lobby");
    OpenMonitor();
    probe::LogListener holder(49999);  // another program holds the log port
    ASSERT_TRUE(holder.valid());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Commands().Queue().HasCommand(); }, 5000));
    const std::string logsSent = sim_->state("1")["logs-sent"];
    op_.AnswerFileBoxes({dir_.File("busy.Log")});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) {
        d.TypeText(ParameterIds::LogPort, "1");
        d.Click(Id::Cancel);
    });
    Monitor().Click(MonitorIds::GetLog);
    EXPECT_EQ(window_->State().LogPort, "49999") << "Cancel keeps the port";
    const std::string report = "Error Listening On Port=49999! Only one usage of each socket address "
                               "(protocol/network address/port) is normally permitted.";
    EXPECT_EQ(Status(), report) << "the failure stays where the operator looks";
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{report + " / LOG LISTEN ERROR!"});
    EXPECT_EQ(op_.MessageBoxes().at(0).flags, 0x10u);
    EXPECT_EQ(Monitor().TcpPhase, 0) << "a retrieval that cannot receive does not wait";
    EXPECT_FALSE(Monitor().Listener().IsOpen());
    EXPECT_FALSE(window_->Commands().Queue().HasCommand()) << "the device is not asked for its log";
    const std::string log = ReadWholeFile("OVDs.Log");
    EXPECT_EQ(log.find("Listening On Port=49999\n"), std::string::npos);
    EXPECT_EQ(log.find("Waiting For Log!", log.find(report)), std::string::npos);
    std::string peer;
    EXPECT_FALSE(holder.accept(1000, peer)) << "the device sent its log to " << peer;
    EXPECT_EQ(sim_->state("1")["logs-sent"], logsSent);

    // Another port, confirmed in the dialog, is used and kept.
    op_.ClearRecords();
    op_.AnswerFileBoxes({dir_.File("moved.Log")});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::LogPort, "41003");
        d.Click(Id::Ok);
    });
    Monitor().Click(MonitorIds::GetLog);
    EXPECT_TRUE(op_.MessageBoxes().empty()) << "no retrieval ran, so none is cancelled";
    EXPECT_EQ(window_->State().LogPort, "41003");
    ASSERT_TRUE(WaitForStatus("Saved Log File To ", 8000)) << Status();
    const std::string file = ReadWholeFile(dir_.File("moved.Log"));
    EXPECT_EQ(file.substr(file.size() - 16), "END OF LOG FILE\n");
}

// The operator's road: the main window's buttons, the key prompt left empty
// for the encrypting device (the default key file holds its key), the
// monitor's panel read from its edits and a command sent encrypted.
TEST_F(MonitorLab, TheEncryptingDeviceOpensThroughTheKeyPromptWithTheDefaultKey)
{
    const std::string key = Device("2").at("key");
    WriteDefaultKeyFile(key + "\n");
    ScanAndSelect("Server Room");
    std::string shownKey = "not shown";
    op_.OnModal(KeyPromptIds::Resource, [&](Dialog& d) {
        shownKey = d.GetDlgItemText(KeyPromptIds::Key);
        d.Click(Id::Ok);
    });
    std::vector<std::string> panel;
    std::string relay;
    op_.OnModal(Resource, [&](Dialog& d) {
        if (!ProcessEventsUntil(
                [&] {
                    return !d.GetDlgItemText(PanelEdit(19)).empty()
                           && !window_->Commands().Queue().HasCommand();
                },
                5000))
            return;
        for (int n = 1; n <= 19; ++n)
            panel.push_back(d.GetDlgItemText(PanelEdit(n)));
        d.Click(EnergizeRelay);
        if (ProcessEventsUntil(
                [&] { return d.GetDlgItemText(StatusArea).rfind("Command Response From:", 0) == 0; },
                5000))
            relay = Device("2").at("relay");
        d.Click(Id::Cancel);
    });
    window_->Click(Main::Monitor);

    ASSERT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 1);
    ASSERT_EQ(op_.HandlerRuns(Resource), 1);
    EXPECT_EQ(shownKey, "");
    ASSERT_EQ(panel.size(), 19u) << window_->GetDlgItemText(Main::StatusArea);
    EXPECT_EQ(panel[0], "Server Room");
    EXPECT_EQ(panel[9], "256");
    EXPECT_EQ(relay, "active");
    EXPECT_EQ(window_->State().SelectedDevice.Key, key);
    EXPECT_TRUE(op_.MessageBoxes().empty()) << op_.MessageBoxTexts().front();
    EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 3) << "the main window is left as it was";
}

// The demo: each of the three devices opens from the main window's Monitor
// button, the encrypting one through the key prompt left empty.
TEST_F(MonitorLab, EveryDemoDeviceOpensFromTheMonitorButton)
{
    WriteDefaultKeyFile(Device("2").at("key") + "\n");
    op_.OnModal(KeyPromptIds::Resource, [](Dialog& d) { d.Click(Id::Ok); });
    for (const std::string name : {"Lobby", "Server Room", "Loading Dock"}) {
        ScanAndSelect(name);
        std::string shownName;
        op_.OnModal(Resource, [&](Dialog& d) {
            if (ProcessEventsUntil(
                    [&] {
                        return !d.GetDlgItemText(PanelEdit(19)).empty()
                               && !window_->Commands().Queue().HasCommand();
                    },
                    5000))
                shownName = d.GetDlgItemText(PanelEdit(1));
        });
        op_.ClearRecords();
        window_->Click(Main::Monitor);
        EXPECT_EQ(shownName, name);
        const std::size_t prompts = name == "Server Room" ? 1 : 0;
        EXPECT_EQ(op_.ModalDialogs().size(), prompts + 1) << name;
        EXPECT_TRUE(op_.MessageBoxes().empty()) << name << ": " << op_.MessageBoxTexts().front();
    }
}

}  // namespace
