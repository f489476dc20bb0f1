// Renders the main window after a scan, and both about boxes, to PNG files
// for the documentation.  Runs in a lab beside the simulator (see
// scripts/screenshots.sh); the real main window does the scan.

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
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
    dlg.DestroyWindow();
    std::printf("screenshots %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
