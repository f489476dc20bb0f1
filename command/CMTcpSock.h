#pragma once
// The connection the main dialog accepts from its log listener during
// manufacturing: the device's log arrives on it.  It has the listener's
// events; a close goes to CloseLogConnection.

#include "command/OwnedSocket.h"
#include "command/SocketOwners.h"

class CMTcpSock : public OwnedSocket<LogConnectionOwner> {
public:
    static constexpr long Events = FdEvent::All;

    ~CMTcpSock() override = default;

    void OnReceive(int errorCode) override
    {
        if (LogConnectionOwner* owner = Target(errorCode))
            owner->OnReceive();
    }
    void OnSend(int errorCode) override
    {
        if (LogConnectionOwner* owner = Target(errorCode))
            owner->OnSend();
    }
    void OnAccept(int errorCode) override
    {
        if (LogConnectionOwner* owner = Target(errorCode))
            owner->OnAccept();
    }
    void OnConnect(int errorCode) override
    {
        if (LogConnectionOwner* owner = Target(errorCode))
            owner->OnConnect();
    }
    void OnClose(int errorCode) override
    {
        if (LogConnectionOwner* owner = Target(errorCode))
            owner->CloseLogConnection();
    }
};
