// The monitor's data connection against a device played by the test on the
// lab's loopback: the device connects back for its log, and then its data,
// the end of its stream, a reset or a close reach the monitor's handlers in
// every phase of the stream connection.  Also the accept report with the
// device's own source port, the growing progress reports of a log in
// several blocks, the listener's close, and every button pressed while a
// log retrieval runs.  Reports are read in Verbose mode, tags included.

#include <poll.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/CommandKinds.h"
#include "command/ParameterDialogs.h"
#include "monitor/LogConnections.h"
#include "platform/AsyncSocket.h"
#include "platform/System.h"
#include "platform/UiThread.h"
#include "support/DeviceStream.h"
#include "support/MonitorFixture.h"
#include "support/SimProbe.h"

namespace {

using Kind = ReportCall::Kind;

const std::string Device = "127.0.0.1";
const std::string ReceiveTag = "<CMonitorDlg::OnReceive()> ";
const std::string CancelTag = "<CMonitorDlg::CancelGetLOG()> ";

// Bytes with control characters and a zero byte: the report shows them up
// to the zero byte, each control character as a blank; the file keeps all.
const std::string Block = std::string("ab\x01\tc\r\n\0zz", 10);
const std::string BlockShown = "ab  c  ";

std::string ReadFile(const std::string& path)
{
    std::string content;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            content.append(buffer, n);
        std::fclose(f);
    }
    return content;
}

class MonitorDataConnection : public MonitorFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "opens sockets: runs inside lab/lab.sh";
        state_.SelectedDevice.IPAddr = Device;
        mode_ = Verbose;
    }

    // A fresh monitor, a Get Log on logPort saving to the named file, and
    // the device connected back from sourcePort; only the accept recorded.
    void ConnectDevice(std::uint16_t logPort, std::uint16_t sourcePort,
                       const std::string& fileName = "device.Log")
    {
        monitor_.DestroyWindow();
        OpenPastStartup();
        channel_.ClearCommands();
        logPath_ = dir_.File(fileName);
        op_.AnswerFileBoxes({logPath_});
        op_.OnModal(ParameterIds::GetLogPortResource, [logPort](Dialog& d) {
            d.SetDlgItemText(ParameterIds::LogPort, std::to_string(logPort));
            d.Click(Id::Ok);
        });
        monitor_.Click(MonitorIds::GetLog);
        ASSERT_EQ(monitor_.TcpPhase, TcpPhases::LogRetrieval);
        ASSERT_TRUE(monitor_.Listener().IsOpen());
        reporter_.Clear();
        ASSERT_TRUE(device_.Connect(Device, logPort, Device, sourcePort));
        ASSERT_TRUE(ProcessEventsUntil([&] { return monitor_.DataConnection().IsOpen(); }, 3000))
            << Status();
    }

    // Waits until the monitor's end of the connection has something to read
    // (data, the end of the stream or an error), without delivering it.
    bool Readable()
    {
        pollfd p{monitor_.DataConnection().Handle(), POLLIN, 0};
        return ::poll(&p, 1, 3000) == 1;
    }

    std::vector<std::string> Reports() const { return reporter_.Texts(Kind::StLoLog); }
    std::vector<ReportCall> Boxes() const { return reporter_.Calls(Kind::ShowDialogError); }

    DeviceStream device_;
    std::string logPath_;
};

// What the device does, and how it reaches the monitor.
enum class Event {
    Data,        // bytes arrive; the read notification's handler runs
    EndOfStream, // the device closed; the read notification's receive gets 0 bytes
    Error,       // the device reset; the read notification's receive fails
    Close,       // the device closed; the close notification runs through the event loop
};

struct Row {
    std::int32_t phase;
    Event event;
    std::vector<std::string> reports;
    std::optional<std::pair<std::string, std::string>> box;  // text, caption
    std::int32_t phaseAfter;
    bool dataOpen;
    bool listenerOpen;
};

std::vector<Row> Rows()
{
    const std::string received = ReceiveTag + "Received From 127.0.0.1=" + BlockShown;
    const std::string logError = "Error Receiving Log!";
    const std::string otherError = "Receive Error From 127.0.0.1!";
    std::vector<Row> rows = {
        {1, Event::Data, {received, ReceiveTag + "Received Log File=10!"}, std::nullopt, 1, true, true},
        {1, Event::EndOfStream, {ReceiveTag + logError}, {{logError, "LOG RECIEVE ERROR"}}, 0, false, false},
        {1, Event::Error, {ReceiveTag + logError}, {{logError, "LOG RECIEVE ERROR"}}, 0, false, false},
        {1, Event::Close, {ReceiveTag + logError}, {{logError, "LOG RECIEVE ERROR"}}, 0, false, false},
    };
    for (std::int32_t phase : {0, 2, 3, 5, 6}) {
        rows.push_back({phase, Event::Data, {received, ReceiveTag + "Unexpected Receive!"}, std::nullopt,
                        phase, true, true});
        rows.push_back({phase, Event::EndOfStream, {ReceiveTag + otherError},
                        {{otherError, "RECEIVE ERROR"}}, 0, false, true});
        rows.push_back({phase, Event::Error, {ReceiveTag + otherError}, {{otherError, "RECEIVE ERROR"}},
                        0, false, true});
        // A close outside the log phase closes the connection and nothing more.
        rows.push_back({phase, Event::Close, {}, std::nullopt, phase, false, true});
    }
    return rows;
}

TEST_F(MonitorDataConnection, EachPhaseHandlesDataTheEndOfTheStreamAnErrorAndACloseByItsRules)
{
    std::uint16_t port = 42000;
    for (const Row& row : Rows()) {
        SCOPED_TRACE("phase " + std::to_string(row.phase) + ", event " + std::to_string(int(row.event)));
        ++port;
        ASSERT_NO_FATAL_FAILURE(ConnectDevice(port, static_cast<std::uint16_t>(port - 40000)));
        reporter_.Clear();
        monitor_.TcpPhase = row.phase;
        switch (row.event) {
        case Event::Data:
            ASSERT_TRUE(device_.Send(Block));
            ASSERT_TRUE(Readable());
            monitor_.OnReceive();
            break;
        case Event::EndOfStream:
            device_.Close();
            ASSERT_TRUE(Readable());
            monitor_.OnReceive();
            break;
        case Event::Error:
            device_.Reset();
            ASSERT_TRUE(Readable());
            monitor_.OnReceive();
            break;
        case Event::Close:
            device_.Close();
            ASSERT_TRUE(ProcessEventsUntil([&] { return !monitor_.DataConnection().IsOpen(); }, 3000));
            break;
        }
        EXPECT_EQ(Reports(), row.reports);
        if (row.box)
            EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::DialogError(
                                   &monitor_, ReceiveTag, row.box->first, row.box->second, Mb::IconError)});
        else
            EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(monitor_.TcpPhase, row.phaseAfter);
        EXPECT_EQ(monitor_.DataConnection().IsOpen(), row.dataOpen);
        EXPECT_EQ(monitor_.Listener().IsOpen(), row.listenerOpen);
        if (row.phase == TcpPhases::LogRetrieval) {
            EXPECT_EQ(monitor_.LogFile.IsOpen(), row.dataOpen) << "the log file ends with the retrieval";
            EXPECT_EQ(ReadFile(logPath_), row.event == Event::Data ? Block : std::string());
        }
        if (row.phase == TcpPhases::LogRetrieval && row.event == Event::Data) {
            EXPECT_EQ(monitor_.TcpTicks, CMonitorDlg::NextLogDataTicks);
        }
        EXPECT_FALSE(monitor_.HasEnded());
    }
}

// A shared listener as a program fetching many logs has: every connection
// it accepts goes to the one machine waiting.
class SharedListener : public LogConnections, private AsyncSocket {
public:
    bool Expect(MonitorMachine& machine, std::uint16_t port) override
    {
        machine_ = &machine;
        return IsOpen() || (Create(port, SocketType::Stream) && Listen());
    }
    void Forget(MonitorMachine&) override { machine_ = nullptr; }

private:
    void OnAccept(int) override
    {
        AsyncSocket connection;
        std::string peer;
        unsigned peerPort = 0;
        if (Accept(connection, &peer, &peerPort) && machine_)
            machine_->TakeLogConnection(connection, peer, peerPort);
    }

    MonitorMachine* machine_ = nullptr;
};

// A device asked twice for its log connects twice and sends its whole log
// on the later connection: the file holds that log alone, never the start
// of the first before it.
TEST_F(MonitorDataConnection, ALaterConnectionThroughASharedListenerStartsTheFileOver)
{
    SharedListener shared;
    monitor_.ShareLogConnections(&shared);
    monitor_.DestroyWindow();
    OpenPastStartup();
    channel_.ClearCommands();
    logPath_ = dir_.File("twice.Log");
    op_.AnswerFileBoxes({logPath_});
    op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::LogPort, "41002");
        d.Click(Id::Ok);
    });
    monitor_.Click(MonitorIds::GetLog);
    ASSERT_EQ(monitor_.TcpPhase, TcpPhases::LogRetrieval);

    ASSERT_TRUE(device_.Connect(Device, 41002, Device, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return monitor_.DataConnection().IsOpen(); }, 3000)) << Status();
    ASSERT_TRUE(device_.Send("the first half of the log\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return monitor_.LogFile.Size() > 0; }, 3000)) << Status();

    DeviceStream again;
    ASSERT_TRUE(again.Connect(Device, 41002, Device, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return monitor_.DataConnection().IsOpen() && monitor_.LogFile.Size() == 0;
    }, 3000)) << Status();
    const std::string whole = "the first half of the log\nthe rest\nEND OF LOG FILE\n";
    ASSERT_TRUE(again.Send(whole));
    ASSERT_TRUE(ProcessEventsUntil([&] { return monitor_.TcpPhase == TcpPhases::Idle; }, 3000)) << Status();
    EXPECT_EQ(ReadFile(logPath_), whole);
    EXPECT_TRUE(Boxes().empty());
    monitor_.DestroyWindow();
    monitor_.ShareLogConnections(nullptr);
}

TEST_F(MonitorDataConnection, TheAcceptNamesTheDevicesPortAndEachBlockReportsTheGrownFile)
{
    // 1025 is 0x0401: its byte-swapped form would read 260.
    ASSERT_NO_FATAL_FAILURE(ConnectDevice(41001, 1025, "three.Log"));
    EXPECT_EQ(Reports(), std::vector<std::string>{"<CMonitorDlg::OnLAccept()> ACCEPTed Connection From 127.0.0.1:1025!"});
    EXPECT_EQ(monitor_.TcpTicks, 300);

    const std::vector<std::string> blocks = {std::string(700, 'a') + "\n", "short\n",
                                             std::string(1500, 'c') + "\nEND OF LOG FILE\n"};
    std::vector<std::string> progress;
    std::string sent;
    for (const std::string& block : blocks) {
        const std::size_t before = Reports().size();
        ASSERT_TRUE(device_.Send(block));
        sent += block;
        // Each block is read on its own before the next is sent.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Reports().size() >= before + 2; }, 3000)) << Status();
        progress.push_back(Reports().at(before + 1));
    }
    EXPECT_EQ(progress, (std::vector<std::string>{
                            ReceiveTag + "Received Log File=701!", ReceiveTag + "Received Log File=707!",
                            ReceiveTag + "Received Log File=" + std::to_string(sent.size()) + "!"}));
    EXPECT_EQ(Reports().back(), ReceiveTag + "Saved Log File To =" + logPath_ + ",=" + std::to_string(sent.size())
                                    + ", CLOSED!");
    EXPECT_EQ(ReadFile(logPath_), sent);
    EXPECT_EQ(monitor_.TcpPhase, TcpPhases::Idle);
    EXPECT_FALSE(monitor_.Listener().IsOpen());
    EXPECT_FALSE(monitor_.DataConnection().IsOpen());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MonitorDataConnection, TheListenersCloseEndsBothSocketsAndLeavesThePhase)
{
    ASSERT_NO_FATAL_FAILURE(ConnectDevice(41002, 1026));
    reporter_.Clear();
    monitor_.OnLClose();
    EXPECT_FALSE(monitor_.Listener().IsOpen());
    EXPECT_FALSE(monitor_.DataConnection().IsOpen());
    EXPECT_EQ(Reports(), std::vector<std::string>{"<CMonitorDlg::OnLClose()>!"});
    EXPECT_EQ(Status(), "<CMonitorDlg::OnLClose()>!");
    EXPECT_EQ(monitor_.TcpPhase, TcpPhases::LogRetrieval) << "the retrieval ends by its time-out";
    EXPECT_TRUE(Boxes().empty());

    mode_ = Friendly;
    monitor_.OnLClose();
    EXPECT_EQ(Status(), "") << "in Friendly mode the tag alone shows nothing";
}

// Every button while a retrieval runs: the retrieval is cancelled first,
// with its report and box, then the button does what it always does.
TEST_F(MonitorDataConnection, EveryButtonCancelsARunningRetrievalFirstThenReportsWithItsTag)
{
    struct ButtonCase {
        int id;
        std::string report;  // the button's own report after the cancel, tag included
        std::vector<int> queued;
    };
    const std::vector<ButtonCase> cases = {
        {MonitorIds::GetStatus, "<CMonitorDlg::DoButtonStatus()> All Status Request!", {CommandKind::GetAllStatus}},
        {MonitorIds::EnergizeRelay, "<CMonitorDlg::DoButtonKick()> Energize Relay!", {CommandKind::Energize}},
        {MonitorIds::EnergizeTime, "<CMonitorDlg::OnClickedEnergizeTime()> Energize Time!", {CommandKind::EnergizeTime}},
        {MonitorIds::OpenDoor, "<CMonitorDlg::OnClickedOpenDoor()> Open Door!", {CommandKind::OpenDoor}},
        {MonitorIds::CloseDoor, "<CMonitorDlg::OnClickedCloseDoor()> Close Door!", {CommandKind::CloseDoor}},
        {MonitorIds::EventOn, "<CMonitorDlg::OnClickedBroadcastOn()> Event On!", {CommandKind::EventReportingOn}},
        {MonitorIds::EventOff, "<CMonitorDlg::OnClickedBroadcastOff()> Event Off!", {CommandKind::EventReportingOff}},
        {MonitorIds::SetDateTime, "<CMonitorDlg::DoButtonTime()> Date & Time!", {CommandKind::SetDateTime}},
        {MonitorIds::DstOn, "<CMonitorDlg::OnClickedDstOn()> DST On!", {CommandKind::DaylightSavingOn}},
        {MonitorIds::DstOff, "<CMonitorDlg::OnClickedDstOff()> DST Off!", {CommandKind::DaylightSavingOff}},
        {MonitorIds::ClearLog, "<CMonitorDlg::DoButtonClearLog()> Clear Log!", {CommandKind::WipeLog}},
        {MonitorIds::GetLog, "<CMonitorDlg::OnButtonGetLog()> Get Log Cancelled!", {}},  // save box cancelled
        {MonitorIds::FirmwareLoad, "", {}},  // open box cancelled: no report of its own
        {MonitorIds::ReBoot, "<CMonitorDlg::DoReBoot()> ReBoot Command Successful!", {}},
    };
    std::uint16_t port = 43000;
    std::size_t boxesBeforeDialog = 0;
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.id);
        ++port;
        ASSERT_NO_FATAL_FAILURE(ConnectDevice(port, static_cast<std::uint16_t>(port - 40000)));
        reporter_.Clear();
        channel_.ClearCommands();
        boxesBeforeDialog = 0;
        auto answerOk = [&](Dialog& d) {
            boxesBeforeDialog = Boxes().size();
            d.Click(Id::Ok);
        };
        op_.OnModal(ParameterIds::EnergizeTimeResource, answerOk);
        op_.OnModal(ParameterIds::EventIpPortResource, answerOk);
        op_.OnModal(ParameterIds::DaylightSavingsResource, [&](Dialog& d) {
            boxesBeforeDialog = Boxes().size();
            d.SetDlgItemText(ParameterIds::DstBeginDate, "03/08/2015");
            d.SetDlgItemText(ParameterIds::DstBeginTime, "02:00:00");
            d.SetDlgItemText(ParameterIds::DstEndDate, "11/01/2015");
            d.SetDlgItemText(ParameterIds::DstEndTime, "02:00:00");
            d.Click(Id::Ok);
        });
        const std::size_t dialogsBefore = op_.ModalDialogs().size();

        monitor_.Click(c.id);

        std::vector<std::string> expected = {CancelTag + "Get LOG Cancelled!"};
        if (!c.report.empty())
            expected.push_back(c.report);
        EXPECT_EQ(Reports(), expected);
        EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::DialogError(
                               &monitor_, CancelTag, "Get LOG Cancelled!", "GET LOG CANCELLED!", Mb::IconError)});
        if (op_.ModalDialogs().size() > dialogsBefore) {
            EXPECT_EQ(boxesBeforeDialog, 1u) << "the retrieval is cancelled before the dialog opens";
        }
        EXPECT_EQ(Queued(), c.queued);
        EXPECT_EQ(monitor_.TcpPhase, TcpPhases::Idle);
        EXPECT_FALSE(monitor_.Listener().IsOpen());
        EXPECT_FALSE(monitor_.DataConnection().IsOpen());
        EXPECT_FALSE(monitor_.LogFile.IsOpen());
        EXPECT_EQ(monitor_.HasEnded(), c.id == MonitorIds::ReBoot);
    }
}

}  // namespace
