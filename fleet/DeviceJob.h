#pragma once
// One device's part of a fleet command, worked as the monitor works it: the
// device is selected, a monitor machine of its own opens for it (asking its
// whole status first), and then the command's button is pressed: Set
// Date/Time, ReBoot, Get Log into the device's log file, or Firmware Load
// with the checked HEX file.  The status command ends with the status.  The
// job shows the machine by keeping what it reports.
//
// Each job has a command channel of its own, so that many devices are
// worked side by side: its socket shares the device's command port with the
// other jobs' sockets and is connected to its device, so the system hands
// each socket its own device's replies.  Their log connections come through
// the run's one listener on the log port.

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
class LogConnections;

class DeviceJob : public MonitorView, public CommandSocketControl {
public:
    enum class Task { Status, SetTime, ReBoot, GetLog, Firmware };
    enum class Stage { Waiting, AskingStatus, Commanding, Streaming, Done, Failed, Stopped };

    // How long a device may take, after the get-log command, to connect and
    // send its whole log before it counts as failed; the monitor itself
    // waits far longer.
    static constexpr int LogTickLimit = 3000;

    // `file` is the HEX file of a firmware load, or the file a log is saved
    // in; `logs` the run's listener on the log port.
    DeviceJob(FleetStation& station, std::size_t tableIndex, Task task, std::string file,
              bool verbose, LogConnections* logs = nullptr);
    ~DeviceJob() override;
    DeviceJob(const DeviceJob&) = delete;
    DeviceJob& operator=(const DeviceJob&) = delete;

    // Selects the device and opens the monitor's machine for it.
    void Start();
    // One 10 ms tick: the channel's reply countdown and sequencer step (as
    // the main window's timer), the machine's tick when it asks for ticks,
    // and the stage that follows from what it showed.
    void Tick();
    // Closes a running job at once (the person stopped the run).
    void Stop();
    // Ends a job that has not started as failed with the reason, before
    // anything has gone to its device (a device the run must not work).
    void Refuse(const std::string& reason);
    // Ends a job that seemed done as failed after all (a log whose source
    // turned out doubtful); its saved log is removed.
    void FailAfterwards(const std::string& reason);

    Task JobTask() const { return task_; }
    Stage CurrentStage() const { return stage_; }
    bool Running() const
    {
        return stage_ == Stage::AskingStatus || stage_ == Stage::Commanding ||
               stage_ == Stage::Streaming;
    }
    const DeviceRecord& Device() const { return device_; }
    // Why the job failed, or what it did when done.
    const std::string& Reason() const { return reason_; }
    const std::string& Result() const { return result_; }
    // The device's status, once asked.
    const StatusFieldValues& Status() const { return status_; }
    // Bytes of record text the device has taken so far, or of its log
    // received so far.
    std::int64_t StreamedBytes();

    // CommandSocketControl, as the device selection uses it.
    void CloseCommandSocket() override { commands_.CloseCommandSocket(); }
    bool OpenCommandSocket(std::uint16_t port, int& wsaError) override
    {
        return commands_.OpenCommandSocketFor(port, device_.IPAddr, wsaError);
    }

    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override { shown_ = shown; }
    void ShowDeviceName(const std::string&) override {}
    void ShowStatusPanel(const StatusFieldValues& fields) override;
    int ShowMonitorBox(const std::string& tag, const std::string& text, const std::string& caption,
                       unsigned flags) override;
    bool AskEnergizeTime(std::string&) override { return false; }
    bool AskEventAddress(std::string&, std::string&) override { return false; }
    bool AskDaylightSaving(DaylightSavingTexts&) override { return false; }
    bool AskLogPort(std::string&) override { return false; }
    std::optional<std::string> AskSaveFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return file_;
    }
    std::optional<std::string> AskOpenFile(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return file_;
    }
    void StartTicks() override { ticks_ = true; }
    void StopTicks() override { ticks_ = false; }
    void EndMonitor() override { ended_ = true; }

private:
    // The command's button, pressed once the status has come.
    void Press();
    // The stage after the press, from what the machine shows.
    void FollowCommand(bool timedOut);
    void FollowStream();
    // The machine's streams and the job's command socket close.
    void Close();
    void Succeed(const std::string& result);
    void Fail(const std::string& reason);
    // The monitor's reason for a failure: its last box, else its status.
    std::string MonitorReason() const;
    bool BoxShown() const;

    FleetStation& station_;
    std::size_t tableIndex_;
    Task task_;
    std::string file_;
    DeviceRecord device_;
    FleetReporter reporter_;
    MainState state_;
    CommandChannel commands_;
    DeviceSelection selection_;
    FirmwareLoadOutcome outcome_;
    MonitorMachine machine_;
    Stage stage_ = Stage::Waiting;
    int streamTicks_ = 0;
    std::string reason_;
    std::string result_;
    std::string shown_;
    std::string lastBox_;
    StatusFieldValues status_;
    bool ticks_ = false;
    bool ended_ = false;
    bool panelShown_ = false;
    bool logFileMade_ = false;
};
