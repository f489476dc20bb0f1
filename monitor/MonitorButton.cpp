// The Monitor button of the main window.

#include "monitor/MonitorButton.h"

#include <cstdio>

#include "config/KeyPrompt.h"
#include "core/FirmwareLoadReport.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "core/Reporter.h"
#include "core/SelectedDevice.h"
#include "monitor/MonitorDlg.h"

// Each reference is kept, not copied, so the button acts on the main window's live state,
// reporter, key prompt, monitor dialog and firmware outcome.
MonitorButton::MonitorButton(MainWindowActions& window, Reporter& reporter, MainState& state,
                             KeyPrompt& keyPrompt, CMonitorDlg& monitor,
                             FirmwareLoadOutcome& firmware)
    : window_(window),
      reporter_(reporter),
      state_(state),
      keyPrompt_(keyPrompt),
      monitor_(monitor),
      firmware_(firmware)
{
}

void MonitorButton::OnButtonMonitor()
{
    // Nothing happens without a selected device; SelectDeviceOrRescan decides this and may scan
    // again first.
    if (!SelectDeviceOrRescan(window_, reporter_, Tag))
        return;
    // AskKey gets a copy of the current selection, and any nonzero answer ends the press before
    // the monitor opens.
    const DeviceRecord device = state_.SelectedDevice;
    if (keyPrompt_.AskKey(device) != 0)
        return;

    // Cleared before the monitor is shown, so only a load finished during this showing leads to
    // the report and the rescan below.
    firmware_.FirmwareUpdated = 0;
    monitor_.DoModal();

    if (!firmware_.FirmwareUpdated)
        return;
    const FirmwareLoadFigures& report = firmware_.FirmwareLoadReport;
    char text[1024];
    // Example: LastOffset 0x1A20, Total 6688 and Seconds 41 give "Load Offset=0x1a20, Total=6688,
    // Time=41 Seconds!".
    std::snprintf(text, sizeof text, "Load Offset=0x%04x, Total=%d, Time=%d Seconds!",
                  static_cast<unsigned>(report.LastOffset), static_cast<int>(report.Total),
                  static_cast<int>(static_cast<std::uint32_t>(report.Seconds)));
    reporter_.SetStatusText(Tag, text);
    // The device restarts into its new firmware, so its list entry is dropped here and, after the
    // operator closes the box, rebuilt by a fresh scan.
    window_.ResetDeviceList();
    reporter_.SetStatusText(Tag, "Device ReBoot, allow several seconds for connection!");
    reporter_.AskOperator(Tag, "Device ReBoot,\n allow several seconds for connection!",
                          "FIRMWARE UPDATED!", Mb::IconInformation);
    window_.OnButtonScan();
}
