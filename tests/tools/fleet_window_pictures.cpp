// Renders the user guide's pictures of the fleet window, from the real
// window against simulated devices, in one of two labs.
//
// A site: a dozen named devices, one of them answering from its
// neighbour's address so that the scan doubts it: the table after the scan
// with four devices ticked, the question Load Firmware asks before anything
// is sent, the table while the firmware goes into the ticked devices (their
// progress bars part-way) and once the load has ended.  Runs in a lab of
// twelve devices.
//
// A commissioning: a dozen factory-fresh devices sharing one address,
// commissioned in the grid: the grid after Fill Addresses, Fill Names and
// New Keys with one address made a duplicate (its cell marked, the Faults
// list filled), the question Apply asks, the grid while the Changes are
// out and once the plan is applied.  Runs in a lab of fourteen devices: the
// shared address and the ones the plan gives.  No key is ever on screen:
// every text the windows and boxes show is checked against the keys the
// devices end up with.
//
// Both start the simulator in the lab's device namespace (see
// scripts/fleet-window-pictures.sh); the windows' own buttons do the work,
// and the operator's boxes are answered and pictured by a scripted
// operator.
//
//   rv-fleet-window-pictures site OUTPUT-FOLDER FIRMWARE-HEX-FILE
//   rv-fleet-window-pictures commissioning OUTPUT-FOLDER

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "fleetwindow/PlanTableModel.h"
#include "fleetwindow/PlanWindow.h"
#include "platform/gui/Snapshot.h"
#include "platform/UiThread.h"
#include "support/PictureOperator.h"
#include "support/SimProbe.h"

namespace {

constexpr int Devices = 12;
// The device that answers from the address of the one before it.
constexpr int Doubtful = 12;
// The commissioning's lab: the shared factory address and room to spare
// for the plan's addresses.
constexpr int CommissioningLab = 14;

const char* const Names[Devices] = {
    "Main Entrance", "Lobby",       "Loading Dock", "Server Room", "Stair A",    "Stair B",
    "Office 101",    "Office 102",  "Office 103",   "Plant Room",  "Roof Access", "Car Park Gate"};

constexpr const char* PlanCaption = "Relvanta Fleet: Commissioning";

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

// The simulator's arguments: factory-fresh devices, every one on the
// lab's first address, restarting quickly after their Change.
std::vector<std::string> FactoryArguments(const std::vector<std::string>& addresses)
{
    std::string shared;
    for (int dev = 1; dev <= Devices; ++dev)
        shared += addresses.at(0) + " ";
    return {"--share-addresses", "--addresses", shared, "--restart-delay", "300",
            "--grace", "200", "--seed", "7", "--quiet"};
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

// Reports the simulator's failures as they come.
void SimFault(const std::string& fault)
{
    std::fprintf(stderr, "fleet window pictures: %s\n", fault.c_str());
}

// The site: a scan, four devices ticked and firmware loaded into them.
// `hexFile` as given: the question shows the name the file box answered.
bool SitePictures(const std::string& out, const std::string& hexFile, PictureOperator& op)
{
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
    return ok;
}

// The grid of a plan window and what it is made of.
class Grid {
public:
    explicit Grid(PlanWindow& window) : window_(window) {}

    PlanTableModel& Model() { return window_.Model(); }
    QPushButton* Button(const char* name) { return window_.findChild<QPushButton*>(name); }
    void Type(const char* field, const std::string& text)
    {
        window_.findChild<QLineEdit*>(field)->setText(QString::fromStdString(text));
    }
    std::string Cell(int row, int column)
    {
        return Model().index(row, column).data().toString().toStdString();
    }
    // Large enough to show every row and every column whole, the Step
    // column included, as a person would drag it.
    void ShowWhole()
    {
        auto* view = window_.findChild<QTableView*>("plan");
        view->resizeColumnsToContents();
        // The Step column wide enough for the longest step it will show.
        const int step = view->fontMetrics().horizontalAdvance("Change sent, restarting") +
                         view->fontMetrics().averageCharWidth() * 2;
        view->setColumnWidth(PlanTableModel::Step,
                             std::max(view->columnWidth(PlanTableModel::Step), step));
        ProcessEventsFor(100);
        const int wider = view->horizontalHeader()->length() - view->viewport()->width();
        const int taller = view->verticalHeader()->length() - view->viewport()->height();
        window_.resize(window_.width() + std::max(wider, 0) + 4,
                       window_.height() + std::max(taller, 0) + 4);
        ProcessEventsFor(100);
    }
    // Every text the grid's window shows: its cells and their reasons, its
    // fields, its labels and its Faults list.
    std::string Shown()
    {
        std::string shown;
        for (int row = 0; row < Model().rowCount(); ++row)
            for (int column = 0; column < Model().columnCount(); ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    shown += Model().index(row, column).data(role).toString().toStdString() + "\n";
        for (QLineEdit* edit : window_.findChildren<QLineEdit*>())
            shown += edit->text().toStdString() + "\n";
        for (QLabel* label : window_.findChildren<QLabel*>())
            shown += label->text().toStdString() + "\n";
        auto* faults = window_.findChild<QListWidget*>("faults");
        for (int item = 0; item < faults->count(); ++item)
            shown += faults->item(item)->text().toStdString() + "\n";
        return shown;
    }

private:
    PlanWindow& window_;
};

// The commissioning: factory devices planned in the grid, one address
// made a duplicate and mended again, and the plan applied.
bool CommissioningPictures(const std::string& out, const std::vector<std::string>& addresses,
                           probe::SimProcess& sim, PictureOperator& op)
{
    FleetWindow window{FleetWindow::Settings{}};
    window.show();
    window.Scan();
    ProcessEventsFor(300);
    bool ok = Step("scan", window.Model().rowCount() == Devices);
    window.findChild<QPushButton*>("commission")->click();
    if (!Step("grid", ok && window.Plan() && window.Plan()->Model().rowCount() == Devices))
        return false;
    PlanWindow& plan = *window.Plan();
    Grid grid(plan);
    grid.Type("firstAddress", addresses.at(1));
    grid.Button("fillAddresses")->click();
    grid.Type("namePattern", "North Wing {n:02}");
    grid.Button("fillNames")->click();
    grid.Button("newKeys")->click();
    ok = Step("filled", grid.Model().Faults().empty()) && ok;

    // The fifth device planned on the fourth one's address: its cell is
    // marked and the Faults list says why.
    constexpr int Duplicate = 4;
    const QModelIndex cell = grid.Model().index(Duplicate, PlanTableModel::Address);
    const std::string own = grid.Cell(Duplicate, PlanTableModel::Address);
    grid.Model().setData(cell, QString::fromStdString(grid.Cell(Duplicate - 1, PlanTableModel::Address)),
                         Qt::EditRole);
    grid.ShowWhole();
    ok = Step("duplicate", grid.Model().Faults().size() == 1 &&
                               cell.data(Qt::BackgroundRole).isValid() &&
                               !grid.Button("apply")->isEnabled()) && ok;
    ok = Step("grid picture",
              SaveWindowImage(plan, out + "/fleet-window-commissioning.png")) && ok;
    grid.Model().setData(cell, QString::fromStdString(own), Qt::EditRole);
    ok = Step("mended", grid.Model().Faults().empty() && grid.Button("apply")->isEnabled()) && ok;

    // Apply: the question, then the grid while the Changes are out.
    op.AnswerMessageBoxes({Mb::IdYes});
    op.PictureBox(PlanCaption, "fleet-window-commissioning-question.png");
    bool tried = false;
    bool pictured = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (tried)
            return;
        int sent = 0;
        for (int row = 0; row < Devices; ++row)
            sent += grid.Cell(row, PlanTableModel::Step).rfind("Change sent", 0) == 0 ? 1 : 0;
        if (sent == Devices) {
            tried = true;
            pictured = SaveWindowImage(plan, out + "/fleet-window-commissioning-applying.png");
        }
    });
    watch.start(5);
    grid.Button("apply")->click();
    watch.stop();
    ok = Step("question", op.Pictured("fleet-window-commissioning-question.png") &&
                              op.MessageBoxes().size() == 1) && ok;
    ok = Step("applying", pictured) && ok;
    int done = 0;
    for (int row = 0; row < Devices; ++row)
        done += grid.Cell(row, PlanTableModel::Step) == "done" ? 1 : 0;
    ProcessEventsFor(300);
    ok = Step("applied", done == Devices &&
                             SaveWindowImage(plan, out + "/fleet-window-commissioned.png")) && ok;

    // Each device as planned, and its key nowhere on screen.
    std::string shown = grid.Shown();
    for (const auto& box : op.MessageBoxes())
        shown += box.text + "\n";
    std::set<std::string> keys;
    for (int dev = 1; dev <= Devices; ++dev) {
        const auto state = sim.state(std::to_string(dev));
        int row = 0;
        while (row < Devices && grid.Cell(row, PlanTableModel::Mac) != state.at("mac"))
            ++row;
        ok = Step("as planned", row < Devices &&
                                    state.at("address") == grid.Cell(row, PlanTableModel::Address) &&
                                    state.at("name") == grid.Cell(row, PlanTableModel::Name) &&
                                    state.at("encryption") == "256" && !state.at("key").empty()) &&
             ok;
        keys.insert(state.at("key"));
        ok = Step("no key shown", shown.find(state.at("key")) == std::string::npos) && ok;
    }
    ok = Step("a key of each device's own", keys.size() == std::size_t(Devices)) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "site" && argc == 4) || (mode == "commissioning" && argc == 3))) {
        std::fprintf(stderr,
                     "usage: %s site OUTPUT-FOLDER FIRMWARE-HEX-FILE\n"
                     "       %s commissioning OUTPUT-FOLDER\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[2]).string();
    const int needed = mode == "site" ? Devices : CommissioningLab;
    const std::vector<std::string> addresses = probe::labAddresses();
    if (!probe::inLab() || addresses.size() < std::size_t(needed)) {
        std::fprintf(stderr, "fleet window pictures: needs a lab of %d devices: %s\n", needed,
                     probe::labProblem().c_str());
        return 2;
    }
    // The devices, started before any thread is; the site's keep what they
    // receive in the working folder.
    probe::SimProcess sim(mode == "site"
                              ? SiteArguments(addresses, std::filesystem::current_path().string())
                              : FactoryArguments(addresses),
                          SimFault);
    if (!sim.ready()) {
        std::fprintf(stderr, "the simulator did not start:\n%s\n", sim.console().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("Relvanta Fleet");
    PictureOperator op(out);
    const bool ok = mode == "site" ? SitePictures(out, argv[3], op)
                                   : CommissioningPictures(out, addresses, sim, op);
    std::printf("fleet window pictures (%s) %s in %s\n", mode.c_str(), ok ? "written" : "FAILED",
                out.c_str());
    return ok ? 0 : 1;
}
