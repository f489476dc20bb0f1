// Renders the main window after a scan, both about boxes, the monitor with
// its status panel filled by a simulated device, the daylight-saving dialog,
// the monitor during a firmware load (when a HEX file is given) and a
// manufacturing run (the main window with the prompt showing, and the
// success verdict) to PNG files for the documentation.  Runs in a lab beside
// the simulator (see scripts/screenshots.sh); the real main window does the
// scan, the monitor and the run, and the bench inputs go through the
// simulator's control socket when its path is given.

#include <QApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "monitor/MonitorDlg.h"
#include "core/MessageMode.h"
#include "platform/Snapshot.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"

namespace {

// Records and answers boxes like the scripted operator, and keeps a picture
// of the success verdict.
class PictureOperator : public ScriptedOperator {
public:
    explicit PictureOperator(std::string verdictPath) : verdictPath_(std::move(verdictPath)) {}

    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override
    {
        if (caption == "MANUFACTURING TESTS SUCCESSFUL!")
            verdictSaved = SaveMessageBoxImage(text, caption, flags, verdictPath_);
        return ScriptedOperator::MessageBox(owner, text, caption, flags);
    }

    bool verdictSaved = false;

private:
    std::string verdictPath_;
};

// One line to the simulator's control socket; true when it answered "ok".
bool SimControl(const std::string& socketPath, const std::string& line)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string request = line + "\n";
    ok = ok && ::write(fd, request.data(), request.size()) == ssize_t(request.size());
    std::string answer;
    char buffer[256];
    ssize_t n = 0;
    while (ok && answer.find("ok\n") == std::string::npos && answer.find("error") == std::string::npos
           && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        answer.append(buffer, std::size_t(n));
    ::close(fd);
    return ok && answer.find("ok\n") != std::string::npos;
}

// A manufacturing run of the factory-fresh device "Lobby", in Verbose
// mode, with the worker's inputs given at the prompts.
bool ManufacturingPictures(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& control,
                           const std::string& out)
{
    const ManufactureRun& run = dlg.ManufacturingTests().Run();
    for (int row = 0; row < dlg.ListGetCount(MainIds::DeviceList); ++row)
        if (dlg.ListGetText(MainIds::DeviceList, row).find("Lobby") != std::string::npos)
            dlg.SelectRow(MainIds::DeviceList, row);
    if (dlg.State().SelectedDevice.DevName != "Lobby")
        return false;
    dlg.OnCommand(MainIds::MenuVerbose);
    dlg.Click(MainIds::Manufacturing);
    const std::string prompt = "<OVDsUtilDlg::Manufacture()> Press DOOR STRIKE OPEN BUTTON!";
    bool ok = ProcessEventsUntil(
        [&] { return run.ManufactureState == 15 && dlg.GetDlgItemText(MainIds::StatusArea) == prompt; },
        30000);
    ok = ok && SaveWindowImage(dlg, out + "/manufacturing-prompt.png");
    ok = ok && SimControl(control, "press Lobby");
    ok = ok && ProcessEventsUntil([&] { return run.ManufactureState == 18; }, 10000);
    ok = ok && SimControl(control, "hold Lobby on");
    ok = ok && ProcessEventsUntil([&] { return run.ManufactureState == 0; }, 20000);
    SimControl(control, "hold Lobby off");
    ProcessEventsUntil([&] { return !dlg.DeviceScanner().IsScanning(); }, 20000);
    return ok && op.verdictSaved;
}

// The monitor on "Lobby" a few chunks into a firmware load of the given
// file; the monitor is then closed, so the load stays incomplete and the
// device does not restart.
bool FirmwareLoadPicture(OVDsUtilDlg& dlg, PictureOperator& op, const std::string& hexFile,
                         const std::string& out)
{
    for (int row = 0; row < dlg.ListGetCount(MainIds::DeviceList); ++row)
        if (dlg.ListGetText(MainIds::DeviceList, row).find("Lobby") != std::string::npos)
            dlg.SelectRow(MainIds::DeviceList, row);
    bool ok = false;
    op.OnModal(MonitorIds::Resource, [&](Dialog& d) {
        d.Show();
        ProcessEventsUntil(
            [&] {
                return !d.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !dlg.Commands().Queue().HasCommand();
            },
            5000);
        op.AnswerFileBoxes({hexFile});
        d.Click(MonitorIds::FirmwareLoad);
        int chunks = 0;
        std::string last;
        ok = ProcessEventsUntil(
            [&] {
                const std::string status = d.GetDlgItemText(MonitorIds::StatusArea);
                if (status != last && status.rfind("Sent Load Offset=", 0) == 0)
                    ++chunks;
                last = status;
                return chunks >= 4;
            },
            10000);
        ok = ok && SaveWindowImage(d, out + "/firmware-load.png");
        d.Click(Id::Cancel);
    });
    dlg.Click(MainIds::Monitor);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [SIMULATOR-CONTROL-SOCKET [FIRMWARE-HEX-FILE]]\n", argv[0]);
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    QApplication application(argc, argv);
    PictureOperator op(out + "/manufacturing-verdict.png");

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

    if (argc >= 4)
        ok = FirmwareLoadPicture(dlg, op, argv[3], out) && ok;
    if (argc >= 3)
        ok = ManufacturingPictures(dlg, op, argv[2], out) && ok;
    dlg.DestroyWindow();
    std::printf("screenshots %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
