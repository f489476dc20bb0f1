#pragma once
// The datagram command socket of the main dialog: bound to the selected
// device's command port, it reports replies, room to send and a close to the
// command transport.  It never asks for accept or connect notifications.

#include "command/OwnedSocket.h"
#include "command/SocketOwners.h"

class CMUDPSock : public OwnedSocket<UdpCommandOwner> {
public:
    static constexpr long Events = FdEvent::Read | FdEvent::Write | FdEvent::Close;

    ~CMUDPSock() override = default;

    void OnReceive(int errorCode) override
    {
        if (UdpCommandOwner* owner = Target(errorCode))
            owner->OnUDPReceive();
    }
    void OnSend(int errorCode) override
    {
        if (UdpCommandOwner* owner = Target(errorCode))
            owner->OnUDPSend();
    }
    void OnClose(int errorCode) override
    {
        if (UdpCommandOwner* owner = Target(errorCode))
            owner->OnUDPClose();
    }
};
