#pragma once
// The reporting routines through which every subsystem tells the operator
// what it does: the two status areas of the main window, the status log and
// message boxes.  The main dialog implements them; tests use a recorder.

#include <string>

class Dialog;

// Message-box flags and results, with the platform's values.
namespace Mb {
constexpr unsigned Ok = 0x0;
constexpr unsigned OkCancel = 0x1;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconError = 0x10;        // stop / error icon
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace Mb

class Reporter {
public:
    virtual ~Reporter() = default;

    // Displayed text into the status area (1002), then one status-log line.
    virtual void SetStatusText(const std::string& tag, const std::string& text) = 0;
    // Displayed text into the result area (1006), then one status-log line.
    virtual void SetResultText(const std::string& tag, const std::string& text) = 0;
    // Modal message box owned by the main window; not logged.
    virtual int AskOperator(const std::string& tag, const std::string& text,
                            const std::string& caption, unsigned flags) = 0;
    // Error box with an OK button, owned by the main window; not logged.
    virtual int ShowError(const std::string& tag, const std::string& text,
                          const std::string& caption) = 0;
    // Status line with the code's description, then an error box.
    virtual int ShowSocketError(const std::string& tag, const std::string& text,
                                const std::string& caption, int code) = 0;
    // Message box owned by a child dialog; not logged.
    virtual int ShowDialogError(Dialog* owner, const std::string& tag, const std::string& text,
                                const std::string& caption, unsigned flags) = 0;
    // One line of the status log.
    virtual void StLoLog(const std::string& text) = 0;
};
