// The problems a scan marks for a person: a shared IP address, a MAC
// address that answered from two IP addresses, a Response from an address
// other than its IP address, a MAC address that is not one, and a device
// outside every network of the adapter it answered on; which of them make
// a device doubtful, and the file name a MAC address gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fleet/ScanFindings.h"
#include "support/FakeAdapters.h"

namespace {

using namespace FakeAdapters;

// Adapter indexes 9 and 0 are used below for an adapter missing from Adapters and for a device
// with no adapter learnt.
constexpr unsigned Lab0 = LabIndex;
constexpr unsigned Lab1 = 3;
// lab2 holds a second address under a label of its own, in another network.
constexpr unsigned Lab2 = 4;
// lab3's address has no known mask.
constexpr unsigned Lab3 = 5;

// Only MAC, IP and adapter are set; records that differ in DevName alone are made by copying one
// of these.
DeviceRecord Device(const std::string& mac, const std::string& ip, unsigned adapter = Lab0)
{
    DeviceRecord d;
    d.MacAddr = mac;
    d.IPAddr = ip;
    d.Adapter = adapter;
    return d;
}

// A Response from its own IP address unless told otherwise.
ScanResponse Heard(const DeviceRecord& device)
{
    return {device, device.IPAddr};
}

// Order is kept, so finding i always belongs to Response i.
std::vector<ScanResponse> Heard(const std::vector<DeviceRecord>& devices)
{
    std::vector<ScanResponse> heard;
    for (const DeviceRecord& device : devices)
        heard.push_back(Heard(device));
    return heard;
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
    for (const ScanFinding& f : FindScanProblems(Heard(devices), Adapters))
        EXPECT_TRUE(f.problems.empty()) << f.device.IPAddr << ": " << f.problems.front();
}

TEST(ScanFindings, TwoDevicesOnOneIpAddressAreBothMarkedWithTheOther)
{
    const std::vector<DeviceRecord> devices = {Device("02:00:00:00:00:01", "198.18.1.1"),
                                               Device("02:00:00:00:00:02", "198.18.1.1"),
                                               Device("02:00:00:00:00:03", "198.18.1.3")};
    const std::vector<ScanFinding> f = FindScanProblems(Heard(devices), Adapters);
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
    const std::vector<ScanFinding> f = FindScanProblems(Heard(responses), Adapters);
    EXPECT_EQ(f[0].problems, std::vector<std::string>{"duplicate MAC at 198.18.1.9"});
    EXPECT_EQ(f[2].problems, std::vector<std::string>{"duplicate MAC at 198.18.1.1"});
    EXPECT_TRUE(FindScanProblems(Heard({devices[0], devices[0]}), Adapters)[0].problems.empty());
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
        // With a single device no duplicate can arise, so any problem here comes from the network
        // check.
        const std::vector<std::string> problems = FindScanProblems(Heard(devices), Adapters)[0].problems;
        if (!c.outsideOf.empty())
            EXPECT_EQ(problems, std::vector<std::string>{"outside " + c.outsideOf + " network"})
                << c.ip;
        else
            EXPECT_TRUE(problems.empty()) << c.ip << " on " << c.adapter;
    }
}

// For these cases doubts and problems must be the same list, and Doubtful() is true exactly when
// doubts is not empty.
TEST(ScanFindings, DoubtfulResponsesAreMarkedWithWhy)
{
    const std::string Mac1 = "02:52:56:22:10:01";
    const std::string Mac2 = "02:52:56:22:10:02";
    struct Case {
        const char* name;
        // The first Response is the one judged.
        std::vector<ScanResponse> heard;
        std::vector<std::string> doubts;
    };
    const DeviceRecord first = Device(Mac1, "198.18.1.1");
    const Case cases[] = {
        {"alone", {Heard(first)}, {}},
        {"beside another device", {Heard(first), Heard(Device(Mac2, "198.18.1.2"))}, {}},
        {"shared IP", {Heard(first), Heard(Device(Mac2, "198.18.1.1"))},
         {"duplicate IP with " + Mac2}},
        {"one MAC from two addresses", {Heard(first), Heard(Device(Mac1, "198.18.1.2"))},
         {"duplicate MAC at 198.18.1.2"}},
        {"one MAC written another way", {Heard(first), Heard(Device("02-52-56-22-10-01", "198.18.1.2"))},
         {"duplicate MAC at 198.18.1.2"}},
        {"one MAC in other capitals",
         {Heard(Device("02:52:56:22:10:0a", "198.18.1.1")), Heard(Device("02:52:56:22:10:0A", "198.18.1.2"))},
         {"duplicate MAC at 198.18.1.2"}},
        {"its IP and MAC answered from elsewhere", {Heard(first), {first, "198.18.1.7"}},
         {"duplicate MAC at 198.18.1.1 from 198.18.1.7"}},
        {"a second Response with another name",
         {Heard(first), Heard([&] { DeviceRecord d = first; d.DevName = "Lobby"; return d; }())},
         {"duplicate MAC at 198.18.1.1"}},
        {"source other than its IP", {{first, "198.18.1.7"}}, {"answered from 198.18.1.7"}},
        {"source unknown", {{first, ""}}, {"answered from an unknown address"}},
        {"heard on two adapters", {Heard(first), Heard(Device(Mac1, "198.18.1.1", Lab1))}, {}},
        {"MAC of ../", {Heard(Device("../../x", "198.18.1.1"))}, {"MAC is not six hexadecimal pairs"}},
        {"MAC of five pairs", {Heard(Device("02:52:56:22:10", "198.18.1.1"))},
         {"MAC is not six hexadecimal pairs"}},
        {"MAC of seven pairs", {Heard(Device("02:52:56:22:10:01:02", "198.18.1.1"))},
         {"MAC is not six hexadecimal pairs"}},
        {"MAC of mixed marks", {Heard(Device("02:52-56:22:10:01", "198.18.1.1"))},
         {"MAC is not six hexadecimal pairs"}},
        {"MAC in fours", {Heard(Device("0252:5622:1001", "198.18.1.1"))},
         {"MAC is not six hexadecimal pairs"}},
        {"MAC with a g", {Heard(Device("02:52:56:22:10:0g", "198.18.1.1"))},
         {"MAC is not six hexadecimal pairs"}},
        {"empty MAC", {Heard(Device("", "198.18.1.1"))}, {"MAC is not six hexadecimal pairs"}},
        {"MAC with dashes", {Heard(Device("02-52-56-22-10-AB", "198.18.1.1"))}, {}},
        {"MAC of bare digits", {Heard(Device("025256221001", "198.18.1.1"))}, {}},
        {"every doubt at once",
         {{Device("x", "198.18.1.1"), "198.18.1.9"}, Heard(Device("x", "198.18.1.1")),
          Heard(Device(Mac2, "198.18.1.1"))},
         {"duplicate IP with " + Mac2, "duplicate MAC at 198.18.1.1",
          "answered from 198.18.1.9", "MAC is not six hexadecimal pairs"}},
    };
    for (const Case& c : cases) {
        // at(0) throws instead of reading past an empty result.
        const ScanFinding f = FindScanProblems(c.heard, Adapters).at(0);
        EXPECT_EQ(f.doubts, c.doubts) << c.name;
        EXPECT_EQ(f.problems, c.doubts) << c.name;
        EXPECT_EQ(f.Doubtful(), !c.doubts.empty()) << c.name;
    }
}

// Being outside the adapter's network is a problem only, never a doubt.
TEST(ScanFindings, ADeviceOutsideItsNetworkHasAProblemButIsNotDoubtful)
{
    const ScanFinding f = FindScanProblems({Heard(Device("02:00:00:00:00:01", "10.0.0.1", Lab1))},
                                           Adapters).at(0);
    EXPECT_EQ(f.problems, std::vector<std::string>{"outside lab1 network"});
    EXPECT_FALSE(f.Doubtful());
}

TEST(ScanFindings, AFileNameComesFromTheTwelveDigitsOfTheMacAlone)
{
    struct Case {
        std::string mac;
        std::string digits;  // "" when it gives no file name
    };
    // Colons, dashes or none are accepted, wherever they split the twelve hex digits (so
    // "0:25:256:22:10:01" gives 025256221001), and lower-case digits come out upper-case, as 0a
    // gives 0A; spaces, path parts, or five or seven pairs give "".
    const Case cases[] = {
        {"02:52:56:22:10:01", "025256221001"}, {"02-52-56-22-10-01", "025256221001"},
        {"025256221001", "025256221001"},      {"02:52:56:22:10:0a", "02525622100A"},
        {"0:25:256:22:10:01", "025256221001"}, {"../../x", ""},
        {"../02:52:56:22:10:01", ""},          {"02:52:56:22:10:01/..", ""},
        {"02:52:56:22:10", ""},                {"02:52:56:22:10:01:02", ""},
        {"", ""},                              {"02 52 56 22 10 01", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacFileDigits(c.mac), c.digits) << c.mac;
}

TEST(ScanFindings, SameNetworkRefusesWhatIsNotADottedAddress)
{
    // Arguments are the address, the adapter's address and its mask; a three-part address or an
    // empty mask is never in the same network.
    EXPECT_TRUE(SameNetwork("192.168.1.7", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.2.7", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.1", "192.168.1.1", "255.255.255.0"));
    EXPECT_FALSE(SameNetwork("192.168.1.7", "192.168.1.1", ""));
}

// Thousands of Responses: pairs of devices on one address, a MAC address
// heard from twenty places, a dozen devices on one address and addresses
// the scan left Responses out from.  Every finding names what it must, a
// long list named in part with how many more.
TEST(ScanFindings, ManyResponsesAreJudgedEachAgainstAllTheOthers)
{
    const int pairs = 1000;
    const int alone = 1000;
    const int places = 20;
    const int crowd = 12;
    // Group goes in the second byte and n in the last two, so mac(4, 0) is "02:04:00:00:00:00"; 17
    // characters and the terminating NUL fit text.
    auto mac = [](int group, int n) {
        char text[18];
        std::snprintf(text, sizeof text, "02:%02x:00:00:%02x:%02x", group, n >> 8, n & 0xff);
        return std::string(text);
    };
    auto ip = [](int group, int n) {
        return "198.18." + std::to_string(group + n / 250) + "." + std::to_string(n % 250 + 1);
    };
    std::vector<DeviceRecord> devices;
    for (int i = 0; i < pairs; ++i)
        devices.push_back(Device(mac(1, i), ip(10, i)));
    for (int i = 0; i < pairs; ++i)
        devices.push_back(Device(mac(2, i), ip(10, i)));
    for (int i = 0; i < alone; ++i)
        devices.push_back(Device(mac(3, i), ip(20, i)));
    for (int i = 0; i < places; ++i)
        devices.push_back(Device(mac(4, 0), ip(30, i)));
    for (int i = 0; i < crowd; ++i)
        devices.push_back(Device(mac(5, i), ip(40, 0)));
    const std::string sprayer = ip(20, 0);
    const std::string late = ip(20, 1);
    // sprayer is the first lone device's address and late the second's; the true flag turns the
    // count into a doubt, the false flag into a "scan full" problem without a doubt.
    const ScanLeftOut leftOut = {{sprayer, {5, true}}, {late, {2, false}}};

    const std::vector<ScanFinding> f = FindScanProblems(Heard(devices), Adapters, leftOut);
    ASSERT_EQ(f.size(), devices.size());
    // Device i of the first pair group and device i of the second share ip(10, i), so each names
    // only the other.
    for (int i = 0; i < pairs; ++i) {
        EXPECT_EQ(f[i].doubts, std::vector<std::string>{"duplicate IP with " + mac(2, i)});
        EXPECT_EQ(f[pairs + i].doubts, std::vector<std::string>{"duplicate IP with " + mac(1, i)});
    }
    const std::size_t aloneAt = 2 * pairs;
    EXPECT_EQ(f[aloneAt].doubts,
              std::vector<std::string>{"too many Responses from " + sprayer + ": 5 left out"});
    EXPECT_TRUE(f[aloneAt + 1].doubts.empty());
    EXPECT_EQ(f[aloneAt + 1].problems,
              std::vector<std::string>{"scan full: 2 more Responses from " + late + " left out"});
    // Every other lone device must have no problem at all; front() is streamed only on failure.
    for (int i = 2; i < alone; ++i)
        EXPECT_TRUE(f[aloneAt + i].problems.empty()) << f[aloneAt + i].problems.front();

    // Each names the first eight other places in their order.
    const std::size_t placesAt = aloneAt + alone;
    // Each of the 20 places has 19 others: the first 8 in order are named and 19 - 8 = 11 more are
    // counted.
    for (int i = 0; i < places; ++i) {
        std::string named;
        int count = 0;
        for (int other = 0; other < places && count < 8; ++other)
            if (other != i) {
                // A space goes before every name but the first.
                named += (count++ ? " " : "") + ip(30, other);
            }
        EXPECT_EQ(f[placesAt + i].doubts,
                  std::vector<std::string>{"duplicate MAC at " + named + " and 11 more"});
    }
    const std::size_t crowdAt = placesAt + places;
    // The crowd of 12 gives each device 11 others: 8 named and 3 more.
    for (int i = 0; i < crowd; ++i) {
        std::string named;
        int count = 0;
        for (int other = 0; other < crowd && count < 8; ++other)
            if (other != i) {
                named += (count++ ? " " : "") + mac(5, other);
            }
        EXPECT_EQ(f[crowdAt + i].doubts,
                  std::vector<std::string>{"duplicate IP with " + named + " and 3 more"});
    }
}

// Where a Response of a MAC address stands among the others: a repeat of
// it counts as nothing, another Response from its own place counts where
// that one came.
TEST(ScanFindings, AnotherResponseFromItsOwnPlaceIsNamedWhereItCame)
{
    const DeviceRecord first = Device("02:52:56:22:10:01", "198.18.1.1");
    DeviceRecord renamed = first;
    renamed.DevName = "Lobby";
    const DeviceRecord elsewhere = Device("02:52:56:22:10:01", "198.18.1.2");
    // Responses: first at .1, elsewhere at .2, an identical repeat of first, and renamed at .1.
    const std::vector<ScanFinding> f =
        FindScanProblems(Heard({first, elsewhere, first, renamed}), Adapters);
    // For first, elsewhere gives .2, the repeat nothing, and renamed .1, in Response order; for
    // elsewhere the three at .1 are named once; renamed sees first's .1 before elsewhere's .2.
    EXPECT_EQ(f[0].doubts, std::vector<std::string>{"duplicate MAC at 198.18.1.2 198.18.1.1"});
    EXPECT_EQ(f[1].doubts, std::vector<std::string>{"duplicate MAC at 198.18.1.1"});
    EXPECT_EQ(f[2].doubts, f[0].doubts);
    EXPECT_EQ(f[3].doubts, std::vector<std::string>{"duplicate MAC at 198.18.1.1 198.18.1.2"});
}

}  // namespace
