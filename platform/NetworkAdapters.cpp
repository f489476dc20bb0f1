// The system's adapter list and the choice of the adapters discovery uses.

#include "platform/NetworkAdapters.h"

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

std::string Dotted(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

std::vector<InterfaceAddress> SystemAdapterAddresses()
{
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress address;
        // An address is listed under its label.  The system finds the
        // interface of a label by the part before its colon, as it does
        // for every request that names an interface, so "eth1:0" gives
        // eth1's index; the interface's own name comes from that index.
        address.label = entry->ifa_name;
        address.index = ::if_nametoindex(entry->ifa_name);
        char name[IF_NAMESIZE] = {};
        address.name = address.index != 0 && ::if_indextoname(address.index, name)
                           ? std::string(name)
                           : address.label;
        address.address = Dotted(entry->ifa_addr);
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET)
            address.netmask = Dotted(entry->ifa_netmask);
        address.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

AdapterChoice::AdapterChoice(AdapterQuery query, std::string only)
    : query_(std::move(query)), only_(std::move(only))
{
}

std::vector<NetworkAdapter> AdapterChoice::Usable() const
{
    const std::vector<InterfaceAddress> listed =
        query_ ? query_() : std::vector<InterfaceAddress>();
    // The named interface, by its own name or an address's label.
    unsigned named = 0;
    if (!only_.empty()) {
        const auto it = std::find_if(listed.begin(), listed.end(), [&](const InterfaceAddress& a) {
            return a.index != 0 && (a.name == only_ || a.label == only_);
        });
        if (it == listed.end())
            return {};
        named = it->index;
    }
    std::vector<NetworkAdapter> usable;
    for (const InterfaceAddress& address : listed) {
        if (!address.up || address.loopback || !address.canBroadcast || address.index == 0)
            continue;
        if (named != 0 && address.index != named)
            continue;
        const auto it = std::find_if(usable.begin(), usable.end(), [&](const NetworkAdapter& a) {
            return a.index == address.index;
        });
        if (it != usable.end())
            it->addresses.push_back(address);
        else
            usable.push_back(NetworkAdapter{address.index, address.name, {address}});
    }
    return usable;
}

const NetworkAdapter* AdapterOfIndex(const std::vector<NetworkAdapter>& adapters, unsigned index)
{
    for (const NetworkAdapter& adapter : adapters)
        if (adapter.index == index)
            return &adapter;
    return nullptr;
}
