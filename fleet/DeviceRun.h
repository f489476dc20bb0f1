#pragma once
// A fleet command over many devices, several at a time: at most `jobs`
// devices are worked at once, each by a job with its own command channel
// and monitor machine, every one ticked every 10 ms by the same loop, and
// the logs of them all come through one listener on the log port.  A
// device that fails does not stop the others.  On a terminal each running
// device has a progress line, otherwise each device's end is a plain line;
// a summary ends the run.  Without an output stream the run is silent and
// its caller shows the results.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/DeviceJob.h"
#include "fleet/FirmwareProof.h"
#include "fleet/LogPortListener.h"
#include "platform/TerminalLimits.h"

class FleetStation;

// The progress lines as they fit the terminal: each cut to its width, and
// at most its height less two lines, the last of them then saying how many
// more devices run.
std::vector<std::string> FitTerminal(const std::vector<std::string>& lines,
                                     const std::optional<TerminalSize>& size);

struct DeviceRunSettings {
    DeviceJob::Task task = DeviceJob::Task::Status;
    int jobs = 1;
    // The size of a firmware image, for the progress lines.
    std::uint64_t imageBytes = 0;
    // The checked image itself, which every load sends.
    std::shared_ptr<const std::string> image;
    // Tries after a device's first one that lost a reply or a connection.
    int retries = DeviceJob::DefaultRetries;
    bool verbose = false;
    std::FILE* out = nullptr;
    bool terminal = false;
    // The size of the terminal the progress lines are drawn on, asked
    // before each drawing; none draws them whole.
    std::function<std::optional<TerminalSize>()> terminalSize;
    // firmware: the version each loaded device must come back running ("",
    // none: a load that went out whole is enough), within this many seconds.
    std::string expectVersion;
    int proveWithinSeconds = 120;
    // firmware: the first this many devices are worked (and proven) first;
    // the others start only when every one of them succeeded.  0: no
    // canaries.
    int canaries = 0;
    // The key each chosen device is worked under, by its position among
    // them ("" the default device key), in place of its record's.
    std::function<std::string(std::size_t position)> keyOf;
};

class DeviceRun {
public:
    // The file of each job (the HEX file's name or its log file), by its
    // position among the chosen devices.  Each job takes its device's key
    // from the device record file now, and the file is closed again before
    // the run, so the run never holds it.
    using FileFor = std::function<std::string(std::size_t position, const DeviceRecord& device)>;

    DeviceRun(FleetStation& station, const std::vector<std::size_t>& chosen,
              const FileFor& fileFor, const DeviceRunSettings& settings);

    // Runs until every job has ended, or `stop` answers true (the jobs
    // still running are then closed).  True when every device succeeded.
    bool Run(const std::function<bool()>& stop);
    bool Interrupted() const { return interrupted_; }
    // A canary failed, so the devices after the canaries were never started.
    bool Halted() const { return halted_; }
    // What a person is told of a rollout that stopped after its canaries.
    std::string HaltLine() const;
    const std::vector<std::unique_ptr<DeviceJob>>& Jobs() const { return jobs_; }

private:
    // The waiting jobs, started while fewer than `jobs` work their devices
    // (a device being proven holds no place); the devices after the
    // canaries once every canary succeeded.  A canary that failed halts
    // the run.
    void StartNext();
    // A log received from an address that more connections came from than
    // the device's get-log commands asked for may be another device's: that device
    // fails after all, and its log is dropped.  The logs of the others take
    // their final names when the run ends.
    void DoubtLogs();
    void Report(DeviceJob& job);
    void DrawProgress();
    void WriteSummary();
    // The device's line, its texts escaped.
    std::string Line(DeviceJob& job);

    FleetStation& station_;
    DeviceRunSettings settings_;
    // Before the jobs: they leave it as they go.
    LogPortListener logs_;
    std::unique_ptr<FirmwareProof> proof_;
    std::vector<std::unique_ptr<DeviceJob>> jobs_;
    std::vector<DeviceJob::Stage> reported_;
    int drawnLines_ = 0;
    bool interrupted_ = false;
    bool halted_ = false;
};
