#pragma once
// A workstation's adapter list made up by a test, in place of the system's:
// adapters to scan on, and ones a scan must leave alone (down, loopback,
// unable to broadcast).

#include <mutex>
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"

namespace FakeAdapters {

inline NetworkAdapter Up(const std::string& name, const std::string& address)
{
    return NetworkAdapter{name, address, true, false, true};
}
inline NetworkAdapter Down(const std::string& name, const std::string& address)
{
    return NetworkAdapter{name, address, false, false, true};
}
inline NetworkAdapter Loopback()
{
    return NetworkAdapter{"lo", "127.0.0.1", true, true, false};
}
inline NetworkAdapter NoBroadcast(const std::string& name, const std::string& address)
{
    return NetworkAdapter{name, address, true, false, false};
}

// The lab's workstation with its one link to the devices.
inline std::vector<NetworkAdapter> One()
{
    return {Loopback(), Up("lab0", "198.18.0.1")};
}

}  // namespace FakeAdapters

// An adapter list that the test sets and may change between scans.
class FakeAdapterQuery : public AdapterQuery {
public:
    explicit FakeAdapterQuery(std::vector<NetworkAdapter> adapters = FakeAdapters::One())
        : adapters_(std::move(adapters))
    {
    }

    std::vector<NetworkAdapter> Adapters() const override
    {
        std::lock_guard lock(mutex_);
        return adapters_;
    }
    void Set(std::vector<NetworkAdapter> adapters)
    {
        std::lock_guard lock(mutex_);
        adapters_ = std::move(adapters);
    }

private:
    mutable std::mutex mutex_;
    std::vector<NetworkAdapter> adapters_;
};
