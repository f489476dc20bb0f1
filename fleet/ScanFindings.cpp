#include "fleet/ScanFindings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// True when the device's address lies outside every network of the adapter
// it answered on: the adapter is one interface, and a device in the
// network of any of its addresses is reached there.  An adapter the
// workstation no longer lists, or one without a known mask, gives nothing
// to judge by.
bool OutsideItsAdapter(const DeviceRecord& device, const NetworkAdapter* adapter)
{
    if (!adapter)
        return false;
    bool judged = false;
    for (const InterfaceAddress& own : adapter->addresses) {
        if (own.netmask.empty())
            continue;
        judged = true;
        if (SameNetwork(device.IPAddr, own.address, own.netmask))
            return false;
    }
    return judged;
}

// The MAC addresses of other devices listed with the device's IP address.
std::vector<std::string> SharingIp(const DeviceRecord& device, const std::vector<DeviceRecord>& devices)
{
    std::vector<std::string> others;
    for (const DeviceRecord& other : devices)
        if (other.MacAddr != device.MacAddr && other.IPAddr == device.IPAddr)
            others.push_back(other.MacAddr);
    return others;
}

// The other IP addresses that answered with the device's MAC address.
std::vector<std::string> SharingMac(const DeviceRecord& device,
                                    const std::vector<DeviceRecord>& responses)
{
    std::vector<std::string> others;
    for (const DeviceRecord& other : responses)
        if (other.MacAddr == device.MacAddr && other.IPAddr != device.IPAddr &&
            std::find(others.begin(), others.end(), other.IPAddr) == others.end())
            others.push_back(other.IPAddr);
    return others;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

}  // namespace

std::optional<std::uint32_t> DottedAddress(const std::string& text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

bool SameNetwork(const std::string& address, const std::string& other, const std::string& mask)
{
    const std::optional<std::uint32_t> a = DottedAddress(address);
    const std::optional<std::uint32_t> b = DottedAddress(other);
    const std::optional<std::uint32_t> m = DottedAddress(mask);
    return a && b && m && (*a & *m) == (*b & *m);
}

std::vector<ScanFinding> FindScanProblems(const std::vector<DeviceRecord>& devices,
                                          const std::vector<DeviceRecord>& responses,
                                          const std::vector<NetworkAdapter>& adapters)
{
    std::vector<ScanFinding> findings;
    for (const DeviceRecord& device : devices) {
        ScanFinding finding{device, {}};
        const std::vector<std::string> sameIp = SharingIp(device, devices);
        if (!sameIp.empty())
            finding.problems.push_back("duplicate IP with " + Joined(sameIp));
        const std::vector<std::string> sameMac = SharingMac(device, responses);
        if (!sameMac.empty())
            finding.problems.push_back("duplicate MAC at " + Joined(sameMac));
        const NetworkAdapter* adapter = AdapterOfIndex(adapters, device.Adapter);
        if (OutsideItsAdapter(device, adapter))
            finding.problems.push_back("outside " + adapter->name + " network");
        findings.push_back(std::move(finding));
    }
    return findings;
}
