#include "fleet/FirmwareJob.h"

#include "fleet/FleetStation.h"

FirmwareJob::FirmwareJob(FleetStation& station, std::size_t tableIndex, std::string hexPath,
                         bool verbose)
    : station_(station),
      tableIndex_(tableIndex),
      hexPath_(std::move(hexPath)),
      device_(station.table.At(tableIndex).value_or(DeviceRecord{})),
      reporter_(verbose ? stderr : nullptr),
      machine_(*this, reporter_, station.state, station.commands, outcome_, [] { return 1; })
{
}

FirmwareJob::~FirmwareJob()
{
    machine_.CloseStreams();
}

void FirmwareJob::Start()
{
    if (!station_.Select(tableIndex_)) {
        Fail("cannot be selected");
        return;
    }
    station_.commands.ClearCommands();
    stage_ = Stage::AskingStatus;
    machine_.Open();
}

void FirmwareJob::Tick()
{
    if (!Running())
        return;
    if (ticks_)
        machine_.Tick();

    const bool timedOut = machine_.WaitState == MonitorMachine::ReplyTimedOut;
    switch (stage_) {
    case Stage::AskingStatus:
        if (panelShown_) {
            stage_ = Stage::Commanding;
            machine_.Press(MonitorMachine::Button::FirmwareLoad);
        } else if (timedOut || ended_) {
            Fail(MonitorReason());
        }
        break;
    case Stage::Commanding:
        if (machine_.TcpPhase >= TcpPhases::FirmwareConnecting && !ended_)
            stage_ = Stage::Streaming;
        else if (timedOut || ended_ || !machine_.FirmwareLoadRunning())
            Fail(MonitorReason());
        break;
    case Stage::Streaming:
        if (ended_) {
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
    if (!Running())
        return;
    ticks_ = false;
    machine_.CloseStreams();
    if (HoldsCommandChannel())
        station_.commands.ClearCommands();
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
    lastBox_ = text;
    return Mb::IdOk;
}

void FirmwareJob::Fail(const std::string& reason)
{
    ticks_ = false;
    machine_.CloseStreams();
    if (HoldsCommandChannel())
        station_.commands.ClearCommands();
    stage_ = Stage::Failed;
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
