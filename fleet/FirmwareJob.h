#pragma once
// One device's firmware load, as the monitor makes it: the device is
// selected, a monitor machine of its own opens for it (asking its whole
// status first), the Firmware Load button is pressed with the checked HEX
// file, and the machine's own phases connect, send the chunks at its pace
// and close.  The job shows the machine by keeping what it reports.
//
// Each job has a command channel of its own, so that many loads run their
// commands side by side: its socket shares the device's command port with
// the other jobs' sockets and is connected to its device, so the system
// hands each socket its own device's replies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "command/CommandChannel.h"
#include "core/CommandSocketControl.h"
#include "core/DeviceRecord.h"
#include "core/FirmwareLoadReport.h"
#include "core/MainState.h"
#include "discovery/DeviceSelection.h"
#include "fleet/FleetReporter.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"

class FleetStation;

class FirmwareJob : public MonitorView, public CommandSocketControl {
public:
    enum class Stage { Waiting, AskingStatus, Commanding, Streaming, Loaded, Failed, Stopped };

    FirmwareJob(FleetStation& station, std::size_t tableIndex, std::string hexPath, bool verbose);
    ~FirmwareJob() override;
    FirmwareJob(const FirmwareJob&) = delete;
    FirmwareJob& operator=(const FirmwareJob&) = delete;

    // Selects the device and opens the monitor's machine for it.
    void Start();
    // One 10 ms tick: the channel's reply countdown and sequencer step (as
    // the main window's timer), the machine's tick when it asks for ticks,
    // and the stage that follows from what it showed.
    void Tick();
    // Closes a running load at once (the person stopped the run).
    void Stop();

    Stage CurrentStage() const { return stage_; }
    bool InCommandStage() const
    {
        return stage_ == Stage::AskingStatus || stage_ == Stage::Commanding;
    }
    bool Running() const { return InCommandStage() || stage_ == Stage::Streaming; }
    bool Finished() const { return stage_ == Stage::Loaded || stage_ == Stage::Failed || stage_ == Stage::Stopped; }
    const DeviceRecord& Device() const { return device_; }
    const std::string& Reason() const { return reason_; }
    // Bytes of record text the device has taken so far.
    std::int64_t SentBytes();
    const FirmwareLoadFigures& Figures() const { return outcome_.FirmwareLoadReport; }

    // CommandSocketControl, as the device selection uses it.
    void CloseCommandSocket() override { commands_.CloseCommandSocket(); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        return commands_.OpenCommandSocketFor(port, device_.IPAddr, wsaError);
    }

    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override { status_ = shown; }
    void ShowDeviceName(const std::string&) override {}
    void ShowStatusPanel(const StatusFieldValues&) override { panelShown_ = true; }
    int ShowMonitorBox(const std::string& tag, const std::string& text, const std::string& caption,
                       unsigned flags) override;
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
        return hexPath_;
    }
    void StartTicks() override { ticks_ = true; }
    void StopTicks() override { ticks_ = false; }
    void EndMonitor() override { ended_ = true; }

private:
    void Fail(const std::string& reason);
    // The monitor's reason for a failure: its last box, else its status.
    std::string MonitorReason() const;

    FleetStation& station_;
    std::size_t tableIndex_;
    std::string hexPath_;
    DeviceRecord device_;
    FleetReporter reporter_;
    MainState state_;
    CommandChannel commands_;
    DeviceSelection selection_;
    FirmwareLoadOutcome outcome_;
    MonitorMachine machine_;
    Stage stage_ = Stage::Waiting;
    std::string reason_;
    std::string status_;
    std::string lastBox_;
    bool ticks_ = false;
    bool ended_ = false;
    bool panelShown_ = false;
};
