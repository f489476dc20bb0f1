// The commissioning grid's model: each fault of the plan check marks the
// cell it names, with its reason; a key is never shown, in a cell or in the
// changes; a planned value counts as a change by what it means.

#include <gtest/gtest.h>

#include <QFont>

#include <string>
#include <vector>

#include "fleetwindow/PlanTableModel.h"

namespace {

// Sixty-four hex digits, so it passes as a real key; the second test searches every shown text for
// this exact string.
const std::string Key(64, 'a');

// The device's encryption is off, so a planned "256" shows as a change from "off", and its serial
// is "RV" followed by the name.
DeviceRecord Device(const std::string& mac, const std::string& name)
{
    DeviceRecord device;
    device.MacAddr = mac;
    device.SerialNum = "RV" + name;
    device.DevName = name;
    device.IPAddr = "10.0.0.1";
    device.SubnetMask = "255.255.255.0";
    device.Gateway = "10.0.0.254";
    device.DHCP = "Disable";
    device.CMDPort = "59999";
    device.Encryption = "off";
    return device;
}

// A two-row grid whose check records each rows vector it is handed and answers with whatever
// `faults` holds at that moment, so a test sets `faults` before the edit that should report them.
struct Grid {
    std::vector<std::string> faults;
    std::vector<std::vector<PlanRow>> checked;
    // Members are built in declaration order, so `faults` and `checked` exist before `model`,
    // whose check captures `this` and uses both.
    PlanTableModel model{[this](const std::vector<PlanRow>& rows) {
        checked.push_back(rows);
        return faults;
    }};

    Grid()
    {
        const std::vector<DeviceRecord> devices{Device("02:00:00:00:00:01", "A"),
                                                Device("02:00:00:00:00:02", "B")};
        // The plan starts from each device's own values, so a name left as "A" in the third test
        // is no change.
        model.SetPlan(devices, {PlanRowOf(devices[0]), PlanRowOf(devices[1])});
    }
    QVariant Data(int row, int column, int role) { return model.index(row, column).data(role); }
};

TEST(PlanTableModel, EachFaultMarksTheCellItNamesWithItsReason)
{
    Grid grid;
    // "row 2" names grid row 0 and "row 3" grid row 1, as the line numbers checked above show; the
    // text after "row N: " becomes the cell's reason, and the field it names picks the column,
    // e.g. the MAC message marks the Mac column.
    grid.faults = {"row 3: IPAddr 10.0.0.1 is already in row 2", "row 2: DevName 'a|b' has a '|'",
                   "row 2: no device with MAC address x and serial number y answered the scan",
                   "row 3: Key is neither new nor 64 hexadecimal digits"};
    // The edit runs the check, which reads `faults` as set just above.
    grid.model.SetField({0}, PlanTableModel::Name, "a|b");
    // The rows go to the check numbered as a plan file numbers them.
    ASSERT_FALSE(grid.checked.empty());
    EXPECT_EQ(grid.checked.back()[0].line, 2);
    EXPECT_EQ(grid.checked.back()[1].line, 3);

    struct Case {
        int row;
        int column;
        const char* reason;
    } cases[] = {
        {1, PlanTableModel::Address, "IPAddr 10.0.0.1 is already in row 2"},
        {0, PlanTableModel::Name, "DevName 'a|b' has a '|'"},
        {0, PlanTableModel::Mac,
         "no device with MAC address x and serial number y answered the scan"},
        {1, PlanTableModel::Key, "Key is neither new nor 64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(grid.Data(c.row, c.column, Qt::BackgroundRole).isValid()) << c.reason;
        EXPECT_EQ(grid.Data(c.row, c.column, Qt::ToolTipRole).toString().toStdString(), c.reason);
        EXPECT_EQ(grid.Data(c.row, c.column, Qt::AccessibleDescriptionRole).toString().toStdString(),
                  c.reason);
    }
    // Row 1 has faults only on Address and Key, so its Name cell stays unmarked.
    EXPECT_FALSE(grid.Data(1, PlanTableModel::Name, Qt::BackgroundRole).isValid());
    EXPECT_EQ(grid.model.Faults(), grid.faults);

    // Clearing `faults` alone changes nothing shown; the next edit reruns the check and removes
    // every mark.
    grid.faults.clear();
    grid.model.SetField({0}, PlanTableModel::Name, "A2");
    EXPECT_FALSE(grid.Data(1, PlanTableModel::Address, Qt::BackgroundRole).isValid());
    EXPECT_TRUE(grid.model.Faults().empty());
}

TEST(PlanTableModel, AKeyIsNeverShownAndChangesOnlyAsAKey)
{
    Grid grid;
    // A row planned with an empty key shows "keep"; below, a 64-digit key shows as "set" and "new"
    // stays "new".
    EXPECT_EQ(grid.Data(0, PlanTableModel::Key, Qt::DisplayRole).toString(), "keep");
    grid.model.SetCells({{0, PlanTableModel::Encryption, "256"}, {0, PlanTableModel::Key, Key},
                         {1, PlanTableModel::Encryption, "256"}, {1, PlanTableModel::Key, "new"}});
    EXPECT_EQ(grid.Data(0, PlanTableModel::Key, Qt::DisplayRole).toString(), "set");
    EXPECT_EQ(grid.Data(1, PlanTableModel::Key, Qt::DisplayRole).toString(), "new");
    // Every column in four roles is searched, so the key can leak through no column.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < PlanTableModel::ColumnCount; ++column)
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole),
                             int(Qt::AccessibleTextRole)})
                EXPECT_EQ(grid.Data(row, column, role).toString().toStdString().find(Key),
                          std::string::npos);
    // A key's change names no value: "changes", with "(new)" when a key is to be made.
    EXPECT_EQ(grid.model.Changes(0),
              (std::vector<std::string>{"Encryption: off -> 256", "Key: changes"}));
    EXPECT_EQ(grid.model.Changes(1),
              (std::vector<std::string>{"Encryption: off -> 256", "Key: changes (new)"}));
    // The cell itself offers keep and new; a key typed into it is refused.
    EXPECT_FALSE(grid.model.setData(grid.model.index(0, PlanTableModel::Key),
                                    QString::fromStdString(Key), Qt::EditRole));
    // "keep" is accepted and stored as an empty Key.
    EXPECT_TRUE(grid.model.setData(grid.model.index(0, PlanTableModel::Key), "keep", Qt::EditRole));
    EXPECT_EQ(grid.model.Rows()[0].Key, "");
}

TEST(PlanTableModel, APlannedValueCountsAsAChangeByWhatItMeans)
{
    struct Case {
        int column;
        const char* value;
        bool changes;
    } cases[] = {
        {PlanTableModel::Dhcp, "Disabled", false},
        {PlanTableModel::Dhcp, "off", false},
        {PlanTableModel::Dhcp, "Enabled", true},
        {PlanTableModel::Name, "A", false},
        {PlanTableModel::Name, "Door 1", true},
        {PlanTableModel::Address, "10.0.0.2", true},
    };
    for (const Case& c : cases) {
        // A fresh grid per case, so no earlier edit carries over.
        Grid fresh;
        fresh.model.SetField({0}, c.column, c.value);
        const QVariant font = fresh.Data(0, c.column, Qt::FontRole);
        // A changed cell is bold in FontRole, and the same judgment makes Changes non-empty.
        EXPECT_EQ(font.isValid() && font.value<QFont>().bold(), c.changes) << c.value;
        EXPECT_EQ(!fresh.model.Changes(0).empty(), c.changes) << c.value;
    }
}

}  // namespace
