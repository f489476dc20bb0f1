// Renders the user guide's pictures of the fleet window, from the real
// window against a dozen simulated devices of a site, one of them answering
// from its neighbour's address so that the scan doubts it: the table after
// the scan with four devices ticked, the question Load Firmware asks before
// anything is sent, the table while the firmware goes into the ticked
// devices (their progress bars part-way) and once the load has ended.  Runs
// in a lab of twelve devices (see scripts/fleet-window-pictures.sh) and
// starts the simulator in its device namespace; the window's own buttons do
// the work, and the operator's boxes are answered and pictured by a
// scripted operator.
//
//   rv-fleet-window-pictures OUTPUT-FOLDER FIRMWARE-HEX-FILE

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "platform/gui/Snapshot.h"
#include "platform/UiThread.h"
#include "support/PictureOperator.h"
#include "support/SimProbe.h"

namespace {

constexpr int Devices = 12;
// The device that answers from the address of the one before it.
constexpr int Doubtful = 12;

const char* const Names[Devices] = {
    "Main Entrance", "Lobby",       "Loading Dock", "Server Room", "Stair A",    "Stair B",
    "Office 101",    "Office 102",  "Office 103",   "Plant Room",  "Roof Access", "Car Park Gate"};

// The simulator's arguments: the site's devices by name, four of them on
// older firmware, the last one doubtful.
std::vector<std::string> SiteArguments(const std::vector<std::string>& addresses,
                                       const std::string& firmwareFolder)
{
    std::vector<std::string> arguments{"--count", std::to_string(Devices), "--seed", "7",
                                       "--quiet", "--restart-delay", "300",
                                       "--firmware-dir", firmwareFolder};
    for (int dev = 1; dev <= Devices; ++dev) {
        arguments.push_back("--set");
        arguments.push_back(std::to_string(dev) + ":name=" + Names[dev - 1]);
    }
    for (int dev : {2, 5, 7, 8}) {
        arguments.push_back("--set");
        arguments.push_back(std::to_string(dev) + ":firmware=2.06.1");
    }
    arguments.push_back("--fault");
    arguments.push_back(std::to_string(Doubtful) +
                        ":discovery-wrong-source=" + addresses.at(Doubtful - 2));
    return arguments;
}

// Ticks the rows of the named devices through the view's model, as clicks
// on their boxes do; false when one cannot be ticked.
bool TickByName(FleetWindow& window, const std::vector<std::string>& names)
{
    QAbstractItemModel* shown = window.View().model();
    int ticked = 0;
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QModelIndex name = shown->index(row, FleetTableModel::Name);
        if (std::find(names.begin(), names.end(), name.data().toString().toStdString()) != names.end())
            ticked += shown->setData(name, Qt::Checked, Qt::CheckStateRole) ? 1 : 0;
    }
    return ticked == int(names.size());
}

// The least and the most progress of the ticked rows' bars.
std::pair<int, int> ProgressRange(FleetWindow& window)
{
    const FleetTableModel& model = window.Model();
    int least = 100;
    int most = -1;
    for (int row : model.Ticked()) {
        const int progress = model.index(row, FleetTableModel::Result)
                                 .data(FleetTableModel::ProgressRole).toInt();
        least = std::min(least, progress);
        most = std::max(most, progress);
    }
    return {least, most};
}

bool Step(const char* name, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "fleet window pictures: %s failed\n", name);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER FIRMWARE-HEX-FILE\n", argv[0]);
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    // As given: the question shows the name the file box answered.
    const std::string hexFile = argv[2];
    const std::vector<std::string> addresses = probe::labAddresses();
    if (!probe::inLab() || addresses.size() < std::size_t(Devices)) {
        std::fprintf(stderr, "fleet window pictures: needs a lab of %d devices: %s\n", Devices,
                     probe::labProblem().c_str());
        return 2;
    }
    // The site's devices, started before any thread is; they keep what they
    // receive in the working folder.
    probe::SimProcess sim(SiteArguments(addresses, std::filesystem::current_path().string()),
                          [](const std::string& fault) {
                              std::fprintf(stderr, "fleet window pictures: %s\n", fault.c_str());
                          });
    if (!sim.ready()) {
        std::fprintf(stderr, "the simulator did not start:\n%s\n", sim.console().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("Relvanta Fleet");
    PictureOperator op(out);

    FleetWindow window{FleetWindow::Settings{}};
    window.show();
    window.Scan();
    ProcessEventsFor(300);
    bool ok = Step("scan", window.Model().rowCount() == Devices);
    // The four on older firmware.
    const std::vector<std::string> chosen{"Lobby", "Stair A", "Office 101", "Office 102"};
    ok = Step("ticks", ok && TickByName(window, chosen)) && ok;
    ProcessEventsFor(200);
    ok = Step("table", ok && SaveWindowImage(window, out + "/fleet-window.png")) && ok;

    // Load Firmware: the HEX file, then the question with its size.
    op.AnswerFileBoxes({hexFile});
    op.AnswerMessageBoxes({Mb::IdYes});
    op.PictureBox("Relvanta Fleet", "fleet-window-firmware-question.png");
    window.findChild<QPushButton*>("loadFirmware")->click();
    ok = Step("firmware question", op.Pictured("fleet-window-firmware-question.png") &&
                                       window.Busy()) && ok;
    // Part-way: every bar has started and none is full.
    const bool partWay = ProcessEventsUntil(
        [&] {
            const auto [least, most] = ProgressRange(window);
            return least >= 30 && most < 100;
        },
        120000);
    ProcessEventsFor(300);
    ok = Step("load under way",
              partWay && SaveWindowImage(window, out + "/fleet-window-loading.png")) && ok;
    const bool ended = ProcessEventsUntil([&] { return !window.Busy(); }, 120000);
    ProcessEventsFor(300);
    ok = Step("load ended", ended && ProgressRange(window).first == 100 &&
                                SaveWindowImage(window, out + "/fleet-window-loaded.png")) && ok;
    std::printf("fleet window pictures %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
