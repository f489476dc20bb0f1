/*
 * Shows a DeviceRun's progress on out. On a terminal, ticks redraw the running devices' lines in
 * place with ANSI cursor moves; otherwise DeviceChanged prints a plain line at chosen stages.
 * Ended draws once more and then writes the summary. drawnLines_ is the only state carried between
 * drawings: it counts the lines now on screen so the next drawing can move back over them. A null
 * out silences every output.
 */
#include "fleet/TerminalRunView.h"

#include <algorithm>

#include "fleet/RunRecords.h"
#include "fleet/TerminalText.h"

namespace {

// The progress lines are drawn again every quarter of a second.
constexpr int DrawEveryTicks = 25;

// How many tries a device took, when more than one, and with `verbose` how
// many datagrams were sent again inside them, when any were.
std::string TriesNote(const DeviceJob& job, bool verbose)
{
    // Tries 3 and one resend with verbose give " (3 tries, 1 resend)"; one try and no resends give
    // "".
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
    // Without a size the lines pass through uncut.
    if (!size)
        return lines;
    // A line as long as the terminal is wide would wrap on some terminals.
    const auto width = static_cast<std::size_t>(std::max(size->columns - 1, 1));
    // Two rows are kept free, at least one line shown; 10 rows allow 8 lines, so 12 lines become 7
    // and "... and 5 more"; 80 columns cut each line to 79.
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

TerminalRunView::TerminalRunView(const DeviceRun& run, const Settings& settings)
    : run_(run),
      out_(settings.out),
      terminal_(settings.terminal),
      terminalSize_(settings.terminalSize),
      imageBytes_(settings.imageBytes)
{
}

// The position is not needed; the job carries all the line shows.
void TerminalRunView::DeviceChanged(std::size_t, const DeviceJob& job)
{
    Report(job);
}

void TerminalRunView::Ticked(int tick)
{
    // Draws only on ticks that are a multiple of DrawEveryTicks, tick 0 included.
    if (out_ && terminal_ && tick % DrawEveryTicks == 0)
        DrawProgress();
}

void TerminalRunView::Ended()
{
    // A last drawing leaves the final states on screen above the summary.
    if (out_ && terminal_)
        DrawProgress();
    WriteSummary();
}

std::string TerminalRunView::Line(const DeviceJob& job) const
{
    std::string line = DeviceLabel(job.Device()) + ": " +
                       JobStateText(job, imageBytes_, run_.Settings().expectVersion);
    const DeviceJob::Stage stage = job.CurrentStage();
    // Tries and resends are noted only once a job has ended.
    if (stage == DeviceJob::Stage::Done || stage == DeviceJob::Stage::Failed)
        line += TriesNote(job, run_.Settings().verbose);
    return line;
}

void TerminalRunView::Report(const DeviceJob& job)
{
    // Without a terminal: a line when a firmware load starts streaming,
    // when it has gone out and the device is awaited, and when a job ends.
    const DeviceJob::Stage stage = job.CurrentStage();
    // On a terminal the progress lines stand instead of these, and the early stages print nothing.
    if (!out_ || terminal_ || stage == DeviceJob::Stage::Waiting ||
        stage == DeviceJob::Stage::AskingStatus || stage == DeviceJob::Stage::Commanding)
        return;
    // Streaming is reported for firmware loads only, so get-log stays silent until it ends.
    if (stage == DeviceJob::Stage::Streaming && job.JobTask() != DeviceJob::Task::Firmware)
        return;
    std::fprintf(out_, "%s\n", Line(job).c_str());
    std::fflush(out_);
}

void TerminalRunView::DrawProgress()
{
    std::vector<std::string> lines;
    // Only running devices get a progress line; ended ones drop out of the drawing.
    for (auto& job : run_.Jobs())
        if (job->Running())
            lines.push_back(Line(*job));
    const std::optional<TerminalSize> size =
        terminalSize_ ? terminalSize_() : std::nullopt;
    lines = FitTerminal(lines, size);
    // Back over the lines drawn last time, then the running devices again.
    std::string text;
    // ESC[nF moves the cursor to the start of the line n lines up and ESC[J clears from there to
    // the end of the screen, so the old lines are wiped before the new ones.
    if (drawnLines_ > 0)
        text += "\x1b[" + std::to_string(drawnLines_) + "F\x1b[J";
    drawnLines_ = 0;
    for (const std::string& line : lines) {
        text += line + "\n";
        ++drawnLines_;
    }
    // Written even when no device runs, so the last lines drawn are cleared.
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void TerminalRunView::WriteSummary()
{
    if (!out_)
        return;
    std::size_t done = 0, failed = 0, stopped = 0, notStarted = 0;
    std::string details;
    for (auto& job : run_.Jobs()) {
        switch (job->CurrentStage()) {
        case DeviceJob::Stage::Done: ++done; break;
        case DeviceJob::Stage::Failed: ++failed; break;
        case DeviceJob::Stage::Stopped: ++stopped; break;
        // Any stage other than done, failed or stopped counts as not started, including jobs still
        // running when the run was interrupted.
        default: ++notStarted; break;
        }
        // On a terminal no plain lines were printed, so each device's line is listed here; an
        // interrupted run lists them too.
        if (terminal_ || run_.Interrupted())
            details += "  " + Line(*job) + "\n";
    }
    // For example "firmware: 3 loaded, 1 failed, 2 not started (interrupted)".
    std::string summary = std::string(TaskCommand(run_.Settings().task)) + ": " + std::to_string(done) +
                          " " + TaskDoneWord(run_.Settings().task) + ", " + std::to_string(failed) +
                          " failed";
    if (stopped)
        summary += ", " + std::to_string(stopped) + " stopped";
    if (notStarted)
        summary += ", " + std::to_string(notStarted) + " not started";
    if (run_.Interrupted())
        summary += " (interrupted)";
    if (run_.Halted())
        details += run_.HaltLine() + "\n";
    std::fprintf(out_, "%s%s\n", details.c_str(), summary.c_str());
    std::fflush(out_);
}
