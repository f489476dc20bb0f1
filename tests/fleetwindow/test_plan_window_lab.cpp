// Commissioning in the fleet window's grid, in the lab, against factory-
// fresh simulated devices that share one address: addresses from a first
// one, names from a pattern and new keys, applied, leave each device as
// planned with the key its record holds, and no key in anything a person
// sees; a duplicate address typed into a cell keeps Apply off until it is
// mended; an imported plan keeps a name guarded from formulas exactly; a
// grid closed in the middle loses no key, and the next command settles it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Reporter.h"
#include "fleet/Plan.h"
#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "fleetwindow/PlanTableModel.h"
#include "fleetwindow/PlanWindow.h"
#include "platform/UiThread.h"
#include "support/ProgramRun.h"
#include "support/RecordedKeys.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

class PlanWindowLab : public testing::Test {
protected:
    // `count` devices on the lab's first address, restarting quickly; the
    // fleet window has scanned them and opened its grid on them all.
    void Start(int count)
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        addresses_ = probe::labAddresses();
        ASSERT_GT(addresses_.size(), std::size_t(count));
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--share-addresses", "--addresses", probe::sharedAddress(addresses_[0], count),
            "--restart-delay", "300", "--grace", "200", "--seed", "7"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        window_ = std::make_unique<FleetWindow>(FleetWindow::Settings{});
        window_->show();
        window_->findChild<QPushButton*>("scan")->click();
        ASSERT_EQ(window_->Model().rowCount(), count);
        window_->findChild<QPushButton*>("commission")->click();
        ASSERT_NE(window_->Plan(), nullptr);
        ASSERT_EQ(Grid().rowCount(), count);
    }

    PlanWindow& Plan() { return *window_->Plan(); }
    PlanTableModel& Grid() { return Plan().Model(); }
    QPushButton* Button(const char* name) { return Plan().findChild<QPushButton*>(name); }
    void Type(const char* field, const std::string& text)
    {
        auto* edit = Plan().findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(QString::fromStdString(text));
    }
    std::string Cell(int row, int column)
    {
        return Grid().index(row, column).data().toString().toStdString();
    }
    // Every text the grid and the fleet window show, and every box.
    std::string EverythingShown()
    {
        std::string shown;
        for (const QAbstractItemModel* model :
             {static_cast<const QAbstractItemModel*>(&window_->Model()),
              static_cast<const QAbstractItemModel*>(window_->Plan() ? &Grid() : nullptr)}) {
            if (!model)
                continue;
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        shown += model->index(row, column).data(role).toString().toStdString() + "\n";
        }
        for (const auto& box : operator_.MessageBoxes())
            shown += box.text + "\n";
        for (QLabel* label : window_->findChildren<QLabel*>())
            shown += label->text().toStdString() + "\n";
        return shown;
    }

    TempWorkDir dir_;
    std::vector<std::string> addresses_;
    std::unique_ptr<probe::SimProcess> sim_;
    ScriptedOperator operator_;
    std::unique_ptr<FleetWindow> window_;
};

TEST_F(PlanWindowLab, TwentyFactoryDevicesGetAddressesNamesAndKeysOfTheirOwn)
{
    constexpr int Count = 20;
    Start(Count);
    Type("firstAddress", addresses_[1]);
    Button("fillAddresses")->click();
    Type("namePattern", "Room {n:02}");
    Button("fillNames")->click();
    Button("newKeys")->click();
    ASSERT_TRUE(Grid().Faults().empty()) << Grid().Faults().front();
    ASSERT_TRUE(Button("apply")->isEnabled());
    std::set<std::string> planned;
    for (int row = 0; row < Count; ++row) {
        EXPECT_EQ(Cell(row, PlanTableModel::Key), "new");
        planned.insert(Cell(row, PlanTableModel::Address));
    }
    EXPECT_EQ(planned.size(), std::size_t(Count));
    EXPECT_EQ(planned.count(addresses_[0]), 0u);

    // Apply asks once, with each device's changes and how many restart.
    operator_.AnswerMessageBoxes({Mb::IdYes});
    Button("apply")->click();
    ASSERT_EQ(operator_.MessageBoxes().size(), 1u);
    const std::string asked = operator_.MessageBoxes()[0].text;
    EXPECT_NE(asked.find("Key: changes (new)"), std::string::npos) << asked;
    EXPECT_NE(asked.find("20 devices restart. Apply the plan?"), std::string::npos) << asked;
    for (int row = 0; row < Count; ++row)
        EXPECT_EQ(Cell(row, PlanTableModel::Step), "done") << row;

    // Each device as planned, under the key its record holds, a key of its
    // own; none is left pending, and none is shown anywhere.
    const std::map<std::string, std::string> keys = RecordedKeys(dir_.File("OVDsDev.OVDS"));
    const std::string shown = EverythingShown();
    std::set<std::string> distinct;
    for (int dev = 1; dev <= Count; ++dev) {
        const auto state = sim_->state(std::to_string(dev));
        int row = -1;
        for (int r = 0; r < Count; ++r)
            if (Cell(r, PlanTableModel::Mac) == state.at("mac"))
                row = r;
        ASSERT_GE(row, 0) << state.at("mac");
        EXPECT_EQ(state.at("address"), Cell(row, PlanTableModel::Address));
        EXPECT_EQ(state.at("name"), Cell(row, PlanTableModel::Name));
        EXPECT_EQ(state.at("encryption"), "256");
        ASSERT_EQ(keys.count(state.at("mac")), 1u);
        EXPECT_EQ(keys.at(state.at("mac")), state.at("key"));
        EXPECT_EQ(shown.find(state.at("key")), std::string::npos);
        distinct.insert(state.at("key"));
    }
    EXPECT_EQ(distinct.size(), std::size_t(Count));
    // The grid starts over from the devices as they are now: nothing more
    // to apply.
    for (int row = 0; row < Count; ++row) {
        EXPECT_EQ(Cell(row, PlanTableModel::NameNow), Cell(row, PlanTableModel::Name));
        EXPECT_TRUE(Grid().Changes(row).empty()) << row << ": " << Grid().Changes(row).front();
    }
    Button("apply")->click();
    ASSERT_EQ(operator_.MessageBoxes().size(), 2u);
    EXPECT_EQ(operator_.MessageBoxes()[1].text, "The plan changes nothing.");
    struct stat info {};
    EXPECT_NE(stat(dir_.File("OVDsDev.Pending").c_str(), &info), 0);

    // The fleet window's table, scanned again, lists each as planned.
    Plan().close();
    ASSERT_EQ(window_->Plan(), nullptr);
    window_->findChild<QPushButton*>("scan")->click();
    ASSERT_EQ(window_->Model().rowCount(), Count);
    for (int row = 0; row < Count; ++row) {
        const DeviceRecord& device = window_->Model().Finding(row).device;
        EXPECT_EQ(device.Encryption, "256");
        EXPECT_EQ(planned.count(device.IPAddr), 1u) << device.IPAddr;
        EXPECT_EQ(device.DevName.rfind("Room ", 0), 0u) << device.DevName;
    }
}

TEST_F(PlanWindowLab, ADuplicateAddressTypedIntoACellKeepsApplyOffUntilItIsMended)
{
    Start(3);
    Type("firstAddress", addresses_[1]);
    Button("fillAddresses")->click();
    ASSERT_TRUE(Grid().Faults().empty()) << Grid().Faults().front();
    ASSERT_TRUE(Button("apply")->isEnabled());
    const std::string first = Cell(0, PlanTableModel::Address);
    const std::string second = Cell(1, PlanTableModel::Address);

    // From the keyboard: to the second row's planned address, typed over.
    auto* view = Plan().findChild<QTableView*>("plan");
    ASSERT_NE(view, nullptr);
    QApplication::setActiveWindow(&Plan());
    view->setFocus();
    view->setCurrentIndex(Grid().index(1, PlanTableModel::Address));
    QTest::keyClick(view, Qt::Key_F2);
    // The cell's editor, in the table.
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QString::fromStdString(first));
    ASSERT_EQ(editor->text().toStdString(), first);
    // Return commits the cell once the window's loop turns.
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessPendingEvents();
    ASSERT_EQ(Cell(1, PlanTableModel::Address), first);

    EXPECT_FALSE(Button("apply")->isEnabled());
    const QModelIndex cell = Grid().index(1, PlanTableModel::Address);
    EXPECT_TRUE(cell.data(Qt::BackgroundRole).isValid());
    EXPECT_NE(cell.data(Qt::ToolTipRole).toString().toStdString().find("is already in row 2"),
              std::string::npos)
        << cell.data(Qt::ToolTipRole).toString().toStdString();
    auto* faults = Plan().findChild<QListWidget*>("faults");
    ASSERT_NE(faults, nullptr);
    ASSERT_EQ(faults->count(), 1);
    EXPECT_EQ(faults->item(0)->text().toStdString(),
              "row 3: IPAddr " + first + " is already in row 2");
    // Apply pressed anyway sends nothing and asks nothing.
    Button("apply")->click();
    EXPECT_TRUE(operator_.MessageBoxes().empty());

    Grid().setData(cell, QString::fromStdString(second), Qt::EditRole);
    EXPECT_TRUE(Grid().Faults().empty());
    EXPECT_TRUE(Button("apply")->isEnabled());
    EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(faults->count(), 0);
}

TEST_F(PlanWindowLab, AnImportedPlanKeepsANameGuardedFromFormulasExactly)
{
    Start(3);
    Type("firstAddress", addresses_[1]);
    Button("fillAddresses")->click();
    std::vector<PlanRow> rows = Grid().Rows();
    rows[0].DevName = "=2+3 Door";
    rows[1].DevName = "@Gate";
    WriteFile(dir_.File("plan.csv"), WritePlanText(rows));
    // The file holds the names guarded.
    EXPECT_EQ(ReadWholeFile(dir_.File("plan.csv")).find(",=2+3 Door"), std::string::npos);

    operator_.AnswerFileBoxes({dir_.File("plan.csv"), dir_.File("again.csv")});
    Button("import")->click();
    EXPECT_EQ(Cell(0, PlanTableModel::Name), "=2+3 Door");
    EXPECT_EQ(Cell(1, PlanTableModel::Name), "@Gate");
    EXPECT_TRUE(Grid().Faults().empty()) << Grid().Faults().front();
    // Exported again, it is the same file.
    Button("export")->click();
    EXPECT_EQ(ReadWholeFile(dir_.File("again.csv")), ReadWholeFile(dir_.File("plan.csv")));
    // The fleet window closed with the grid open closes both.
    window_->close();
    EXPECT_EQ(window_->Plan(), nullptr);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(PlanWindowLab, AGridClosedInTheMiddleLosesNoKeyAndTheNextCommandSettlesIt)
{
    Start(4);
    Type("firstAddress", addresses_[1]);
    Button("fillAddresses")->click();
    Button("newKeys")->click();
    ASSERT_TRUE(Grid().Faults().empty()) << Grid().Faults().front();
    // Yes to Apply; then, once every Change has gone out and before the
    // keys are settled, the grid is closed and Yes to stopping.  (A device
    // still on the shared factory address is doubtful to every other
    // command, which would not settle its keys.)
    operator_.AnswerMessageBoxes({Mb::IdYes, Mb::IdYes});
    bool closed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closed || !window_->Plan())
            return;
        for (int row = 0; row < Grid().rowCount(); ++row) {
            const std::string step = Cell(row, PlanTableModel::Step);
            if (step.rfind("Change sent", 0) != 0 && step != "verified")
                return;
        }
        closed = true;
        Plan().close();
    });
    watch.start(5);
    Button("apply")->click();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window_->Plan() == nullptr; }, 10000));
    ASSERT_EQ(operator_.MessageBoxes().size(), 2u);
    EXPECT_EQ(operator_.MessageBoxes()[1].text.rfind("The plan is being applied. Stop and close?", 0), 0u);
    window_.reset();
    // Stopped before the keys were settled: the new keys are in custody.
    struct stat pending {};
    ASSERT_EQ(stat(dir_.File("OVDsDev.Pending").c_str(), &pending), 0);

    // The next command, the terminal's here, settles every key once the
    // devices that took their Changes have restarted: each device's record
    // holds the key it answers under.
    ASSERT_TRUE(probe::waitUntil([&] {
        for (int dev = 1; dev <= 4; ++dev)
            if (sim_->state(std::to_string(dev))["up"] != "yes")
                return false;
        return true;
    }, 20000));
    const ProgramResult status = RunProgram({Fleet, "status", "--all", "--csv"}, dir_.Path());
    EXPECT_EQ(status.exitStatus, 0) << status.out << status.err;
    const std::map<std::string, std::string> keys = RecordedKeys(dir_.File("OVDsDev.OVDS"));
    for (int dev = 1; dev <= 4; ++dev) {
        const auto state = sim_->state(std::to_string(dev));
        const std::string answersUnder = state.at("encryption") == "256" ? state.at("key") : "";
        ASSERT_EQ(keys.count(state.at("mac")), 1u) << state.at("mac");
        EXPECT_EQ(keys.at(state.at("mac")), answersUnder) << state.at("mac");
    }
    struct stat info {};
    EXPECT_NE(stat(dir_.File("OVDsDev.Pending").c_str(), &info), 0);
}

}  // namespace
