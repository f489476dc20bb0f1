#pragma once
// The checks a commissioning plan passes before anything is sent: every
// row names a device that answered the scan, once; no two rows give one
// address or one name, and no row an address another device holds; every
// address lies in the network of the adapter its device answered on, none
// is its row's gateway or the workstation's own; every value passes the
// rules of the configuration dialog (addresses, command port, DHCP,
// encryption and key) and every name is one the device takes.  Every fault
// is listed, as "row N: ...", with the texts of the plan and the network
// escaped for a terminal.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"
#include "fleet/Plan.h"
#include "platform/NetworkAdapters.h"

// True when the text is 64 hexadecimal digits.
bool IsKeyText(const std::string& text);

// The longest name the device keeps (its name buffer holds a terminator
// besides), which is also within the configuration dialog's 32.
constexpr std::size_t DevNameLimit = 31;
// Why the device cannot take the name, or "".  It takes printable ASCII:
// no control character, which would end a line of its commands; no '|',
// which separates their fields and so would cut its name in every command;
// no '<' or '>', from which a closing tag such as "</DevName>" in the
// Change would be made.
std::string DevNameFault(const std::string& name);

// The DHCP of a plan's cell, in any case: on for Enabled (as the program
// writes it), Enable (as a device may say), on and yes; off for Disabled,
// Disable, off and no; none for anything else.
std::optional<bool> PlanDhcp(const std::string& cell);
inline constexpr const char* DhcpWords = "Enabled, Enable, on, yes, Disabled, Disable, off, no";

// `devices` are the scanned devices, with the key their record holds;
// `responses` every Response of the scan.
std::vector<std::string> CheckPlan(const std::vector<PlanRow>& rows,
                                   const std::vector<DeviceRecord>& devices,
                                   const std::vector<DeviceRecord>& responses,
                                   const std::vector<NetworkAdapter>& adapters);

// What applying the row changes on the device (as scanned, with the key
// its record holds), field by field as "Field: was -> will"; a key only as
// "Key: changes", or "Key: changes (new)" for one made when the row is
// applied.  The addresses count only for a row without DHCP.
std::vector<std::string> PlanChanges(const DeviceRecord& device, const PlanRow& row);

// The scanned device a row names (by serial number and MAC address, written
// in any case, with ':', '-' or nothing between its bytes), or null.
const DeviceRecord* DeviceOfRow(const PlanRow& row, const std::vector<DeviceRecord>& devices);
