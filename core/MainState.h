#pragma once
// The state the main window shares with its subsystems: the selected device,
// the settings accepted in the configuration dialog, and the parameters of
// the device commands.  The main window owns one; the subsystems hold
// references to it.  Used on the window's thread only.

#include <cstdint>
#include <string>

#include "core/DeviceRecord.h"
#include "platform/System.h"

// Texts the device commands carry, as last set by the monitor's dialogs.
struct CommandParameters {
    std::string EventIP;
    std::string EventPort;
    std::string EnergizeTime = "5";
    std::string DstBeginDate;  // MM/DD/YYYY
    std::string DstEndDate;
    std::string DstBeginTime;  // HH:MM:SS
    std::string DstEndTime;
};

struct MainState {
    // The device chosen in the list, with its command port and kind
    // ('1' for a DoorLock, '?' otherwise).
    DeviceRecord SelectedDevice;
    std::uint16_t SelectedCmdPort = 0;
    char DeviceKind = '?';

    // The configuration accepted in the configuration dialog, and whether
    // its commands are still to be answered.
    DeviceRecord NewSettings;
    std::int32_t ConfigApplyPending = 0;

    CommandParameters Parameters;
    std::string LogPort = "49999";
    std::string AllStatusText;
    // The workstation's clock when the last date-and-time request was queued.
    LocalTime ClockSnapshot;

    // Back to the values the main window starts with.
    void ResetCommandParameters()
    {
        Parameters = CommandParameters();
        LogPort = "49999";
        AllStatusText.clear();
    }
};
