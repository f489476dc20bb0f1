#pragma once
// The UI thread: everything that touches a window runs there.  Other threads
// hand work to it with a queued, non-blocking call.

#include <functional>

bool IsUiThread();
// Runs the function on the UI thread: at once when called there, otherwise
// queued; never waits.
void RunOnUiThread(std::function<void()> fn);

// Event processing for tests and modal loops.
void ProcessPendingEvents();
// Processes events for the given time.
void ProcessEventsFor(int milliseconds);
// Processes events until the condition holds or the time is up.
bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMilliseconds);
