#pragma once
// The one listener on the log port while many devices send their logs at
// once.  Every machine of the run that waits for a log registers here; each
// connection goes to the machine whose device's address it comes from.
// Connections are counted by address for the whole run: a device whose
// address delivered more than its get-log commands asked for cannot be told from
// another device using its address, so its log is not trusted.  A connection nobody waits for is
// closed.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "monitor/LogConnections.h"
#include "platform/AsyncSocket.h"

class LogPortListener : public LogConnections {
public:
    LogPortListener();
    ~LogPortListener() override;
    LogPortListener(const LogPortListener&) = delete;
    LogPortListener& operator=(const LogPortListener&) = delete;

    // LogConnections: listening starts with the first machine and stays on
    // until the run ends.
    bool Expect(MonitorMachine& machine, std::uint16_t port) override;
    void Forget(MonitorMachine& machine) override;

    // Connections that came from that address so far.
    int ConnectionsFrom(const std::string& address) const;

private:
    class Socket : public AsyncSocket {
    public:
        explicit Socket(LogPortListener& owner) : owner_(owner) {}
        void OnAccept(int errorCode) override;

    private:
        LogPortListener& owner_;
    };

    void Accept();

    Socket socket_{*this};
    std::uint16_t port_ = 0;
    std::vector<MonitorMachine*> waiting_;
    std::map<std::uint32_t, int> connections_;
};
