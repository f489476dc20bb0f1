// The system's adapter list and the choice of the adapters discovery uses.

#include "platform/NetworkAdapters.h"

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<NetworkAdapter> SystemAdapterQuery::Adapters() const
{
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        adapter.address = text;
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET) {
            char mask[INET_ADDRSTRLEN] = {};
            const auto* bits = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
            ::inet_ntop(AF_INET, &bits->sin_addr, mask, sizeof mask);
            adapter.netmask = mask;
        }
        adapter.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        adapter.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        adapters.push_back(adapter);
    }
    ::freeifaddrs(list);
    return adapters;
}

std::vector<NetworkAdapter> AdapterChoice::Usable() const
{
    std::vector<NetworkAdapter> usable;
    for (const NetworkAdapter& adapter : query_->Adapters()) {
        if (!adapter.up || adapter.loopback || !adapter.canBroadcast)
            continue;
        if (!only_.empty() && adapter.name != only_)
            continue;
        const bool listed = std::any_of(usable.begin(), usable.end(), [&](const NetworkAdapter& a) {
            return a.name == adapter.name;
        });
        if (!listed)
            usable.push_back(adapter);
    }
    return usable;
}

AdapterChoice& TheAdapterChoice()
{
    static const SystemAdapterQuery system;
    static AdapterChoice choice(system);
    return choice;
}
