// Renders the main window after a scan, both about boxes, the monitor with
// its status panel filled by a simulated device and the daylight-saving
// dialog to PNG files
// for the documentation.  Runs in a lab beside the simulator (see
// scripts/screenshots.sh); the real main window does the scan.

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "monitor/MonitorDlg.h"
#include "platform/Snapshot.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    QApplication application(argc, argv);
    ScriptedOperator op;

    OVDsUtilDlg dlg;
    if (!dlg.Create())
        return 1;
    dlg.Show();
    dlg.OnButtonScan();
    const bool scanned = ProcessEventsUntil(
        [&] { return dlg.GetDlgItemText(MainIds::StatusArea) == "Scan Complete!"; }, 20000);
    ProcessEventsFor(300);
    bool ok = scanned && SaveWindowImage(dlg, out + "/main-window.png");

    op.OnModal(100, [&](Dialog& d) {
        d.Show();
        ProcessEventsFor(200);
        ok = SaveWindowImage(d, out + "/about-plain.png") && ok;
        d.Click(Id::Ok);
    });
    op.OnModal(145, [&](Dialog& d) {
        d.Show();
        ProcessEventsFor(200);
        ok = SaveWindowImage(d, out + "/about.png") && ok;
        d.Click(Id::Ok);
    });
    dlg.OnSysCommand(MainIds::SysAbout);
    dlg.OnCommand(MainIds::MenuAbout);

    // The monitor on the first device, opened with the Monitor button.
    for (int row = 0; row < dlg.ListGetCount(MainIds::DeviceList); ++row)
        if (dlg.ListGetText(MainIds::DeviceList, row).find("Lobby") != std::string::npos)
            dlg.SelectRow(MainIds::DeviceList, row);
    bool monitorShown = false;
    op.OnModal(ParameterIds::DaylightSavingsResource, [&](Dialog& d) {
        d.SetDlgItemText(ParameterIds::DstBeginDate, "03/08/2026");
        d.SetDlgItemText(ParameterIds::DstBeginTime, "02:00:00");
        d.SetDlgItemText(ParameterIds::DstEndDate, "11/01/2026");
        d.SetDlgItemText(ParameterIds::DstEndTime, "02:00:00");
        d.Show();
        ProcessEventsFor(200);
        ok = SaveWindowImage(d, out + "/daylight-savings.png") && ok;
        d.Click(Id::Cancel);
    });
    op.OnModal(MonitorIds::Resource, [&](Dialog& d) {
        d.Show();
        monitorShown = ProcessEventsUntil(
            [&] {
                return !d.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !dlg.Commands().Queue().HasCommand();
            },
            5000);
        ProcessEventsFor(200);
        ok = monitorShown && SaveWindowImage(d, out + "/monitor.png") && ok;
        d.Click(MonitorIds::DstOn);
        d.Click(Id::Cancel);
    });
    dlg.Click(MainIds::Monitor);
    ok = monitorShown && ok;
    dlg.DestroyWindow();
    std::printf("screenshots %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
