#pragma once
// One numbered window timer, kept on its nominal schedule.  A handler that
// stops its timer during the tick and starts it again at the end (the way
// every wait of the program counts ticks) gets its next tick one interval
// after this tick was due, not one interval after the handler finished, so
// the handler's own time does not stretch every wait.  A tick that ended
// more than a whole interval late (a box was open inside it) starts the
// schedule afresh from its end: ticks are never made up in a burst.

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

class WindowTimer : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    WindowTimer(std::function<void()> onTick, QObject* parent,
                std::function<Clock::time_point()> now = Clock::now);

    void Start(std::chrono::milliseconds interval);
    void Stop();
    bool IsRunning() const { return running_; }

    // The wait until the next tick as it was handed to the system timer.
    std::chrono::milliseconds PendingWait() const { return timer_.intervalAsDuration(); }
    // One tick: called by the system timer, or directly by a test.
    void Tick();

private:
    void ScheduleAfter(Clock::time_point base);

    QTimer timer_;
    std::function<void()> onTick_;
    std::function<Clock::time_point()> now_;
    std::chrono::milliseconds interval_{0};
    Clock::time_point due_{};
    // While a tick runs: the time it was due, which a restart counts from.
    bool inTick_ = false;
    Clock::time_point tickDue_{};
    bool running_ = false;
};
