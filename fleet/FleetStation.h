#pragma once
// A workstation without a window: the machines the main window owns, wired
// the way it wires them (scan, device table and list, selection, command
// channel, the monitor's machine), with the main window's 10 ms tick as a
// function a loop calls.  The monitor is shown by keeping what it reports;
// its questions are answered from what the fleet command asked for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/CommandChannel.h"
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
#include "fleet/FleetReporter.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"
#include "platform/CrowdDatagram.h"
#include "platform/MemoryListBox.h"
#include "platform/NetworkAdapters.h"

class FleetStation : public MainWindowActions,
                     public ScanHost,
                     public CommandSocketControl,
                     public MonitorView {
public:
    // Makes the scan's socket, which adds the Responses the system dropped
    // for want of room to the count it is handed.
    using ScanSocketFactory =
        std::function<std::unique_ptr<BlockingDatagram>(DroppedDatagramCount&)>;
    static std::unique_ptr<BlockingDatagram> CrowdScanSocket(DroppedDatagramCount& dropped);

    explicit FleetStation(FleetReporter& reporter, ScanSocketFactory makeScanSocket = CrowdScanSocket,
                          const AdapterChoice& adapters = TheAdapterChoice());
    ~FleetStation() override;
    FleetStation(const FleetStation&) = delete;
    FleetStation& operator=(const FleetStation&) = delete;

    // One tick of the main window's timer, then one of the monitor's while
    // it asks for ticks.
    void Tick();
    // Ticks every 10 ms, with the notifications in between, until done()
    // holds or maxTicks have passed; false when they passed.
    bool RunUntil(const std::function<bool()>& done, int maxTicks);

    // A whole scan, repeated until FruitlessRounds rounds in a row find no
    // device the earlier rounds did not and the last of them lost no
    // Response (a segment full of devices answering at once can overflow
    // the receive buffers; a round in which the system dropped Responses
    // always earns another), at most MaxScanRounds times; the rounds'
    // devices are merged by MAC address into the table and the list, in
    // the order they were first found.  Every accepted Response of every
    // round, a second one from a MAC address already listed included, lands
    // in responses too.  With the reporter echoing, each round tells how
    // many devices were new and how many Responses the system dropped.
    void Scan();
    static constexpr int MaxScanRounds = 20;
    static constexpr int FruitlessRounds = 2;
    // Makes the device at that position of the table the selected device,
    // as a click on its row does; false when it cannot be selected.
    bool Select(std::size_t index);

    // MainWindowActions
    void OnButtonScan() override { scanner.OnButtonScan(); }
    void ResetDeviceList() override { deviceList.ResetContent(); }
    void DisableButtons() override {}
    void EnableButtons() override {}
    unsigned CurSelDev() override { return selection.CurSelDev(); }

    // ScanHost
    void RunOnWindowThread(std::function<void()> call) override;

    // CommandSocketControl
    void CloseCommandSocket() override { commands.CloseCommandSocket(); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        return commands.OpenCommandSocket(port, wsaError);
    }

    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override { monitorStatus = shown; }
    void ShowDeviceName(const std::string&) override {}
    void ShowStatusPanel(const StatusFieldValues& fields) override;
    int ShowMonitorBox(const std::string& tag, const std::string& text, const std::string& caption,
                       unsigned flags) override;
    bool AskEnergizeTime(std::string&) override { return false; }
    bool AskEventAddress(std::string&, std::string&) override { return false; }
    bool AskDaylightSaving(DaylightSavingTexts&) override { return false; }
    bool AskLogPort(std::string&) override { return true; }
    std::optional<std::string> AskSaveFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return saveFile;
    }
    std::optional<std::string> AskOpenFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return openFile;
    }
    void StartTicks() override { monitorTicks = true; }
    void StopTicks() override { monitorTicks = false; }
    void EndMonitor() override { monitorEnded = true; }

    // Back to a monitor that has not opened: no panel, no box, no end.
    void ForgetMonitor();

    FleetReporter& reporter;
    MemoryListBox rows;
    Log deviceList;
    std::atomic<bool> scanStop{false};
    std::atomic<std::uint32_t> scanIdleTicks{0};
    MainState state;
    DeviceTable table;
    DeviceFile deviceFile{reporter};
    // Every Response the system dropped on the scan's sockets, all rounds.
    DroppedDatagramCount scanDrops;
    Scanner scanner;
    DeviceSelection selection{reporter, deviceList, table, state, deviceFile, *this};
    CommandChannel commands{state, deviceFile, reporter, *this};
    FirmwareLoadOutcome firmware;
    MonitorMachine monitor{*this, reporter, state, commands, firmware, [] { return 1; }};

    // Every accepted Response of the last scan, in arrival order.
    std::vector<DeviceRecord> responses;
    // What the monitor's file questions are answered with.
    std::optional<std::string> saveFile;
    std::optional<std::string> openFile;
    // What the monitor showed.
    bool monitorTicks = false;
    bool monitorEnded = false;
    bool panelShown = false;
    StatusFieldValues panel;
    std::string monitorStatus;
    std::vector<std::string> monitorBoxes;

private:
    std::mutex responsesMutex_;
    std::vector<DeviceRecord> arriving_;
};
