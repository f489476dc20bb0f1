#pragma once
// Where the command senders hand their command texts: the transport, which
// frames, encrypts and sends each one to the selected device and reports a
// failure with the sender's three texts.

#include <string>

class CommandSender {
public:
    virtual ~CommandSender() = default;

    // Sends one command text to the selected device.  Failures are reported
    // with the caller's tag, failure text and caption; there is no result.
    virtual void SendCommand(const std::string& text, const std::string& tag,
                             const std::string& failureText, const std::string& caption) = 0;
};
