#include "fleet/DeviceRun.h"

#include <algorithm>
#include <set>

#include <QEventLoop>
#include <QTimer>

#include "core/DefaultKeyFile.h"
#include "fleet/FleetStation.h"
#include "monitor/MonitorMachine.h"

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
    const bool restarts = settings_.task == DeviceJob::Task::Firmware ||
                          settings_.task == DeviceJob::Task::ReBoot;
    const bool proves = settings_.task == DeviceJob::Task::Firmware && !settings_.expectVersion.empty();
    if (proves || (restarts && settings_.awaitAnswer)) {
        proof_ = std::make_unique<FirmwareProof>(
            station, proves ? settings_.expectVersion : std::string(), settings_.proveWithinSeconds);
        jobSettings.proof = proof_.get();
    }
    // Every key is read now, before the run: the one the device record
    // file holds for the device, as the window's selection takes it
    // (recording a device met for the first time), else the default device
    // key, which a command would otherwise read from its file when sent.
    std::string defaultKey;
    const bool haveDefaultKey = DefaultKeyFile::Read(defaultKey) == DefaultKeyFile::Fault::None;
    std::vector<DeviceRecord> devices;
    for (std::size_t index : chosen)
        devices.push_back(station.table.At(index).value_or(DeviceRecord{}));
    // One pass over the record file for them all: a thousand devices are
    // looked up as fast as one.
    std::vector<std::optional<std::string>> recorded(devices.size());
    if (!settings_.keyOf)
        recorded = station.deviceFile.DeviceFileLookupAll(devices);
    for (std::size_t position = 0; position < devices.size(); ++position) {
        DeviceRecord& device = devices[position];
        device.Key = settings_.keyOf ? settings_.keyOf(position) : recorded[position].value_or("");
        if (device.Key.empty() && device.Encryption != "off" && haveDefaultKey)
            device.Key = defaultKey;
        jobs_.push_back(std::make_unique<DeviceJob>(device, settings_.task,
                                                    fileFor(position, device), jobSettings));
    }
    station.deviceFile.Reset();
    reported_.assign(jobs_.size(), DeviceJob::Stage::Waiting);
}

DeviceRun::~DeviceRun() = default;

void DeviceRun::Start()
{
    // The ticks keep to the clock: a precise timer counts each timeout
    // from the one before, so the time the jobs' work takes comes off the
    // wait for the next tick and a thousand jobs pace their streams as one
    // job does; a run that fell far behind (a stopped process) goes on from
    // now rather than ticking in a burst.
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(MonitorMachine::TickMilliseconds);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
    Advance();
    if (!ended_)
        timer_->start();
}

bool DeviceRun::Succeeded() const
{
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) {
        return job->CurrentStage() == DeviceJob::Stage::Done;
    });
}

void DeviceRun::Tick()
{
    station_.Tick();
    if (proof_)
        proof_->Tick();
    for (auto& job : jobs_)
        job->Tick();
    Advance();
}

void DeviceRun::Advance()
{
    if (ended_)
        return;
    if (stopAsked_ && !interrupted_) {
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
        if (jobs_[i]->CurrentStage() == reported_[i])
            continue;
        reported_[i] = jobs_[i]->CurrentStage();
        for (DeviceRunEvents* events : events_)
            events->DeviceChanged(i, *jobs_[i]);
    }
    if (ending) {
        ended_ = true;
        if (timer_)
            timer_->stop();
        for (DeviceRunEvents* events : events_)
            events->Ended();
        return;
    }
    const int tick = tick_++;
    for (DeviceRunEvents* events : events_)
        events->Ticked(tick);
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
    std::size_t started = 0;
    for (std::size_t i = 0; i < jobs_.size() && running < limit && started < MostStartsPerTick;
         ++i) {
        if (i >= canaries && (!canariesDone || halted_))
            break;
        if (jobs_[i]->CurrentStage() != DeviceJob::Stage::Waiting)
            continue;
        jobs_[i]->Start();
        ++started;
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

namespace {

// Asks for the stop at every tick, and leaves the loop at the end.
class RunToEndWatch : public DeviceRunEvents {
public:
    RunToEndWatch(DeviceRun& run, const std::function<bool()>& stop, QEventLoop& loop)
        : run_(run), stop_(stop), loop_(loop)
    {
    }
    void Ticked(int) override
    {
        if (stop_ && stop_())
            run_.Stop();
    }
    void Ended() override { loop_.quit(); }

private:
    DeviceRun& run_;
    const std::function<bool()>& stop_;
    QEventLoop& loop_;
};

}  // namespace

bool RunToEnd(DeviceRun& run, const std::function<bool()>& stop)
{
    QEventLoop loop;
    RunToEndWatch watch(run, stop, loop);
    run.AddEvents(watch);
    if (stop && stop())
        run.Stop();
    run.Start();
    if (!run.Ended())
        loop.exec();
    return run.Succeeded();
}
