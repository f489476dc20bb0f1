// Selecting a device of the list.

#include "discovery/DeviceSelection.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "core/HListBox.h"
#include "core/MainState.h"
#include "core/Reporter.h"
#include "core/TextRoutines.h"
#include "core/CommandSocketControl.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceTable.h"
#include "discovery/Packets.h"

namespace {

// The same status values as the device file's.
constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t Failure = 0xFFFF;

// Starts every status text this class sets.
const char* const SelectTag = "<OVDsUtilDlg::CurSelDev()> ";

}  // namespace

// Keeps references only; every object passed in must outlive the selection.
DeviceSelection::DeviceSelection(Reporter& reporter, CHListBox& deviceList,
                                 const DeviceTable& table, MainState& state,
                                 DeviceFile& deviceFile, CommandSocketControl& commandSocket)
    : reporter_(reporter),
      deviceList_(deviceList),
      table_(table),
      state_(state),
      deviceFile_(deviceFile),
      commandSocket_(commandSocket)
{
}

std::uint16_t DeviceSelection::CurSelDev()
{
    // For callers that want only the status; the row, count and device are thrown away.
    int row = -1;
    int rowCount = 0;
    DeviceRecord device;
    return CurSelDev(row, rowCount, device);
}

std::uint16_t DeviceSelection::CurSelDev(int& row, int& rowCount, DeviceRecord& device)
{
    // The count is set before the selection is checked, so it is filled in even when no row is
    // selected. In that case GetCurSel gives a negative row and the call fails.
    rowCount = deviceList_.GetCount();
    row = deviceList_.GetCurSel();
    if (row < 0)
        return Failure;
    // The hold test is asked on every call. With none set, or when it returns false, a click
    // selects the row normally.
    if (held_ && held_())
        return KeepHeldDevice(row, device);
    return SelectTableRow(row, device);
}

void DeviceSelection::HoldWhile(std::function<bool()> held)
{
    held_ = std::move(held);
}

std::uint16_t DeviceSelection::KeepHeldDevice(int& row, DeviceRecord& device)
{
    // While the hold is on, the device handed back is always the one already selected, whatever
    // row was clicked.
    device = state_.SelectedDevice;
    const std::optional<DeviceRecord> record = table_.At(static_cast<std::size_t>(row));
    if (record && IsSelectedDevice(*record))
        return Ok;
    reporter_.SetStatusText(SelectTag, "Manufacturing In Progress, Device NOT Changed!");
    // The list is moved back to the selected device's row. The row is -1 when that device is no
    // longer in the table, which clears the list's selection.
    row = RowOfSelectedDevice();
    deviceList_.SetCurSel(row);
    return Ok;
}

bool DeviceSelection::IsSelectedDevice(const DeviceRecord& record) const
{
    const DeviceRecord& selected = state_.SelectedDevice;
    // Here a device is matched by MAC address, IP address and command port, not by the serial
    // number and MAC address the device file uses.
    return record.MacAddr == selected.MacAddr && record.IPAddr == selected.IPAddr
           && record.CMDPort == selected.CMDPort;
}

int DeviceSelection::RowOfSelectedDevice() const
{
    for (std::size_t index = 0; index < table_.Count(); ++index) {
        const std::optional<DeviceRecord> record = table_.At(index);
        if (record && IsSelectedDevice(*record))
            return static_cast<int>(index);
    }
    return -1;
}

std::uint16_t DeviceSelection::SelectTableRow(int row, DeviceRecord& device)
{
    // Rows and records stand at the same positions; a row without a record
    // (the list and the table out of step) counts as no selection.
    const std::optional<DeviceRecord> record = table_.At(static_cast<std::size_t>(row));
    if (!record)
        return Failure;
    device = *record;

    // DeviceKind is set even on failure. An unknown device leaves it at '?' but leaves
    // SelectedDevice unchanged.
    state_.DeviceKind = device.ProductType == DiscoveryProductType ? '1' : '?';
    if (state_.DeviceKind != '1') {
        reporter_.SetStatusText(SelectTag, "Unknown Device!");
        return Failure;
    }
    reporter_.SetStatusText(SelectTag, "Device Is DoorLock!");

    // The key is cleared so that if the lookup fails the device carries an empty key. A device
    // recorded for the first time is also stored with an empty key.
    device.Key.clear();
    if (deviceFile_.DeviceFileLookup(device) == Ok)
        device.Key = deviceFile_.Record().Key();

    // This must come first: it sets SelectedCmdPort, which the socket is opened on.
    TakeSelectedDevice(state_, device);
    OpenCommandSocket();
    return Ok;
}

void DeviceSelection::OpenCommandSocket()
{
    // The previous device's socket is closed before a new one is opened.
    commandSocket_.CloseCommandSocket();
    int error = 0;
    if (commandSocket_.OpenCommandSocket(state_.SelectedCmdPort, error))
        return;
    char text[1024];
    std::snprintf(text, sizeof text, "Command UDP Socket Create() FAILED=0x%d!", error);
    reporter_.SetStatusText(SelectTag, text);
    // A failure is shown to the operator only; the selection has already been taken and still
    // counts as made.
    reporter_.ShowSocketError(SelectTag, "Command UDP Socket Create() Failed! ",
                              "COMMAND UDP SOCKET CREATE FAILED!", error);
}

char DeviceSelection::GetDeviceKind() const
{
    return state_.DeviceKind;
}

// Copies the chosen device into the main state and derives the command port from its text.
void TakeSelectedDevice(MainState& state, const DeviceRecord& device)
{
    // PacketType and VendorName keep what they held.
    DeviceRecord& selected = state.SelectedDevice;
    selected.ProductName = device.ProductName;
    selected.ProductType = device.ProductType;
    selected.SerialNum = device.SerialNum;
    selected.MacAddr = device.MacAddr;
    selected.IPAddr = device.IPAddr;
    selected.CMDPort = device.CMDPort;
    selected.DevName = device.DevName;
    selected.DHCP = device.DHCP;
    selected.SubnetMask = device.SubnetMask;
    selected.Gateway = device.Gateway;
    selected.FirmWareVer = device.FirmWareVer;
    selected.Encryption = device.Encryption;
    selected.Key = device.Key;
    selected.Adapter = device.Adapter;
    // The number is cut to its low 16 bits, so a port text of "70000" gives 70000 & 0xFFFF = 4464.
    state.SelectedCmdPort = static_cast<std::uint16_t>(DecimalToInt(selected.CMDPort) & 0xFFFFu);
}
