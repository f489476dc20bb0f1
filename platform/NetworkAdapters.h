#pragma once
// The workstation's IPv4 network adapters, as the system lists them, and the
// choice of those that discovery broadcasts on: up, able to broadcast, not
// the loopback, and only the one named on the command line when one was.
// The list is a query of the system behind an interface, so that a test can
// give a list of its own.

#include <string>
#include <vector>

struct NetworkAdapter {
    std::string name;     // the system's interface name ("eth0")
    std::string address;  // its IPv4 address, dotted
    bool up = false;
    bool loopback = false;
    bool canBroadcast = false;
    std::string netmask;  // its IPv4 network mask, dotted ("" when unknown)

    bool operator==(const NetworkAdapter&) const = default;
};

// What the program asks the system about its adapters.
class AdapterQuery {
public:
    virtual ~AdapterQuery() = default;
    // One entry per IPv4 address of an interface, in the system's order.
    virtual std::vector<NetworkAdapter> Adapters() const = 0;
};

// The system's own list (getifaddrs).
class SystemAdapterQuery : public AdapterQuery {
public:
    std::vector<NetworkAdapter> Adapters() const override;
};

// The adapters discovery uses, from a query and the adapter the operator
// named (none: every usable adapter).
class AdapterChoice {
public:
    explicit AdapterChoice(const AdapterQuery& query, std::string only = "")
        : query_(&query), only_(std::move(only))
    {
    }

    // Up, able to broadcast, not the loopback, and the named one alone when
    // one was named; each interface once (its first IPv4 address).
    std::vector<NetworkAdapter> Usable() const;
    // The adapter named by the operator, or "".
    const std::string& Only() const { return only_; }
    void SetOnly(std::string name) { only_ = std::move(name); }

private:
    const AdapterQuery* query_;
    std::string only_;
};

// The process's choice: the system's adapters, limited by --interface.
AdapterChoice& TheAdapterChoice();
