#include "fleet/DeviceRun.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/DefaultKeyFile.h"
#include "fleet/FleetRunner.h"
#include "fleet/FleetStation.h"
#include "fleet/TerminalText.h"
#include "monitor/MonitorMachine.h"
#include "platform/UiThread.h"

namespace {

// The progress lines are drawn again every quarter of a second.
constexpr int DrawEveryTicks = 25;

// The command as the person typed it, and what a device that succeeded has.
const char* CommandName(DeviceJob::Task task)
{
    switch (task) {
    case DeviceJob::Task::Status: return "status";
    case DeviceJob::Task::SetTime: return "set-time";
    case DeviceJob::Task::ReBoot: return "reboot";
    case DeviceJob::Task::GetLog: return "get-log";
    case DeviceJob::Task::Firmware: return "firmware";
    }
    return "";
}

const char* DoneWord(DeviceJob::Task task)
{
    switch (task) {
    case DeviceJob::Task::Status: return "answered";
    case DeviceJob::Task::SetTime: return "set";
    case DeviceJob::Task::ReBoot: return "sent";
    case DeviceJob::Task::GetLog: return "saved";
    case DeviceJob::Task::Firmware: return "loaded";
    }
    return "";
}

// How many tries a device took, when more than one, and with `verbose` how
// many datagrams were sent again inside them, when any were.
std::string TriesNote(const DeviceJob& job, bool verbose)
{
    std::vector<std::string> notes;
    if (job.Tries() > 1)
        notes.push_back(std::to_string(job.Tries()) + " tries");
    if (verbose && job.Resends() > 0)
        notes.push_back(std::to_string(job.Resends()) + (job.Resends() == 1 ? " resend" : " resends"));
    return notes.empty() ? "" : " (" + Joined(notes, ", ") + ")";
}

}  // namespace

std::vector<std::string> FitTerminal(const std::vector<std::string>& lines,
                                     const std::optional<TerminalSize>& size)
{
    if (!size)
        return lines;
    // A line as long as the terminal is wide would wrap on some terminals.
    const auto width = static_cast<std::size_t>(std::max(size->columns - 1, 1));
    const auto most = static_cast<std::size_t>(std::max(size->rows - 2, 1));
    std::vector<std::string> fitted;
    const bool cut = lines.size() > most;
    const std::size_t shown = cut ? most - 1 : lines.size();
    for (std::size_t i = 0; i < shown; ++i)
        fitted.push_back(FitColumns(lines[i], width));
    if (cut)
        fitted.push_back(FitColumns("... and " + std::to_string(lines.size() - shown) + " more",
                                    width));
    return fitted;
}

DeviceRun::DeviceRun(FleetStation& station, const std::vector<std::size_t>& chosen,
                     const FileFor& fileFor, const DeviceRunSettings& settings)
    : station_(station), settings_(settings)
{
    settings_.jobs = std::max(settings_.jobs, 1);
    DeviceJob::Settings jobSettings;
    jobSettings.verbose = settings_.verbose;
    jobSettings.retries = settings_.retries;
    jobSettings.logs = &logs_;
    jobSettings.image = settings_.image;
    if (settings_.task == DeviceJob::Task::Firmware && !settings_.expectVersion.empty()) {
        proof_ = std::make_unique<FirmwareProof>(station, settings_.expectVersion,
                                                 settings_.proveWithinSeconds);
        jobSettings.proof = proof_.get();
    }
    // Every key is read now, before the run: the one the device record
    // file holds for the device, as the window's selection takes it
    // (recording a device met for the first time), else the default device
    // key, which a command would otherwise read from its file when sent.
    std::string defaultKey;
    const bool haveDefaultKey = DefaultKeyFile::Read(defaultKey) == DefaultKeyFile::Fault::None;
    for (std::size_t index : chosen) {
        DeviceRecord device = station.table.At(index).value_or(DeviceRecord{});
        device.Key.clear();
        if (settings_.keyOf)
            device.Key = settings_.keyOf(jobs_.size());
        else if (station.deviceFile.DeviceFileLookup(device) == 0)
            device.Key = station.deviceFile.Record().Key();
        if (device.Key.empty() && device.Encryption != "off" && haveDefaultKey)
            device.Key = defaultKey;
        jobs_.push_back(std::make_unique<DeviceJob>(device, settings_.task,
                                                    fileFor(jobs_.size(), device), jobSettings));
    }
    station.deviceFile.Reset();
    reported_.assign(jobs_.size(), DeviceJob::Stage::Waiting);
}

bool DeviceRun::Run(const std::function<bool()>& stop)
{
    // The ticks keep to the clock: the time the jobs' work takes comes off
    // the wait for the next tick, so a thousand jobs pace their streams as
    // one job does.  A run that fell far behind (a stopped process) starts
    // counting afresh rather than ticking in a burst.
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(MonitorMachine::TickMilliseconds);
    auto nextTick = Clock::now() + period;
    for (int tick = 0;; ++tick) {
        if (stop()) {
            interrupted_ = true;
            for (auto& job : jobs_)
                job->Stop();
        }
        if (!interrupted_)
            StartNext();
        DoubtLogs();
        const bool running = std::any_of(jobs_.begin(), jobs_.end(),
                                         [](const auto& job) { return job->Running(); });
        const bool waiting = std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
            return job->CurrentStage() == DeviceJob::Stage::Waiting;
        });
        const bool ending = !running && (!waiting || interrupted_ || halted_);
        // The logs take their final names only when no later connection can
        // put them in doubt, in the order of the devices.
        if (ending) {
            std::set<std::string> taken;
            for (auto& job : jobs_)
                job->KeepLog(taken);
        }
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            if (jobs_[i]->CurrentStage() != reported_[i])
                Report(*jobs_[i]);
            reported_[i] = jobs_[i]->CurrentStage();
        }
        if (ending)
            break;
        const auto now = Clock::now();
        if (now - nextTick > 10 * period)
            nextTick = now;
        ProcessEventsFor(static_cast<int>(
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          nextTick - now).count())));
        nextTick += period;
        station_.Tick();
        if (proof_)
            proof_->Tick();
        for (auto& job : jobs_)
            job->Tick();
        if (settings_.out && settings_.terminal && tick % DrawEveryTicks == 0)
            DrawProgress();
    }
    if (settings_.out && settings_.terminal)
        DrawProgress();
    WriteSummary();
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
        return job->CurrentStage() == DeviceJob::Stage::Done;
    });
}

void DeviceRun::StartNext()
{
    const auto working = [](const DeviceJob& job) {
        return job.Running() && job.CurrentStage() != DeviceJob::Stage::Proving;
    };
    const std::size_t canaries =
        std::min(static_cast<std::size_t>(std::max(settings_.canaries, 0)), jobs_.size());
    bool canariesDone = true;
    for (std::size_t i = 0; i < canaries; ++i) {
        const DeviceJob::Stage stage = jobs_[i]->CurrentStage();
        canariesDone = canariesDone && stage == DeviceJob::Stage::Done;
        if (stage == DeviceJob::Stage::Failed)
            halted_ = true;
    }
    std::size_t running = 0;
    for (const auto& job : jobs_)
        running += working(*job) ? 1 : 0;
    const auto limit = static_cast<std::size_t>(settings_.jobs);
    for (std::size_t i = 0; i < jobs_.size() && running < limit; ++i) {
        if (i >= canaries && (!canariesDone || halted_))
            break;
        if (jobs_[i]->CurrentStage() != DeviceJob::Stage::Waiting)
            continue;
        jobs_[i]->Start();
        running += working(*jobs_[i]) ? 1 : 0;
    }
}

std::string DeviceRun::HaltLine() const
{
    if (!halted_)
        return "";
    const std::size_t canaries =
        std::min(static_cast<std::size_t>(std::max(settings_.canaries, 0)), jobs_.size());
    std::size_t failed = 0, notStarted = 0;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const DeviceJob::Stage stage = jobs_[i]->CurrentStage();
        if (i < canaries && stage != DeviceJob::Stage::Done)
            ++failed;
        if (i >= canaries && stage == DeviceJob::Stage::Waiting)
            ++notStarted;
    }
    return "the rollout stopped after the canaries: " + std::to_string(failed) + " of " +
           std::to_string(canaries) + " failed, " + std::to_string(notStarted) +
           " devices not started";
}

void DeviceRun::DoubtLogs()
{
    for (auto& job : jobs_) {
        if (job->JobTask() == DeviceJob::Task::GetLog &&
            job->CurrentStage() == DeviceJob::Stage::Done &&
            logs_.ConnectionsFrom(job->Device().IPAddr) > job->LogsAsked())
            job->FailAfterwards("more log connections came from its address than were asked for");
    }
}

std::string DeviceRun::Line(DeviceJob& job)
{
    std::string line = DeviceLabel(job.Device()) + ": ";
    switch (job.CurrentStage()) {
    case DeviceJob::Stage::Waiting: return line + "waiting";
    case DeviceJob::Stage::AskingStatus: return line + "asking status";
    case DeviceJob::Stage::Commanding: return line + CommandName(job.JobTask()) + " command";
    case DeviceJob::Stage::Streaming:
        if (job.JobTask() == DeviceJob::Task::GetLog)
            return line + "receiving log, " + std::to_string(job.StreamedBytes()) + " bytes";
        line += "loading";
        if (settings_.imageBytes > 0) {
            const std::int64_t sent = job.StreamedBytes();
            line += " " + std::to_string(sent * 100 / static_cast<std::int64_t>(settings_.imageBytes)) +
                    "% (" + std::to_string(sent) + " of " + std::to_string(settings_.imageBytes) +
                    " bytes)";
        }
        return line;
    case DeviceJob::Stage::Proving:
        return line + "loaded, waiting for it to come back running firmware " +
               Printable(settings_.expectVersion);
    case DeviceJob::Stage::Done: return line + Printable(job.Result()) + TriesNote(job, settings_.verbose);
    case DeviceJob::Stage::Failed:
        return line + "FAILED: " + Printable(job.Reason()) + TriesNote(job, settings_.verbose);
    case DeviceJob::Stage::Stopped: return line + "stopped";
    }
    return line;
}

void DeviceRun::Report(DeviceJob& job)
{
    // Without a terminal: a line when a firmware load starts streaming,
    // when it has gone out and the device is awaited, and when a job ends.
    const DeviceJob::Stage stage = job.CurrentStage();
    if (!settings_.out || settings_.terminal || stage == DeviceJob::Stage::Waiting ||
        stage == DeviceJob::Stage::AskingStatus || stage == DeviceJob::Stage::Commanding)
        return;
    if (stage == DeviceJob::Stage::Streaming && job.JobTask() != DeviceJob::Task::Firmware)
        return;
    std::fprintf(settings_.out, "%s\n", Line(job).c_str());
    std::fflush(settings_.out);
}

void DeviceRun::DrawProgress()
{
    std::vector<std::string> lines;
    for (auto& job : jobs_)
        if (job->Running())
            lines.push_back(Line(*job));
    const std::optional<TerminalSize> size =
        settings_.terminalSize ? settings_.terminalSize() : std::nullopt;
    lines = FitTerminal(lines, size);
    // Back over the lines drawn last time, then the running devices again.
    std::string text;
    if (drawnLines_ > 0)
        text += "\x1b[" + std::to_string(drawnLines_) + "F\x1b[J";
    drawnLines_ = 0;
    for (const std::string& line : lines) {
        text += line + "\n";
        ++drawnLines_;
    }
    std::fputs(text.c_str(), settings_.out);
    std::fflush(settings_.out);
}

void DeviceRun::WriteSummary()
{
    if (!settings_.out)
        return;
    std::size_t done = 0, failed = 0, stopped = 0, notStarted = 0;
    std::string details;
    for (auto& job : jobs_) {
        switch (job->CurrentStage()) {
        case DeviceJob::Stage::Done: ++done; break;
        case DeviceJob::Stage::Failed: ++failed; break;
        case DeviceJob::Stage::Stopped: ++stopped; break;
        default: ++notStarted; break;
        }
        if (settings_.terminal || interrupted_)
            details += "  " + Line(*job) + "\n";
    }
    std::string summary = std::string(CommandName(settings_.task)) + ": " + std::to_string(done) +
                          " " + DoneWord(settings_.task) + ", " + std::to_string(failed) +
                          " failed";
    if (stopped)
        summary += ", " + std::to_string(stopped) + " stopped";
    if (notStarted)
        summary += ", " + std::to_string(notStarted) + " not started";
    if (interrupted_)
        summary += " (interrupted)";
    if (halted_)
        details += HaltLine() + "\n";
    std::fprintf(settings_.out, "%s%s\n", details.c_str(), summary.c_str());
    std::fflush(settings_.out);
}
