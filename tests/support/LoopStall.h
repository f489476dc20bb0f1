#pragma once
// The longest stall of the thread's event loop while it lives: a precise
// timer asks to run every few milliseconds, and the longest gap between two
// of its runs, less the interval asked for, is how long the loop kept a
// person waiting (a window that neither draws nor takes a key meanwhile).

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class LoopStall {
public:
    explicit LoopStall(int intervalMs = 5)
        : interval_(intervalMs)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                when_ = last_;
            }
            last_ = now;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }

    // Milliseconds.
    double Longest() const
    {
        return std::max(0.0, double(longest_) / 1e6 - interval_);
    }

    // When the longest stall began, in milliseconds from the start.
    double LongestBegan() const { return double(when_) / 1e6; }

private:
    int interval_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 when_ = 0;
};
