#pragma once
// What the monitor's machine asks of whoever shows it: its status area, the
// device's name, the status panel, message boxes, the prompts for a
// command's arguments and for a file, its ticks and its end.  The monitor
// dialog answers with its controls, its parameter dialogs and the
// operator's boxes; a program without a display answers in its own way.

#include <optional>
#include <string>

#include "command/DaylightSaving.h"
#include "monitor/StatusFields.h"

class MonitorView {
public:
    virtual ~MonitorView() = default;

    // The displayed text of a report (already logged by the machine).
    virtual void ShowMonitorStatus(const std::string& shown) = 0;
    virtual void ShowDeviceName(const std::string& name) = 0;
    virtual void ShowStatusPanel(const StatusFieldValues& fields) = 0;
    // A modal box; returns the button pressed.
    virtual int ShowMonitorBox(const std::string& tag, const std::string& text,
                               const std::string& caption, unsigned flags) = 0;

    // Arguments of a command, edited in place; false when the person
    // cancelled (the texts then stay as they were).
    virtual bool AskEnergizeTime(std::string& seconds) = 0;
    virtual bool AskEventAddress(std::string& address, std::string& port) = 0;
    virtual bool AskDaylightSaving(DaylightSavingTexts& texts) = 0;
    virtual bool AskLogPort(std::string& port) = 0;
    // A file to write the event log to, or a HEX file to read; nothing
    // when the person cancelled.
    virtual std::optional<std::string> AskSaveFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& initialName) = 0;
    virtual std::optional<std::string> AskOpenFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& initialName) = 0;

    // The 10 ms ticks: stopped during each tick and started again at its
    // end, so a box opened inside a tick suspends the machine.
    virtual void StartTicks() = 0;
    virtual void StopTicks() = 0;
    // The monitor has finished (its streams are closed already).
    virtual void EndMonitor() = 0;
};
