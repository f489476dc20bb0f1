// Reading, filing and logging of one receive on the command socket.

#include "command/ReplyDesk.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "core/Reporter.h"
#include "command/CommandQueue.h"
#include "core/DeviceRecord.h"

// inet_pton returns 1 only for a dotted address it can parse, so a text that fails (a host name,
// for example) never matches, not even itself.
bool SameIpv4Address(const std::string& first, const std::string& second)
{
    in_addr a{};
    in_addr b{};
    if (inet_pton(AF_INET, first.c_str(), &a) != 1 || inet_pton(AF_INET, second.c_str(), &b) != 1)
        return false;
    return a.s_addr == b.s_addr;
}

ReplyDesk::ReplyDesk(CommandReplies& replies, const CommandQueue& queue, Reporter& reporter)
    : m_replies(replies), m_queue(queue), m_reporter(reporter)
{
}

ReplyDesk::Outcome ReplyDesk::Take(int n, int error, const std::uint8_t* data,
                                   const std::string& address, unsigned port,
                                   const DeviceRecord& selected)
{
    // A negative n is an error report; the would-block code 10035 means nothing was waiting, and
    // it is passed over without any report.
    if (n < 0) {
        if (error == WouldBlock)
            return Outcome::Done;
        char text[64];
        std::snprintf(text, sizeof text, "ReceiveFrom FAILED=0x%d!", error);
        m_reporter.SetStatusText(Tag, text);
        m_failureBox.ShowSocketError(m_reporter, Tag, "ReceiveFrom() Failed! ",
                                     "RECIEVE FROM FAILED", error);
        return Outcome::Done;
    }

    // The sender is recorded before any other test, so even an empty datagram updates
    // ResponseSender.
    m_replies.ResponseSender.Address = address;
    m_replies.ResponseSender.Port = port;
    if (n == 0) {
        // Only the device itself may end the channel this way; anyone else's
        // empty datagram is logged like any other of theirs.
        if (SameIpv4Address(address, selected.IPAddr))
            return Outcome::CloseSocket;
        Log(address, port, "");
        return Outcome::Done;
    }

    // Any Encryption value other than exactly "off" has the reply decrypted before it is read.
    ParseReply(data, static_cast<std::size_t>(n), selected.Encryption != "off", m_reply);
    File(selected, address);
    // The logged text is the parsed text, decrypted when needed and ended at its first zero byte.
    Log(address, port, std::string(m_reply.Text, m_reply.Length));
    return Outcome::Done;
}

void ReplyDesk::Log(const std::string& address, unsigned port, const std::string& text)
{
    m_reporter.SetStatusText(Tag, "Received From:" + address + ":" + std::to_string(port) + "="
                                      + text);
}

void ReplyDesk::File(const DeviceRecord& selected, const std::string& address)
{
    // The reply is matched to the device by address alone; the port is not compared.
    const bool fromSelectedDevice = SameIpv4Address(address, selected.IPAddr);
    if (fromSelectedDevice) {
        // The device has answered: nothing it owes is outstanding any more.
        m_replies.AwaitingAnswer = false;
        // Any datagram from the device clears the wait, non-status replies included.
        m_replies.LateAnswerTicks = 0;
    }
    // Only a status-type reply from the selected device replaces the nonce; other replies leave
    // the previous one in place.
    if (fromSelectedDevice && m_reply.Class == ReplyClass::Status) {
        std::memcpy(m_replies.DeviceNonce.Text, m_reply.Nonce, sizeof m_replies.DeviceNonce.Text);
        m_replies.DeviceNonce.Value = m_reply.NonceValue;
    }

    const std::string_view text(m_reply.Text, m_reply.Length);
    // For any other sender this gives None, so such replies are only logged.
    switch (ChooseReplySlot(m_reply, fromSelectedDevice, m_queue)) {
    case ReplySlot::None:
        break;
    case ReplySlot::StatusResponse:
        m_replies.StatusResponse.Fill(text);
        // Only the two awaited slots get Ticks set to 200; unsolicited and other replies are
        // filled without it.
        m_replies.StatusResponse.Ticks = 200;
        break;
    case ReplySlot::CommandResponse:
        m_replies.CommandResponse.Fill(text);
        m_replies.CommandResponse.Ticks = 200;
        break;
    case ReplySlot::UnsolicitedStatus:
        m_replies.UnsolicitedStatus.Fill(text);
        break;
    case ReplySlot::OtherResponse:
        m_replies.OtherResponse.Fill(text);
        break;
    }
}
