#pragma once
// The main dialog's stream socket that listens for the device's log
// connection during manufacturing; its notifications go to the main dialog's
// log-listener methods, and a close to CloseLogListener.

#include "command/OwnedSocket.h"
#include "command/SocketOwners.h"

class CGTcpSock : public OwnedSocket<LogListenerOwner> {
public:
    static constexpr long Events = FdEvent::All;

    ~CGTcpSock() override = default;

    void OnReceive(int errorCode) override
    {
        if (LogListenerOwner* owner = Target(errorCode))
            owner->OnLReceive();
    }
    void OnSend(int errorCode) override
    {
        if (LogListenerOwner* owner = Target(errorCode))
            owner->OnLSend();
    }
    void OnAccept(int errorCode) override
    {
        if (LogListenerOwner* owner = Target(errorCode))
            owner->OnLAccept();
    }
    void OnConnect(int errorCode) override
    {
        if (LogListenerOwner* owner = Target(errorCode))
            owner->OnLConnect();
    }
    void OnClose(int errorCode) override
    {
        if (LogListenerOwner* owner = Target(errorCode))
            owner->CloseLogListener();
    }
};
