// Sending commands on the command socket and taking in the replies.

#include "command/CommandTransport.h"

#include <cstdio>

#include "core/MainState.h"
#include "core/Reporter.h"
#include "command/CommandKey.h"
#include "command/CommandQueue.h"
#include "platform/WsaErrors.h"

// The reply desk gets the queue so that it can file each reply by the head entry's stage.
CommandTransport::CommandTransport(MainState& state, CommandQueue& queue,
                                   CommandReplies& replies, Reporter& reporter)
    : m_state(state), m_replies(replies), m_reporter(reporter), m_desk(replies, queue, reporter)
{
}

CommandTransport::~CommandTransport()
{
    // The socket's owner is cleared before destruction, so that later notifications are not
    // delivered to this object.
    m_socket.SetOwner(nullptr);
}

bool CommandTransport::OpenCommandSocket(std::uint16_t port, int& wsaError)
{
    // Closing first keeps a second open from leaving the earlier socket in place.
    CloseCommandSocket();
    m_socket.SetOwner(this);
    const bool created = m_socket.Create(port, SocketType::Datagram, CMUDPSock::Events);
    wsaError = created ? 0 : WsaGetLastError();
    // The socket is marked open even after a failed creation; the IsOpen check in SendCommand
    // still refuses to send then.
    m_open = true;
    return created;
}

bool CommandTransport::OpenCommandSocketFor(std::uint16_t port, const std::string& deviceAddress,
                                            int& wsaError)
{
    CloseCommandSocket();
    m_socket.SetOwner(this);
    const bool created = m_socket.CreateForPeer(port, CMUDPSock::Events, deviceAddress);
    wsaError = created ? 0 : WsaGetLastError();
    m_open = true;
    return created;
}

void CommandTransport::CloseCommandSocket()
{
    if (!m_open)
        return;
    m_socket.Close();
    m_open = false;
}

void CommandTransport::SendCommand(const std::string& text, const std::string& tag,
                                   const std::string& failureText, const std::string& caption)
{
    const DeviceRecord& device = m_state.SelectedDevice;
    // Any Encryption value other than exactly "off" counts as encrypted and needs a key.
    const bool encrypted = device.Encryption != "off";
    std::string key;
    // Without a usable key nothing is sent; the key's report says why, and
    // the sequencer's wait for the reply ends the request as after a failed
    // send.
    if (encrypted && CommandKeyText(device, m_reporter, key) != 0)
        return;
    if (!m_frame.Build(text, encrypted, key)) {
        // Too long for the send buffer: refused as the network refuses an
        // oversized datagram.
        ReportSendFailure(tag, failureText, caption, Wsa::EMSGSIZE_);
        return;
    }
    // This catches a socket that is marked open but whose creation failed.
    if (!m_socket.IsOpen()) {
        ReportSendFailure(tag, failureText, caption, Wsa::ENOTSOCK_);
        return;
    }
    const int sent = m_socket.SendTo(m_frame.Data(), m_frame.Length(), m_state.SelectedCmdPort,
                                     device.IPAddr);
    if (sent == SocketError) {
        ReportSendFailure(tag, failureText, caption, WsaGetLastError());
        return;
    }
    // The status line shows the masked text, not the raw command text.
    m_reporter.SetStatusText(SendTag, "SentTo:" + device.IPAddr + ":"
                                          + std::to_string(m_state.SelectedCmdPort) + "="
                                          + MaskedCommandText(text));
}

void CommandTransport::ReportSendFailure(const std::string& tag, const std::string& failureText,
                                         const std::string& caption, int error)
{
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "FAILED=0x%d!\n", error);
    // The same report, the failure text with the error code after it, goes to both the status line
    // and the socket-error display.
    const std::string report = failureText + suffix;
    m_reporter.SetStatusText(SendTag, report);
    m_reporter.ShowSocketError(tag, report, caption, error);
}

void CommandTransport::OnUDPReceive()
{
    std::string address;
    unsigned port = 0;
    // At most Capacity bytes are read; the buffer's extra byte leaves room past a reply that fills
    // the whole area.
    const int n = m_socket.ReceiveFrom(m_receiveBuffer, static_cast<int>(ReplyText::Capacity),
                                       address, port);
    // The error code is read right after the receive, before any later call can replace it.
    const int error = n == SocketError ? WsaGetLastError() : 0;
    m_frame.RestoreKey();
    // The desk decides how the datagram is filed; the socket is closed only when it returns
    // CloseSocket.
    if (m_desk.Take(n, error, m_receiveBuffer, address, port, m_state.SelectedDevice)
        == ReplyDesk::Outcome::CloseSocket)
        CloseCommandSocket();
}

void CommandTransport::OnUDPSend()
{
    m_reporter.SetStatusText(SendNotifyTag, "");
}

void CommandTransport::OnUDPClose()
{
    m_reporter.SetStatusText(CloseNotifyTag, "");
    // Closing also clears the open mark, so a later open starts fresh.
    CloseCommandSocket();
}
