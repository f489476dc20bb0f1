#pragma once
// A workstation's adapter list made up by a test, in place of the system's:
// addresses of interfaces to scan on, and of ones a scan must leave alone
// (down, loopback, unable to broadcast), each under its interface's index
// and, where the test says so, a label of its own ("eth1:0").

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"

// How a failing check shows an address.
inline void PrintTo(const InterfaceAddress& a, std::ostream* out)
{
    *out << "{" << a.index << " " << a.name << " label " << a.label << " " << a.address << "/"
         << a.netmask << (a.up ? " up" : " down") << (a.loopback ? " loopback" : "")
         << (a.canBroadcast ? " broadcast" : "") << "}";
}

namespace FakeAdapters {

// The interface indexes of One().
constexpr unsigned LoopbackIndex = 1;
constexpr unsigned LabIndex = 2;

// An address of the interface, unlabelled, in a /16 network.
inline InterfaceAddress Up(unsigned index, const std::string& name, const std::string& address)
{
    return InterfaceAddress{index, name, name, address, "255.255.0.0", true, false, true};
}
inline InterfaceAddress Down(unsigned index, const std::string& name, const std::string& address)
{
    InterfaceAddress down = Up(index, name, address);
    down.up = false;
    return down;
}
inline InterfaceAddress NoBroadcast(unsigned index, const std::string& name,
                                    const std::string& address)
{
    InterfaceAddress plain = Up(index, name, address);
    plain.canBroadcast = false;
    return plain;
}
inline InterfaceAddress Loopback()
{
    return InterfaceAddress{LoopbackIndex, "lo", "lo", "127.0.0.1", "255.0.0.0", true, true, false};
}
// The address under a label of its own, as `ip addr add ... label eth1:0`
// gives it.
inline InterfaceAddress Labelled(InterfaceAddress address, const std::string& label)
{
    address.label = label;
    return address;
}
// The address with another network mask.
inline InterfaceAddress Masked(InterfaceAddress address, const std::string& netmask)
{
    address.netmask = netmask;
    return address;
}

// The lab's workstation with its one link to the devices.
inline std::vector<InterfaceAddress> One()
{
    return {Loopback(), Up(LabIndex, "lab0", "198.18.0.1")};
}

}  // namespace FakeAdapters

// An adapter list that the test sets and may change between scans; Query()
// is the query a scanner holds, and may be asked on the scan's thread.
class FakeAdapterQuery {
public:
    explicit FakeAdapterQuery(std::vector<InterfaceAddress> adapters = FakeAdapters::One())
        : adapters_(std::move(adapters))
    {
    }
    FakeAdapterQuery(const FakeAdapterQuery&) = delete;
    FakeAdapterQuery& operator=(const FakeAdapterQuery&) = delete;

    AdapterQuery Query()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            return adapters_;
        };
    }
    void Set(std::vector<InterfaceAddress> adapters)
    {
        std::lock_guard lock(mutex_);
        adapters_ = std::move(adapters);
    }

private:
    std::mutex mutex_;
    std::vector<InterfaceAddress> adapters_;
};
