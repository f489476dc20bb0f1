#pragma once
// Lets one failure box of a socket be open at a time.  A box runs a nested
// event loop, so the socket's notifications keep arriving while it is on the
// screen; a socket that keeps failing (a flood of oversized datagrams, a
// stream of foreign connections) would otherwise stack one box on another
// without end.  Each socket whose failures open a box owns one gate and
// opens those boxes through it: while one is open, further failures of that
// socket are told on the status line only, which the caller writes every
// time as before.

#include <string>

class Reporter;

class FailureBoxGate {
public:
    // What Show gives back when a box of this gate was already open and no
    // other was shown (no button of a message box has this value).
    static constexpr int NotShown = 0;

    FailureBoxGate() = default;
    FailureBoxGate(const FailureBoxGate&) = delete;
    FailureBoxGate& operator=(const FailureBoxGate&) = delete;

    bool IsBoxOpen() const { return open_; }

    // Runs showBox (which opens the box and returns its result) unless a box
    // of this gate is open; NotShown then.
    template <typename ShowBox>
    int Show(ShowBox&& showBox)
    {
        if (open_)
            return NotShown;
        open_ = true;
        const int result = showBox();
        open_ = false;
        return result;
    }

    // ShowSocketError through the gate: while a box is open, only its
    // status line (the code's description) is written.
    int ShowSocketError(Reporter& reporter, const std::string& tag, const std::string& text,
                        const std::string& caption, int code);

private:
    bool open_ = false;
};
