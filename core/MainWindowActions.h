#pragma once
// What the subsystems ask of the main window beyond reporting: a new scan,
// emptying the device list, the buttons, and making the list's selected row
// the selected device.

#include <string>

class MainWindowActions {
public:
    virtual ~MainWindowActions() = default;

    // Starts a scan (the Scan button's handler).
    virtual void OnButtonScan() = 0;
    // Empties the device list.
    virtual void ResetDeviceList() = 0;
    virtual void DisableButtons() = 0;
    virtual void EnableButtons() = 0;
    // Makes the list's selected row the selected device; 0 on success,
    // 0xFFFF when no row is selected or the device is not a DoorLock.
    virtual unsigned CurSelDev() = 0;
};
