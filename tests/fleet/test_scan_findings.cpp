// The problems a scan marks for a person: a shared IP address, a MAC
// address that answered from two IP addresses, and a device outside every
// network of the adapter it answered on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/ScanFindings.h"
#include "support/FakeAdapters.h"

namespace {

using namespace FakeAdapters;

constexpr unsigned Lab0 = LabIndex;
constexpr unsigned Lab1 = 3;
// lab2 holds a second address under a label of its own, in another network.
constexpr unsigned Lab2 = 4;
// lab3's address has no known mask.
constexpr unsigned Lab3 = 5;

DeviceRecord Device(const std::string& mac, const std::string& ip, unsigned adapter = Lab0)
{
    DeviceRecord d;
    d.MacAddr = mac;
    d.IPAddr = ip;
    d.Adapter = adapter;
    return d;
}

const std::vector<NetworkAdapter> Adapters = {
    {Lab0, "lab0", {Up(Lab0, "lab0", "198.18.0.1")}},
    {Lab1, "lab1", {Masked(Up(Lab1, "lab1", "198.19.0.1"), "255.255.255.0")}},
    {Lab2, "lab2",
     {Up(Lab2, "lab2", "198.20.0.1"),
      Masked(Labelled(Up(Lab2, "lab2", "10.5.0.1"), "lab2:0"), "255.255.255.0")}},
    {Lab3, "lab3", {Masked(Up(Lab3, "lab3", "198.21.0.1"), "")}},
};

TEST(ScanFindings, DevicesOnTheirOwnAddressesInTheirNetworksHaveNoProblem)
{
    const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", "198.18.1.1"),
                                               Device("02:00:00:00:00:02", "198.19.0.7", Lab1)};
    for (const ScanFinding& f : FindScanProblems(devices, devices, Adapters))
        EXPECT_TRUE(f.problems.empty()) << f.device.IPAddr << ": " << f.problems.front();
}

TEST(ScanFindings, TwoDevicesOnOneIpAddressAreBothMarkedWithTheOther)
{
    const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", "198.18.1.1"),
                                               Device("02:00:00:00:00:02", "198.18.1.1"),
                                               Device("02:00:00:00:00:03", "198.18.1.3")};
    const std::vector<ScanFinding> f = FindScanProblems(devices, devices, Adapters);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].problems, std::vector<std::string>{"duplicate IP with 02:00:00:00:00:02"});
    EXPECT_EQ(f[1].problems, std::vector<std::string>{"duplicate IP with 02:00:00:00:00:01"});
    EXPECT_TRUE(f[2].problems.empty());
}

TEST(ScanFindings, AMacAddressAnsweringFromTwoAddressesIsMarkedWithTheOtherAddress)
{
    const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", "198.18.1.1")};
    // The second Response repeats the first; the third comes from elsewhere.
    const std::vector<DeviceRecord> responses = {devices[0], devices[0],
                                                 Device("02:00:00:00:00:01", "198.18.1.9")};
    const std::vector<ScanFinding> f = FindScanProblems(devices, responses, Adapters);
    EXPECT_EQ(f[0].problems, std::vector<std::string>{"duplicate MAC at 198.18.1.9"});
    EXPECT_TRUE(FindScanProblems(devices, {devices[0], devices[0]}, Adapters)[0].problems.empty());
}

TEST(ScanFindings, ADeviceOutsideItsAdaptersNetworkIsMarked)
{
    struct Case {
        std::string ip;
        unsigned adapter;
        std::string outsideOf;  // "" when inside
    };
    const Case cases[] = {
        {"198.18.255.254", Lab0, ""},
        {"198.19.0.5", Lab0, "lab0"},
        {"198.19.0.200", Lab1, ""},
        {"198.19.1.5", Lab1, "lab1"},
        {"10.0.0.1", Lab1, "lab1"},
        // An adapter with two addresses: inside the network of either is
        // inside.
        {"198.20.3.4", Lab2, ""},
        {"10.5.0.7", Lab2, ""},
        {"10.5.1.7", Lab2, "lab2"},
        {"not an address", Lab2, "lab2"},
        {"10.0.0.1", Lab3, ""},  // no known mask: nothing to judge by
        {"10.0.0.1", 9, ""},     // no such adapter listed: nothing to judge by
        {"10.0.0.1", 0, ""},     // no adapter learnt
    };
    for (const Case& c : cases) {
        const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", c.ip, c.adapter)};
        const std::vector<std::string> problems = FindScanProblems(devices, devices, Adapters)[0].problems;
        if (!c.outsideOf.empty())
            EXPECT_EQ(problems, std::vector<std::string>{"outside " + c.outsideOf + " network"})
                << c.ip;
        else
            EXPECT_TRUE(problems.empty()) << c.ip << " on " << c.adapter;
    }
}

TEST(ScanFindings, SameNetworkRefusesWhatIsNotADottedAddress)
{
    EXPECT_TRUE(SameNetwork("192.168.1.7", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.2.7", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.1", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.1.7", "192.168.1.1", ""));
}

}  // namespace
