#pragma once
// What the firmware load needs from the monitor dialog that owns it: its
// reports and boxes, the command path, the log retrieval's cancel, the
// device's address, the phase and countdown of the monitor's stream
// connection, the data connection with its owner, and the main dialog's
// record of a finished load.  The monitor implements it by forwarding to its
// own members; tests use a fake.

#include <cstdint>
#include <string>

#include "monitor/MonitorReports.h"

class CTcpSock;
class Dialog;
class MonitorDataOwner;

// Phases of the monitor's stream connection (4 is not used).
namespace TcpPhases {
constexpr std::int32_t Idle = 0;
constexpr std::int32_t LogRetrieval = 1;
constexpr std::int32_t FirmwareConnecting = 2;
constexpr std::int32_t FirmwareSendPending = 3;
constexpr std::int32_t FirmwarePacing = 5;
constexpr std::int32_t FirmwareFinished = 6;
constexpr std::int32_t Closing = 7;
}  // namespace TcpPhases

class FirmwareMonitor : public MonitorReports {
public:
    // Starts one device command (the monitor's IssueCommand).
    virtual void IssueCommand(std::uint8_t kind, const std::string& tag, const std::string& text) = 0;
    // Ends a log retrieval in progress; nothing otherwise.
    virtual void CancelGetLOG() = 0;
    // The monitor's copy of the selected device's address.
    virtual std::string DeviceAddress() const = 0;
    // The monitor's window, owner of its file boxes (nullptr when none).
    virtual Dialog* MonitorWindow() = 0;

    // TcpPhase and TcpTicks of the monitor's stream connection.
    virtual std::int32_t& TcpPhase() = 0;
    virtual std::int32_t& TcpTicks() = 0;

    // The monitor's data connection, and the owner its notifications go to.
    virtual CTcpSock& DataConnection() = 0;
    virtual MonitorDataOwner& DataOwner() = 0;

    // A finished load: the main dialog's FirmwareUpdated = 1 and
    // FirmwareLoadReport = these figures.
    virtual void FirmwareLoaded(std::uint32_t lastOffset, std::int32_t totalSent,
                                std::int64_t seconds) = 0;
};
