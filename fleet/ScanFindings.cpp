#include "fleet/ScanFindings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

// The texts named, and how many more there are; empty when there are none.
std::string Listed(const std::vector<std::string>& named, std::size_t total)
{
    std::string listed = Joined(named);
    if (total > named.size())
        listed += " and " + std::to_string(total - named.size()) + " more";
    return listed;
}

// An address a Response came from, as a person reads it.
std::string Sender(const std::string& source)
{
    return source.empty() ? std::string("an unknown address") : source;
}

// Where a Response came from: its IP address, with the address it came
// from when that is another.
std::string Where(const ScanResponse& response)
{
    std::string where = response.device.IPAddr;
    if (response.source != response.device.IPAddr)
        where += " from " + Sender(response.source);
    return where;
}

// The MAC addresses given with each IP address, each text once, in the
// order they first came.
class IpSharers {
public:
    void Add(const DeviceRecord& device)
    {
        Group& group = groups_[device.IPAddr];
        if (!group.seen.insert(device.MacAddr).second)
            return;
        std::string key = MacKey(device.MacAddr);
        ++group.textsOfKey[key];
        group.macs.push_back({device.MacAddr, std::move(key)});
    }

    // The MAC addresses of the other devices that give the device's IP
    // address; empty when there are none.
    std::string Others(const DeviceRecord& device) const
    {
        const Group& group = groups_.at(device.IPAddr);
        const std::string key = MacKey(device.MacAddr);
        const std::size_t total = group.macs.size() - group.textsOfKey.at(key);
        std::vector<std::string> named;
        for (const auto& [mac, macKey] : group.macs) {
            if (named.size() == NamedOthers)
                break;
            if (macKey != key)
                named.push_back(mac);
        }
        return Listed(named, total);
    }

private:
    struct Group {
        // Each text with its MacKey.
        std::vector<std::pair<std::string, std::string>> macs;
        std::unordered_set<std::string> seen;
        // How many of the texts share a MacKey.
        std::unordered_map<std::string, std::size_t> textsOfKey;
    };
    std::unordered_map<std::string, Group> groups_;
};

// The places (Where) the Responses of each MAC address came from, each
// once, in the order they first came.  A Response does not count against
// itself: a place is another Response's only when a Response other than
// it came from there.
class MacPlaces {
public:
    // The Response at that position, with the id of its ResponseKey.
    void Add(std::size_t index, const ScanResponse& response, std::size_t responseId)
    {
        Group& group = groups_[MacKey(response.device.MacAddr)];
        std::string where = Where(response);
        const auto [at, added] = group.placeOf.emplace(where, group.places.size());
        if (added) {
            group.places.push_back({std::move(where), index, responseId, None});
            return;
        }
        Place& place = group.places[at->second];
        if (place.second == None && responseId != place.firstResponse)
            place.second = index;
    }

    // Where the other Responses with the device's MAC address came from,
    // in the order they came; empty when from nowhere else.
    std::string Others(const ScanResponse& response, std::size_t responseId) const
    {
        const Group& group = groups_.at(MacKey(response.device.MacAddr));
        const Place& mine = group.places[group.placeOf.at(Where(response))];
        // The first Response from its own place that is not itself.
        const std::size_t minePosition =
            mine.firstResponse != responseId ? mine.first : mine.second;
        bool mineNamed = minePosition == None;
        const std::size_t total = group.places.size() - (mineNamed ? 1 : 0);
        std::vector<std::string> named;
        for (const Place& place : group.places) {
            if (&place == &mine)
                continue;
            if (!mineNamed && minePosition < place.first && named.size() < NamedOthers) {
                named.push_back(mine.where);
                mineNamed = true;
            }
            if (named.size() == NamedOthers)
                break;
            named.push_back(place.where);
        }
        if (!mineNamed && named.size() < NamedOthers)
            named.push_back(mine.where);
        return Listed(named, total);
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    struct Place {
        std::string where;
        // The position of the first Response from there and its id.
        std::size_t first;
        std::size_t firstResponse;
        // The position of the first Response from there that is another.
        std::size_t second;
    };
    struct Group {
        std::vector<Place> places;
        std::unordered_map<std::string, std::size_t> placeOf;
    };
    std::unordered_map<std::string, Group> groups_;
};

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

std::string ResponseKey(const ScanResponse& response)
{
    const DeviceRecord& d = response.device;
    std::string key;
    // Each text after its length, so that no two lists of texts run
    // together into one key.
    for (const std::string* text :
         {&response.source, &d.PacketType, &d.VendorName, &d.ProductName, &d.ProductType,
          &d.SerialNum, &d.MacAddr, &d.IPAddr, &d.CMDPort, &d.DevName, &d.DHCP, &d.SubnetMask,
          &d.Gateway, &d.FirmWareVer, &d.Encryption, &d.Key})
        key += std::to_string(text->size()) + ':' + *text;
    return key;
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
                                          const std::vector<NetworkAdapter>& adapters,
                                          const ScanLeftOut& leftOut)
{
    IpSharers ipSharers;
    MacPlaces macPlaces;
    std::unordered_map<std::string, std::size_t> responseIds;
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const std::size_t id =
            responseIds.emplace(ResponseKey(responses[i]), responseIds.size()).first->second;
        ids.push_back(id);
        ipSharers.Add(responses[i].device);
        macPlaces.Add(i, responses[i], id);
    }

    std::vector<ScanFinding> findings;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const ScanResponse& response = responses[i];
        const DeviceRecord& device = response.device;
        ScanFinding finding{device, {}, {}};
        const std::string sameIp = ipSharers.Others(device);
        finding.sharesAddress = !sameIp.empty();
        if (finding.sharesAddress)
            finding.doubts.push_back("duplicate IP with " + sameIp);
        const std::string sameMac = macPlaces.Others(response, ids[i]);
        if (!sameMac.empty())
            finding.doubts.push_back("duplicate MAC at " + sameMac);
        if (response.source != device.IPAddr)
            finding.doubts.push_back("answered from " + Sender(response.source));
        if (!IsMacAddress(device.MacAddr))
            finding.doubts.push_back("MAC is not six hexadecimal pairs");
        const auto left = leftOut.find(response.source);
        const bool someLeftOut = left != leftOut.end() && left->second.count != 0;
        if (someLeftOut && left->second.pastItsShare)
            finding.doubts.push_back("too many Responses from " + Sender(response.source) + ": "
                                     + std::to_string(left->second.count) + " left out");
        finding.problems = finding.doubts;
        const NetworkAdapter* adapter = AdapterOfIndex(adapters, device.Adapter);
        if (OutsideItsAdapter(device, adapter))
            finding.problems.push_back("outside " + adapter->name + " network");
        if (someLeftOut && !left->second.pastItsShare)
            finding.problems.push_back("scan full: " + std::to_string(left->second.count)
                                       + " more Responses from " + Sender(response.source)
                                       + " left out");
        findings.push_back(std::move(finding));
    }
    return findings;
}
