// The monitor's waits during a log retrieval, counted in monitor ticks: the
// device has 65535 ticks to connect back, 300 for its first block after the
// connection and 100 after every block.  Each wait ends on exactly its
// count.  The device is played by the test from 127.0.0.1 inside the lab;
// no monitor tick runs while the socket notifications are delivered.

#include <gtest/gtest.h>

#include <unistd.h>

#include "command/ParameterDialogs.h"
#include "platform/UiThread.h"
#include "support/MonitorFixture.h"
#include "support/SimProbe.h"

namespace {

const std::string Device = "127.0.0.1";
const std::string TimedOut = "Timeout Waiting Log Record!";

class MonitorLogWaits : public MonitorFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "opens sockets: runs only inside lab/lab.sh";
        state_.SelectedDevice.IPAddr = Device;
        OpenPastStartup();
        channel_.ClearCommands();
        reporter_.Clear();
    }
    void TearDown() override
    {
        if (peer_ >= 0)
            ::close(peer_);
    }

    // Presses Get Log with the log port 49999; the retrieval waits.
    void StartGetLog()
    {
        op_.AnswerFileBoxes({dir_.File("waits.Log")});
        op_.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
        monitor_.Click(MonitorIds::GetLog);
        ASSERT_EQ(monitor_.TcpPhase, 1);
        ASSERT_TRUE(monitor_.Listener().IsOpen());
    }
    // The device connects back; true when the monitor has accepted it.
    bool ConnectBack()
    {
        peer_ = probe::connectStream(Device, 49999, 5000);
        return peer_ >= 0 && ProcessEventsUntil(
                                 [&] { return Status().rfind("ACCEPTed Connection From ", 0) == 0; },
                                 5000);
    }
    // The device sends a block; true when the monitor has stored it.
    bool SendBlock(const std::string& block, long sizeAfter)
    {
        const std::string stored = "Received Log File=" + std::to_string(sizeAfter) + "!";
        return probe::sendAll(peer_, block)
               && ProcessEventsUntil([&] { return Status() == stored; }, 5000);
    }
    // Ticks until the retrieval times out: how many ticks that took, or -1
    // when it had not after the limit.
    int TicksToTimeout(int limit)
    {
        for (int n = 1; n <= limit; ++n) {
            Tick();
            if (Status() == TimedOut)
                return n;
        }
        return -1;
    }

    int peer_ = -1;
};

TEST_F(MonitorLogWaits, TheDeviceHas65535TicksToConnectBack)
{
    StartGetLog();
    EXPECT_EQ(TicksToTimeout(70000), 65535);
    EXPECT_EQ(monitor_.TcpPhase, 0);
    EXPECT_FALSE(monitor_.Listener().IsOpen());
}

TEST_F(MonitorLogWaits, TheFirstBlockHas300TicksAfterTheConnection)
{
    StartGetLog();
    Tick(1000);  // time spent waiting for the connection does not count
    ASSERT_TRUE(ConnectBack()) << Status();
    EXPECT_EQ(TicksToTimeout(1000), 300);
    EXPECT_EQ(monitor_.TcpPhase, 0);
}

TEST_F(MonitorLogWaits, EachBlockGivesTheNextOne100Ticks)
{
    StartGetLog();
    ASSERT_TRUE(ConnectBack()) << Status();
    Tick(250);
    ASSERT_TRUE(SendBlock("RECORD 1\n", 9)) << Status();
    Tick(99);
    ASSERT_TRUE(SendBlock("RECORD 2\n", 18)) << Status();
    EXPECT_EQ(TicksToTimeout(1000), 100);
    EXPECT_EQ(ReadWholeFile(dir_.File("waits.Log")), "RECORD 1\nRECORD 2\n");
}

}  // namespace
