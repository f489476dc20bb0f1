#pragma once
// Sending a Change packet: one datagram to the limited broadcast address,
// port 10004, from a one-shot socket with broadcast permission and a 1000 ms
// receive time-out, out of the device's own adapter only: a Change can carry
// the device's key and must not reach any other network.  A device whose
// adapter is not known gets no Change (its send fails); a scan learns it.  Each failure is told to the operator in a box owned by
// the configuration dialog.  Nothing is awaited from the device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/DatagramSocket.h"

class Dialog;
class Reporter;
struct ConfigValues;

class ChangeBroadcast {
public:
    using SocketFactory = std::function<std::unique_ptr<BlockingDatagram>()>;

    // The platform's own sockets.
    static SocketFactory PlatformSockets();

    static constexpr const char* BroadcastAddress = "255.255.255.255";
    static constexpr std::uint16_t Port = 10004;
    static constexpr unsigned ReceiveTimeoutMs = 1000;

    enum class Outcome {
        Sent,
        // The socket could not be made ready: nothing went out.
        SocketFailed,
        // Fewer bytes went out than the packet holds.
        SendFailed,
    };

    ChangeBroadcast(Reporter& reporter, Dialog* owner, SocketFactory makeSocket);

    // Sends the packet out of the adapter of that interface index.
    Outcome Send(const std::string& packet, unsigned adapter);
    // Sends the Change that carries an accepted configuration: the values as
    // the configuration dialog holds them at OK, its key already checked.
    Outcome SendConfiguration(const ConfigValues& values, unsigned adapter);

private:
    Outcome Fail(BlockingDatagram& socket, Outcome outcome, const char* text, const char* caption);

    Reporter& reporter_;
    Dialog* owner_;
    SocketFactory makeSocket_;
};
