// The monitor's machine: its opening, its reports, its commands and
// buttons, and the status panel.  The ticks and the socket notifications
// are in MonitorStream.cpp, the log retrieval in MonitorGetLog.cpp.

#include "monitor/MonitorMachine.h"

#include <cstdio>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/MainState.h"
#include "core/MessageMode.h"
#include "core/Reporter.h"
#include "discovery/Packets.h"
#include "platform/System.h"

namespace {

// These tags name CMonitorDlg handlers, so reports from the machine read the same as the dialog's
// own.
constexpr const char* InitTag = "<CMonitorDlg::OnInitDialog()> ";
constexpr const char* CommandTag = "<CMonitorDlg::OnCommand()> ";
constexpr const char* RebootTag = "<CMonitorDlg::DoReBoot()> ";

constexpr std::uint16_t RebootPort = 10004;
constexpr unsigned RebootReceiveTimeout = 1000;

}  // namespace

// Tests can pass another factory to the constructor. This default one makes a new DatagramSocket
// for each reboot.
MonitorMachine::SocketFactory MonitorMachine::PlatformSockets()
{
    return [] { return std::make_unique<DatagramSocket>(); };
}

// The machine does not own the view or the shared state; the view must outlive the machine,
// because every report and prompt goes through it.
MonitorMachine::MonitorMachine(MonitorView& view, Reporter& reporter, MainState& state,
                               CommandChannel& commands, FirmwareLoadOutcome& firmware,
                               std::function<int()> messageMode, SocketFactory makeSocket)
    : view_(view),
      reporter_(reporter),
      state_(state),
      commands_(commands),
      firmwareOutcome_(firmware),
      messageMode_(std::move(messageMode)),
      makeSocket_(std::move(makeSocket))
{
}

// Clears the owner both sockets were given, so neither keeps a pointer to a machine that no longer
// exists.
MonitorMachine::~MonitorMachine()
{
    listener_.SetOwner(nullptr);
    data_.SetOwner(nullptr);
}

// Called at each showing: everything from the last showing is reset, then the device and the
// operator's last parameters are loaded again.
void MonitorMachine::Open()
{
    TcpPhase = TcpPhases::Idle;
    TcpTicks = 0;
    WaitState = NoWait;
    WaitTicks = 0;
    PendingKind = 0;
    LogFile.Close();
    firmware_->CloseHexFile();
    StatusCopyLength = 0;
    StatusCopy.clear();
    CommandCopyLength = 0;
    CommandCopy.clear();
    ResponseText.clear();
    for (std::string& field : StatusFields)
        field.clear();

    const DeviceRecord& device = state_.SelectedDevice;
    DeviceAddress = device.IPAddr;
    DevicePort = device.CMDPort;
    DeviceName = device.DevName;
    // The view shows the name; the machine never addresses a control itself.
    view_.ShowDeviceName(DeviceName);

    const CommandParameters& parameters = state_.Parameters;
    EventIP = parameters.EventIP;
    EventPort = parameters.EventPort;
    EnergizeTime = parameters.EnergizeTime;
    Dst.DstBeginDate = parameters.DstBeginDate;
    Dst.DstEndDate = parameters.DstEndDate;
    Dst.DstBeginTime = parameters.DstBeginTime;
    Dst.DstEndTime = parameters.DstEndTime;
    LogPort = state_.LogPort;

    WaitTicks = StartupTicks;
    StartupDone = 0;
    SetMonitorStatus(InitTag, "Ready!");
    // Ticks begin only after all state is reset and the startup wait is armed.
    view_.StartTicks();
}

// True in the connecting, send-pending, pacing and finished phases, and while the firmware command
// waits for its reply. The closing phase counts as not running.
bool MonitorMachine::FirmwareLoadRunning() const
{
    switch (TcpPhase) {
    case TcpPhases::FirmwareConnecting:
    case TcpPhases::FirmwareSendPending:
    case TcpPhases::FirmwarePacing:
    case TcpPhases::FirmwareFinished:
        return true;
    default:
        // Before the connection: the firmware command waits for its reply,
        // which starts the connection.
        return WaitState == AwaitingReply
               && PendingKind == static_cast<std::uint8_t>(CommandKind::UpdateFirmware);
    }
}

bool MonitorMachine::RefusedDuringFirmwareLoad(const char* tag)
{
    if (!FirmwareLoadRunning())
        return false;
    SetMonitorStatus(tag, "Firmware Load In Progress!");
    return true;
}

// Unlike the dialog's OnCommand, every Press is checked against a running firmware load, since
// only buttons arrive here.
void MonitorMachine::Press(Button button)
{
    if (RefusedDuringFirmwareLoad(CommandTag))
        return;
    switch (button) {
    // Buttons without CancelGetLOG here cancel the retrieval inside their own handlers; Get Log
    // cancels the old retrieval and then starts a new one.
    case Button::GetStatus: CancelGetLOG(); DoButtonStatus(); break;
    case Button::EnergizeRelay: CancelGetLOG(); DoButtonKick(); break;
    case Button::OpenDoor: OnClickedOpenDoor(); break;
    case Button::CloseDoor: OnClickedCloseDoor(); break;
    case Button::EventOn: OnClickedBroadcastOn(); break;
    case Button::EventOff: OnClickedBroadcastOff(); break;
    case Button::SetDateTime: CancelGetLOG(); DoButtonTime(); break;
    case Button::DstOn: OnClickedDstOn(); break;
    case Button::DstOff: OnClickedDstOff(); break;
    case Button::EnergizeTime: OnClickedEnergizeTime(); break;
    case Button::ClearLog: CancelGetLOG(); DoButtonClearLog(); break;
    case Button::GetLog: OnButtonGetLog(); break;
    case Button::FirmwareLoad: OnFirmwareLoad(); break;
    case Button::ReBoot: OnButtonReBoot(); break;
    }
}

// Unlike EndRetrieval, this also closes the HEX file, and it deregisters the machine from the
// shared log listener before its own sockets close.
void MonitorMachine::CloseStreams()
{
    LogFile.Close();
    firmware_->CloseHexFile();
    if (sharedLog_)
        sharedLog_->Forget(*this);
    listener_.Close();
    data_.Close();
}

// Reports

void MonitorMachine::SetMonitorStatus(const std::string& tag, const std::string& text)
{
    // Falls back to Friendly when no message-mode function was given.
    const std::string shown = DisplayedText(messageMode_ ? messageMode_() : Friendly, tag, text);
    view_.ShowMonitorStatus(shown);
    reporter_.StLoLog(shown);
}

int MonitorMachine::MonitorMessageBox(const std::string& tag, const std::string& text,
                                   const std::string& caption, unsigned flags)
{
    return view_.ShowMonitorBox(tag, text, caption, flags);
}

// Commands

void MonitorMachine::IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text)
{
    // WaitTicks is zeroed first and armed last, and the reply lengths are cleared before queueing,
    // so the wait and the reply both belong to this command.
    WaitTicks = 0;
    StatusCopyLength = 0;
    CommandCopyLength = 0;
    CommandReplies& replies = commands_.Replies();
    replies.StatusResponse.Length = 0;
    replies.CommandResponse.Length = 0;
    SetMonitorStatus(tag, text);
    WaitState = AwaitingReply;
    commands_.QueueCommand(static_cast<std::int8_t>(kind));
    // PendingKind lets FirmwareLoadRunning see a firmware command that is still awaiting its
    // reply.
    PendingKind = kind;
    WaitTicks = ReplyTicks;
}

int MonitorMachine::DoButtonStatus()
{
    IssueCommand(CommandKind::GetAllStatus, "<CMonitorDlg::DoButtonStatus()> ",
                 "All Status Request!");
    return 0;
}

int MonitorMachine::DoButtonClearLog()
{
    IssueCommand(CommandKind::WipeLog, "<CMonitorDlg::DoButtonClearLog()> ", "Clear Log!");
    return 0;
}

int MonitorMachine::DoButtonKick()
{
    IssueCommand(CommandKind::Energize, "<CMonitorDlg::DoButtonKick()> ", "Energize Relay!");
    return 0;
}

int MonitorMachine::DoButtonTime()
{
    // A year at or below 1900 is read as years since 1900 and made into a full year.
    LocalTime now = GetLocalTime();
    // The date-and-time command carries the clock as it was at the press.
    if (now.year <= 1900)
        now.year += 1900;
    // The clock is stored before queueing, so the command carries the time of the press.
    state_.ClockSnapshot = now;
    IssueCommand(CommandKind::SetDateTime, "<CMonitorDlg::DoButtonTime()> ", "Date & Time!");
    return 0;
}

void MonitorMachine::OnClickedOpenDoor()
{
    CancelGetLOG();
    IssueCommand(CommandKind::OpenDoor, "<CMonitorDlg::OnClickedOpenDoor()> ", "Open Door!");
}

void MonitorMachine::OnClickedCloseDoor()
{
    CancelGetLOG();
    IssueCommand(CommandKind::CloseDoor, "<CMonitorDlg::OnClickedCloseDoor()> ", "Close Door!");
}

void MonitorMachine::OnClickedBroadcastOn()
{
    CancelGetLOG();
    // Index 12 is Event IP and index 13 is Event Port: a value the device reported fills only an
    // empty remembered one.
    if (EventIP.empty() && !StatusFields[12].empty())
        EventIP = StatusFields[12];
    if (EventPort.empty() && !StatusFields[13].empty())
        EventPort = StatusFields[13];
    // The view edits both strings in place; false means the operator cancelled, so nothing is
    // saved or sent.
    if (!view_.AskEventAddress(EventIP, EventPort))
        return;
    state_.Parameters.EventIP = EventIP;
    state_.Parameters.EventPort = EventPort;
    IssueCommand(CommandKind::EventReportingOn, "<CMonitorDlg::OnClickedBroadcastOn()> ",
                 "Event On!");
}

void MonitorMachine::OnClickedBroadcastOff()
{
    CancelGetLOG();
    IssueCommand(CommandKind::EventReportingOff, "<CMonitorDlg::OnClickedBroadcastOff()> ",
                 "Event Off!");
}

void MonitorMachine::OnClickedDstOn()
{
    CancelGetLOG();
    // The view edits Dst in place; the four values reach the shared parameters, and the command is
    // sent, only after the operator confirms.
    if (!view_.AskDaylightSaving(Dst))
        return;
    CommandParameters& parameters = state_.Parameters;
    parameters.DstBeginDate = Dst.DstBeginDate;
    parameters.DstEndDate = Dst.DstEndDate;
    parameters.DstBeginTime = Dst.DstBeginTime;
    parameters.DstEndTime = Dst.DstEndTime;
    IssueCommand(CommandKind::DaylightSavingOn, "<CMonitorDlg::OnClickedDstOn()> ", "DST On!");
}

void MonitorMachine::OnClickedDstOff()
{
    CancelGetLOG();
    IssueCommand(CommandKind::DaylightSavingOff, "<CMonitorDlg::OnClickedDstOff()> ",
                 "DST Off!");
}

void MonitorMachine::OnClickedEnergizeTime()
{
    CancelGetLOG();
    // On a confirmed value the time is saved as the next default before the command is queued.
    if (!view_.AskEnergizeTime(EnergizeTime))
        return;
    state_.Parameters.EnergizeTime = EnergizeTime;
    IssueCommand(CommandKind::EnergizeTime, "<CMonitorDlg::OnClickedEnergizeTime()> ",
                 "Energize Time!");
}

void MonitorMachine::OnFirmwareLoad()
{
    CancelGetLOG();
    firmware_->OnFirmwareLoad();
}

// The monitor ends after the reboot attempt, whether or not the broadcast went out.
void MonitorMachine::OnButtonReBoot()
{
    CancelGetLOG();
    DoReBoot();
    CloseStreams();
    view_.EndMonitor();
}

void MonitorMachine::DoReBoot()
{
    // A null socket and a failed Open are both reported as a failed create, and nothing is sent.
    std::unique_ptr<BlockingDatagram> socket = makeSocket_();
    if (!socket || !socket->Open()) {
        MonitorMessageBox(RebootTag, "Create Socket Failed!", "SOCKET ERROR!", Mb::IconError);
        return;
    }
    // If either option cannot be set, the socket is closed and the reboot is not sent.
    if (!socket->SetBroadcast(true) || !socket->SetReceiveTimeout(RebootReceiveTimeout)) {
        MonitorMessageBox(RebootTag, "setsockopt() Failed!", "SOCKET ERROR!", Mb::IconError);
        socket->Close();
        return;
    }
    // Out of the device's own adapter only; a device whose adapter no scan
    // has learnt gets nothing.
    const DeviceRecord& device = state_.SelectedDevice;
    const std::string packet = BuildReBoot(device);
    // An adapter of 0 counts as unknown: -1 never matches the packet size, so it is reported as a
    // failed send, as is a short send.
    const int sent = device.Adapter == 0
                         ? -1
                         : socket->SendToAdapter(packet.data(), static_cast<int>(packet.size()),
                                                 "255.255.255.255", RebootPort, device.Adapter);
    // The socket is closed before any report, so an open report box does not keep it open.
    socket->Close();
    if (sent != static_cast<int>(packet.size()))
        MonitorMessageBox(RebootTag, "send() Failed!", "SOCKET ERROR!", Mb::IconError);
    else
        SetMonitorStatus(RebootTag, "ReBoot Command Successful!");
}

// The status panel

std::optional<FieldSpan> MonitorMachine::FindField(unsigned n) const
{
    // Fields are located and parsed in ResponseText, the last reply's text, and EnergizeTime is
    // passed to the parser along with the fields.
    return ::FindField(ResponseText, n);
}

void MonitorMachine::ParseStatusFields()
{
    ::ParseStatusFields(ResponseText, StatusFields, EnergizeTime);
}

void MonitorMachine::ShowStatusFields()
{
    // The whole array of nineteen values goes to the view at once; the view decides how to lay
    // them out.
    view_.ShowStatusPanel(StatusFields);
}
