// The socket-error box through a gate.

#include "core/FailureBoxGate.h"

#include "core/Reporter.h"
#include "core/WinsockErrors.h"

// While this gate's box is open, only the code's description goes to the status line and NotShown
// is returned. Otherwise Reporter writes its own status line and box inside Show.
int FailureBoxGate::ShowSocketError(Reporter& reporter, const std::string& tag,
                                    const std::string& text, const std::string& caption, int code)
{
    if (open_) {
        reporter.SetStatusText(tag, WinsockErrorDescription(code));
        return NotShown;
    }
    return Show([&] { return reporter.ShowSocketError(tag, text, caption, code); });
}
