// The fleet window's table: addresses sort as addresses, the filter finds a
// text in any column, a doubtful device cannot be ticked until doubtful
// devices may be worked, texts from the network are shown escaped, and the
// run's line counts the devices and the time left.

#include <gtest/gtest.h>

#include <QSortFilterProxyModel>

#include <string>
#include <vector>

#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/WindowRunView.h"

namespace {

ScanFinding Finding(const std::string& name, const std::string& address, bool doubtful = false)
{
    ScanFinding finding;
    finding.device.DevName = name;
    finding.device.IPAddr = address;
    finding.device.MacAddr = "02:52:56:00:00:01";
    if (doubtful) {
        finding.problems = {"answered from 10.0.0.7"};
        finding.doubts = finding.problems;
    }
    return finding;
}

// Reads the display text of every row in one column, in the order of the model passed in, so a
// proxy yields its sorted and filtered order.
std::vector<std::string> Column(const QAbstractItemModel& model, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.push_back(model.index(row, column).data().toString().toStdString());
    return texts;
}

TEST(FleetTableModel, AddressesSortAsAddressesAndTheFilterFindsAnyColumn)
{
    FleetTableModel model;
    model.SetDevices({Finding("Door b", "10.0.0.10"), Finding("Door a", "10.0.0.9"),
                      Finding("Lobby", "10.0.0.100"), Finding("Odd", "not an address"),
                      Finding("Gate", "9.255.255.255")},
                     {});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // The proxy compares the model's SortRole values, not the shown text, so addresses compare as
    // numbers.
    proxy.setSortRole(FleetTableModel::SortRole);
    // Column -1 makes the filter match a row when any of its columns holds the text.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.sort(FleetTableModel::Address);
    EXPECT_EQ(Column(proxy, FleetTableModel::Address),
              (std::vector<std::string>{"9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.100",
                                        "not an address"}));
    proxy.sort(FleetTableModel::Name, Qt::DescendingOrder);
    EXPECT_EQ(Column(proxy, FleetTableModel::Name),
              (std::vector<std::string>{"Odd", "Lobby", "Gate", "Door b", "Door a"}));

    struct Case {
        const char* filter;
        std::vector<std::string> names;
    } cases[] = {
        {"door", {"Door b", "Door a"}},
        {"10.0.0.1", {"Lobby", "Door b"}},
        {"02:52:56", {"Odd", "Lobby", "Gate", "Door b", "Door a"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        proxy.setFilterFixedString(c.filter);
        EXPECT_EQ(Column(proxy, FleetTableModel::Name), c.names) << c.filter;
    }
}

TEST(FleetTableModel, ADoubtfulDeviceIsTickedOnlyWhileDoubtfulDevicesMayBeWorked)
{
    FleetTableModel model;
    model.SetDevices({Finding("Sound", "10.0.0.1"), Finding("Doubted", "10.0.0.2", true)}, {});
    const QModelIndex sound = model.index(0, FleetTableModel::Name);
    const QModelIndex doubted = model.index(1, FleetTableModel::Name);
    EXPECT_TRUE(model.flags(sound) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(doubted) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(doubted, Qt::Checked, Qt::CheckStateRole));
    // Ticking both rows at once passes over the doubtful row without failing, so only row 0 ends
    // up ticked.
    model.SetTicked({0, 1}, true);
    EXPECT_EQ(model.Ticked(), std::vector<int>{0});
    EXPECT_EQ(model.index(1, FleetTableModel::Problems).data().toString().toStdString(),
              "doubtful: answered from 10.0.0.7");

    model.SetWorkDoubtful(true);
    EXPECT_TRUE(model.flags(doubted) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.setData(doubted, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.Ticked(), (std::vector<int>{0, 1}));
    // Turning the switch off also takes away a tick the doubtful row already had, not just future
    // ticks.
    model.SetWorkDoubtful(false);
    EXPECT_EQ(model.Ticked(), std::vector<int>{0});
    // A new scan forgets every tick.
    model.SetDevices({Finding("Sound", "10.0.0.1")}, {});
    EXPECT_TRUE(model.Ticked().empty());
}

TEST(FleetTableModel, TextsFromTheNetworkAreShownEscaped)
{
    FleetTableModel model;
    model.SetDevices({Finding("Door\x1b[2J\nX", "10.0.0.1")}, {"eth\x07"});
    const std::string name = model.index(0, FleetTableModel::Name).data().toString().toStdString();
    EXPECT_EQ(name.find('\x1b'), std::string::npos) << name;
    EXPECT_EQ(name.find('\n'), std::string::npos) << name;
    // rfind with position 0 is a prefix test: escaping the control bytes must leave the leading
    // "Door" untouched.
    EXPECT_EQ(name.rfind("Door", 0), 0u);
    const std::string adapter = model.index(0, FleetTableModel::Adapter).data().toString().toStdString();
    EXPECT_EQ(adapter.find('\x07'), std::string::npos) << adapter;
}

TEST(RunLine, CountsTheDevicesAndTellsTheTimeLeft)
{
    struct Case {
        DeviceJob::Task task;
        RunCount count;
        bool ended;
        const char* line;
    } cases[] = {
        {DeviceJob::Task::Firmware, {1, 1, 0, 2, 6, 0.25, 30}, false,
         "firmware: 1 loaded, 1 failed, 2 running, 6 waiting, about 1 min 30 s left"},
        // Too early to tell the time left.
        {DeviceJob::Task::Status, {0, 0, 0, 5, 5, 0, 0.5}, false,
         "status: 0 answered, 0 failed, 5 running, 5 waiting"},
        {DeviceJob::Task::SetTime, {9, 0, 0, 1, 0, 0.9, 9}, false,
         "set-time: 9 set, 0 failed, 1 running, 0 waiting, about 1 s left"},
        {DeviceJob::Task::Firmware, {2, 0, 1, 0, 3, 0.5, 10}, true,
         "firmware: 2 loaded, 0 failed, 1 stopped, 3 not started"},
        {DeviceJob::Task::GetLog, {4, 1, 0, 0, 0, 1, 3}, true, "get-log: 4 saved, 1 failed"},
    };
    // Read from the cases, the count gives done, failed, stopped, running, waiting, the fraction
    // done and the seconds elapsed. At a fraction of 0.25 after 30 s, the whole run takes 120 s,
    // so 90 s are left ("1 min 30 s"). At 0.9 after 9 s, 1 s is left. A zero fraction gives no
    // estimate. Once the run has ended, waiting devices read as "not started", and zero stopped or
    // waiting counts are dropped.
    for (const Case& c : cases)
        EXPECT_EQ(RunLine(c.task, c.count, c.ended), c.line);
}

}  // namespace
