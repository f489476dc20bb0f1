// Sending a Change packet.

#include "config/ChangeBroadcast.h"

#include "config/ConfigRules.h"
#include "core/Reporter.h"
#include "discovery/Packets.h"

namespace {

constexpr const char* Tag = "<CConfigDlg::OnOK()> ";
constexpr const char* OptionFailed = "DOVurazorad Change setsockopt() FAILED!";

}  // namespace

// The factory makes a fresh socket for each Send; PlatformSockets supplies the platform's own, and
// another factory can be passed in its place.
ChangeBroadcast::ChangeBroadcast(Reporter& reporter, Dialog* owner, SocketFactory makeSocket)
    : reporter_(reporter), owner_(owner), makeSocket_(std::move(makeSocket))
{
}

ChangeBroadcast::SocketFactory ChangeBroadcast::PlatformSockets()
{
    return [] { return std::make_unique<DatagramSocket>(); };
}

ChangeBroadcast::Outcome ChangeBroadcast::Send(const std::string& packet,
                                               unsigned adapter)
{
    // Each Send opens its own socket and closes it on every path after a successful Open.
    std::unique_ptr<BlockingDatagram> socket = makeSocket_();
    // This path returns without Close; every later failure goes through Fail, which closes the
    // socket.
    if (!socket->Open()) {
        reporter_.ShowDialogError(owner_, Tag, "DOVurazorad Change socket() FAILED!",
                                  "INVALID SOCKET!", Mb::Ok | Mb::IconError);
        return Outcome::SocketFailed;
    }
    // Both socket-option failures share one text and differ only in their caption.
    if (!socket->SetBroadcast(true))
        return Fail(*socket, Outcome::SocketFailed, OptionFailed, "SOCKET OPTION BROADCAST ERROR!");
    if (!socket->SetReceiveTimeout(ReceiveTimeoutMs))
        return Fail(*socket, Outcome::SocketFailed, OptionFailed, "SOCKET OPYION RX TIMEOUT ERROR!");

    // Adapter 0 sends nothing and is reported as a failed send.
    const int sent = adapter == 0 ? -1
                                  : socket->SendToAdapter(packet.data(),
                                                          static_cast<int>(packet.size()),
                                                          BroadcastAddress, Port, adapter);
    // A short send counts as a failure, just like an error.
    if (sent < 0 || static_cast<std::size_t>(sent) != packet.size())
        return Fail(*socket, Outcome::SendFailed, "DOVurazorad Change send() FAILED!",
                    "SOCKET SEND ERROR!");
    socket->Close();
    return Outcome::Sent;
}

ChangeBroadcast::Outcome ChangeBroadcast::SendConfiguration(const ConfigValues& values,
                                                            unsigned adapter)
{
    // The packet is rebuilt from the values on each call and sent once.
    const std::string packet =
        BuildChange(values.DevName, values.SerialNum, values.MacAddr, values.UseDhcp,
                    values.IPAddr, values.SubnetMask, values.Gateway, values.CMDPort,
                    values.Encryption, values.Key);
    return Send(packet, adapter);
}

ChangeBroadcast::Outcome ChangeBroadcast::Fail(BlockingDatagram& socket, Outcome outcome,
                                               const char* text, const char* caption)
{
    // The box is shown before the socket is closed; the given outcome is passed back so callers
    // can tell a setup failure from a send failure.
    reporter_.ShowDialogError(owner_, Tag, text, caption, Mb::Ok | Mb::IconError);
    socket.Close();
    return outcome;
}
