#pragma once
// The workstation's IPv4 network adapters, as the system lists them, and the
// choice of those that discovery broadcasts on: up, able to broadcast, not
// the loopback, and only the one named on the command line when one was.
// An adapter is one interface, known by the system's index for it, however
// many IPv4 addresses it holds and however they are labelled ("eth1:0").
// The system's list is a query held by its user as a function, so that a
// test can give a list of its own.

#include <functional>
#include <string>
#include <vector>

// One IPv4 address of one of the workstation's interfaces.
struct InterfaceAddress {
    unsigned index = 0;   // the system's index of the interface; 0 when unknown
    std::string name;     // the interface's name ("eth1")
    std::string label;    // the address's own name ("eth1:0"; mostly the interface's name)
    std::string address;  // dotted
    std::string netmask;  // dotted ("" when unknown)
    bool up = false;
    bool loopback = false;
    bool canBroadcast = false;

    bool operator==(const InterfaceAddress&) const = default;
};

// What the program asks the system about its adapters: one entry per IPv4
// address of an interface, in the system's order.
using AdapterQuery = std::function<std::vector<InterfaceAddress>()>;

// The system's own list (getifaddrs).
std::vector<InterfaceAddress> SystemAdapterAddresses();

// One adapter: an interface with its IPv4 addresses.
struct NetworkAdapter {
    unsigned index = 0;
    std::string name;
    // In the system's order; the first is the one a report shows.
    std::vector<InterfaceAddress> addresses;

    // The first address, dotted ("" when it has none).
    std::string Address() const { return addresses.empty() ? "" : addresses.front().address; }

    bool operator==(const NetworkAdapter&) const = default;
};

// The adapters discovery uses, from a query and the adapter the operator
// named (none: every usable adapter).  A name picks the interface it names,
// or the one holding the address it labels ("eth1:0" picks eth1).  The
// choice never changes once made, so a scan thread may hold a copy.
class AdapterChoice {
public:
    explicit AdapterChoice(AdapterQuery query = SystemAdapterAddresses, std::string only = "");

    // Up, able to broadcast, not the loopback, and the named one alone when
    // one was named; each interface once, with every address it holds, in
    // the order of their first addresses.
    std::vector<NetworkAdapter> Usable() const;
    // The adapter named by the operator, or "".
    const std::string& Only() const { return only_; }

private:
    AdapterQuery query_;
    std::string only_;
};

// The adapter of that index among the adapters; nullptr when none has it.
const NetworkAdapter* AdapterOfIndex(const std::vector<NetworkAdapter>& adapters, unsigned index);
