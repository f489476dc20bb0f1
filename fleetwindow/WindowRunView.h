#pragma once
// The fleet window's view of a run: each device's row follows its job, the
// bars move four times a second, and one line tells the whole run (done,
// failed, running, waiting, time left) for the window's status bar.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fleet/DeviceRun.h"

class FleetTableModel;

// How far a run has come.
struct RunCount {
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t stopped = 0;
    std::size_t running = 0;
    std::size_t waiting = 0;
    // The devices' work done, as a share of the whole (0 to 1): an ended
    // device counts whole, a firmware load by the bytes it has sent.
    double share = 0;
    double seconds = 0;
};

// The run's line: "firmware: 3 loaded, 1 failed, 2 running, 34 waiting,
// about 2 min left", and once it ended "firmware: 38 loaded, 2 failed".
std::string RunLine(DeviceJob::Task task, const RunCount& count, bool ended);

class WindowRunView : public DeviceRunEvents {
public:
    // rows: the model's row of each of the run's devices, by position.
    WindowRunView(const DeviceRun& run, FleetTableModel& model, std::vector<int> rows,
                  std::uint64_t imageBytes, std::function<void(const std::string&)> showLine,
                  std::function<void()> ended);

    // DeviceRunEvents
    void DeviceChanged(std::size_t position, const DeviceJob& job) override;
    void Ticked(int tick) override;
    void Ended() override;

    RunCount Count() const;

private:
    void ShowRunning();

    const DeviceRun& run_;
    FleetTableModel& model_;
    std::vector<int> rows_;
    std::uint64_t imageBytes_;
    std::function<void(const std::string&)> showLine_;
    std::function<void()> ended_;
    int tick_ = 0;
};
