#pragma once
// The monitor dialog's stream socket that listens on the log port for the
// device's log connection; every notification goes to the monitor.

#include "command/OwnedSocket.h"
#include "command/SocketOwners.h"

class CLTcpSock : public OwnedSocket<MonitorListenerOwner> {
public:
    static constexpr long Events = FdEvent::All;

    ~CLTcpSock() override = default;

    void OnReceive(int errorCode) override
    {
        if (MonitorListenerOwner* owner = Target(errorCode))
            owner->OnLReceive();
    }
    void OnSend(int errorCode) override
    {
        if (MonitorListenerOwner* owner = Target(errorCode))
            owner->OnLSend();
    }
    void OnAccept(int errorCode) override
    {
        if (MonitorListenerOwner* owner = Target(errorCode))
            owner->OnLAccept();
    }
    void OnConnect(int errorCode) override
    {
        if (MonitorListenerOwner* owner = Target(errorCode))
            owner->OnLConnect();
    }
    void OnClose(int errorCode) override
    {
        if (MonitorListenerOwner* owner = Target(errorCode))
            owner->OnLClose();
    }
};
