// The monitor dialog: its layout, its opening, its reports, its buttons and
// the status panel.  The timer and the socket notifications are in
// MonitorTimer.cpp, the log retrieval in MonitorGetLog.cpp.

#include "monitor/MonitorDlg.h"

#include <cstdio>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/MainState.h"
#include "core/MessageMode.h"
#include "core/Reporter.h"
#include "discovery/Packets.h"
#include "platform/System.h"

namespace {

// Each report starts with the tag of the handler it comes from; DisplayedText decides, by message
// mode, how much of the tag is shown.
constexpr const char* InitTag = "<CMonitorDlg::OnInitDialog()> ";
constexpr const char* CommandTag = "<CMonitorDlg::OnCommand()> ";
constexpr const char* OkTag = "<CMonitorDlg::OnOK()> ";
constexpr const char* CancelTag = "<CMonitorDlg::OnCancel()> ";
constexpr const char* RebootTag = "<CMonitorDlg::DoReBoot()> ";

// The reboot packet is broadcast to this port; the receive timeout is set on the socket, although
// DoReBoot only sends and never receives.
constexpr std::uint16_t RebootPort = 10004;
constexpr unsigned RebootReceiveTimeout = 1000;

// The monitor's fourteen buttons.
bool IsButton(int id)
{
    using namespace MonitorIds;
    // Only these ids are refused while a firmware load runs; any other command id goes to the base
    // dialog unchecked.
    switch (id) {
    case MonitorIds::FirmwareLoad: case ReBoot: case EnergizeRelay: case EnergizeTime: case OpenDoor:
    case CloseDoor: case GetStatus: case EventOff: case EventOn: case SetDateTime: case DstOff:
    case DstOn: case GetLog: case ClearLog:
        return true;
    default:
        return false;
    }
}

// The status panel's labels, in field order, with their edits' positions.
struct PanelRow {
    // labelX and labelWidth place the label; editX and editY place the edit, and the label sits on
    // the same row, 2 units lower.
    const char* label;
    int labelX, labelWidth;
    int editX, editY;
};
// Row n−1 belongs to status field n, so the order must match StatusFields and PanelEdit: for
// example, row 13 is Event IP, read as StatusFields[12].
constexpr PanelRow PanelRows[StatusFieldCount] = {
    {"Name: ", 11, 27, 38, 144},
    {"Door: ", 11, 27, 38, 159},
    {"Nonce: ", 11, 27, 38, 174},
    {"Relay: ", 11, 27, 38, 189},
    {"LED: ", 11, 27, 38, 203},
    {"Button: ", 11, 27, 38, 218},
    {"DST: ", 105, 51, 156, 144},
    {"DST Start: ", 105, 51, 156, 158},
    {"DST End: ", 105, 51, 156, 173},
    {"Encryption: ", 105, 51, 156, 189},
    {"Command Port: ", 105, 51, 156, 203},
    {"Send Event: ", 105, 51, 156, 218},
    {"Event IP: ", 105, 51, 156, 233},
    {"Event Port: ", 105, 51, 156, 248},
    {"Intrusion Alarm: ", 228, 51, 279, 144},
    {"JP4, 6, 9, 10: ", 228, 51, 279, 158},
    {"Time: ", 228, 51, 279, 173},
    {"Date: ", 228, 51, 279, 189},
    {"Energize Time: ", 228, 51, 279, 203},
};

}  // namespace

// Builds the dialog in code, so every control id here must agree with the MonitorIds constants
// used by the handlers and SetDlgItemText.
DialogTemplate MonitorTemplate()
{
    using namespace MonitorIds;
    DialogTemplate t;
    t.resourceId = Resource;
    t.caption = "Davu Dedidu Voviz ";
    t.cx = 353;
    t.cy = 316;
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    // Controls given id -1 are labels and group boxes that no handler addresses.
    t.controls = {
        {DeviceName, ControlKind::Edit, "", 17, 11, 70, 14, Style::ReadOnly | Style::Center},
        {MonitorIds::FirmwareLoad, ControlKind::Button, "Firmware Load", 101, 11, 70, 14},
        {ReBoot, ControlKind::Button, "ReBoot", 185, 11, 70, 14},
        {-1, ControlKind::GroupBox, "  Commands  ", 7, 31, 340, 101},
        {-1, ControlKind::GroupBox, "  Relay  ", 12, 43, 80, 84},
        {EnergizeRelay, ControlKind::Button, "Energize Relay", 17, 53, 70, 14},
        {EnergizeTime, ControlKind::Button, "Energize Time", 17, 71, 70, 14},
        {OpenDoor, ControlKind::Button, "Set Open Door", 17, 90, 70, 14},
        {CloseDoor, ControlKind::Button, "Set Close Door", 17, 109, 70, 14},
        {-1, ControlKind::GroupBox, "  Status  ", 96, 43, 81, 66},
        {GetStatus, ControlKind::Button, "Get Status", 101, 53, 70, 14},
        {EventOff, ControlKind::Button, "Event Off", 101, 71, 70, 14},
        {EventOn, ControlKind::Button, "Event On", 101, 89, 70, 14},
        {-1, ControlKind::GroupBox, "  Date && Time  ", 180, 43, 80, 66},
        {SetDateTime, ControlKind::Button, "Set Date && Time", 185, 53, 70, 14},
        {DstOff, ControlKind::Button, "DST Off", 185, 71, 70, 14},
        {DstOn, ControlKind::Button, "DST On", 185, 89, 70, 14},
        {-1, ControlKind::GroupBox, "  Log  ", 263, 43, 80, 48},
        {GetLog, ControlKind::Button, "Get Log", 268, 53, 70, 14},
        {ClearLog, ControlKind::Button, "Clear Log", 268, 71, 70, 14},
        {-1, ControlKind::GroupBox, "  Status  ", 7, 132, 339, 136},
    };
    // Adds two controls per status field. Example: field 1 gives the label "Name: " at (11, 146),
    // 27 wide and 8 high, and the edit 1094 at (38, 144), 60 wide and 12 high.
    for (int n = 1; n <= static_cast<int>(StatusFieldCount); ++n) {
        const PanelRow& row = PanelRows[n - 1];
        t.controls.push_back({-1, ControlKind::Static, row.label, row.labelX, row.editY + 2,
                              row.labelWidth, 8});
        // The edits are read-only, so the panel only shows what ParseStatusFields stored and
        // cannot be typed into.
        t.controls.push_back({PanelEdit(n), ControlKind::Edit, "", row.editX, row.editY, 60, 12,
                              Style::ReadOnly | Style::AutoHScroll});
    }
    // The status area is added last, below the status group box at y 269, and receives every
    // SetMonitorStatus report.
    t.controls.push_back({StatusArea, ControlKind::Static, "Status:", 7, 269, 339, 40});
    return t;
}

// The default factory makes a new DatagramSocket on each call, so every reboot opens its own
// socket; another factory can be passed to the constructor instead.
CMonitorDlg::SocketFactory CMonitorDlg::PlatformSockets()
{
    return [] { return std::make_unique<DatagramSocket>(); };
}

// The template is built once, when the object is constructed, and the same object is shown again
// on each press of the Monitor button.
CMonitorDlg::CMonitorDlg(Reporter& reporter, MainState& state, CommandChannel& commands,
                         FirmwareLoadOutcome& firmware, std::function<int()> messageMode,
                         SocketFactory makeSocket)
    : Dialog(MonitorTemplate()),
      reporter_(reporter),
      state_(state),
      commands_(commands),
      firmwareOutcome_(firmware),
      messageMode_(std::move(messageMode)),
      makeSocket_(std::move(makeSocket)),
      dstDialog_(reporter)
{
}

// Clears the owner the sockets were given with SetOwner, so neither keeps a pointer to the object
// being destroyed.
CMonitorDlg::~CMonitorDlg()
{
    listener_.SetOwner(nullptr);
    data_.SetOwner(nullptr);
}

// The dialog object outlives each showing, so every wait, phase, copy and field is reset here
// before a new device is shown.
bool CMonitorDlg::OnInitDialog()
{
    TcpPhase = TcpPhases::Idle;
    TcpTicks = 0;
    WaitState = NoWait;
    WaitTicks = 0;
    PendingKind = 0;
    // Closes any log or HEX file that a previous showing left open; the file types handle the case
    // where none is open.
    LogFile.Close();
    firmware_->CloseHexFile();
    StatusCopyLength = 0;
    StatusCopy.clear();
    CommandCopyLength = 0;
    CommandCopy.clear();
    ResponseText.clear();
    for (std::string& field : StatusFields)
        field.clear();

    // The address, port and name are taken again at each opening, so a device chosen since the
    // last showing is the one this window talks to.
    const DeviceRecord& device = state_.SelectedDevice;
    DeviceAddress = device.IPAddr;
    DevicePort = device.CMDPort;
    DeviceName = device.DevName;
    SetDlgItemText(MonitorIds::DeviceName, DeviceName);

    // The last values the operator confirmed become this showing's defaults for the event address,
    // energize time and daylight-saving dialogs.
    const CommandParameters& parameters = state_.Parameters;
    EventIP = parameters.EventIP;
    EventPort = parameters.EventPort;
    EnergizeTime = parameters.EnergizeTime;
    Dst.DstBeginDate = parameters.DstBeginDate;
    Dst.DstEndDate = parameters.DstEndDate;
    Dst.DstBeginTime = parameters.DstBeginTime;
    Dst.DstEndTime = parameters.DstEndTime;
    LogPort = state_.LogPort;

    // A startup wait, counted in ticks, runs before the timer's normal work, with StartupDone
    // marking when it has finished.
    WaitTicks = StartupTicks;
    StartupDone = 0;
    SetMonitorStatus(InitTag, "Ready!");
    // The timer starts only after all state above is set, so the first tick never sees values left
    // from an earlier showing.
    SetTimer(MonitorIds::Timer, TickMilliseconds);
    return true;
}

// True while any part of a firmware load is under way. The closing phase is not listed, so once
// the connection is closing, buttons and closing the window are accepted again.
bool CMonitorDlg::FirmwareLoadRunning() const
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

// Returns true after reporting "Firmware Load In Progress!"; the caller must then skip its own
// action.
bool CMonitorDlg::RefusedDuringFirmwareLoad(const char* tag)
{
    if (!FirmwareLoadRunning())
        return false;
    SetMonitorStatus(tag, "Firmware Load In Progress!");
    return true;
}

// The OK and Cancel paths both close the dialog, so both are held shut while a load runs, which
// keeps the transfer from losing its window.
void CMonitorDlg::OnOK()
{
    if (!RefusedDuringFirmwareLoad(OkTag))
        Dialog::OnOK();
}

void CMonitorDlg::OnCancel()
{
    if (!RefusedDuringFirmwareLoad(CancelTag))
        Dialog::OnCancel();
}

// Some cases call CancelGetLOG here, and the other handlers call it themselves, so every button
// except Get Log ends a running log retrieval. Get Log's handler cancels the old retrieval and
// then starts a new one.
void CMonitorDlg::OnCommand(int id)
{
    using namespace MonitorIds;
    if (IsButton(id) && RefusedDuringFirmwareLoad(CommandTag))
        return;
    switch (id) {
    case GetStatus: CancelGetLOG(); DoButtonStatus(); break;
    case EnergizeRelay: CancelGetLOG(); DoButtonKick(); break;
    case OpenDoor: OnClickedOpenDoor(); break;
    case CloseDoor: OnClickedCloseDoor(); break;
    case EventOn: OnClickedBroadcastOn(); break;
    case EventOff: OnClickedBroadcastOff(); break;
    case SetDateTime: CancelGetLOG(); DoButtonTime(); break;
    case DstOn: OnClickedDstOn(); break;
    case DstOff: OnClickedDstOff(); break;
    case MonitorIds::EnergizeTime: OnClickedEnergizeTime(); break;
    case ClearLog: CancelGetLOG(); DoButtonClearLog(); break;
    case GetLog: OnButtonGetLog(); break;
    case MonitorIds::FirmwareLoad: OnFirmwareLoad(); break;
    case ReBoot: OnButtonReBoot(); break;
    default: Dialog::OnCommand(id); break;
    }
}

// Files and sockets are closed before the timer stops, so no tick finds a half-closed stream.
void CMonitorDlg::OnDestroy()
{
    CloseStreams();
    KillTimer(MonitorIds::Timer);
}

// Shared by the reboot path and window destruction; each Close is expected to do nothing on a file
// or socket that is already closed.
void CMonitorDlg::CloseStreams()
{
    LogFile.Close();
    firmware_->CloseHexFile();
    listener_.Close();
    data_.Close();
}

// Reports

void CMonitorDlg::SetMonitorStatus(const std::string& tag, const std::string& text)
{
    // If no message-mode function was given, the Friendly mode is used; the same shown text goes
    // to the status area and to the reporter's log.
    const std::string shown = DisplayedText(messageMode_ ? messageMode_() : Friendly, tag, text);
    SetDlgItemText(MonitorIds::StatusArea, shown);
    reporter_.StLoLog(shown);
}

int CMonitorDlg::MonitorMessageBox(const std::string& tag, const std::string& text,
                                   const std::string& caption, unsigned flags)
{
    return reporter_.ShowDialogError(this, tag, text, caption, flags);
}

// Commands

void CMonitorDlg::IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text)
{
    // The tick count is zeroed before anything changes and set to ReplyTicks only after the
    // command is queued, so the reply wait is measured from the queueing.
    WaitTicks = 0;
    StatusCopyLength = 0;
    CommandCopyLength = 0;
    // Both reply buffers and the local copy lengths start empty for each command, so nothing left
    // from a previous command is shown as this command's reply.
    CommandReplies& replies = commands_.Replies();
    replies.StatusResponse.Length = 0;
    replies.CommandResponse.Length = 0;
    SetMonitorStatus(tag, text);
    // The wait state is set before the command is queued, and PendingKind records the kind;
    // FirmwareLoadRunning uses both to recognise a firmware command that is still waiting for its
    // reply.
    WaitState = AwaitingReply;
    commands_.QueueCommand(static_cast<std::int8_t>(kind));
    PendingKind = kind;
    WaitTicks = ReplyTicks;
}

int CMonitorDlg::DoButtonStatus()
{
    IssueCommand(CommandKind::GetAllStatus, "<CMonitorDlg::DoButtonStatus()> ",
                 "All Status Request!");
    return 0;
}

int CMonitorDlg::DoButtonClearLog()
{
    IssueCommand(CommandKind::WipeLog, "<CMonitorDlg::DoButtonClearLog()> ", "Clear Log!");
    return 0;
}

int CMonitorDlg::DoButtonKick()
{
    IssueCommand(CommandKind::Energize, "<CMonitorDlg::DoButtonKick()> ", "Energize Relay!");
    return 0;
}

int CMonitorDlg::DoButtonTime()
{
    // A year at or below 1900 is treated as years since 1900 and made into a full year before it
    // is stored.
    LocalTime now = GetLocalTime();
    // The date-and-time command carries the clock as it was at the press.
    if (now.year <= 1900)
        now.year += 1900;
    // The snapshot goes into the shared state before the command is queued, so the command's
    // builder finds the clock as it was when the button was pressed.
    state_.ClockSnapshot = now;
    IssueCommand(CommandKind::SetDateTime, "<CMonitorDlg::DoButtonTime()> ", "Date & Time!");
    return 0;
}

void CMonitorDlg::OnClickedOpenDoor()
{
    CancelGetLOG();
    IssueCommand(CommandKind::OpenDoor, "<CMonitorDlg::OnClickedOpenDoor()> ", "Open Door!");
}

void CMonitorDlg::OnClickedCloseDoor()
{
    CancelGetLOG();
    IssueCommand(CommandKind::CloseDoor, "<CMonitorDlg::OnClickedCloseDoor()> ", "Close Door!");
}

void CMonitorDlg::OnClickedBroadcastOn()
{
    CancelGetLOG();
    // StatusFields[12] and [13] are the panel's Event IP and Event Port. A device-reported value
    // fills in only an empty remembered one and never replaces an address the operator already
    // set.
    if (EventIP.empty() && !StatusFields[12].empty())
        EventIP = StatusFields[12];
    if (EventPort.empty() && !StatusFields[13].empty())
        EventPort = StatusFields[13];
    CEventIPPort dialog;
    dialog.SetParent(this);
    dialog.EventIP = EventIP;
    dialog.EventPort = EventPort;
    // On Cancel nothing changes and no command is sent; on OK the values are kept for this showing
    // and saved as defaults for later showings.
    if (dialog.DoModal() != Id::Ok)
        return;
    EventIP = dialog.EventIP;
    EventPort = dialog.EventPort;
    state_.Parameters.EventIP = EventIP;
    state_.Parameters.EventPort = EventPort;
    IssueCommand(CommandKind::EventReportingOn, "<CMonitorDlg::OnClickedBroadcastOn()> ",
                 "Event On!");
}

void CMonitorDlg::OnClickedBroadcastOff()
{
    CancelGetLOG();
    IssueCommand(CommandKind::EventReportingOff, "<CMonitorDlg::OnClickedBroadcastOff()> ",
                 "Event Off!");
}

void CMonitorDlg::OnClickedDstOn()
{
    CancelGetLOG();
    dstDialog_.SetParent(this);
    // The daylight-saving dialog works on Dst directly. Only after OK are its four values copied
    // into the shared parameters and the command sent.
    dstDialog_.owner = &Dst;
    if (dstDialog_.DoModal() != Id::Ok)
        return;
    CommandParameters& parameters = state_.Parameters;
    parameters.DstBeginDate = Dst.DstBeginDate;
    parameters.DstEndDate = Dst.DstEndDate;
    parameters.DstBeginTime = Dst.DstBeginTime;
    parameters.DstEndTime = Dst.DstEndTime;
    IssueCommand(CommandKind::DaylightSavingOn, "<CMonitorDlg::OnClickedDstOn()> ", "DST On!");
}

void CMonitorDlg::OnClickedDstOff()
{
    CancelGetLOG();
    IssueCommand(CommandKind::DaylightSavingOff, "<CMonitorDlg::OnClickedDstOff()> ",
                 "DST Off!");
}

void CMonitorDlg::OnClickedEnergizeTime()
{
    CancelGetLOG();
    CEnergizeTime dialog;
    dialog.SetParent(this);
    dialog.EnergizeTime = EnergizeTime;
    // Same pattern as the event address: the edited value is used only after OK, and is then both
    // kept and saved.
    if (dialog.DoModal() != Id::Ok)
        return;
    EnergizeTime = dialog.EnergizeTime;
    state_.Parameters.EnergizeTime = EnergizeTime;
    IssueCommand(CommandKind::EnergizeTime, "<CMonitorDlg::OnClickedEnergizeTime()> ",
                 "Energize Time!");
}

void CMonitorDlg::OnFirmwareLoad()
{
    // Any log retrieval is cancelled before the firmware load chooses its file and issues its
    // command.
    CancelGetLOG();
    firmware_->OnFirmwareLoad();
}

void CMonitorDlg::OnButtonReBoot()
{
    CancelGetLOG();
    // The dialog closes after the reboot attempt whether the send worked or not, because the
    // device drops its connections when it restarts.
    DoReBoot();
    CloseStreams();
    EndDialog(Id::Ok);
}

void CMonitorDlg::DoReBoot()
{
    // A null socket and a failed Open get the same report; either way the reboot is abandoned
    // before anything is sent.
    std::unique_ptr<BlockingDatagram> socket = makeSocket_();
    if (!socket || !socket->Open()) {
        MonitorMessageBox(RebootTag, "Create Socket Failed!", "SOCKET ERROR!", Mb::IconError);
        return;
    }
    if (!socket->SetBroadcast(true) || !socket->SetReceiveTimeout(RebootReceiveTimeout)) {
        MonitorMessageBox(RebootTag, "setsockopt() Failed!", "SOCKET ERROR!", Mb::IconError);
        socket->Close();
        return;
    }
    // Out of the device's own adapter only; a device whose adapter no scan
    // has learnt gets nothing.
    const DeviceRecord& device = state_.SelectedDevice;
    const std::string packet = BuildReBoot(device);
    // An empty adapter yields -1, which never equals the packet size, so an unknown adapter is
    // reported as a failed send.
    const int sent = device.Adapter.empty()
                         ? -1
                         : socket->SendToAdapter(packet.data(), static_cast<int>(packet.size()),
                                                 "255.255.255.255", RebootPort, device.Adapter);
    // The socket is closed before the result is reported, so a report box that stays open does not
    // keep it open.
    socket->Close();
    // Fewer bytes sent than the packet holds also count as a failure.
    if (sent != static_cast<int>(packet.size()))
        MonitorMessageBox(RebootTag, "send() Failed!", "SOCKET ERROR!", Mb::IconError);
    else
        SetMonitorStatus(RebootTag, "ReBoot Command Successful!");
}

// The status panel

std::optional<FieldSpan> CMonitorDlg::FindField(unsigned n) const
{
    // Both methods work on ResponseText, the text of the last reply; the global functions do the
    // parsing.
    return ::FindField(ResponseText, n);
}

// EnergizeTime is passed in as well, so parsing can also update the value the Energize Time dialog
// offers.
void CMonitorDlg::ParseStatusFields()
{
    ::ParseStatusFields(ResponseText, StatusFields, EnergizeTime);
}

void CMonitorDlg::ShowStatusFields()
{
    // Field n goes to edit PanelEdit(n). Example: field 17 goes to 1110, field 18 to 1112 and
    // field 19 to 1111.
    for (int n = 1; n <= static_cast<int>(StatusFieldCount); ++n)
        SetDlgItemText(MonitorIds::PanelEdit(n), StatusFields[n - 1]);
}
