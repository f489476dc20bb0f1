#pragma once
// A fleet command over many devices, several at a time, as an object that
// an event loop drives: at most `jobs` devices are worked at once, each by
// a job with its own command channel and monitor machine, and one 10 ms
// timer of the run ticks the station and every job.  The logs of them all
// come through one listener on the log port.  A device that fails does not
// stop the others.  The run tells its listeners of each device's change of
// stage, of every tick and of its end; it stops when told.  How the run is
// shown is a listener's business (TerminalRunView for a terminal).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/DeviceJob.h"
#include "fleet/FirmwareProof.h"
#include "fleet/LogPortListener.h"

class FleetStation;
class QTimer;

struct DeviceRunSettings {
    DeviceJob::Task task = DeviceJob::Task::Status;
    int jobs = 1;
    // The checked image itself, which every load sends.
    std::shared_ptr<const std::string> image;
    // Tries after a device's first one that lost a reply or a connection.
    int retries = DeviceJob::DefaultRetries;
    bool verbose = false;
    // firmware: the version each loaded device must come back running ("",
    // none: a load that went out whole is enough), within this many seconds.
    std::string expectVersion;
    // firmware without expectVersion, reboot: wait for each device loaded
    // or restarted to answer a scan again, whatever version it runs, within
    // the same time.
    bool awaitAnswer = false;
    int proveWithinSeconds = 120;
    // firmware: the first this many devices are worked (and proven) first;
    // the others start only when every one of them succeeded.  0: no
    // canaries.
    int canaries = 0;
    // The key each chosen device is worked under, by its position among
    // them ("" the default device key), in place of its record's.
    std::function<std::string(std::size_t position)> keyOf;
};

// What a run tells as it goes, on the thread of its event loop.
class DeviceRunEvents {
public:
    virtual ~DeviceRunEvents() = default;
    // The job at that position among the chosen devices is at another
    // stage (CurrentStage()).
    virtual void DeviceChanged(std::size_t /*position*/, const DeviceJob& /*job*/) {}
    // A tick of the run has passed and the run goes on.
    virtual void Ticked(int /*tick*/) {}
    // Every job has ended, or the run was stopped and its jobs closed.
    virtual void Ended() {}
};

class DeviceRun {
public:
    // The file of each job (the HEX file's name or its log file), by its
    // position among the chosen devices.  Each job takes its device's key
    // from the device record file now, and the file is closed again before
    // the run, so the run never holds it.
    using FileFor = std::function<std::string(std::size_t position, const DeviceRecord& device)>;

    // At most this many jobs start in one tick: a thousand devices start
    // over a sixth of a second, their first datagrams spread over as many
    // ticks, and the loop that drives the run never stops long for them.
    static constexpr std::size_t MostStartsPerTick = 64;

    DeviceRun(FleetStation& station, const std::vector<std::size_t>& chosen,
              const FileFor& fileFor, const DeviceRunSettings& settings);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Listeners are told in the order they were added; not owned.
    void AddEvents(DeviceRunEvents& events) { events_.push_back(&events); }
    // Starts the first jobs, and the run's timer on this thread's event
    // loop.
    void Start();
    // The person stopped the run: at the next tick the jobs still running
    // are closed and the run ends.
    void Stop() { stopAsked_ = true; }

    bool Ended() const { return ended_; }
    // Every device succeeded.
    bool Succeeded() const;
    bool Interrupted() const { return interrupted_; }
    // A canary failed, so the devices after the canaries were never started.
    bool Halted() const { return halted_; }
    // What a person is told of a rollout that stopped after its canaries.
    std::string HaltLine() const;
    const DeviceRunSettings& Settings() const { return settings_; }
    const std::vector<std::unique_ptr<DeviceJob>>& Jobs() const { return jobs_; }

private:
    void Tick();
    // Stops the jobs when told, starts jobs, puts logs in doubt, tells what
    // changed, and ends the run once nothing is left to do.
    void Advance();
    // The waiting jobs, started while fewer than `jobs` work their devices
    // (a device being proven holds no place); the devices after the
    // canaries once every canary succeeded.  A canary that failed halts
    // the run.
    void StartNext();
    // A log received from an address that more connections came from than
    // the device's get-log commands asked for may be another device's: that
    // device fails after all, and its log is dropped.  The logs of the
    // others take their final names when the run ends.
    void DoubtLogs();

    FleetStation& station_;
    DeviceRunSettings settings_;
    // Before the jobs: they leave it as they go.
    LogPortListener logs_;
    std::unique_ptr<FirmwareProof> proof_;
    std::vector<std::unique_ptr<DeviceJob>> jobs_;
    std::vector<DeviceJob::Stage> reported_;
    std::vector<DeviceRunEvents*> events_;
    std::unique_ptr<QTimer> timer_;
    int tick_ = 0;
    bool stopAsked_ = false;
    bool interrupted_ = false;
    bool halted_ = false;
    bool ended_ = false;
};

// Drives the run on an event loop of its own until it has ended, stopping
// it once `stop` holds (asked before each tick); true when every device
// succeeded.  For programs that have no event loop running.
bool RunToEnd(DeviceRun& run, const std::function<bool()>& stop);
