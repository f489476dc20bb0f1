#pragma once
// The firmware load of many devices, several at a time: at most `jobs`
// loads run at once, each with its own command channel and stream
// connection, every one ticked every 10 ms by the same loop.  A device that fails does not stop
// the others.  On a terminal each running device has a progress line,
// otherwise each change is a plain line; a summary ends the run.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/FirmwareJob.h"

class FleetStation;
class ImageCopies;

class FirmwareRun {
public:
    // Each load reads its own copy of the image.
    FirmwareRun(FleetStation& station, const std::vector<std::size_t>& chosen,
                ImageCopies& image, int jobs, std::uint64_t imageBytes, bool verbose,
                std::FILE* out, bool terminal);

    // Runs until every load has ended, or `stop` answers true (the loads
    // still running are then closed).  True when every device loaded.
    bool Run(const std::function<bool()>& stop);
    bool Interrupted() const { return interrupted_; }

private:
    // The next waiting load, started when the command channel is free and
    // fewer than `jobs` run.
    void StartNext();
    void Report(FirmwareJob& job);
    void DrawProgress();
    void WriteSummary();
    std::string Line(FirmwareJob& job);

    FleetStation& station_;
    std::vector<std::unique_ptr<FirmwareJob>> jobs_;
    std::vector<FirmwareJob::Stage> reported_;
    std::size_t jobLimit_;
    std::uint64_t imageBytes_;
    std::FILE* out_;
    bool terminal_;
    int drawnLines_ = 0;
    bool interrupted_ = false;
};
