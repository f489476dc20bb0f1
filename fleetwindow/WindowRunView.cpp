/*
 * Keeps a fleet table in step with a DeviceRun: each job change updates its row, every 25th tick
 * redraws the running rows and sends the status line, and at the end every row is shown before the
 * last line and the ended callback. Jobs map to rows by position, and positions past the row list
 * are skipped.
 */
#include "fleetwindow/WindowRunView.h"

#include <algorithm>
#include <cmath>

#include "fleet/RunRecords.h"
#include "fleetwindow/FleetTableModel.h"

namespace {

// The bars and the line are drawn again every quarter of a second.
constexpr int DrawEveryTicks = 25;

std::string Duration(double seconds)
{
    // Seconds are rounded up to whole ones, so 0.2 gives "1 s" and 125.3 gives "2 min 6 s".
    const long whole = std::lround(std::ceil(seconds));
    if (whole < 60)
        return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

std::string RunLine(DeviceJob::Task task, const RunCount& count, bool ended)
{
    std::string line = std::string(TaskCommand(task)) + ": " + std::to_string(count.done) + " " +
                       TaskDoneWord(task) + ", " + std::to_string(count.failed) + " failed";
    if (count.stopped)
        line += ", " + std::to_string(count.stopped) + " stopped";
    // Once ended, the running count and the estimate are left out and jobs still waiting are
    // reported as not started.
    if (ended) {
        if (count.waiting)
            line += ", " + std::to_string(count.waiting) + " not started";
        return line;
    }
    // The time left scales the elapsed time by the work remaining: a share of 0.25 after 30 s
    // gives 30 × 0.75 / 0.25 = 90 s, "about 1 min 30 s left".
    line += ", " + std::to_string(count.running) + " running, " + std::to_string(count.waiting) +
            " waiting";
    // The time left, once there is enough of the run to go by.
    if (count.share > 0.01 && count.seconds >= 1)
        line += ", about " + Duration(count.seconds * (1 - count.share) / count.share) + " left";
    return line;
}

WindowRunView::WindowRunView(const DeviceRun& run, FleetTableModel& model, std::vector<int> rows,
                             std::uint64_t imageBytes,
                             std::function<void(const std::string&)> showLine,
                             std::function<void()> ended)
    : run_(run),
      model_(model),
      rows_(std::move(rows)),
      imageBytes_(imageBytes),
      showLine_(std::move(showLine)),
      ended_(std::move(ended))
{
}

void WindowRunView::DeviceChanged(std::size_t position, const DeviceJob& job)
{
    if (position < rows_.size())
        model_.ShowJob(rows_[position], job);
}

void WindowRunView::Ticked(int tick)
{
    tick_ = tick;
    // The tick is kept on every call for Count's elapsed time, but drawing waits for every 25th.
    if (tick % DrawEveryTicks != 0)
        return;
    ShowRunning();
    if (showLine_)
        showLine_(RunLine(run_.Settings().task, Count(), false));
}

void WindowRunView::Ended()
{
    const auto& jobs = run_.Jobs();
    for (std::size_t position = 0; position < jobs.size() && position < rows_.size(); ++position)
        model_.ShowJob(rows_[position], *jobs[position], true);
    if (showLine_)
        showLine_(RunLine(run_.Settings().task, Count(), true));
    if (ended_)
        ended_();
}

void WindowRunView::ShowRunning()
{
    const auto& jobs = run_.Jobs();
    for (std::size_t position = 0; position < jobs.size() && position < rows_.size(); ++position)
        if (jobs[position]->Running())
            model_.ShowJob(rows_[position], *jobs[position]);
}

RunCount WindowRunView::Count() const
{
    RunCount count;
    double share = 0;
    for (const auto& job : run_.Jobs()) {
        switch (job->CurrentStage()) {
        case DeviceJob::Stage::Done: ++count.done; share += 1; break;
        case DeviceJob::Stage::Failed: ++count.failed; share += 1; break;
        case DeviceJob::Stage::Stopped: ++count.stopped; share += 1; break;
        case DeviceJob::Stage::Waiting: ++count.waiting; break;
        default:
            ++count.running;
            // A running firmware load counts by bytes sent over the image size, capped at 1; any
            // other running job adds nothing until it ends, so 3 of 4 done and one at half its
            // image gives 3.5 / 4 = 0.875.
            if (job->JobTask() == DeviceJob::Task::Firmware && imageBytes_ > 0)
                share += std::min(1.0, double(job->StreamedBytes()) / double(imageBytes_));
            break;
        }
    }
    if (!run_.Jobs().empty())
        count.share = share / double(run_.Jobs().size());
    // Ticks count as hundredths of a second, so tick 3000 is 30 s.
    count.seconds = tick_ * 0.01;
    return count;
}
