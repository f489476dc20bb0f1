// The monitor dialog: its layout, its handlers, and the controls, boxes and
// parameter dialogs through which it shows its machine.

#include "monitor/MonitorDlg.h"

#include "core/Reporter.h"
#include "platform/gui/Operator.h"

namespace {

constexpr const char* OkTag = "<CMonitorDlg::OnOK()> ";
constexpr const char* CancelTag = "<CMonitorDlg::OnCancel()> ";

// The machine's button behind a control id; nothing for other ids.
std::optional<CMonitorDlg::Button> ButtonOf(int id)
{
    using B = MonitorMachine::Button;
    switch (id) {
    case MonitorIds::FirmwareLoad: return B::FirmwareLoad;
    case MonitorIds::ReBoot: return B::ReBoot;
    case MonitorIds::EnergizeRelay: return B::EnergizeRelay;
    case MonitorIds::EnergizeTime: return B::EnergizeTime;
    case MonitorIds::OpenDoor: return B::OpenDoor;
    case MonitorIds::CloseDoor: return B::CloseDoor;
    case MonitorIds::GetStatus: return B::GetStatus;
    case MonitorIds::EventOff: return B::EventOff;
    case MonitorIds::EventOn: return B::EventOn;
    case MonitorIds::SetDateTime: return B::SetDateTime;
    case MonitorIds::DstOff: return B::DstOff;
    case MonitorIds::DstOn: return B::DstOn;
    case MonitorIds::GetLog: return B::GetLog;
    case MonitorIds::ClearLog: return B::ClearLog;
    default: return std::nullopt;
    }
}

// The status panel's labels, in field order, with their edits' positions.
struct PanelRow {
    const char* label;
    int labelX, labelWidth;
    int editX, editY;
};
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
    for (int n = 1; n <= static_cast<int>(StatusFieldCount); ++n) {
        const PanelRow& row = PanelRows[n - 1];
        t.controls.push_back({-1, ControlKind::Static, row.label, row.labelX, row.editY + 2,
                              row.labelWidth, 8});
        t.controls.push_back({PanelEdit(n), ControlKind::Edit, "", row.editX, row.editY, 60, 12,
                              Style::ReadOnly | Style::AutoHScroll});
    }
    t.controls.push_back({StatusArea, ControlKind::Static, "Status:", 7, 269, 339, 40});
    return t;
}

CMonitorDlg::CMonitorDlg(Reporter& reporter, MainState& state, CommandChannel& commands,
                         FirmwareLoadOutcome& firmware, std::function<int()> messageMode,
                         SocketFactory makeSocket)
    : Dialog(MonitorTemplate()),
      MonitorMachine(*this, reporter, state, commands, firmware, std::move(messageMode),
                     std::move(makeSocket)),
      reporter_(reporter),
      dstDialog_(reporter)
{
}

bool CMonitorDlg::OnInitDialog()
{
    Open();
    return true;
}

void CMonitorDlg::OnCommand(int id)
{
    if (const std::optional<Button> button = ButtonOf(id))
        Press(*button);
    else
        Dialog::OnCommand(id);
}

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

void CMonitorDlg::OnTimer(unsigned id)
{
    if (id == MonitorIds::Timer)
        Tick();
    else
        EndIfDue();
}

void CMonitorDlg::OnDestroy()
{
    CloseStreams();
    KillTimer(MonitorIds::Timer);
}

// What the machine shows and asks

void CMonitorDlg::ShowMonitorStatus(const std::string& shown)
{
    SetDlgItemText(MonitorIds::StatusArea, shown);
}

void CMonitorDlg::ShowDeviceName(const std::string& name)
{
    SetDlgItemText(MonitorIds::DeviceName, name);
}

void CMonitorDlg::ShowStatusPanel(const StatusFieldValues& fields)
{
    for (int n = 1; n <= static_cast<int>(StatusFieldCount); ++n)
        SetDlgItemText(MonitorIds::PanelEdit(n), fields[n - 1]);
}

int CMonitorDlg::ShowMonitorBox(const std::string& tag, const std::string& text,
                                const std::string& caption, unsigned flags)
{
    return reporter_.ShowDialogError(this, tag, text, caption, flags);
}

bool CMonitorDlg::AskEnergizeTime(std::string& seconds)
{
    CEnergizeTime dialog;
    dialog.SetParent(this);
    dialog.EnergizeTime = seconds;
    if (dialog.DoModal() != Id::Ok)
        return false;
    seconds = dialog.EnergizeTime;
    return true;
}

bool CMonitorDlg::AskEventAddress(std::string& address, std::string& port)
{
    CEventIPPort dialog;
    dialog.SetParent(this);
    dialog.EventIP = address;
    dialog.EventPort = port;
    if (dialog.DoModal() != Id::Ok)
        return false;
    address = dialog.EventIP;
    port = dialog.EventPort;
    return true;
}

bool CMonitorDlg::AskDaylightSaving(DaylightSavingTexts& texts)
{
    // The dialog writes the texts back itself, also after a failed check.
    dstDialog_.SetParent(this);
    dstDialog_.owner = &texts;
    return dstDialog_.DoModal() == Id::Ok;
}

bool CMonitorDlg::AskLogPort(std::string& port)
{
    CGetLogPort dialog;
    dialog.SetParent(this);
    dialog.LogPort = port;
    if (dialog.DoModal() != Id::Ok)
        return false;
    port = dialog.LogPort;
    return true;
}

std::optional<std::string> CMonitorDlg::AskSaveFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initialName)
{
    return TheOperator().SaveFileBox(this, title, filter, initialName);
}

std::optional<std::string> CMonitorDlg::AskOpenFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initialName)
{
    return TheOperator().OpenFileBox(this, title, filter, initialName);
}

void CMonitorDlg::StartTicks()
{
    SetTimer(MonitorIds::Timer, TickMilliseconds);
}

void CMonitorDlg::StopTicks()
{
    KillTimer(MonitorIds::Timer);
}

void CMonitorDlg::EndMonitor()
{
    EndDialog(Id::Ok);
}
