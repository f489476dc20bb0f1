/*
 * Loads firmware into one device by driving a monitor machine of its own, with the job itself as
 * the machine's view. Start selects the device in the station's shared list and opens the machine.
 * Each Tick then reads what the machine reported through the view calls (panelShown_, ended_, its
 * wait state and TCP phase) to move the stage from AskingStatus through Commanding and Streaming
 * to Loaded. Fail and Stop tear down the streams and the command socket in the same way.
 */
#include "fleet/FirmwareJob.h"

#include "fleet/FleetStation.h"

// A table index with no record leaves device_ an empty DeviceRecord, which Start then fails to
// select. state_ is declared before commands_, selection_ and machine_, so it already exists when
// they are built on it.
FirmwareJob::FirmwareJob(FleetStation& station, std::size_t tableIndex, std::string hexPath,
                         bool verbose)
    : station_(station),
      tableIndex_(tableIndex),
      hexPath_(std::move(hexPath)),
      device_(station.table.At(tableIndex).value_or(DeviceRecord{})),
      reporter_(verbose ? stderr : nullptr),
      commands_(state_, station.deviceFile, reporter_, station),
      selection_(reporter_, station.deviceList, station.table, state_, station.deviceFile, *this),
      machine_(*this, reporter_, state_, commands_, outcome_, [] { return 1; })
{
    state_.ResetCommandParameters();
    commands_.Reset();
}

FirmwareJob::~FirmwareJob()
{
    machine_.CloseStreams();
    commands_.CloseCommandSocket();
}

void FirmwareJob::Start()
{
    // The list's rows and the table's records stand at the same positions.
    station_.rows.SetCurSel(static_cast<int>(tableIndex_));
    // Rows and records share positions, so after SetCurSel the selection must give back 0 and this
    // device's MAC address; anything else fails the job before any machine opens.
    if (selection_.CurSelDev() != 0 || state_.SelectedDevice.MacAddr != device_.MacAddr) {
        Fail("cannot be selected");
        return;
    }
    stage_ = Stage::AskingStatus;
    machine_.Open();
}

void FirmwareJob::Tick()
{
    if (!Running())
        return;
    commands_.CountDownReplies();
    commands_.PPCommands();
    // ticks_ is set by the machine's StartTicks and cleared by its StopTicks, and also by Stop and
    // Fail; the channel's countdown and sequencer run on every tick while the job runs.
    if (ticks_)
        machine_.Tick();

    const bool timedOut = machine_.WaitState == MonitorMachine::ReplyTimedOut;
    switch (stage_) {
    case Stage::AskingStatus:
        // The firmware load is pressed only once ShowStatusPanel has been called; a timed-out
        // reply or an ended monitor before that fails the job.
        if (panelShown_) {
            stage_ = Stage::Commanding;
            machine_.Press(MonitorMachine::Button::FirmwareLoad);
        } else if (timedOut || ended_) {
            Fail(MonitorReason());
        }
        break;
    case Stage::Commanding:
        // Reaching the firmware connecting phase counts as streaming unless the monitor ended in
        // the same tick.
        if (machine_.TcpPhase >= TcpPhases::FirmwareConnecting && !ended_)
            stage_ = Stage::Streaming;
        else if (timedOut || ended_ || !machine_.FirmwareLoadRunning())
            Fail(MonitorReason());
        break;
    case Stage::Streaming:
        if (ended_) {
            // Only an ended monitor whose outcome holds FirmwareUpdated equal to 1 counts as
            // Loaded.
            if (outcome_.FirmwareUpdated == 1)
                stage_ = Stage::Loaded;
            else
                Fail(MonitorReason());
        }
        break;
    default: break;
    }
}

void FirmwareJob::Stop()
{
    // A waiting or finished job keeps its stage, so a device never started stays Waiting.
    if (!Running())
        return;
    ticks_ = false;
    machine_.CloseStreams();
    commands_.ClearCommands();
    commands_.CloseCommandSocket();
    stage_ = Stage::Stopped;
    reason_ = "stopped";
}

std::int64_t FirmwareJob::SentBytes()
{
    return machine_.OwnFirmwareLoad().TotalSent;
}

int FirmwareJob::ShowMonitorBox(const std::string&, const std::string& text, const std::string&,
                                unsigned)
{
    // Every box is answered OK at once, with no person asked, and its text is kept as a possible
    // failure reason.
    lastBox_ = text;
    return Mb::IdOk;
}

void FirmwareJob::Fail(const std::string& reason)
{
    ticks_ = false;
    machine_.CloseStreams();
    commands_.ClearCommands();
    commands_.CloseCommandSocket();
    stage_ = Stage::Failed;
    // An empty reason, which MonitorReason gives when nothing was shown, becomes "failed".
    reason_ = reason.empty() ? "failed" : reason;
}

std::string FirmwareJob::MonitorReason() const
{
    if (!reporter_.LastBox().empty())
        return reporter_.LastBox();
    if (!lastBox_.empty())
        return lastBox_;
    return status_;
}
