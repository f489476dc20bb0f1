#pragma once
// The datagram transport of the command channel: the command socket bound to
// the selected device's command port, SendCommand, which frames, encrypts
// and sends one command text and reports failures, and the socket's
// notifications, which receive, decrypt and file the device's replies.  An
// encrypting device whose record holds no key is spoken to under the
// deployment's default device key (CommandKey).

#include <cstdint>
#include <string>

#include "command/CMUDPSock.h"
#include "command/CommandFrame.h"
#include "command/CommandReplies.h"
#include "command/CommandSender.h"
#include "command/ReplyDesk.h"

class CommandQueue;
class Reporter;
struct MainState;

class CommandTransport : public CommandSender, public UdpCommandOwner {
public:
    static constexpr const char* SendTag = "<OVDsUtilDlg::SendCommand()> ";
    static constexpr const char* SendNotifyTag = "<OVDsUtilDlg::OnUDPSend()> ";
    static constexpr const char* CloseNotifyTag = "<OVDsUtilDlg::OnUDPClose()> ";

    CommandTransport(MainState& state, CommandQueue& queue, CommandReplies& replies,
                     Reporter& reporter);
    ~CommandTransport() override;

    // Closes any earlier command socket, then creates a datagram socket
    // bound to the port on all local addresses, asking for read, write and
    // close notifications.  The socket counts as open afterwards even when
    // the creation failed (closing it then does nothing); false with the
    // Windows Sockets code in wsaError on failure.
    bool OpenCommandSocket(std::uint16_t port, int& wsaError);
    // The same, for one of several channels that work side by side: the
    // port is shared with the others, and the socket takes the datagrams
    // of the device at that address alone.
    bool OpenCommandSocketFor(std::uint16_t port, const std::string& deviceAddress, int& wsaError);
    // Closes the socket when it is marked open, and clears the mark.
    void CloseCommandSocket();
    bool IsCommandSocketOpen() const { return m_open; }

    // Sends the text to the selected device's address and command port.
    void SendCommand(const std::string& text, const std::string& tag,
                     const std::string& failureText, const std::string& caption) override;

    // Notifications of the command socket.
    void OnUDPReceive() override;
    void OnUDPSend() override;
    void OnUDPClose() override;

    CMUDPSock& Socket() { return m_socket; }
    const CommandFrame& LastFrame() const { return m_frame; }

private:
    void ReportSendFailure(const std::string& tag, const std::string& failureText,
                           const std::string& caption, int error);

    MainState& m_state;
    CommandReplies& m_replies;
    Reporter& m_reporter;
    ReplyDesk m_desk;
    CommandFrame m_frame;
    CMUDPSock m_socket;
    bool m_open = false;
    std::uint8_t m_receiveBuffer[ReplyText::Capacity + 1] = {};
};
