// The window after commissioning: two devices that shared a factory address
// get their addresses, names and new keys from relvanta-fleet, and the
// window's monitor then opens on one of them with the key the fleet
// program recorded, its panel filled from the device's encrypted answer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/OVDsUtilDlg.h"
#include "fleet/Plan.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/MainWindowScan.h"
#include "support/ProgramRun.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

TEST(CommissionedMonitorLab, TheWindowsMonitorOpensWithTheRecordedKey)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    const std::vector<std::string> addresses = probe::labAddresses();
    TempWorkDir dir;
    ScriptedOperator op;
    probe::SimProcess sim({"--share-addresses", "--addresses", addresses[0] + " " + addresses[0],
                           "--restart-delay", "300", "--grace", "200", "--seed", "5"});
    ASSERT_TRUE(sim.ready()) << sim.console();

    const ProgramResult plan = RunProgram({RV_FLEET_PROGRAM, "plan", "--first-ip", addresses[1],
                                           "--names", "Gate {n}", "--output", "plan.csv"},
                                          dir.Path());
    ASSERT_EQ(plan.exitStatus, 0) << plan.err;
    PlanReading reading = ReadPlan(ReadWholeFile(dir.File("plan.csv")));
    ASSERT_EQ(reading.rows.size(), 2u);
    for (PlanRow& row : reading.rows) {
        row.Encryption = "256";
        row.Key = "new";
    }
    WriteFile(dir.File("plan.csv"), WritePlanText(reading.rows));
    const ProgramResult configure =
        RunProgram({RV_FLEET_PROGRAM, "configure", "--plan", "plan.csv"}, dir.Path());
    ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;

    OVDsUtilDlg window;
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(ScanAndSelectRow(window, "Gate 2"));
    const auto state = sim.state("2");
    ASSERT_EQ(state.at("name"), "Gate 2");
    EXPECT_EQ(window.State().SelectedDevice.Key, state.at("key"));
    EXPECT_TRUE(OpenMonitorAndWaitForPanel(window));
    EXPECT_EQ(window.MonitorDialog().GetDlgItemText(MonitorIds::PanelEdit(1)), "Gate 2");
    EXPECT_EQ(window.MonitorDialog().GetDlgItemText(MonitorIds::PanelEdit(10)), "256");
    EXPECT_TRUE(op.MessageBoxes().empty());
    window.MonitorDialog().DestroyWindow();
    window.DestroyWindow();
    ProcessPendingEvents();
}

}  // namespace
