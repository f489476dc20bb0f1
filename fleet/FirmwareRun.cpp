/*
 * Runs a firmware load over the chosen devices in a loop of its own. Each pass asks stop, starts
 * waiting jobs up to the limit, processes events for one tick, ticks the station and every job,
 * and reports stage changes: as plain lines, or as a progress block redrawn on a terminal.
 * reported_ holds each job's stage as last seen, so each change is reported once. The loop ends
 * when nothing runs and nothing more may start, and a summary closes the run.
 */
#include "fleet/FirmwareRun.h"

#include <algorithm>

#include "fleet/FleetRunner.h"
#include "fleet/FleetStation.h"
#include "fleet/ImageCopies.h"
#include "platform/UiThread.h"

namespace {

// The progress lines are drawn again every quarter of a second.
constexpr int DrawEveryTicks = 25;

// The word for each stage, used in progress, report and summary lines.
const char* StageWord(FirmwareJob::Stage stage)
{
    switch (stage) {
    case FirmwareJob::Stage::Waiting: return "waiting";
    case FirmwareJob::Stage::AskingStatus: return "asking status";
    case FirmwareJob::Stage::Commanding: return "firmware command";
    case FirmwareJob::Stage::Streaming: return "loading";
    case FirmwareJob::Stage::Loaded: return "loaded";
    case FirmwareJob::Stage::Failed: return "FAILED";
    case FirmwareJob::Stage::Stopped: return "stopped";
    }
    return "";
}

}  // namespace

FirmwareRun::FirmwareRun(FleetStation& station, const std::vector<std::size_t>& chosen,
                         ImageCopies& image, int jobs, std::uint64_t imageBytes,
                         bool verbose, std::FILE* out, bool terminal)
    : station_(station),
      jobLimit_(static_cast<std::size_t>(std::max(jobs, 1))),
      imageBytes_(imageBytes),
      out_(out),
      terminal_(terminal)
{
    // Each job gets the image copy for its position: jobs_.size() before the push is 0, then 1,
    // then 2, and so on.
    for (std::size_t index : chosen)
        jobs_.push_back(
            std::make_unique<FirmwareJob>(station, index, image.CopyFor(jobs_.size()), verbose));
    reported_.assign(jobs_.size(), FirmwareJob::Stage::Waiting);
}

bool FirmwareRun::Run(const std::function<bool()>& stop)
{
    for (int tick = 0;; ++tick) {
        // stop is asked on every pass. Once it holds, Stop closes the running jobs and leaves
        // waiting ones Waiting, which the summary counts as not started; jobs already ended return
        // at once.
        if (stop()) {
            interrupted_ = true;
            for (auto& job : jobs_)
                job->Stop();
        }
        if (!interrupted_)
            StartNext();
        const bool running = std::any_of(jobs_.begin(), jobs_.end(),
                                         [](const auto& job) { return job->Running(); });
        const bool waiting = std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
            return job->CurrentStage() == FirmwareJob::Stage::Waiting;
        });
        // Once interrupted, only running jobs keep the loop going. With no chosen devices it ends
        // on the first pass.
        if (!running && (!waiting || interrupted_))
            break;
        // Each pass lasts one machine tick: events are processed for that time before the station
        // and the jobs are ticked.
        ProcessEventsFor(MonitorMachine::TickMilliseconds);
        station_.Tick();
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            jobs_[i]->Tick();
            // reported_ is kept current on a terminal too, though only plain output reports each
            // change.
            if (!terminal_ && jobs_[i]->CurrentStage() != reported_[i])
                Report(*jobs_[i]);
            reported_[i] = jobs_[i]->CurrentStage();
        }
        // Tick 0 draws at once, and after that every 25th pass draws.
        if (terminal_ && tick % DrawEveryTicks == 0)
            DrawProgress();
    }
    if (terminal_)
        DrawProgress();
    WriteSummary();
    // No jobs at all gives true, as all_of does on an empty range.
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
        return job->CurrentStage() == FirmwareJob::Stage::Loaded;
    });
}

void FirmwareRun::StartNext()
{
    std::size_t running = 0;
    for (const auto& job : jobs_)
        running += job->Running() ? 1 : 0;
    // Jobs start in order until the running count reaches the limit. A job whose Start fails adds
    // nothing, so the next waiting one is tried in the same pass. Example: with a limit of 4 and 3
    // running, waiting jobs start until one keeps running.
    for (std::size_t i = 0; i < jobs_.size() && running < jobLimit_; ++i) {
        if (jobs_[i]->CurrentStage() != FirmwareJob::Stage::Waiting)
            continue;
        jobs_[i]->Start();
        if (!terminal_)
            Report(*jobs_[i]);
        reported_[i] = jobs_[i]->CurrentStage();
        running += jobs_[i]->Running() ? 1 : 0;
    }
}

std::string FirmwareRun::Line(FirmwareJob& job)
{
    std::string line = DeviceLabel(job.Device()) + ": " + StageWord(job.CurrentStage());
    // A percentage is shown only when the image size is nonzero, so nothing divides by zero; 5000
    // of 20000 bytes shows 25%.
    if (job.CurrentStage() == FirmwareJob::Stage::Streaming && imageBytes_ > 0) {
        const std::int64_t sent = job.SentBytes();
        line += " " + std::to_string(sent * 100 / static_cast<std::int64_t>(imageBytes_)) + "% (" +
                std::to_string(sent) + " of " + std::to_string(imageBytes_) + " bytes)";
    } else if (job.CurrentStage() == FirmwareJob::Stage::Loaded) {
        line += ", " + std::to_string(job.Figures().Total) + " bytes in " +
                std::to_string(job.Figures().Seconds) + " s";
    } else if (job.CurrentStage() == FirmwareJob::Stage::Failed) {
        line += ": " + job.Reason();
    }
    return line;
}

void FirmwareRun::Report(FirmwareJob& job)
{
    // Without a terminal: a line when the stream starts and when it ends.
    const FirmwareJob::Stage stage = job.CurrentStage();
    // Only Streaming and the three ended stages get a line.
    if (stage == FirmwareJob::Stage::AskingStatus || stage == FirmwareJob::Stage::Commanding ||
        stage == FirmwareJob::Stage::Waiting)
        return;
    std::fprintf(out_, "%s\n", Line(job).c_str());
    std::fflush(out_);
}

void FirmwareRun::DrawProgress()
{
    // Back over the lines drawn last time, then the running devices again.
    std::string text;
    // The escape sequences move the cursor to the start of the line drawnLines_ lines up and clear
    // to the end of the screen, so the new block replaces the old one.
    if (drawnLines_ > 0)
        text += "\x1b[" + std::to_string(drawnLines_) + "F\x1b[J";
    drawnLines_ = 0;
    // Only running jobs are drawn, so the block shrinks as loads end.
    for (auto& job : jobs_) {
        if (!job->Running())
            continue;
        text += Line(*job) + "\n";
        ++drawnLines_;
    }
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void FirmwareRun::WriteSummary()
{
    std::size_t loaded = 0, failed = 0, stopped = 0, notStarted = 0;
    std::string details;
    for (auto& job : jobs_) {
        switch (job->CurrentStage()) {
        case FirmwareJob::Stage::Loaded: ++loaded; break;
        case FirmwareJob::Stage::Failed: ++failed; break;
        case FirmwareJob::Stage::Stopped: ++stopped; break;
        // At the loop's end nothing is running, so only Waiting jobs fall here.
        default: ++notStarted; break;
        }
        // Per-device lines are written only on a terminal, whose block showed running jobs alone,
        // or after an interruption; otherwise Report already printed each ending.
        if (terminal_ || interrupted_)
            details += "  " + Line(*job) + "\n";
    }
    std::string summary = "firmware: " + std::to_string(loaded) + " loaded, " +
                          std::to_string(failed) + " failed";
    if (stopped)
        summary += ", " + std::to_string(stopped) + " stopped";
    if (notStarted)
        summary += ", " + std::to_string(notStarted) + " not started";
    // Example: "firmware: 3 loaded, 1 failed, 2 not started (interrupted)", with a zero stopped
    // count left out.
    if (interrupted_)
        summary += " (interrupted)";
    std::fprintf(out_, "%s%s\n", details.c_str(), summary.c_str());
    std::fflush(out_);
}
