#pragma once
// The command socket as the device selection sees it: selecting a device
// closes the command datagram socket and opens it again on the device's
// command port.  The command channel implements it.

#include <cstdint>

class CommandSocketControl {
public:
    virtual ~CommandSocketControl() = default;

    // Closes the command socket when it is open; otherwise does nothing.
    virtual void CloseCommandSocket() = 0;
    // Creates the command socket bound to the local port on all local
    // addresses, notifying the main window.  False with the Windows Sockets
    // error code in wsaError when it cannot be created; the socket still
    // counts as open, so that the next close is harmless.
    virtual bool OpenCommandSocket(std::uint16_t port, int& wsaError) = 0;
};
