#pragma once
// The main window's scan as the operator runs it: Scan pressed, its end
// awaited, and a device selected by what its row shows; then the monitor
// opened on the selected device.

#include <gtest/gtest.h>

#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/ListRows.h"

// The scan has ended: the scanner has stopped and the status area ends with
// "Scan Complete!" (in Verbose mode the text follows the routine's tag).
inline bool ScanEnded(OVDsUtilDlg& window)
{
    const std::string status = window.GetDlgItemText(MainIds::StatusArea);
    const std::string end = "Scan Complete!";
    return !window.DeviceScanner().IsScanning() && status.size() >= end.size()
           && status.compare(status.size() - end.size(), end.size(), end) == 0;
}

// Waits for the end of the scan under way.
inline ::testing::AssertionResult WaitForScanEnd(OVDsUtilDlg& window, int milliseconds = 15000)
{
    if (ProcessEventsUntil([&] { return ScanEnded(window); }, milliseconds))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the scan did not end within " << milliseconds
           << " ms; status: " << window.GetDlgItemText(MainIds::StatusArea);
}

// Presses Scan and waits for the scan's end.
inline ::testing::AssertionResult ScanToTheEnd(OVDsUtilDlg& window, int milliseconds = 15000)
{
    window.Click(MainIds::Scan);
    return WaitForScanEnd(window, milliseconds);
}

// Scans, then selects the first row whose text holds `part`, as a click on
// the row does.
inline ::testing::AssertionResult ScanAndSelectRow(OVDsUtilDlg& window, const std::string& part)
{
    if (::testing::AssertionResult scanned = ScanToTheEnd(window); !scanned)
        return scanned;
    const int row = ListRowContaining(window, MainIds::DeviceList, part);
    if (row < 0)
        return ::testing::AssertionFailure() << "no row for " << part;
    window.SelectRow(MainIds::DeviceList, row);
    return ::testing::AssertionSuccess();
}

// Opens the monitor on the selected device without a modal run, and waits
// until its panel is filled from the device's answer and nothing more is
// queued.
inline ::testing::AssertionResult OpenMonitorAndWaitForPanel(OVDsUtilDlg& window,
                                                             int milliseconds = 5000)
{
    CMonitorDlg& monitor = window.MonitorDialog();
    if (!monitor.Create())
        return ::testing::AssertionFailure() << "the monitor's window was not made";
    if (ProcessEventsUntil(
            [&] {
                return !monitor.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !window.Commands().Queue().HasCommand();
            },
            milliseconds))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the monitor's panel was not filled within "
                                         << milliseconds << " ms; status: "
                                         << monitor.GetDlgItemText(MonitorIds::StatusArea);
}
