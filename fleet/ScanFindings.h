#pragma once
// What a person must see in a scan's result: two devices with the same IP
// address, two Responses with the same MAC address but different IP
// addresses (the device table keeps only the first), and a device whose IP
// address lies outside every network of the adapter its Response came in
// on (an adapter with several addresses has a network for each).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"
#include "platform/NetworkAdapters.h"

struct ScanFinding {
    DeviceRecord device;
    // Short texts, one per problem ("duplicate IP with <MAC>", "duplicate
    // MAC at <IP>", "outside <adapter> network"); empty when none.
    std::vector<std::string> problems;
};

// One finding per device of the table, in its order.  responses are every
// accepted Response of the scan, adapters the workstation's adapters, which
// the devices name by their interface indexes.
std::vector<ScanFinding> FindScanProblems(const std::vector<DeviceRecord>& devices,
                                          const std::vector<DeviceRecord>& responses,
                                          const std::vector<NetworkAdapter>& adapters);

// True when both dotted addresses lie in the network the dotted mask
// gives; false when any of them is not a dotted IPv4 address.
bool SameNetwork(const std::string& address, const std::string& other, const std::string& mask);

// The dotted IPv4 address as a number in host order, so that addresses
// compare as numbers do; none when the text is not such an address.
std::optional<std::uint32_t> DottedAddress(const std::string& text);
