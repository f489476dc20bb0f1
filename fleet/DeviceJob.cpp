#include "fleet/DeviceJob.h"

#include <cstdio>
#include <filesystem>

#include "fleet/FleetStation.h"
#include "fleet/TerminalText.h"

DeviceJob::DeviceJob(FleetStation& station, std::size_t tableIndex, Task task, std::string file,
                     bool verbose, LogConnections* logs)
    : station_(station),
      tableIndex_(tableIndex),
      task_(task),
      file_(std::move(file)),
      device_(station.table.At(tableIndex).value_or(DeviceRecord{})),
      reporter_(verbose ? stderr : nullptr, DeviceLabel(device_) + ": "),
      commands_(state_, station.deviceFile, reporter_, station),
      selection_(reporter_, station.deviceList, station.table, state_, station.deviceFile, *this),
      machine_(*this, reporter_, state_, commands_, outcome_, [] { return 1; })
{
    state_.ResetCommandParameters();
    commands_.Reset();
    machine_.ShareLogConnections(logs);
}

DeviceJob::~DeviceJob()
{
    machine_.CloseStreams();
    commands_.CloseCommandSocket();
}

void DeviceJob::Start()
{
    // The list's rows and the table's records stand at the same positions.
    station_.rows.SetCurSel(static_cast<int>(tableIndex_));
    if (selection_.CurSelDev() != 0 || state_.SelectedDevice.MacAddr != device_.MacAddr) {
        Fail("cannot be selected");
        return;
    }
    stage_ = Stage::AskingStatus;
    machine_.Open();
}

void DeviceJob::Tick()
{
    if (!Running())
        return;
    commands_.CountDownReplies();
    commands_.PPCommands();
    if (ticks_)
        machine_.Tick();

    const bool timedOut = machine_.WaitState == MonitorMachine::ReplyTimedOut;
    switch (stage_) {
    case Stage::AskingStatus:
        if (panelShown_) {
            if (task_ == Task::Status)
                Succeed("answered");
            else
                Press();
        } else if (timedOut || ended_) {
            Fail(MonitorReason());
        }
        break;
    case Stage::Commanding: FollowCommand(timedOut); break;
    case Stage::Streaming: FollowStream(); break;
    default: break;
    }
}

void DeviceJob::Press()
{
    reporter_.Forget();
    lastBox_.clear();
    stage_ = Stage::Commanding;
    switch (task_) {
    case Task::SetTime: machine_.Press(MonitorMachine::Button::SetDateTime); break;
    case Task::Firmware: machine_.Press(MonitorMachine::Button::FirmwareLoad); break;
    case Task::ReBoot:
        // The reboot datagram goes out at once; the device does not answer.
        machine_.Press(MonitorMachine::Button::ReBoot);
        if (BoxShown())
            Fail(MonitorReason());
        else
            Succeed("ReBoot sent");
        break;
    case Task::GetLog:
        // The machine creates the log file afresh, emptying an older one.
        logFileMade_ = true;
        machine_.Press(MonitorMachine::Button::GetLog);
        if (machine_.TcpPhase != TcpPhases::LogRetrieval) {
            Fail(MonitorReason());
            break;
        }
        stage_ = Stage::Streaming;
        streamTicks_ = LogTickLimit;
        break;
    case Task::Status: break;
    }
}

void DeviceJob::FollowCommand(bool timedOut)
{
    if (task_ == Task::Firmware) {
        if (machine_.TcpPhase >= TcpPhases::FirmwareConnecting && !ended_)
            stage_ = Stage::Streaming;
        else if (timedOut || ended_ || !machine_.FirmwareLoadRunning())
            Fail(MonitorReason());
        return;
    }
    // A command: its reply ends the wait, or the monitor's time-out does.
    if (machine_.WaitState == MonitorMachine::AwaitingReply && !BoxShown())
        return;
    if (machine_.WaitState != MonitorMachine::NoWait || BoxShown()) {
        const std::string why = MonitorReason();
        Fail(why.empty() ? "no reply" : why);
        return;
    }
    std::string reply = machine_.CommandCopy;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == '\0'))
        reply.pop_back();
    Succeed("done, the device answered \"" + reply + "\"");
}

void DeviceJob::FollowStream()
{
    if (task_ == Task::Firmware) {
        if (!ended_)
            return;
        if (outcome_.FirmwareUpdated == 1)
            Succeed("loaded, " + std::to_string(outcome_.FirmwareLoadReport.Total) + " bytes in " +
                    std::to_string(outcome_.FirmwareLoadReport.Seconds) + " s");
        else
            Fail(MonitorReason());
        return;
    }
    // The log: the retrieval ends with the end marker, or with a failure
    // the monitor reports; the device gets LogTickLimit ticks for it.
    if (machine_.TcpPhase == TcpPhases::LogRetrieval) {
        if (--streamTicks_ <= 0)
            Fail("no log arrived");
        return;
    }
    if (BoxShown()) {
        Fail(MonitorReason());
        return;
    }
    std::error_code failed;
    Succeed("log saved in " + file_ + " (" +
            std::to_string(std::filesystem::file_size(file_, failed)) + " bytes)");
}

void DeviceJob::Stop()
{
    if (!Running())
        return;
    Fail("stopped");
    stage_ = Stage::Stopped;
}

void DeviceJob::Refuse(const std::string& reason)
{
    if (stage_ != Stage::Waiting)
        return;
    stage_ = Stage::Failed;
    reason_ = reason;
}

void DeviceJob::FailAfterwards(const std::string& reason)
{
    if (stage_ != Stage::Done)
        return;
    stage_ = Stage::Failed;
    reason_ = reason;
    if (logFileMade_)
        std::remove(file_.c_str());
}

std::int64_t DeviceJob::StreamedBytes()
{
    if (task_ == Task::GetLog)
        return machine_.LogFile.Size();
    return machine_.OwnFirmwareLoad().TotalSent;
}

void DeviceJob::ShowStatusPanel(const StatusFieldValues& fields)
{
    status_ = fields;
    panelShown_ = true;
}

int DeviceJob::ShowMonitorBox(const std::string&, const std::string& text, const std::string&,
                              unsigned)
{
    lastBox_ = text;
    return Mb::IdOk;
}

void DeviceJob::Succeed(const std::string& result)
{
    Close();
    stage_ = Stage::Done;
    result_ = result;
}

void DeviceJob::Fail(const std::string& reason)
{
    Close();
    stage_ = Stage::Failed;
    reason_ = reason.empty() ? "failed" : reason;
    // A log that did not arrive whole is not kept.
    if (logFileMade_)
        std::remove(file_.c_str());
}

void DeviceJob::Close()
{
    ticks_ = false;
    machine_.CloseStreams();
    commands_.ClearCommands();
    commands_.CloseCommandSocket();
}

bool DeviceJob::BoxShown() const
{
    return !lastBox_.empty() || !reporter_.LastBox().empty();
}

std::string DeviceJob::MonitorReason() const
{
    if (!reporter_.LastBox().empty())
        return reporter_.LastBox();
    if (!lastBox_.empty())
        return lastBox_;
    return shown_;
}
