#pragma once
// The reports of the machines in a program without a window: every status
// and result text is kept (and, when asked, echoed to standard error as
// the status log would hold it), and a message box is answered with OK
// after its text has been kept as the last failure.  The scan thread and
// the main thread report through it at once, so every call takes a lock.
// An echoed line starts with the reporter's prefix (a job's device) and
// shows its control characters escaped.  A reporter without a prefix has no
// device to name: it echoes only the program's own lines (OwnLinePrefix),
// never a machine's inner step.

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "core/Reporter.h"

class FleetReporter : public Reporter {
public:
    static constexpr const char* OwnLinePrefix = "relvanta-fleet: ";

    // `prefix` is written as it is before each echoed line.
    explicit FleetReporter(std::FILE* echo = nullptr, std::string prefix = std::string())
        : echo_(echo), prefix_(std::move(prefix))
    {
    }

    void SetStatusText(const std::string& tag, const std::string& text) override;
    void SetResultText(const std::string& tag, const std::string& text) override;
    int AskOperator(const std::string& tag, const std::string& text, const std::string& caption,
                    unsigned flags) override;
    int ShowError(const std::string& tag, const std::string& text,
                  const std::string& caption) override;
    int ShowSocketError(const std::string& tag, const std::string& text,
                        const std::string& caption, int code) override;
    int ShowDialogError(Dialog* owner, const std::string& tag, const std::string& text,
                        const std::string& caption, unsigned flags) override;
    void StLoLog(const std::string& text) override;

    // The text of the last message box since the last Forget, or "".
    std::string LastBox() const;
    // Forgets the last message box, before the work on the next device.
    void Forget();

private:
    void Echo(const std::string& line);
    void KeepBox(const std::string& text);

    std::FILE* echo_;
    const std::string prefix_;
    mutable std::mutex mutex_;
    std::string lastBox_;
};
