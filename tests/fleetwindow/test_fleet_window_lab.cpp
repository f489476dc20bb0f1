// The fleet window in the lab, driven through its own controls: forty
// devices found and listed; three ticked get the firmware byte for byte and
// no other device gets a command; a stop or a close in the middle of a load
// leaves each row as relvanta-fleet reports its device; a doubtful device
// cannot be ticked until the switch is on; the export holds the records of
// `relvanta-fleet scan --csv`.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fleet/DeviceRun.h"
#include "fleet/RunRecords.h"
#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "platform/UiThread.h"
#include "support/HeldPort.h"
#include "support/HexImage.h"
#include "support/PacketCapture.h"
#include "support/ProgramRun.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;
constexpr int Devices = 40;
constexpr int CommandPort = 59999;
// Device 40 answers from device 39's address: the scan doubts it.
constexpr int Doubtful = 40;

class FleetWindowLab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        // The same tests run on Wayland and on X11 too, and on a screen
        // scaled by two: the platform and the scale must be the ones named.
        if (const char* platform = std::getenv("RV_EXPECT_PLATFORM")) {
            ASSERT_EQ(QGuiApplication::platformName().toStdString(), platform);
        }
        addresses_ = probe::labAddresses();
        ASSERT_GE(addresses_.size(), std::size_t(Devices));
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--count", std::to_string(Devices), "--seed", "9", "--quiet", "--restart-delay", "300",
            "--firmware-dir", dir_.Path(), "--fault",
            std::to_string(Doubtful) + ":discovery-wrong-source=" + Address(Doubtful - 1)});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    void Open(int jobs = 256)
    {
        FleetWindow::Settings settings;
        settings.jobs = jobs;
        window_ = std::make_unique<FleetWindow>(std::move(settings));
        window_->show();
        if (const char* scale = std::getenv("QT_SCALE_FACTOR")) {
            EXPECT_EQ(window_->devicePixelRatioF(), std::atof(scale));
        }
    }

    QPushButton* Button(const char* name) { return window_->findChild<QPushButton*>(name); }

    // Presses the button and waits until the scan or run it began has ended.
    testing::AssertionResult PressAndWait(const char* name, int milliseconds = 120000)
    {
        QPushButton* button = Button(name);
        if (!button || !button->isEnabled())
            return testing::AssertionFailure() << name << " cannot be pressed";
        button->click();
        if (ProcessEventsUntil([&] { return !window_->Busy(); }, milliseconds))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << name << ": still busy after " << milliseconds << " ms";
    }

    std::string Address(int dev) const { return addresses_.at(std::size_t(dev - 1)); }

    // The model's row of the device at that address.
    int RowOf(int dev)
    {
        const FleetTableModel& model = window_->Model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.Finding(row).device.IPAddr == Address(dev) &&
                model.Finding(row).device.MacAddr == sim_->state(std::to_string(dev))["mac"])
                return row;
        return -1;
    }

    std::string Cell(int row, int column)
    {
        return window_->Model().index(row, column).data().toString().toStdString();
    }

    // Ticks the device's row as a click on its box does, through the view's
    // model; true when the box took the tick.
    bool Tick(int dev, bool ticked = true)
    {
        QAbstractItemModel* shown = window_->View().model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            const QModelIndex name = shown->index(row, FleetTableModel::Name);
            const auto proxy = static_cast<QSortFilterProxyModel*>(shown);
            if (proxy->mapToSource(name).row() == RowOf(dev))
                return (shown->flags(name) & Qt::ItemIsUserCheckable) &&
                       shown->setData(name, ticked ? Qt::Checked : Qt::Unchecked,
                                      Qt::CheckStateRole) &&
                       name.data(Qt::CheckStateRole).toInt() == (ticked ? Qt::Checked : Qt::Unchecked);
        }
        return false;
    }

    std::string Received(int dev) { return ReadWholeFile(sim_->state(std::to_string(dev))["firmware-file"]); }

    std::vector<std::string> addresses_;
    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<FleetWindow> window_;
    ScriptedOperator operator_;
};

TEST_F(FleetWindowLab, FortyAreListedAndThreeTickedGetTheFirmwareByteForByteAndNoOtherDeviceAnything)
{
    Open();
    ASSERT_TRUE(PressAndWait("scan"));
    ASSERT_EQ(window_->Model().rowCount(), Devices);
    ASSERT_EQ(window_->View().model()->rowCount(), Devices);
    for (int dev = 1; dev <= Devices; ++dev) {
        const int row = RowOf(dev);
        ASSERT_GE(row, 0) << "device " << dev << " is not listed";
        EXPECT_EQ(Cell(row, FleetTableModel::Name), sim_->state(std::to_string(dev))["name"]);
    }
    // Sorted by address as addresses: .2 before .10.
    const QAbstractItemModel& shown = *window_->View().model();
    for (int row = 1; row < shown.rowCount(); ++row)
        EXPECT_LE(shown.index(row - 1, FleetTableModel::Address).data(FleetTableModel::SortRole).toULongLong(),
                  shown.index(row, FleetTableModel::Address).data(FleetTableModel::SortRole).toULongLong());

    const std::string image = heximage::Realistic(6 * 1024);
    WriteFile(dir_.File("door.Hex"), image);
    const std::vector<int> ticked{3, 17, 31};
    for (int dev : ticked)
        ASSERT_TRUE(Tick(dev)) << dev;
    operator_.AnswerFileBoxes({dir_.File("door.Hex")});
    operator_.AnswerMessageBoxes({Mb::IdYes});
    probe::PacketCapture capture(probe::labVariable("LAB_WS_NS"), probe::labVariable("LAB_WS_LINK"),
                                 CommandPort);
    ASSERT_TRUE(capture.valid()) << capture.console();
    ASSERT_TRUE(PressAndWait("loadFirmware"));
    const std::vector<probe::CapturedDatagram> datagrams = capture.stop();

    // The size was shown before anything went out.
    ASSERT_EQ(operator_.MessageBoxes().size(), 1u);
    const std::string asked = operator_.MessageBoxes()[0].text;
    EXPECT_NE(asked.find(std::to_string(heximage::SentStream(image).size()) + " bytes) into 3 devices?"),
              std::string::npos) << asked;

    std::set<std::string> ours;
    for (int dev : ticked) {
        ours.insert(Address(dev));
        const int row = RowOf(dev);
        EXPECT_EQ(Cell(row, FleetTableModel::Result).rfind("loaded", 0), 0u) << Cell(row, FleetTableModel::Result);
        EXPECT_EQ(window_->Model().index(row, FleetTableModel::Result)
                      .data(FleetTableModel::ProgressRole).toInt(), 100) << dev;
        EXPECT_TRUE(heximage::SameStream(Received(dev), heximage::SentStream(image))) << dev;
    }
    for (int dev = 1; dev <= Devices; ++dev) {
        if (ours.count(Address(dev)) == 0) {
            EXPECT_EQ(sim_->state(std::to_string(dev))["firmware-file"], "") << dev;
            EXPECT_EQ(Cell(RowOf(dev), FleetTableModel::Result), "") << dev;
        }
    }
    std::set<std::string> reached;
    for (const probe::CapturedDatagram& datagram : datagrams)
        reached.insert(datagram.to == probe::labVariable("LAB_WS_ADDR") ? datagram.from : datagram.to);
    EXPECT_FALSE(reached.empty());
    for (const std::string& address : reached)
        EXPECT_EQ(ours.count(address), 1u) << "a command datagram to or from " << address;
    EXPECT_NE(window_->findChild<QWidget*>("runLine")->property("text").toString().toStdString()
                  .find("firmware: 3 loaded, 0 failed"), std::string::npos);
}

TEST_F(FleetWindowLab, AStopOrACloseInTheMiddleOfALoadLeavesEachRowAsTheTerminalProgramReportsIt)
{
    // Two loads at a time: of five devices, some are loading when the stop
    // comes and some have not started.
    Open(2);
    ASSERT_TRUE(PressAndWait("scan"));
    const std::string image = heximage::Realistic(48 * 1024);
    WriteFile(dir_.File("big.Hex"), image);
    struct Case {
        const char* how;
        bool byClosing;
        std::vector<int> ticked;
    };
    for (const Case& c : {Case{"Stop pressed", false, {1, 2, 3, 4, 5}},
                          Case{"the window closed", true, {6, 7, 8, 9, 10}}}) {
        SCOPED_TRACE(c.how);
        const std::vector<int>& ticked = c.ticked;
        window_->TickNone();
        for (int dev : ticked)
            ASSERT_TRUE(Tick(dev));
        operator_.AnswerFileBoxes({dir_.File("big.Hex")});
        operator_.AnswerMessageBoxes({Mb::IdYes});
        Button("loadFirmware")->click();
        ASSERT_TRUE(window_->Busy());
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return sim_->state(std::to_string(ticked[0]))["firmware-bytes"] != "0" ||
                       sim_->state(std::to_string(ticked[1]))["firmware-bytes"] != "0";
            },
            60000));
        if (c.byClosing) {
            // Asked first: No keeps the run going, Yes stops it and closes.
            operator_.AnswerMessageBoxes({Mb::IdNo, Mb::IdYes});
            window_->close();
            ProcessEventsFor(100);
            EXPECT_TRUE(window_->isVisible());
            EXPECT_TRUE(window_->Busy());
            window_->close();
            ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Busy(); }, 20000));
            EXPECT_FALSE(window_->isVisible());
            const auto& boxes = operator_.MessageBoxes();
            ASSERT_GE(boxes.size(), 2u);
            EXPECT_EQ(boxes[boxes.size() - 1].text, "A run is working 5 devices. Stop it and close?");
        } else {
            Button("stop")->click();
            ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Busy(); }, 20000));
        }
        const DeviceRun* run = window_->LastRun();
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->Interrupted());
        // The records relvanta-fleet --csv would write for this run: each
        // row's result says what its record says.
        const FleetRecords records = RunRecords(*run, dir_.File("big.Hex"), {});
        std::set<std::string> results;
        for (std::size_t position = 0; position < ticked.size(); ++position) {
            const std::string result = records.sheet.rows[position][3];
            const std::string cell = Cell(RowOf(ticked[position]), FleetTableModel::Result);
            results.insert(result);
            if (result == "stopped" || result == "not started")
                EXPECT_EQ(cell, result) << ticked[position];
            else
                EXPECT_EQ(cell.rfind("loaded", 0), 0u) << ticked[position] << " " << result << ": " << cell;
        }
        EXPECT_EQ(results.count("stopped"), 1u);
        EXPECT_EQ(results.count("not started"), 1u);
    }
}

TEST_F(FleetWindowLab, ADoubtfulDeviceCannotBeTickedUntilTheSwitchIsOn)
{
    Open();
    ASSERT_TRUE(PressAndWait("scan"));
    const int doubtful = RowOf(Doubtful);
    ASSERT_GE(doubtful, 0);
    EXPECT_EQ(Cell(doubtful, FleetTableModel::Problems).rfind("doubtful: answered from " + Address(Doubtful - 1), 0), 0u)
        << Cell(doubtful, FleetTableModel::Problems);
    EXPECT_FALSE(Tick(Doubtful));
    // Tick All passes it over.
    Button("tickAll")->click();
    EXPECT_EQ(window_->Model().Ticked().size(), std::size_t(Devices - 1));
    EXPECT_EQ(window_->Model().index(doubtful, FleetTableModel::Name).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
    Button("tickNone")->click();
    EXPECT_TRUE(window_->Model().Ticked().empty());

    auto* work = window_->findChild<QCheckBox*>("workDoubtful");
    ASSERT_NE(work, nullptr);
    // The switch asks first; No leaves it off.
    operator_.AnswerMessageBoxes({Mb::IdNo, Mb::IdYes});
    work->click();
    EXPECT_FALSE(work->isChecked());
    EXPECT_FALSE(Tick(Doubtful));
    work->click();
    EXPECT_TRUE(work->isChecked());
    EXPECT_TRUE(Tick(Doubtful));
    ASSERT_EQ(operator_.MessageBoxes().size(), 2u);
    EXPECT_NE(operator_.MessageBoxes()[0].text.find("Doubtful devices"), std::string::npos);
    // Off again, its tick goes.
    work->click();
    EXPECT_TRUE(window_->Model().Ticked().empty());
}

TEST_F(FleetWindowLab, EverythingIsDoneFromTheKeyboard)
{
    Open();
    // Keys reach the active window.  On X11 without a window manager it
    // becomes active when it asks; a headless compositor gives no window
    // the keyboard, so there Qt is told which window has it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    if (!ProcessEventsUntil([&] { return window_->isActiveWindow(); }, 2000))
        QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(window_->isActiveWindow());
    // F5 scans.
    QTest::keyClick(window_.get(), Qt::Key_F5);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Busy(); }, 60000));
    ASSERT_EQ(window_->Model().rowCount(), Devices);

    // Ctrl+F to the filter; the text leaves one device in the table.
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    QWidget* filter = window_->findChild<QWidget*>("filter");
    ASSERT_EQ(QApplication::focusWidget(), filter);
    const std::string mac = sim_->state("7")["mac"];
    QTest::keyClicks(filter, QString::fromStdString(mac));
    ASSERT_EQ(window_->View().model()->rowCount(), 1);
    // Tab to the table; Down to the row, Space ticks it.
    QWidget* table = &window_->View();
    for (int i = 0; i < 12 && QApplication::focusWidget() != table; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table);
    // Space ticks the current row whichever of its cells is current.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Right);
    ASSERT_NE(window_->View().currentIndex().column(), int(FleetTableModel::Name));
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_EQ(window_->Model().Ticked(), std::vector<int>{RowOf(7)});

    // Alt+T asks the status; its columns fill.
    // A mnemonic presses its button as a click does, a moment later.
    QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window_->Busy(); }, 2000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Busy(); }, 60000));
    EXPECT_EQ(Cell(RowOf(7), FleetTableModel::Result).rfind("answered", 0), 0u)
        << Cell(RowOf(7), FleetTableModel::Result);
    EXPECT_EQ(Cell(RowOf(7), FleetTableModel::FirstStatus), sim_->state("7")["name"]);

    // Alt+D asks before doubtful devices may be worked; Alt+N unticks all.
    operator_.AnswerMessageBoxes({Mb::IdYes});
    QTest::keyClick(window_.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(ProcessEventsUntil([&] { return window_->Model().WorkDoubtful(); }, 2000));
    QTest::keyClick(window_.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(ProcessEventsUntil([&] { return window_->Model().Ticked().empty(); }, 2000));
    // Alt+M opens the columns' menu, where a hidden column is shown.
    EXPECT_TRUE(window_->View().isColumnHidden(FleetTableModel::Serial));
    auto* columns = window_->findChild<QMenu*>("columnMenu");
    ASSERT_NE(columns, nullptr);
    QTimer::singleShot(200, [&] {
        for (QAction* action : columns->actions())
            if (action->text() == "Serial Number")
                columns->setActiveAction(action);
        QTest::keyClick(columns, Qt::Key_Return);
    });
    QTest::keyClick(window_.get(), Qt::Key_M, Qt::AltModifier);
    ProcessEventsUntil([&] { return !window_->View().isColumnHidden(FleetTableModel::Serial); }, 5000);
    EXPECT_FALSE(window_->View().isColumnHidden(FleetTableModel::Serial));
}

TEST_F(FleetWindowLab, AScanThatCannotRunSaysWhyAndLeavesNoDeviceToWork)
{
    Open();
    ASSERT_TRUE(PressAndWait("scan"));
    ASSERT_EQ(window_->Model().rowCount(), Devices);
    {
        HeldPort held(10004);
        ASSERT_TRUE(held.Bound());
        ASSERT_TRUE(PressAndWait("scan"));
    }
    ASSERT_EQ(operator_.MessageBoxes().size(), 1u);
    EXPECT_EQ(operator_.MessageBoxes()[0].text.rfind("The scan could not run: ", 0), 0u)
        << operator_.MessageBoxes()[0].text;
    // The rows the jobs would address are gone with the station's table.
    EXPECT_EQ(window_->Model().rowCount(), 0);
    EXPECT_FALSE(Button("status")->isEnabled());
    ASSERT_TRUE(PressAndWait("scan"));
    EXPECT_EQ(window_->Model().rowCount(), Devices);
}

TEST_F(FleetWindowLab, TheExportHoldsTheRecordsOfTheTerminalScan)
{
    Open();
    ASSERT_TRUE(PressAndWait("scan"));
    ASSERT_EQ(window_->Model().rowCount(), Devices);
    operator_.AnswerFileBoxes({dir_.File("devices.csv"), dir_.File("devices.json")});
    Button("export")->click();
    Button("export")->click();
    window_.reset();

    const ProgramResult csv = RunProgram({Fleet, "scan", "--csv"}, dir_.Path());
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(ReadWholeFile(dir_.File("devices.csv")), csv.out);
    const ProgramResult json = RunProgram({Fleet, "scan", "--json"}, dir_.Path());
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(ReadWholeFile(dir_.File("devices.json")), json.out);
}

}  // namespace
