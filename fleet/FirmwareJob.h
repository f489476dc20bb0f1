#pragma once
// One device's firmware load, as the monitor makes it: a monitor machine of
// its own opens for the device (asking its whole status first), the
// Firmware Load button is pressed with the checked HEX file, and the
// machine's own phases connect, send the chunks at its pace and close.
// The job shows the machine by keeping what it reports; it needs the
// station's one command channel (and its selected device) from its start
// until the device has answered the firmware command, and only its own
// stream connection after that.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/DeviceRecord.h"
#include "core/FirmwareLoadReport.h"
#include "fleet/FleetReporter.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"

class FleetStation;

class FirmwareJob : public MonitorView {
public:
    enum class Stage { Waiting, AskingStatus, Commanding, Streaming, Loaded, Failed, Stopped };

    FirmwareJob(FleetStation& station, std::size_t tableIndex, std::string hexPath, bool verbose);
    ~FirmwareJob() override;
    FirmwareJob(const FirmwareJob&) = delete;
    FirmwareJob& operator=(const FirmwareJob&) = delete;

    // Selects the device and opens the monitor's machine for it.
    void Start();
    // One 10 ms tick of the machine, when it asks for ticks, and the stage
    // that follows from what it showed.
    void Tick();
    // Closes a running load at once (the person stopped the run).
    void Stop();

    Stage CurrentStage() const { return stage_; }
    bool HoldsCommandChannel() const
    {
        return stage_ == Stage::AskingStatus || stage_ == Stage::Commanding;
    }
    bool Running() const { return HoldsCommandChannel() || stage_ == Stage::Streaming; }
    bool Finished() const { return stage_ == Stage::Loaded || stage_ == Stage::Failed || stage_ == Stage::Stopped; }
    const DeviceRecord& Device() const { return device_; }
    const std::string& Reason() const { return reason_; }
    // Bytes of record text the device has taken so far.
    std::int64_t SentBytes();
    const FirmwareLoadFigures& Figures() const { return outcome_.FirmwareLoadReport; }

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
