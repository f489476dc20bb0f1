#pragma once
// How the monitor's parts report: a text on the monitor's status area (with
// its line in the status log), and a message box owned by the monitor.  The
// monitor's machine implements it; tests record the calls.

#include <string>

class MonitorReports {
public:
    virtual ~MonitorReports() = default;

    // The displayed text (the tag only in Verbose mode) replaces the status
    // area's text and is appended to the status log.
    virtual void SetMonitorStatus(const std::string& tag, const std::string& text) = 0;
    // A modal box owned by the monitor; returns the button pressed.  Not
    // logged.
    virtual int MonitorMessageBox(const std::string& tag, const std::string& text,
                                  const std::string& caption, unsigned flags) = 0;
};
