#include "fleet/ScanFindings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "fleet/DeviceChoice.h"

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

// The MAC address as Responses are compared by: its digits, so that every
// way of writing one address is the same; a text that is no MAC address as
// it is.
std::string MacKey(const std::string& mac)
{
    const std::string digits = MacFileDigits(mac);
    return digits.empty() ? mac : digits;
}

// The MAC addresses of the other Responses that give the device's IP
// address.
std::vector<std::string> SharingIp(const ScanResponse& response,
                                   const std::vector<ScanResponse>& responses)
{
    std::vector<std::string> others;
    const DeviceRecord& device = response.device;
    for (const ScanResponse& other : responses)
        if (MacKey(other.device.MacAddr) != MacKey(device.MacAddr) &&
            other.device.IPAddr == device.IPAddr &&
            std::find(others.begin(), others.end(), other.device.MacAddr) == others.end())
            others.push_back(other.device.MacAddr);
    return others;
}

// Where the other Responses with the device's MAC address came from: their
// IP addresses, with the address they came from when that is another.
std::vector<std::string> SharingMac(const ScanResponse& response,
                                    const std::vector<ScanResponse>& responses)
{
    std::vector<std::string> others;
    for (const ScanResponse& other : responses) {
        if (SameResponse(response, other) ||
            MacKey(other.device.MacAddr) != MacKey(response.device.MacAddr))
            continue;
        std::string where = other.device.IPAddr;
        if (other.source != other.device.IPAddr)
            where += " from " + (other.source.empty() ? std::string("an unknown address")
                                                      : other.source);
        if (std::find(others.begin(), others.end(), where) == others.end())
            others.push_back(where);
    }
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

bool SameResponse(const ScanResponse& a, const ScanResponse& b)
{
    DeviceRecord other = b.device;
    other.Adapter = a.device.Adapter;
    return a.source == b.source && a.device == other;
}

bool IsMacAddress(const std::string& text)
{
    if (text.size() == 12)
        return MacFileDigits(text).size() == 12;
    if (text.size() != 17 || (text[2] != ':' && text[2] != '-'))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool between = i % 3 == 2;
        if (between ? text[i] != text[2]
                    : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string MacFileDigits(const std::string& text)
{
    std::string digits = MacDigits(text);
    if (digits.size() != 12)
        return "";
    for (char& c : digits)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

std::vector<ScanFinding> FindScanProblems(const std::vector<ScanResponse>& responses,
                                          const std::vector<NetworkAdapter>& adapters)
{
    std::vector<ScanFinding> findings;
    for (const ScanResponse& response : responses) {
        const DeviceRecord& device = response.device;
        ScanFinding finding{device, {}, {}};
        const std::vector<std::string> sameIp = SharingIp(response, responses);
        if (!sameIp.empty())
            finding.doubts.push_back("duplicate IP with " + Joined(sameIp));
        const std::vector<std::string> sameMac = SharingMac(response, responses);
        if (!sameMac.empty())
            finding.doubts.push_back("duplicate MAC at " + Joined(sameMac));
        if (response.source != device.IPAddr)
            finding.doubts.push_back(
                "answered from " +
                (response.source.empty() ? std::string("an unknown address") : response.source));
        if (!IsMacAddress(device.MacAddr))
            finding.doubts.push_back("MAC is not six hexadecimal pairs");
        finding.problems = finding.doubts;
        const NetworkAdapter* adapter = AdapterOfIndex(adapters, device.Adapter);
        if (OutsideItsAdapter(device, adapter))
            finding.problems.push_back("outside " + adapter->name + " network");
        findings.push_back(std::move(finding));
    }
    return findings;
}
