// The window timer's schedule, on a clock the test moves by hand: restarts
// at the end of a tick count from when the tick was due, late ticks are not
// made up, and a stopped timer delivers nothing.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/WindowTimer.h"

using namespace std::chrono_literals;

namespace {

// A timer whose clock and handler the test controls.  The handler takes
// `handlerTime` of the clock and then runs `atEnd` (stop and start again,
// say) as a dialog's tick handler does.
struct TimerFixture {
    WindowTimer::Clock::time_point now{};
    std::chrono::microseconds handlerTime{0};
    std::function<void(WindowTimer&)> atEnd;
    int ticks = 0;
    WindowTimer timer{[this] { OnTick(); }, nullptr, [this] { return now; }};

    void OnTick()
    {
        ++ticks;
        now += handlerTime;
        if (atEnd)
            atEnd(timer);
    }

    // Moves the clock to the moment the pending wait runs out (plus a
    // delivery delay) and delivers the tick.
    void RunOneTick(std::chrono::microseconds deliveryDelay = 0us)
    {
        now += timer.PendingWait() + deliveryDelay;
        timer.Tick();
    }
};

void RestartTen(WindowTimer& timer)
{
    timer.Stop();
    timer.Start(10ms);
}

}  // namespace

TEST(WindowTimerTest, WaitAfterATickFollowsTheNominalSchedule)
{
    struct Case {
        const char* what;
        std::chrono::microseconds deliveryDelay;
        std::chrono::microseconds handlerTime;
        std::function<void(WindowTimer&)> atEnd;
        std::chrono::milliseconds expectedWait;
    };
    const Case cases[] = {
        {"restarted after a 4.3 ms handler", 0us, 4300us, RestartTen, 6ms},
        {"restarted after a tick delivered 3 ms late", 3000us, 0us, RestartTen, 7ms},
        {"left running, delivered 3 ms late", 3000us, 4000us, nullptr, 7ms},
        {"restarted with another interval", 0us, 4000us,
         [](WindowTimer& t) { t.Stop(); t.Start(50ms); }, 50ms},
        {"restarted after a box held the tick for 25 ms", 0us, 25000us, RestartTen, 10ms},
        {"restarted just before the next tick was due", 0us, 9500us, RestartTen, 1ms},
    };
    for (const Case& c : cases) {
        TimerFixture f;
        f.timer.Start(10ms);
        ASSERT_EQ(f.timer.PendingWait(), 10ms) << c.what;
        f.handlerTime = c.handlerTime;
        f.atEnd = c.atEnd;
        f.RunOneTick(c.deliveryDelay);
        EXPECT_EQ(f.ticks, 1) << c.what;
        EXPECT_TRUE(f.timer.IsRunning()) << c.what;
        EXPECT_EQ(f.timer.PendingWait(), c.expectedWait) << c.what;
    }
}

TEST(WindowTimerTest, HandlerTimeDoesNotStretchAWaitOfManyTicks)
{
    // 150 ticks (one firmware chunk's pacing is 15) with a handler of
    // 0.7 ms and a delivery 0.1 ms late: restarted from the end of each
    // tick, they would take 1620 ms.
    TimerFixture f;
    f.handlerTime = 700us;
    f.atEnd = RestartTen;
    const auto start = f.now;
    f.timer.Start(10ms);
    for (int i = 0; i < 150; ++i)
        f.RunOneTick(100us);
    EXPECT_EQ(f.ticks, 150);
    EXPECT_GE(f.now - start, 1500ms);
    EXPECT_LT(f.now - start, 1502ms);
}

TEST(WindowTimerTest, AStoppedTimerDeliversNothing)
{
    TimerFixture f;
    f.atEnd = [](WindowTimer& t) { t.Stop(); };
    f.timer.Start(10ms);
    f.RunOneTick();
    EXPECT_FALSE(f.timer.IsRunning());
    f.timer.Tick();  // a tick that was already on its way
    EXPECT_EQ(f.ticks, 1);

    // Started again from outside a tick, it waits a whole interval.
    f.now += 3ms;
    f.timer.Start(10ms);
    EXPECT_EQ(f.timer.PendingWait(), 10ms);
}
