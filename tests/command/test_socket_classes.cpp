// The five socket notification classes: each forwards a notification that
// carries no error to its owner's method, and nothing at all when the code
// is not 0 or no owner is set.  The command socket forwards no accept or
// connect notifications and asks only for read, write and close events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/CGTcpSock.h"
#include "command/CLTcpSock.h"
#include "command/CMTcpSock.h"
#include "command/CMUDPSock.h"
#include "command/CTcpSock.h"

namespace {

// One owner playing all five roles, noting every call.
class RecordingOwner : public UdpCommandOwner,
                       public LogListenerOwner,
                       public LogConnectionOwner,
                       public MonitorListenerOwner,
                       public MonitorDataOwner {
public:
    // Each override appends its own name, so a test can compare the exact sequence of calls that
    // reached the owner.
    void OnUDPReceive() override { calls.push_back("OnUDPReceive"); }
    void OnUDPSend() override { calls.push_back("OnUDPSend"); }
    void OnUDPClose() override { calls.push_back("OnUDPClose"); }
    void OnLReceive() override { calls.push_back("OnLReceive"); }
    void OnLSend() override { calls.push_back("OnLSend"); }
    void OnLAccept() override { calls.push_back("OnLAccept"); }
    void OnLConnect() override { calls.push_back("OnLConnect"); }
    void CloseLogListener() override { calls.push_back("CloseLogListener"); }
    void OnReceive() override { calls.push_back("OnReceive"); }
    void OnSend() override { calls.push_back("OnSend"); }
    void OnAccept() override { calls.push_back("OnAccept"); }
    void OnConnect() override { calls.push_back("OnConnect"); }
    void CloseLogConnection() override { calls.push_back("CloseLogConnection"); }
    void OnLClose() override { calls.push_back("OnLClose"); }
    void CloseDataConnection() override { calls.push_back("CloseDataConnection"); }

    // The calls recorded since Run last cleared the list.
    std::vector<std::string> calls;
};

// Delivers the five notifications with the given error code.
void NotifyAll(AsyncSocket& socket, int errorCode)
{
    // The five are always sent in this order, so each expected list in ClassCases follows receive,
    // send, accept, connect, close.
    socket.OnReceive(errorCode);
    socket.OnSend(errorCode);
    socket.OnAccept(errorCode);
    socket.OnConnect(errorCode);
    socket.OnClose(errorCode);
}

using Calls = std::vector<std::string>;

struct ClassCase {
    const char* name;
    // A plain function pointer, so one table can drive five socket classes whose owners have
    // different interfaces.
    Calls (*run)(RecordingOwner& owner, int errorCode, bool setOwner);
    Calls forwarded;
};

// Builds a fresh socket for each call, so no owner or state carries over between cases.
template <class Socket, class Owner>
Calls Run(RecordingOwner& owner, int errorCode, bool setOwner)
{
    Socket socket;
    // The static_cast selects the base of RecordingOwner that matches this socket's owner
    // interface. The pointer passed differs with Owner.
    if (setOwner)
        socket.SetOwner(static_cast<Owner*>(&owner));
    // The same owner object serves every case in a test, so calls from earlier cases are dropped
    // before notifying.
    owner.calls.clear();
    NotifyAll(socket, errorCode);
    return owner.calls;
}

// CMUDPSock expects three calls because it forwards no accept or connect notification. Each of the
// other four forwards all five, ending in its own close method.
const ClassCase ClassCases[] = {
    {"CMUDPSock", Run<CMUDPSock, UdpCommandOwner>, {"OnUDPReceive", "OnUDPSend", "OnUDPClose"}},
    {"CGTcpSock", Run<CGTcpSock, LogListenerOwner>,
     {"OnLReceive", "OnLSend", "OnLAccept", "OnLConnect", "CloseLogListener"}},
    {"CMTcpSock", Run<CMTcpSock, LogConnectionOwner>,
     {"OnReceive", "OnSend", "OnAccept", "OnConnect", "CloseLogConnection"}},
    {"CLTcpSock", Run<CLTcpSock, MonitorListenerOwner>,
     {"OnLReceive", "OnLSend", "OnLAccept", "OnLConnect", "OnLClose"}},
    {"CTcpSock", Run<CTcpSock, MonitorDataOwner>,
     {"OnReceive", "OnSend", "OnAccept", "OnConnect", "CloseDataConnection"}},
};

TEST(SocketClasses, NotificationsWithoutErrorReachTheOwner)
{
    RecordingOwner owner;
    for (const ClassCase& c : ClassCases)
        EXPECT_EQ(c.run(owner, 0, true), c.forwarded) << c.name;
}

TEST(SocketClasses, NotificationsWithAnErrorCodeReachNoOwnerMethod)
{
    RecordingOwner owner;
    for (const ClassCase& c : ClassCases) {
        // Every nonzero code, negative ones included, must stop before any owner method is called.
        for (int code : {10054, 10061, 10053, -1})
            EXPECT_EQ(c.run(owner, code, true), Calls{}) << c.name << " " << code;
    }
}

TEST(SocketClasses, NothingIsForwardedBeforeAnOwnerIsSet)
{
    RecordingOwner owner;
    // With setOwner false the socket has no owner, so even error-free notifications must be
    // dropped.
    for (const ClassCase& c : ClassCases)
        EXPECT_EQ(c.run(owner, 0, false), Calls{}) << c.name;
}

TEST(SocketClasses, SetOwnerReplacesTheOwner)
{
    RecordingOwner first;
    RecordingOwner second;
    CMUDPSock socket;
    socket.SetOwner(&first);
    socket.SetOwner(&second);
    // SetOwner keeps only the latest pointer; the first owner is no longer reachable through the
    // socket.
    EXPECT_EQ(socket.GetOwner(), &second);
    socket.OnReceive(0);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls, Calls{"OnUDPReceive"});
}

TEST(SocketClasses, EventsAskedFor)
{
    // The next line also checks that the accept, connect and out-of-band bits are clear.
    EXPECT_EQ(CMUDPSock::Events, FdEvent::Read | FdEvent::Write | FdEvent::Close);
    EXPECT_EQ(CMUDPSock::Events & (FdEvent::Accept | FdEvent::Connect | FdEvent::Oob), 0);
    EXPECT_EQ(CGTcpSock::Events, FdEvent::All);
    EXPECT_EQ(CMTcpSock::Events, FdEvent::All);
    EXPECT_EQ(CLTcpSock::Events, FdEvent::All);
    // CTcpSock has two masks: every event once a connection has been accepted, and for an outgoing
    // connect the connect bit with read, write and close but without accept or out-of-band.
    EXPECT_EQ(CTcpSock::AcceptedEvents, FdEvent::All);
    EXPECT_EQ(CTcpSock::ConnectEvents,
              FdEvent::Read | FdEvent::Write | FdEvent::Connect | FdEvent::Close);
}

}  // namespace
