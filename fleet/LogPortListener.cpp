/*
 * Holds one listening stream socket shared by the monitor machines that await log connections. The
 * first Expect opens it on a port, and later calls may only name that same port. Each accepted
 * connection is counted by the peer's address and handed to the first waiting machine whose
 * DeviceAddress matches. A machine stays waiting until Forget, which must come before the machine
 * goes, since only bare pointers are kept.
 */
#include "fleet/LogPortListener.h"

#include <algorithm>

#include "platform/System.h"
#include "monitor/MonitorMachine.h"
#include "platform/WsaErrors.h"

namespace {

// Many devices connect within the same moment.
constexpr int Backlog = 128;

std::uint32_t AddressOf(const std::string& text)
{
    // Any text that does not parse gives 0, so all such texts share one count.
    std::uint32_t address = 0;
    return TextToAddress(text, address) ? address : 0;
}

}  // namespace

LogPortListener::LogPortListener() = default;

LogPortListener::~LogPortListener()
{
    socket_.Close();
}

bool LogPortListener::Expect(MonitorMachine& machine, std::uint16_t port)
{
    if (!socket_.IsOpen()) {
        // Accepted connections keep the listener's events: all of them, as
        // the monitor's own listener asks for.
        if (!socket_.Create(port, SocketType::Stream, FdEvent::All) || !socket_.Listen(Backlog)) {
            // The error code is saved across Close, so the caller reads the failure's own code.
            const int code = WsaGetLastError();
            socket_.Close();
            WsaSetLastError(code);
            return false;
        }
        port_ = port;
    } else if (port != port_) {
        WsaSetLastError(Wsa::EADDRINUSE_);
        return false;
    }
    if (std::find(waiting_.begin(), waiting_.end(), &machine) == waiting_.end())
        waiting_.push_back(&machine);
    return true;
}

void LogPortListener::Forget(MonitorMachine& machine)
{
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &machine), waiting_.end());
}

int LogPortListener::ConnectionsFrom(const std::string& address) const
{
    const auto found = connections_.find(AddressOf(address));
    return found == connections_.end() ? 0 : found->second;
}

void LogPortListener::Socket::OnAccept(int)
{
    owner_.Accept();
}

void LogPortListener::Accept()
{
    AsyncSocket connection;
    std::string peer;
    unsigned peerPort = 0;
    if (!socket_.Accept(connection, &peer, &peerPort))
        return;
    const std::uint32_t address = AddressOf(peer);
    // The count comes before matching, so connections that no machine waits for are counted too.
    ++connections_[address];
    const auto machine = std::find_if(waiting_.begin(), waiting_.end(), [&](MonitorMachine* m) {
        return AddressOf(m->DeviceAddress) == address;
    });
    if (machine == waiting_.end())
        return;  // closed as it goes
    (*machine)->TakeLogConnection(connection, peer, peerPort);
}
