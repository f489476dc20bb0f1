#pragma once
// The main window's Monitor button: checks that a door-lock controller is
// selected, asks for the key of a device that encrypts its commands, shows
// the monitor modally, and after a finished firmware load reports it and
// scans again, since the device restarts into the new firmware.

class CMonitorDlg;
class KeyPrompt;
class MainWindowActions;
class Reporter;
struct FirmwareLoadOutcome;
struct MainState;

class MonitorButton {
public:
    static constexpr const char* Tag = "<OVDsUtilDlg::OnButtonMonitor()> ";

    MonitorButton(MainWindowActions& window, Reporter& reporter, MainState& state,
                  KeyPrompt& keyPrompt, CMonitorDlg& monitor, FirmwareLoadOutcome& firmware);

    void OnButtonMonitor();

private:
    MainWindowActions& window_;
    Reporter& reporter_;
    MainState& state_;
    KeyPrompt& keyPrompt_;
    CMonitorDlg& monitor_;
    FirmwareLoadOutcome& firmware_;
};
