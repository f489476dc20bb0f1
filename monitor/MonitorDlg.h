#pragma once
// CMonitorDlg, the window of the operator's console for the selected
// door-lock controller (dialog 136): the device's name, a status panel of
// nineteen values, a button for every operation the device accepts, and a
// status area.  The monitor's own 10 ms timer (108) ticks its machine
// (MonitorMachine).  The main window keeps one for its whole life and shows
// it modally.

#include <functional>
#include <optional>
#include <string>

#include "command/ParameterDialogs.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"
#include "platform/gui/Dialog.h"

namespace MonitorIds {
constexpr int Resource = 136;
constexpr int Timer = 108;
constexpr int DeviceName = 1092;
constexpr int FirmwareLoad = 1045;
constexpr int ReBoot = 1046;
constexpr int EnergizeRelay = 1019;
constexpr int EnergizeTime = 1084;
constexpr int OpenDoor = 1088;
constexpr int CloseDoor = 1089;
constexpr int GetStatus = 1016;
constexpr int EventOff = 1091;
constexpr int EventOn = 1090;
constexpr int SetDateTime = 1020;
constexpr int DstOff = 1011;
constexpr int DstOn = 1085;
constexpr int GetLog = 1017;
constexpr int ClearLog = 1018;
constexpr int StatusArea = 1002;
// The edit that shows status field n (1 to 19): 1093 + n, except that the
// date (18) is 1112 and the energize time (19) is 1111.
constexpr int PanelEdit(int n)
{
    return n == 18 ? 1112 : n == 19 ? 1111 : 1093 + n;
}
}  // namespace MonitorIds

DialogTemplate MonitorTemplate();

// The monitor's window shows its machine: the controls show what the
// machine reports, the buttons and the timer hand it presses and ticks, and
// the parameter dialogs and the operator's boxes answer its prompts.  The
// machine's state is the dialog's own, so the window and its machine are
// one object the main window keeps for its whole life.
class CMonitorDlg : public Dialog, private MonitorView, public MonitorMachine {
public:
    CMonitorDlg(Reporter& reporter, MainState& state, CommandChannel& commands,
                FirmwareLoadOutcome& firmware, std::function<int()> messageMode,
                SocketFactory makeSocket = PlatformSockets());

    // Dialog handlers.  While a firmware load runs, the buttons and the
    // close actions are refused with a report.
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(unsigned id) override;
    void OnDestroy() override;

    CDayLightSavings& DaylightSavingsDialog() { return dstDialog_; }

private:
    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override;
    void ShowDeviceName(const std::string& name) override;
    void ShowStatusPanel(const StatusFieldValues& fields) override;
    int ShowMonitorBox(const std::string& tag, const std::string& text,
                       const std::string& caption, unsigned flags) override;
    bool AskEnergizeTime(std::string& seconds) override;
    bool AskEventAddress(std::string& address, std::string& port) override;
    bool AskDaylightSaving(DaylightSavingTexts& texts) override;
    bool AskLogPort(std::string& port) override;
    std::optional<std::string> AskSaveFile(const std::string& title, const std::string& filter,
                                           const std::string& initialName) override;
    std::optional<std::string> AskOpenFile(const std::string& title, const std::string& filter,
                                           const std::string& initialName) override;
    void StartTicks() override;
    void StopTicks() override;
    void EndMonitor() override;

    Reporter& reporter_;
    CDayLightSavings dstDialog_;
};
