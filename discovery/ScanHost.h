#pragma once
// What the scan asks of the main window besides reports: the buttons that
// are disabled while a scan runs, and a way to hand work to the window's
// thread without waiting for it.

#include <functional>

#include "core/MessageMode.h"

class ScanHost {
public:
    virtual ~ScanHost() = default;

    // Disables Scan, Configure, Monitor and Manufacturing.
    virtual void DisableButtons() = 0;
    // Enables Scan, Configure and Monitor (and Manufacturing in Verbose mode).
    virtual void EnableButtons() = 0;
    // Queues the call to the window's thread and returns at once.
    virtual void RunOnWindowThread(std::function<void()> call) = 0;
    // Friendly or Verbose; read from the scan thread.
    virtual int MessageMode() const { return Friendly; }
};
