// A fleet run as an object that an event loop drives, in the lab against
// the simulator: the loop of the test drives it, each device's stages
// arrive as events in the order the job went through them, the end comes
// once and only after every device has ended, and a stop asked for from an
// event closes the devices still running and ends the run.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fleet/DeviceRun.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetStation.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

using Stage = DeviceJob::Stage;

// Everything the run told, in order.
class RecordedEvents : public DeviceRunEvents {
public:
    void DeviceChanged(std::size_t position, const DeviceJob& job) override
    {
        EXPECT_FALSE(ended) << "a device changed after the end";
        stages[position].push_back(job.CurrentStage());
        if (onChange)
            onChange(position, job);
    }
    void Ticked(int tick) override
    {
        EXPECT_FALSE(ended) << "a tick after the end";
        EXPECT_EQ(tick, ticks) << "ticks are counted one by one";
        ++ticks;
    }
    void Ended() override
    {
        ++ends;
        ended = true;
    }

    std::map<std::size_t, std::vector<Stage>> stages;
    std::function<void(std::size_t, const DeviceJob&)> onChange;
    int ticks = 0;
    int ends = 0;
    bool ended = false;
};

class DeviceRunLab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--count", "3", "--seed", "11", "--quiet", "--fault", "3:silent-command"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        station_.Scan();
        ASSERT_EQ(station_.table.Count(), 3u);
    }

    // Drives the run on a loop of the test's own until it ends (or a
    // minute passes).
    static void Drive(DeviceRun& run, RecordedEvents& events)
    {
        QEventLoop loop;
        struct Quit : DeviceRunEvents {
            explicit Quit(QEventLoop& l) : loop(l) {}
            void Ended() override { loop.quit(); }
            QEventLoop& loop;
        } quit(loop);
        run.AddEvents(events);
        run.AddEvents(quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        run.Start();
        if (!run.Ended())
            loop.exec();
    }

    DeviceRunSettings Settings() const
    {
        DeviceRunSettings settings;
        settings.task = DeviceJob::Task::Status;
        settings.jobs = 3;
        settings.retries = 0;
        return settings;
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    FleetReporter reporter_;
    FleetStation station_{reporter_};
    const std::vector<std::size_t> all_{0, 1, 2};
    const DeviceRun::FileFor noFile_ = [](std::size_t, const DeviceRecord&) { return std::string(); };
};

TEST_F(DeviceRunLab, EachDevicesStagesArriveInOrderAndTheEndComesOnceAfterThem)
{
    DeviceRun run(station_, all_, noFile_, Settings());
    RecordedEvents events;
    Drive(run, events);

    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(events.ends, 1);
    EXPECT_GT(events.ticks, 0);
    EXPECT_FALSE(run.Interrupted());
    EXPECT_FALSE(run.Succeeded()) << "device 3 answers no command";
    const std::vector<Stage> answered = {Stage::AskingStatus, Stage::Done};
    const std::vector<Stage> silent = {Stage::AskingStatus, Stage::Failed};
    for (std::size_t position = 0; position < all_.size(); ++position) {
        const bool isSilent = run.Jobs()[position]->Device().IPAddr == probe::labAddresses()[2];
        EXPECT_EQ(events.stages[position], isSilent ? silent : answered) << "device " << position;
        EXPECT_EQ(run.Jobs()[position]->CurrentStage(), events.stages[position].back());
    }
}

// Once the answering devices are done, the listener asks for the stop:
// the silent device still waiting for its reply is closed as stopped.
TEST_F(DeviceRunLab, AStopAskedForFromAnEventClosesTheDevicesStillRunning)
{
    DeviceRun run(station_, all_, noFile_, Settings());
    RecordedEvents events;
    int done = 0;
    events.onChange = [&](std::size_t, const DeviceJob& job) {
        if (job.CurrentStage() == Stage::Done && ++done == 2)
            run.Stop();
    };
    Drive(run, events);

    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(events.ends, 1);
    EXPECT_TRUE(run.Interrupted());
    int stopped = 0;
    for (const auto& job : run.Jobs())
        stopped += job->CurrentStage() == Stage::Stopped ? 1 : 0;
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(done, 2);
}

}  // namespace
