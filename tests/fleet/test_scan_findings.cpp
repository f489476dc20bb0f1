// The problems a scan marks for a person: a shared IP address, a MAC
// address that answered from two IP addresses, and a device outside the
// network of the adapter it answered on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/ScanFindings.h"

namespace {

DeviceRecord Device(const std::string& mac, const std::string& ip, const std::string& adapter = "lab0")
{
    DeviceRecord d;
    d.MacAddr = mac;
    d.IPAddr = ip;
    d.Adapter = adapter;
    return d;
}

const std::vector<NetworkAdapter> Adapters = {
    {"lab0", "198.18.0.1", true, false, true, "255.255.0.0"},
    {"lab1", "198.19.0.1", true, false, true, "255.255.255.0"},
};

TEST(ScanFindings, DevicesOnTheirOwnAddressesInTheirNetworksHaveNoProblem)
{
    const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", "198.18.1.1"),
                                               Device("02:00:00:00:00:02", "198.19.0.7", "lab1")};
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
        std::string adapter;
        bool outside;
    };
    const Case cases[] = {
        {"198.18.255.254", "lab0", false},
        {"198.19.0.5", "lab0", true},
        {"198.19.0.200", "lab1", false},
        {"198.19.1.5", "lab1", true},
        {"10.0.0.1", "lab1", true},
        {"10.0.0.1", "gone0", false},  // no such adapter listed: nothing to judge by
    };
    for (const Case& c : cases) {
        const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", c.ip, c.adapter)};
        const std::vector<std::string> problems = FindScanProblems(devices, devices, Adapters)[0].problems;
        if (c.outside)
            EXPECT_EQ(problems, std::vector<std::string>{"outside " + c.adapter + " network"}) << c.ip;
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
