#pragma once
// What becomes of one receive on the command socket: a would-block passes
// silently, another error is reported (in a box only when no box for this
// socket is open yet), the selected device's empty datagram closes the
// socket while anyone else's is only logged, and a reply is decrypted,
// checked for its sender, classified, its nonce kept and the reply filed
// into the slot the head entry's stage names, then logged.  No socket here:
// the transport receives and hands over the result.

#include <cstdint>
#include <string>

#include "command/CommandReplies.h"
#include "command/ReplyParser.h"
#include "core/FailureBoxGate.h"

class CommandQueue;
class Reporter;
struct DeviceRecord;

// True when both texts are dotted IPv4 addresses of the same address
// ("198.18.1.1" and "198.18.001.001" are not, the second is no dotted
// address), so that a sender is compared by address and not by spelling.
bool SameIpv4Address(const std::string& first, const std::string& second);

class ReplyDesk {
public:
    static constexpr const char* Tag = "<OVDsUtilDlg::OnUDPReceive()> ";
    static constexpr int WouldBlock = 10035;

    enum class Outcome {
        Done,         // nothing more to do
        CloseSocket,  // the device's empty datagram: close the command socket silently
    };

    ReplyDesk(CommandReplies& replies, const CommandQueue& queue, Reporter& reporter);

    // n is the receive's result (-1 for an error, whose code is error);
    // data holds the n bytes received from address and port.  selected is
    // the device the replies are expected from.
    Outcome Take(int n, int error, const std::uint8_t* data, const std::string& address,
                 unsigned port, const DeviceRecord& selected);

    // The latest reply as read, for inspection.
    const ParsedReply& LastReply() const { return m_reply; }

private:
    void File(const DeviceRecord& selected, const std::string& address);
    void Log(const std::string& address, unsigned port, const std::string& text);

    CommandReplies& m_replies;
    const CommandQueue& m_queue;
    Reporter& m_reporter;
    FailureBoxGate m_failureBox;
    ParsedReply m_reply;
};
