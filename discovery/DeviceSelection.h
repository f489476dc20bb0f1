#pragma once
// The selected device: makes the device list's selected row the device that
// every command, configuration, monitor and manufacturing function works
// on.  Selecting copies the device's record from the device table, takes
// its encryption key from the device record file (recording the device
// there the first time), and opens the command socket on the device's
// command port.  While a bench run holds the selected device, another row
// does not replace it.  Window's thread only.

#include <cstdint>
#include <functional>

#include "core/DeviceRecord.h"

class CHListBox;
class CommandSocketControl;
class DeviceFile;
class DeviceTable;
class Reporter;
struct MainState;

class DeviceSelection {
public:
    DeviceSelection(Reporter& reporter, CHListBox& deviceList, const DeviceTable& table,
                    MainState& state, DeviceFile& deviceFile, CommandSocketControl& commandSocket);

    // Makes the list's selected row the selected device.  row and rowCount
    // receive the selected row's index (-1 for none) and the number of
    // rows; device receives the row's record with its stored key.  0 on
    // success, 0xFFFF when no row is selected or the device is not a
    // DoorLock.  A command socket that cannot be created is reported but
    // the device is still selected.
    std::uint16_t CurSelDev(int& row, int& rowCount, DeviceRecord& device);
    std::uint16_t CurSelDev();

    // While `held` answers true the selected device stays as it is, and so
    // does its command socket: the selected device's own row selects
    // nothing anew, and another device's row is refused with a report and
    // the list's selection put back on the selected device's row (or on
    // none when the list no longer shows it).  Either way the result is 0
    // and `device` the selected device.
    void HoldWhile(std::function<bool()> held);

    // '1' when the selected device is a DoorLock, '?' otherwise.
    char GetDeviceKind() const;

private:
    // Selects the device at that position of the table.
    std::uint16_t SelectTableRow(int row, DeviceRecord& device);
    // Keeps the held device whatever row was chosen.
    std::uint16_t KeepHeldDevice(int& row, DeviceRecord& device);
    bool IsSelectedDevice(const DeviceRecord& record) const;
    // The table position of the selected device, -1 when it has none.
    int RowOfSelectedDevice() const;
    void OpenCommandSocket();

    Reporter& reporter_;
    CHListBox& deviceList_;
    const DeviceTable& table_;
    MainState& state_;
    DeviceFile& deviceFile_;
    CommandSocketControl& commandSocket_;
    std::function<bool()> held_;
};

// What selecting the device's row puts into the shared state: the device's
// fields and key as the selected device, and its command port.
void TakeSelectedDevice(MainState& state, const DeviceRecord& device);
