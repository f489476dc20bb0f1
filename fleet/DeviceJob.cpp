#include "fleet/DeviceJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/FirmwareLoadReport.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceSelection.h"
#include "discovery/Packets.h"
#include "fleet/FirmwareProof.h"
#include "fleet/FleetReporter.h"
#include "fleet/TerminalText.h"
#include "monitor/MonitorMachine.h"
#include "monitor/MonitorView.h"

namespace {

// What a device that took its whole load has.
constexpr const char* LoadedWord = "loaded";

// The window's actions as a job sees them: there is no window, so a
// time-out's rescan and the emptying of the list do nothing, and no row is
// ever selected.
class NoWindow : public MainWindowActions {
public:
    void OnButtonScan() override {}
    void ResetDeviceList() override {}
    void DisableButtons() override {}
    void EnableButtons() override {}
    unsigned CurSelDev() override { return 0xFFFF; }
};

}  // namespace

// One try at the device: the device selected as the window selects it, a
// command channel and a monitor machine of its own, and what the machine
// showed.
class DeviceJob::Try : public MonitorView {
public:
    Try(const DeviceRecord& device, Task task, std::string file, const Settings& settings)
        : task_(task),
          file_(std::move(file)),
          reporter_(settings.verbose ? stderr : nullptr, DeviceLabel(device) + ": "),
          deviceFile_(reporter_),
          commands_(state_, deviceFile_, reporter_, window_),
          machine_(*this, reporter_, state_, commands_, outcome_, [] { return 1; })
    {
        state_.ResetCommandParameters();
        commands_.Reset();
        commands_.Sequencer().SetResending({ResendTicks, MostResends});
        machine_.ShareLogConnections(settings.logs);
        machine_.SetHeldChunkWaits({HeldChunkTicks, HeldChunkTicks});
        machine_.OwnFirmwareLoad().Reader().ReadFrom(settings.image);
        Select(device);
    }

    ~Try() override { Close(); }
    Try(const Try&) = delete;
    Try& operator=(const Try&) = delete;

    void Tick();

    Stage CurrentStage() const { return stage_; }
    bool Running() const
    {
        return stage_ == Stage::AskingStatus || stage_ == Stage::Commanding ||
               stage_ == Stage::Streaming;
    }
    // False once repeating the try could do what must be done once (a
    // ReBoot sent), or when its failure is the workstation's own.
    bool Repeatable() const { return repeatable_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Result() const { return result_; }
    const StatusFieldValues& Status() const { return status_; }
    // What a finished firmware load moved: "N bytes in S s".
    std::string LoadFigures() const
    {
        return std::to_string(outcome_.FirmwareLoadReport.Total) + " bytes in " +
               std::to_string(outcome_.FirmwareLoadReport.Seconds) + " s";
    }
    int Resends() const { return commands_.Sequencer().Resends() + logResends_; }
    // Get-log commands sent in this try, each of which may bring a log
    // connection.
    int LogsAsked() const { return task_ == Task::GetLog && asked_ ? 1 + logResends_ : 0; }
    std::int64_t StreamedBytes() const
    {
        if (task_ == Task::GetLog)
            return machine_.LogFile.Size();
        return const_cast<MonitorMachine&>(machine_).OwnFirmwareLoad().TotalSent;
    }

    // MonitorView
    void ShowMonitorStatus(const std::string& shown) override { shown_ = shown; }
    void ShowDeviceName(const std::string&) override {}
    void ShowStatusPanel(const StatusFieldValues& fields) override
    {
        status_ = fields;
        panelShown_ = true;
    }
    int ShowMonitorBox(const std::string&, const std::string& text, const std::string&,
                       unsigned) override
    {
        lastBox_ = text;
        return Mb::IdOk;
    }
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
    // What the window's selection of the device's row does, from the record
    // the job holds: the same fields taken, the same port, the device's own
    // command socket; then the monitor opens.
    void Select(const DeviceRecord& device);
    void Press();
    void FollowCommand(bool timedOut);
    void FollowStream();
    // A get-log command whose device has not connected back within
    // ResendTicks of going out is sent again (with its own fresh status),
    // at most MostResends times: the datagram, not the device, was lost.
    void AskLogAgainIfDue();
    void Close();
    void Succeed(const std::string& result);
    void Fail(const std::string& reason);
    std::string MonitorReason() const;
    bool BoxShown() const { return !lastBox_.empty() || !reporter_.LastBox().empty(); }

    Task task_;
    std::string file_;
    FleetReporter reporter_;
    NoWindow window_;
    MainState state_;
    // Only a new key would be written to it, which no job sends.
    DeviceFile deviceFile_;
    CommandChannel commands_;
    FirmwareLoadOutcome outcome_;
    MonitorMachine machine_;
    Stage stage_ = Stage::Waiting;
    bool repeatable_ = true;
    std::int64_t lastStreamed_ = 0;
    int silentTicks_ = 0;
    bool asked_ = false;
    int logResends_ = 0;
    int unconnectedTicks_ = 0;
    std::string reason_;
    std::string result_;
    std::string shown_;
    std::string lastBox_;
    StatusFieldValues status_;
    bool ticks_ = false;
    bool ended_ = false;
    bool panelShown_ = false;
};

void DeviceJob::Try::Select(const DeviceRecord& device)
{
    state_.DeviceKind = device.ProductType == DiscoveryProductType ? '1' : '?';
    if (state_.DeviceKind != '1') {
        repeatable_ = false;
        Fail("not a DoorLock");
        return;
    }
    // The device as the window's selection of its row takes it.
    TakeSelectedDevice(state_, device);

    int error = 0;
    if (!commands_.OpenCommandSocketFor(state_.SelectedCmdPort, device.IPAddr, error)) {
        char text[128];
        std::snprintf(text, sizeof text, "Command UDP Socket Create() FAILED=0x%d!", error);
        Fail(text);
        return;
    }
    stage_ = Stage::AskingStatus;
    machine_.Open();
}

void DeviceJob::Try::Tick()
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

void DeviceJob::Try::Press()
{
    reporter_.Forget();
    lastBox_.clear();
    stage_ = Stage::Commanding;
    switch (task_) {
    case Task::SetTime: machine_.Press(MonitorMachine::Button::SetDateTime); break;
    case Task::Firmware: machine_.Press(MonitorMachine::Button::FirmwareLoad); break;
    case Task::ReBoot:
        // The reboot datagram goes out at once; the device does not answer,
        // and it is never sent twice.
        repeatable_ = false;
        machine_.Press(MonitorMachine::Button::ReBoot);
        if (BoxShown())
            Fail(MonitorReason());
        else
            Succeed("ReBoot sent");
        break;
    case Task::GetLog:
        machine_.Press(MonitorMachine::Button::GetLog);
        if (machine_.TcpPhase != TcpPhases::LogRetrieval) {
            Fail(MonitorReason());
            break;
        }
        asked_ = true;
        stage_ = Stage::Streaming;
        break;
    case Task::Status: break;
    }
}

void DeviceJob::Try::FollowCommand(bool timedOut)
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

void DeviceJob::Try::FollowStream()
{
    const bool streaming = task_ == Task::Firmware ? !ended_
                                                   : machine_.TcpPhase == TcpPhases::LogRetrieval;
    if (streaming && task_ == Task::GetLog && BoxShown()) {
        // The get-log command itself went unanswered (its status request
        // timed out): no log will come for this try.
        Fail(MonitorReason());
        return;
    }
    if (streaming) {
        if (task_ == Task::GetLog)
            AskLogAgainIfDue();
        // Silence, not the length of the whole stream, ends a stream.
        const std::int64_t streamed = StreamedBytes();
        silentTicks_ = streamed == lastStreamed_ ? silentTicks_ + 1 : 0;
        lastStreamed_ = streamed;
        if (silentTicks_ >= SilenceTicks)
            Fail("no byte moved for " + std::to_string(SilenceTicks / 100) + " s");
        return;
    }
    if (task_ == Task::Firmware) {
        if (outcome_.FirmwareUpdated == 1)
            Succeed(std::string(LoadedWord) + ", " + LoadFigures());
        else
            Fail(MonitorReason());
        return;
    }
    // The log: the retrieval ended with the end marker, or with a failure
    // the monitor reports.
    if (BoxShown())
        Fail(MonitorReason());
    else
        Succeed("log saved");
}

void DeviceJob::Try::AskLogAgainIfDue()
{
    // The command is out once the sequencer has no entry left; until the
    // device connects, the wait for it counts.
    if (commands_.Queue().HasCommand() || machine_.DataConnection().IsOpen()) {
        unconnectedTicks_ = 0;
        return;
    }
    if (++unconnectedTicks_ < ResendTicks || logResends_ >= MostResends)
        return;
    unconnectedTicks_ = 0;
    ++logResends_;
    commands_.QueueCommand(CommandKind::GetLog);
}

void DeviceJob::Try::Succeed(const std::string& result)
{
    Close();
    stage_ = Stage::Done;
    result_ = result;
}

void DeviceJob::Try::Fail(const std::string& reason)
{
    Close();
    stage_ = Stage::Failed;
    reason_ = reason.empty() ? "failed" : reason;
}

void DeviceJob::Try::Close()
{
    ticks_ = false;
    machine_.CloseStreams();
    commands_.ClearCommands();
    commands_.CloseCommandSocket();
}

std::string DeviceJob::Try::MonitorReason() const
{
    if (!reporter_.LastBox().empty())
        return reporter_.LastBox();
    if (!lastBox_.empty())
        return lastBox_;
    return shown_;
}

DeviceJob::DeviceJob(const DeviceRecord& device, Task task, std::string file,
                     const Settings& settings)
    : device_(device), task_(task), file_(std::move(file)), settings_(settings)
{
    settings_.retries = std::max(settings_.retries, 0);
}

DeviceJob::~DeviceJob()
{
    try_.reset();
    RemoveTemporaryLog();
}

void DeviceJob::Start()
{
    started_ = std::chrono::steady_clock::now();
    BeginTry();
}

void DeviceJob::BeginTry()
{
    ++tries_;
    stage_ = Stage::AskingStatus;
    std::string file = file_;
    if (task_ == Task::GetLog) {
        file = MakeTemporaryLog();
        if (file.empty()) {
            try_.reset();
            Fail("cannot make a file beside " + file_ + ": " + std::strerror(errno));
            return;
        }
    }
    try_ = std::make_unique<Try>(device_, task_, file, settings_);
    TryEnded();
}

void DeviceJob::Tick()
{
    if (!Running())
        return;
    if (stage_ == Stage::Proving) {
        FollowProof();
        return;
    }
    if (!try_) {
        // Between two tries.
        if (--pauseTicks_ <= 0)
            BeginTry();
        return;
    }
    try_->Tick();
    TryEnded();
}

void DeviceJob::TryEnded()
{
    if (!try_)
        return;
    if (try_->Running()) {
        stage_ = try_->CurrentStage();
        return;
    }
    lastBytes_ = try_->StreamedBytes();
    status_ = try_->Status();
    resends_ += try_->Resends();
    logsAsked_ += try_->LogsAsked();
    if (try_->CurrentStage() == Stage::Done) {
        const std::string result = try_->Result();
        const std::string figures = try_->LoadFigures();
        try_.reset();
        if ((task_ == Task::Firmware || task_ == Task::ReBoot) && settings_.proof) {
            // The device restarts (from its new image); the run watches for it.
            loaded_ = figures;
            proven_ = settings_.proof->Await(device_);
            stage_ = Stage::Proving;
            return;
        }
        Succeed(result);
        return;
    }
    reason_ = try_->Reason();
    const bool again = try_->Repeatable() && tries_ <= settings_.retries;
    try_.reset();
    // A failed try's own file goes; an earlier log of the device stays.
    RemoveTemporaryLog();
    if (!again) {
        Fail(reason_);
        return;
    }
    stage_ = Stage::AskingStatus;
    pauseTicks_ = RetryPauseTicks;
}

void DeviceJob::FollowProof()
{
    switch (settings_.proof->Of(proven_)) {
    case FirmwareProof::Verdict::Waiting: break;
    case FirmwareProof::Verdict::Proven:
        cameBackRunning_ = settings_.proof->Running(proven_);
        if (task_ == Task::ReBoot)
            Succeed("ReBoot sent and answering again, running firmware " + cameBackRunning_);
        else
            Succeed(std::string(LoadedWord) + " and running firmware " + cameBackRunning_ + ", " +
                    loaded_);
        break;
    case FirmwareProof::Verdict::Failed: Fail(settings_.proof->Reason(proven_)); break;
    }
}

int DeviceJob::Resends() const
{
    return resends_ + (try_ ? try_->Resends() : 0);
}

int DeviceJob::LogsAsked() const
{
    return logsAsked_ + (try_ ? try_->LogsAsked() : 0);
}

void DeviceJob::Stop()
{
    if (!Running())
        return;
    if (try_) {
        resends_ += try_->Resends();
        logsAsked_ += try_->LogsAsked();
    }
    if (stage_ == Stage::Proving)
        settings_.proof->Forget(proven_);
    try_.reset();
    RemoveTemporaryLog();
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
    bytes_ = 0;
    RemoveTemporaryLog();
}

void DeviceJob::KeepLog(std::set<std::string>& taken)
{
    if (task_ != Task::GetLog || stage_ != Stage::Done || temporary_.empty())
        return;
    if (!taken.insert(file_).second) {
        RemoveTemporaryLog();
        bytes_ = 0;
        stage_ = Stage::Failed;
        reason_ = "another device of this run saved its log in " + file_ + " already";
        return;
    }
    if (std::rename(temporary_.c_str(), file_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        RemoveTemporaryLog();
        bytes_ = 0;
        stage_ = Stage::Failed;
        reason_ = "cannot rename the log to " + file_ + ": " + why;
        return;
    }
    temporary_.clear();
    written_ = file_;
}

std::int64_t DeviceJob::StreamedBytes() const
{
    return try_ ? try_->StreamedBytes() : lastBytes_;
}

double DeviceJob::Seconds() const
{
    if (tries_ == 0)
        return 0;
    const auto end = Running() ? std::chrono::steady_clock::now() : ended_;
    return std::chrono::duration<double>(end - started_).count();
}

void DeviceJob::Succeed(const std::string& result)
{
    ended_ = std::chrono::steady_clock::now();
    if (task_ == Task::GetLog) {
        // Complete: the log keeps its temporary name until the run gives it
        // its final one (KeepLog).
        std::error_code failed;
        bytes_ = static_cast<std::int64_t>(std::filesystem::file_size(temporary_, failed));
        result_ = "log saved in " + file_ + " (" + std::to_string(bytes_) + " bytes)";
    } else {
        if (task_ == Task::Firmware)
            bytes_ = lastBytes_;
        result_ = result;
    }
    stage_ = Stage::Done;
}

void DeviceJob::Fail(const std::string& reason)
{
    ended_ = std::chrono::steady_clock::now();
    stage_ = Stage::Failed;
    reason_ = reason.empty() ? "failed" : reason;
}

std::string DeviceJob::MakeTemporaryLog()
{
    RemoveTemporaryLog();
    const std::filesystem::path final(file_);
    // Hidden, in the same folder (so the rename stays on one file system),
    // with an extension of its own so the machine takes the name as it is.
    std::string name = (final.parent_path() / ("." + final.filename().string() + ".XXXXXX.part")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemps opens with O_CREAT | O_EXCL: an existing name, a link too,
    // is never opened.
    const int fd = ::mkostemps(buffer.data(), 5, O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return "";
    ::close(fd);
    temporary_ = buffer.data();
    return temporary_;
}

void DeviceJob::RemoveTemporaryLog()
{
    if (temporary_.empty())
        return;
    ::unlink(temporary_.c_str());
    temporary_.clear();
}
