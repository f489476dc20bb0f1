// A window timer whose restarts within a tick keep to the nominal schedule.

#include "platform/WindowTimer.h"

#include <utility>

WindowTimer::WindowTimer(std::function<void()> onTick, QObject* parent,
                         std::function<Clock::time_point()> now)
    : QObject(parent), timer_(this), onTick_(std::move(onTick)), now_(std::move(now))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &WindowTimer::Tick);
}

void WindowTimer::Start(std::chrono::milliseconds interval)
{
    // Restarted at the end of its own tick with the same interval: the
    // next tick is due one interval after this one was due.
    const bool keepSchedule = inTick_ && interval == interval_;
    interval_ = interval;
    running_ = true;
    ScheduleAfter(keepSchedule ? tickDue_ : now_());
}

void WindowTimer::Stop()
{
    running_ = false;
    timer_.stop();
}

void WindowTimer::Tick()
{
    // A tick delivered after the timer was stopped is dropped.
    if (!running_)
        return;
    const Clock::time_point thisDue = due_;
    // Untouched by the handler, the timer goes on ticking on schedule.
    ScheduleAfter(thisDue);

    const bool outerInTick = std::exchange(inTick_, true);
    const Clock::time_point outerDue = std::exchange(tickDue_, thisDue);
    onTick_();
    inTick_ = outerInTick;
    tickDue_ = outerDue;
}

void WindowTimer::ScheduleAfter(Clock::time_point base)
{
    const Clock::time_point now = now_();
    due_ = base + interval_;
    if (due_ < now)
        due_ = now + interval_;
    // Rounded up: a tick never comes before it is due.
    timer_.start(std::chrono::ceil<std::chrono::milliseconds>(due_ - now));
}
