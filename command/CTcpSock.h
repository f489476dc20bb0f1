#pragma once
// The monitor dialog's data connection: accepted from its log listener for
// a log retrieval (with the listener's events), or connected out to the
// device for a firmware load.  A close goes to CloseDataConnection.

#include "command/OwnedSocket.h"
#include "command/SocketOwners.h"

class CTcpSock : public OwnedSocket<MonitorDataOwner> {
public:
    // Accepted connections keep the listener's events (all six); a
    // connection made out asks for these.
    static constexpr long AcceptedEvents = FdEvent::All;
    static constexpr long ConnectEvents =
        FdEvent::Read | FdEvent::Write | FdEvent::Connect | FdEvent::Close;

    ~CTcpSock() override = default;

    void OnReceive(int errorCode) override
    {
        if (MonitorDataOwner* owner = Target(errorCode))
            owner->OnReceive();
    }
    void OnSend(int errorCode) override
    {
        if (MonitorDataOwner* owner = Target(errorCode))
            owner->OnSend();
    }
    void OnAccept(int errorCode) override
    {
        if (MonitorDataOwner* owner = Target(errorCode))
            owner->OnAccept();
    }
    void OnConnect(int errorCode) override
    {
        if (MonitorDataOwner* owner = Target(errorCode))
            owner->OnConnect();
    }
    void OnClose(int errorCode) override
    {
        if (MonitorDataOwner* owner = Target(errorCode))
            owner->CloseDataConnection();
    }
};
