#pragma once
// Where the monitor's machine gets its device's log connection from.  Left
// alone, the machine listens on the log port itself.  A program that fetches
// many logs at once gives its machines one listener instead, which hands
// each connection to the machine whose device it comes from
// (MonitorMachine::TakeLogConnection).

#include <cstdint>

class MonitorMachine;

class LogConnections {
public:
    virtual ~LogConnections() = default;

    // Waits for the machine's device on the port; false when nothing can
    // listen there (WsaGetLastError says why).
    virtual bool Expect(MonitorMachine& machine, std::uint16_t port) = 0;
    // The machine no longer waits for a connection.
    virtual void Forget(MonitorMachine& machine) = 0;
};
