#pragma once
// The checks a commissioning plan passes before anything is sent: every
// row names a device that answered the scan, once; no two rows give one
// address or one name, and no row an address another device holds; every
// address lies in the network of the adapter its device answered on; and
// every value passes the rules of the configuration dialog (addresses,
// command port, name length, DHCP, encryption and key).  Every fault is
// listed, as "row N: ...".

#include <string>
#include <vector>

#include "core/DeviceRecord.h"
#include "fleet/Plan.h"
#include "platform/NetworkAdapters.h"

// True when the text is 64 hexadecimal digits.
bool IsKeyText(const std::string& text);

// `devices` are the scanned devices, with the key their record holds;
// `responses` every Response of the scan.
std::vector<std::string> CheckPlan(const std::vector<PlanRow>& rows,
                                   const std::vector<DeviceRecord>& devices,
                                   const std::vector<DeviceRecord>& responses,
                                   const std::vector<NetworkAdapter>& adapters);

// The scanned device a row names (by MAC address and serial number), or null.
const DeviceRecord* DeviceOfRow(const PlanRow& row, const std::vector<DeviceRecord>& devices);
