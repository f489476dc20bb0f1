#pragma once
// Ticks a live monitor dialog's timer by hand, for the lab tests that follow
// the monitor tick by tick.  The timer the handler starts again is stopped,
// so that only these ticks run.  Between two ticks the main window's timer
// and the socket notifications run for the length of a real tick, so that
// every wait the monitor counts in ticks (a reply's, a connect's, a stream's)
// lasts as long as it does for a person.  Only while a firmware load merely
// pauses between two chunks, with no reply awaited, does the next tick come
// at once: that pause guards nothing, and a long image would otherwise take
// its full real time.

#include <functional>

#include "monitor/MonitorDlg.h"
#include "monitor/MonitorMachine.h"
#include "platform/UiThread.h"

// Milliseconds of events to run before the monitor's next tick.
inline int MonitorTickGap(const CMonitorDlg& monitor)
{
    const bool pausingBetweenChunks = monitor.TcpPhase == TcpPhases::FirmwarePacing
                                      && monitor.WaitState != MonitorMachine::AwaitingReply;
    return pausingBetweenChunks ? 1 : MonitorMachine::TickMilliseconds;
}

// Ticks until done() holds (looked at before each tick), at most maxTicks;
// afterTick, when given, runs after each tick.  True when done() held.
inline bool TickMonitorUntil(CMonitorDlg& monitor, const std::function<bool()>& done, int maxTicks,
                             const std::function<void()>& afterTick = {})
{
    for (int i = 0; i < maxTicks; ++i) {
        ProcessEventsFor(MonitorTickGap(monitor));
        if (done())
            return true;
        monitor.OnTimer(MonitorIds::Timer);
        monitor.KillTimer(MonitorIds::Timer);
        if (afterTick)
            afterTick();
    }
    return done();
}
