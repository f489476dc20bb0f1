// The program's machines without a window, in the lab against the
// simulator: a scan, the selection of a device, the monitor's status
// request and a firmware load, driven by a plain loop the way a program
// without a display drives them.  The executable links the machines, the
// platform without widgets and Qt Core, and nothing of Qt Gui: its own
// ctest neighbour checks that with ldd.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "config/ConfigApply.h"
#include "core/CommandSocketControl.h"
#include "core/FirmwareLoadReport.h"
#include "core/HListBox.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceSelection.h"
#include "discovery/DeviceTable.h"
#include "discovery/ScanHost.h"
#include "discovery/Scanner.h"
#include "manufacturing/ManufacturingTest.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"
#include "platform/MemoryListBox.h"
#include "platform/UiThread.h"
#include "support/HexImage.h"
#include "support/RecordingReporter.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

// Every report so far, a line each, for a failure's message.
std::string Transcript(const RecordingReporter& reporter)
{
    std::string text;
    for (const ReportCall& call : reporter.Calls())
        text += call.tag + call.text + "\n";
    return text;
}

// The configuration dialog of a person who looks and cancels.
class CancellingEditor : public ConfigEditing {
public:
    bool EditConfiguration() override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

// A workstation without a window: the main window's machines wired the way
// the main window wires them, its 10 ms tick as a function a loop calls,
// and the monitor shown by recording what it reports.
class Workstation : public MainWindowActions,
                    public ScanHost,
                    public CommandSocketControl,
                    public MonitorView {
public:
    Workstation()
    {
        deviceList.Attach(&rows);
        deviceList.SetLevel(1, true);
        state.ResetCommandParameters();
        commands.Reset();
    }
    ~Workstation() override { scanner.Shutdown(); }

    // One tick of the main window's timer, then one of the monitor's while
    // it asks for ticks.
    void Tick()
    {
        std::uint32_t idle = scanIdleTicks.load();
        while (idle != 0 && !scanIdleTicks.compare_exchange_weak(idle, idle - 1)) {
        }
        if (idle == 1)
            scanStop = true;
        commands.CountDownReplies();
        commands.PPCommands();
        manufacturing.Manufacture();
        if (monitorTicks)
            monitor.Tick();
    }

    // Ticks every 10 ms, with the notifications in between, until done()
    // holds or maxTicks have passed.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            ProcessEventsFor(10);
            Tick();
        }
        return done();
    }

    // MainWindowActions
    void OnButtonScan() override { scanner.OnButtonScan(); }
    void ResetDeviceList() override { deviceList.ResetContent(); }
    void DisableButtons() override {}
    void EnableButtons() override {}
    unsigned CurSelDev() override { return selection.CurSelDev(); }

    // ScanHost
    void RunOnWindowThread(std::function<void()> call) override { RunOnUiThread(std::move(call)); }

    // CommandSocketControl
    void CloseCommandSocket() override { commands.CloseCommandSocket(); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        return commands.OpenCommandSocket(port, wsaError);
    }

    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override { monitorStatus.push_back(shown); }
    void ShowDeviceName(const std::string& name) override { shownName = name; }
    void ShowStatusPanel(const StatusFieldValues& fields) override { panel = fields; }
    int ShowMonitorBox(const std::string&, const std::string& text, const std::string&,
                       unsigned) override
    {
        monitorBoxes.push_back(text);
        return Mb::IdOk;
    }
    bool AskEnergizeTime(std::string&) override { return false; }
    bool AskEventAddress(std::string&, std::string&) override { return false; }
    bool AskDaylightSaving(DaylightSavingTexts&) override { return false; }
    bool AskLogPort(std::string&) override { return false; }
    std::optional<std::string> AskSaveFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> AskOpenFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return hexFile;
    }
    void StartTicks() override { monitorTicks = true; }
    void StopTicks() override { monitorTicks = false; }
    void EndMonitor() override { monitorEnded = true; }

    int RowOf(const std::string& name) const
    {
        const std::vector<std::string> shown = rows.Rows();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i].find(name) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    RecordingReporter reporter;
    MemoryListBox rows;
    Log deviceList;
    std::atomic<bool> scanStop{false};
    std::atomic<std::uint32_t> scanIdleTicks{0};
    MainState state;
    DeviceTable table;
    DeviceFile deviceFile{reporter};
    Scanner scanner{reporter, *this, deviceList, table, scanStop, scanIdleTicks};
    DeviceSelection selection{reporter, deviceList, table, state, deviceFile, *this};
    CommandChannel commands{state, deviceFile, reporter, *this};
    FirmwareLoadOutcome firmware;
    MonitorMachine monitor{*this, reporter, state, commands, firmware, [] { return 1; }};
    ManufacturingTest manufacturing{reporter, *this, *this, state, commands};

    std::optional<std::string> hexFile;
    bool monitorTicks = false;
    bool monitorEnded = false;
    std::string shownName;
    StatusFieldValues panel;
    std::vector<std::string> monitorStatus;
    std::vector<std::string> monitorBoxes;
};

class HeadlessMachines : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--default-lab", "--seed", "11", "--restart-delay", "300", "--firmware-dir",
            dir_.Path()});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    std::string State(const std::string& key) { return sim_->state("1")[key]; }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(HeadlessMachines, RunWithoutAnyGuiApplication)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
}

TEST_F(HeadlessMachines, ScanStatusAndFirmwareLoadAgainstTheSimulator)
{
    Workstation ws;

    // The scan lists every device of the lab.
    ws.OnButtonScan();
    ASSERT_TRUE(ws.RunUntil([&] { return !ws.scanner.IsScanning(); }, 1500));
    const int devices = static_cast<int>(probe::labAddresses().size());
    EXPECT_EQ(ws.table.Count(), static_cast<std::size_t>(devices));
    EXPECT_EQ(ws.rows.GetCount(), devices);
    const std::vector<std::string> results = ws.reporter.ResultTexts();
    EXPECT_NE(std::find(results.begin(), results.end(),
                        "Found " + std::to_string(devices) + " Devices!"),
              results.end())
        << Transcript(ws.reporter);

    // Lobby's row, selected as the operator's click would.
    const int row = ws.RowOf("Lobby");
    ASSERT_GE(row, 0);
    ws.rows.SetCurSel(row);
    ASSERT_EQ(ws.CurSelDev(), 0u);
    ASSERT_EQ(ws.state.SelectedDevice.DevName, "Lobby");

    // Configure, looked at and cancelled: the device is asked for its
    // status meanwhile, and nothing is applied.
    CancellingEditor editor;
    ConfigApply(ws, ws.reporter, ws.state, ws.commands.Queue(), editor).OnButtonConfig();
    EXPECT_EQ(editor.asked, 1);
    EXPECT_EQ(ws.state.ConfigApplyPending, 0);
    ASSERT_TRUE(ws.commands.Queue().HasCommand());
    ASSERT_TRUE(ws.RunUntil([&] { return !ws.commands.Queue().HasCommand(); }, 500));

    // The monitor opens, asks for the device's whole status by itself and
    // fills its panel from the answer.
    ws.monitor.Open();
    EXPECT_EQ(ws.shownName, "Lobby");
    ASSERT_TRUE(ws.RunUntil([&] { return !ws.panel[18].empty(); }, 1000))
        << Transcript(ws.reporter);
    EXPECT_EQ(ws.panel[0], "Lobby");
    EXPECT_EQ(ws.monitor.WaitState, MonitorMachine::NoWait);

    // The firmware load: the file's records reach the device, which accepts
    // them, and the monitor ends with the load's figures for the main window.
    const std::string file = heximage::Realistic(24 * 1024);
    ws.hexFile = dir_.File("RUViRiduz.Hex");
    WriteFile(*ws.hexFile, file);
    ws.monitor.Press(MonitorMachine::Button::FirmwareLoad);
    ASSERT_TRUE(ws.RunUntil([&] { return ws.monitorEnded; }, 6000)) << Transcript(ws.reporter);
    EXPECT_TRUE(ws.monitorBoxes.empty()) << ws.monitorBoxes.front();
    EXPECT_EQ(ws.firmware.FirmwareUpdated, 1);
    std::string verdict;
    probe::waitUntil([&] {
        verdict = State("firmware");
        return verdict != "listening" && verdict != "none";
    });
    EXPECT_EQ(verdict, "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")),
                                     heximage::SentStream(file)));
}

}  // namespace
