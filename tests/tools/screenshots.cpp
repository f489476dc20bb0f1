// Renders every window of the user guide to PNG files, from the real
// program against the simulator: the main window after a scan, both about
// boxes, the monitor with its status panel filled, its parameter dialogs
// (daylight saving, energize time, event address and port, log port), the
// save box of Get Log and the monitor after a completed Get Log, the open
// box of Firmware Load and the monitor during a firmware load (when a HEX
// file is given), the key prompt of an encrypting device and the
// configuration dialog, a few failure boxes brought about for real (a
// missing default key, a file that is no HEX file, a damaged HEX record, a
// device that stops answering commands) and a manufacturing run (the main
// window with the prompt showing, and the success verdict).  Runs in a lab
// (see scripts/screenshots.sh) and starts the simulator's default lab in
// its device namespace; the real main window and monitor do the work, the
// operator's boxes are answered and pictured by a scripted operator, and
// the bench inputs and faults go through the simulator's control socket.
// Every dialog opened only for its picture is cancelled, so no device
// changes.

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "config/ConfigDlg.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "monitor/MonitorDlg.h"
#include "core/MessageMode.h"
#include "platform/gui/Snapshot.h"
#include "platform/UiThread.h"
#include "support/ListRows.h"
#include "support/PictureOperator.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"

namespace {

// Sends one control line to the simulator; true when it answered "ok".
bool SimControl(probe::SimProcess& sim, const std::string& line)
{
    const std::vector<std::string> answer = sim.control(line);
    return !answer.empty() && answer.back() == "ok";
}

// Selects the row of the named device in the main window's list.
bool SelectDevice(OVDsUtilDlg& dlg, const std::string& name)
{
    const int row = ListRowContaining(dlg, MainIds::DeviceList, name);
    if (row >= 0)
        dlg.SelectRow(MainIds::DeviceList, row);
    return dlg.State().SelectedDevice.DevName == name;
}

// Opens the monitor on the named device with the Monitor button, waits
// until it has filled its status panel, runs `work` in it and closes it
// with Cancel unless it closed itself.  False when the monitor did not open
// or fill its panel, or `work` failed.
bool WithMonitor(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& device,
                 const std::function<bool(Dialog&)>& work)
{
    if (!SelectDevice(dlg, device))
        return false;
    bool ok = false;
    op.OnModal(MonitorIds::Resource, [&](Dialog& d) {
        d.Show();
        ok = ProcessEventsUntil(
            [&] {
                return !d.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !dlg.Commands().Queue().HasCommand();
            },
            5000);
        ProcessEventsFor(200);
        ok = ok && work(d);
        if (!d.HasEnded())
            d.Click(Id::Cancel);
    });
    dlg.Click(MainIds::Monitor);
    return ok;
}

// Shows a modal dialog the handler was given, pictures it and cancels it.
std::function<void(Dialog&)> PictureAndCancel(const std::string& path, bool& saved)
{
    return [path, &saved](Dialog& d) {
        d.Show();
        ProcessEventsFor(200);
        saved = SaveWindowImage(d, path);
        d.Click(Id::Cancel);
    };
}

// The monitor on "Lobby", then its daylight-saving dialog (filled with a
// season, then cancelled).
bool MonitorPictures(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& out)
{
    bool dstSaved = false;
    op.OnModal(ParameterIds::DaylightSavingsResource, [&](Dialog& d) {
        d.SetDlgItemText(ParameterIds::DstBeginDate, "03/08/2026");
        d.SetDlgItemText(ParameterIds::DstBeginTime, "02:00:00");
        d.SetDlgItemText(ParameterIds::DstEndDate, "11/01/2026");
        d.SetDlgItemText(ParameterIds::DstEndTime, "02:00:00");
        PictureAndCancel(out + "/daylight-savings.png", dstSaved)(d);
    });
    const bool ok = WithMonitor(dlg, op, "Lobby", [&](Dialog& d) {
        const bool saved = SaveWindowImage(d, out + "/monitor.png");
        d.Click(MonitorIds::DstOn);
        return saved;
    });
    return ok && dstSaved;
}

// The energize-time and event address dialogs, each opened from its
// monitor button on "Lobby" and cancelled, so nothing is sent.
bool ParameterDialogPictures(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& out)
{
    bool energizeSaved = false;
    bool eventSaved = false;
    op.OnModal(ParameterIds::EnergizeTimeResource,
               PictureAndCancel(out + "/energize-time.png", energizeSaved));
    op.OnModal(ParameterIds::EventIpPortResource,
               PictureAndCancel(out + "/event-ip-port.png", eventSaved));
    const bool ok = WithMonitor(dlg, op, "Lobby", [&](Dialog& d) {
        d.Click(MonitorIds::EnergizeTime);
        d.Click(MonitorIds::EventOn);
        return !dlg.Commands().Queue().HasCommand();
    });
    return ok && energizeSaved && eventSaved;
}

// Get Log on "Lobby": the save box, the log-port dialog (pictured and
// cancelled, so the retrieval goes on with the port it had) and the monitor
// once the log is saved in the working folder.
bool GetLogPictures(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& out)
{
    bool portSaved = false;
    op.OnModal(ParameterIds::GetLogPortResource, PictureAndCancel(out + "/log-port.png", portSaved));
    const std::string logFile = std::filesystem::absolute("RUViRiduz.Log").string();
    const bool ok = WithMonitor(dlg, op, "Lobby", [&](Dialog& d) {
        op.PictureNextFileBox("log-save-box.png");
        op.AnswerFileBoxes({logFile});
        d.Click(MonitorIds::GetLog);
        const bool saved = ProcessEventsUntil(
            [&] { return d.GetDlgItemText(MonitorIds::StatusArea).rfind("Saved Log File To", 0) == 0; },
            15000);
        ProcessEventsFor(200);
        return saved && SaveWindowImage(d, out + "/get-log.png");
    });
    return ok && portSaved && op.Pictured("log-save-box.png");
}

// The open box and the monitor on "Lobby" a few chunks into a firmware load
// of the given file; the monitor is then closed, so the load stays
// incomplete and the device does not restart.
bool FirmwareLoadPicture(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& hexFile,
                         const std::string& out)
{
    const bool ok = WithMonitor(dlg, op, "Lobby", [&](Dialog& d) {
        op.PictureNextFileBox("firmware-open-box.png");
        op.AnswerFileBoxes({hexFile});
        d.Click(MonitorIds::FirmwareLoad);
        int chunks = 0;
        std::string last;
        const bool loading = ProcessEventsUntil(
            [&] {
                const std::string status = d.GetDlgItemText(MonitorIds::StatusArea);
                if (status != last && status.rfind("Sent Load Offset=", 0) == 0)
                    ++chunks;
                last = status;
                return chunks >= 4;
            },
            10000);
        return loading && SaveWindowImage(d, out + "/firmware-load.png");
    });
    return ok && op.Pictured("firmware-open-box.png");
}

// The key prompt before the monitor of the encrypting device "Server Room":
// first left empty, which calls for the deployment's default key, missing
// here; then given the device's own key, so the monitor opens.
bool KeyPromptPictures(OVDsUtilDlg& dlg, PictureOperator& op, probe::SimProcess& sim,
                       const std::string& out)
{
    const std::string key = sim.state("\"Server Room\"")["key"];
    if (key.size() != 64 || !SelectDevice(dlg, "Server Room"))
        return false;
    bool promptSaved = false;
    op.PictureBox("DEFAULT DEVICE KEY MISSING!", "failure-default-key.png");
    op.OnModal(KeyPromptIds::Resource, [&](Dialog& d) {
        d.Show();
        ProcessEventsFor(200);
        promptSaved = SaveWindowImage(d, out + "/key-prompt.png");
        d.Click(Id::Ok);
    });
    bool monitorOpened = false;
    op.OnModal(MonitorIds::Resource, [&](Dialog&) { monitorOpened = true; });
    dlg.Click(MainIds::Monitor);
    const bool refused = !monitorOpened && op.Pictured("failure-default-key.png");

    op.OnModal(KeyPromptIds::Resource, [&](Dialog& d) {
        d.TypeText(KeyPromptIds::Key, key);
        d.Click(Id::Ok);
    });
    const bool opened = WithMonitor(dlg, op, "Server Room", [](Dialog&) { return true; });
    return promptSaved && refused && opened;
}

// The configuration dialog of "Server Room", opened with the Configure
// button and cancelled; the status check it starts runs to its end.
bool ConfigDialogPicture(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& out)
{
    if (!SelectDevice(dlg, "Server Room"))
        return false;
    bool saved = false;
    op.OnModal(ConfigIds::Resource, PictureAndCancel(out + "/config-dialog.png", saved));
    dlg.Click(MainIds::Configure);
    ProcessEventsUntil([&] { return !dlg.Commands().Queue().HasCommand(); }, 5000);
    return saved;
}

// A copy of the HEX file with one record's checksum spoilt, and a copy
// under a name that is no HEX file's.
void WriteBadFirmwareFiles(const std::string& hexFile, const std::string& damaged,
                           const std::string& wrongType)
{
    std::ifstream in(hexFile);
    std::ofstream bad(damaged);
    std::ofstream other(wrongType);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        other << line << '\n';
        const std::size_t checksumEnd = line.find_last_not_of("\r");
        if (number == 20 && checksumEnd != std::string::npos && checksumEnd > 0)
            line[checksumEnd] = line[checksumEnd] == '0' ? '1' : '0';
        bad << line << '\n';
    }
}

// Failure boxes of the firmware load on "Loading Dock": a file that is no
// HEX file, and a HEX file with a damaged record.
bool FirmwareFailurePictures(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& hexFile)
{
    const std::filesystem::path folder = std::filesystem::path(hexFile).parent_path();
    const std::string damaged = (folder / "RUViRiduz-damaged.Hex").string();
    const std::string wrongType = (folder / "RUViRiduz.txt").string();
    WriteBadFirmwareFiles(hexFile, damaged, wrongType);
    op.PictureBox("INPUT HEX FILE FAILED!", "failure-input-hex.png");
    op.PictureBox("READ HEX RECORD FAIL!", "failure-hex-record.png");
    const bool ok = WithMonitor(dlg, op, "Loading Dock", [&](Dialog& d) {
        op.AnswerFileBoxes({wrongType});
        d.Click(MonitorIds::FirmwareLoad);
        op.AnswerFileBoxes({damaged});
        d.Click(MonitorIds::FirmwareLoad);
        const bool failed =
            ProcessEventsUntil([&] { return op.Pictured("failure-hex-record.png"); }, 10000);
        if (!failed)
            std::fprintf(stderr, "firmware status: %s\n", d.GetDlgItemText(MonitorIds::StatusArea).c_str());
        return failed;
    });
    return ok && op.Pictured("failure-input-hex.png");
}

// "Loading Dock" stops answering commands while its monitor is open: the
// monitor's time-out box, the command channel's box, and the new scan that
// follows.
bool TimeoutFailurePictures(OVDsUtilDlg& dlg, PictureOperator& op, probe::SimProcess& sim)
{
    op.PictureBox("COMMAND RESPONSE TIMEOUT!", "failure-command-timeout.png");
    op.PictureBox("COMMAND RESPONSE FAILED!", "failure-command-response.png");
    bool closedItself = false;
    const bool ok = WithMonitor(dlg, op, "Loading Dock", [&](Dialog& d) {
        if (!SimControl(sim, "fault \"Loading Dock\" silent-command"))
            return false;
        d.Click(MonitorIds::EnergizeRelay);
        closedItself = ProcessEventsUntil([&] { return d.HasEnded(); }, 10000);
        return closedItself;
    });
    const bool told = ProcessEventsUntil(
        [&] { return op.Pictured("failure-command-response.png"); }, 10000);
    const bool cleared = SimControl(sim, "fault \"Loading Dock\" clear");
    const bool rescanned = ProcessEventsUntil(
        [&] {
            return !dlg.DeviceScanner().IsScanning()
                   && dlg.GetDlgItemText(MainIds::StatusArea) == "Scan Complete!"
                   && dlg.ListGetCount(MainIds::DeviceList) >= 3;
        },
        20000);
    return ok && told && cleared && rescanned && op.Pictured("failure-command-timeout.png");
}

// A manufacturing run of the factory-fresh device "Lobby", in Verbose
// mode, with the worker's inputs given at the prompts.
bool ManufacturingPictures(OVDsUtilDlg& dlg, PictureOperator& op, probe::SimProcess& sim,
                           const std::string& out)
{
    const ManufactureRun& run = dlg.ManufacturingTests().Run();
    if (!SelectDevice(dlg, "Lobby"))
        return false;
    op.PictureBox("MANUFACTURING TESTS SUCCESSFUL!", "manufacturing-verdict.png");
    dlg.OnCommand(MainIds::MenuVerbose);
    dlg.Click(MainIds::Manufacturing);
    const std::string prompt = "<OVDsUtilDlg::Manufacture()> Press DOOR STRIKE OPEN BUTTON!";
    bool ok = ProcessEventsUntil(
        [&] { return run.ManufactureState == 15 && dlg.GetDlgItemText(MainIds::StatusArea) == prompt; },
        30000);
    ok = ok && SaveWindowImage(dlg, out + "/manufacturing-prompt.png");
    ok = ok && SimControl(sim, "press Lobby");
    ok = ok && ProcessEventsUntil([&] { return run.ManufactureState == 18; }, 10000);
    ok = ok && SimControl(sim, "hold Lobby on");
    ok = ok && ProcessEventsUntil([&] { return run.ManufactureState == 0; }, 20000);
    SimControl(sim, "hold Lobby off");
    ProcessEventsUntil([&] { return !dlg.DeviceScanner().IsScanning(); }, 20000);
    return ok && op.Pictured("manufacturing-verdict.png");
}

// Reports a step that did not make all its pictures.
bool Step(const char* name, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "screenshots: %s failed\n", name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // --scaled: only the main window after a scan, as main-window-scaled.png
    // (run with QT_SCALE_FACTOR=2 for the guide's picture of a scaled screen).
    const bool scaledOnly = argc == 3 && std::string(argv[1]) == "--scaled";
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER FIRMWARE-HEX-FILE\n"
                             "       %s --scaled OUTPUT-FOLDER\n", argv[0], argv[0]);
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[scaledOnly ? 2 : 1]).string();
    const std::string hexFile = scaledOnly ? "" : argv[2];
    // The three devices of the default lab, started before any thread is.
    probe::SimProcess sim({"--default-lab"}, [](const std::string& fault) {
        std::fprintf(stderr, "screenshots: %s\n", fault.c_str());
    });
    if (!sim.ready()) {
        std::fprintf(stderr, "the simulator did not start:\n%s\n", sim.console().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    PictureOperator op(out);

    OVDsUtilDlg dlg;
    if (!dlg.Create())
        return 1;
    dlg.Show();
    dlg.OnButtonScan();
    const bool scanned = ProcessEventsUntil(
        [&] { return dlg.GetDlgItemText(MainIds::StatusArea) == "Scan Complete!"; }, 20000);
    ProcessEventsFor(300);
    if (scaledOnly) {
        const bool saved = Step("scaled main window",
                                scanned && SaveWindowImage(dlg, out + "/main-window-scaled.png"));
        dlg.DestroyWindow();
        return saved ? 0 : 1;
    }
    bool ok = Step("main window", scanned && SaveWindowImage(dlg, out + "/main-window.png"));

    bool aboutPlain = false;
    bool about = false;
    op.OnModal(100, PictureAndCancel(out + "/about-plain.png", aboutPlain));
    op.OnModal(145, PictureAndCancel(out + "/about.png", about));
    dlg.OnSysCommand(MainIds::SysAbout);
    dlg.OnCommand(MainIds::MenuAbout);
    ok = Step("about boxes", aboutPlain && about) && ok;

    ok = Step("monitor", MonitorPictures(dlg, op, out)) && ok;
    ok = Step("parameter dialogs", ParameterDialogPictures(dlg, op, out)) && ok;
    ok = Step("get log", GetLogPictures(dlg, op, out)) && ok;
    ok = Step("firmware load", FirmwareLoadPicture(dlg, op, hexFile, out)) && ok;
    ok = Step("firmware failures", FirmwareFailurePictures(dlg, op, hexFile)) && ok;
    ok = Step("key prompt", KeyPromptPictures(dlg, op, sim, out)) && ok;
    ok = Step("configuration dialog", ConfigDialogPicture(dlg, op, out)) && ok;
    ok = Step("command time-out", TimeoutFailurePictures(dlg, op, sim)) && ok;
    ok = Step("manufacturing", ManufacturingPictures(dlg, op, sim, out)) && ok;
    dlg.DestroyWindow();
    std::printf("screenshots %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
