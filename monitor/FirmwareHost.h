#pragma once
// What the firmware load asks of the monitor that drives it: its reports,
// the firmware command, the HEX file the person picks, the data connection
// with its owner and failure gate, the device's address, and where the
// load's figures go when it has finished.  The monitor's machine is the one
// host.

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/MonitorReports.h"

class CTcpSock;
class FailureBoxGate;
class MonitorDataOwner;
class Reporter;
struct FirmwareLoadOutcome;

class FirmwareHost : public MonitorReports {
public:
    // Issues a command kind and waits for its reply, as a button does.
    virtual void IssueCommand(std::uint8_t kind, const std::string& tag,
                              const std::string& text) = 0;
    // The HEX file to load; nothing when the person cancelled.
    virtual std::optional<std::string> AskHexFile(const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& initialName) = 0;
    virtual CTcpSock& DataConnection() = 0;
    // Whom the data connection's notifications go to.
    virtual MonitorDataOwner* DataConnectionOwner() = 0;
    virtual FailureBoxGate& DataConnectionBoxes() = 0;
    virtual Reporter& Reports() = 0;
    virtual const std::string& FirmwareDeviceAddress() const = 0;
    virtual FirmwareLoadOutcome& Firmware() = 0;
};
