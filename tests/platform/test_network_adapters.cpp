// The workstation's adapters: which of them discovery uses (a made-up list
// of every kind an adapter can be), and the system's own list as the lab's
// workstation namespace holds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"
#include "support/FakeAdapters.h"

namespace {

using namespace FakeAdapters;

std::vector<std::string> Names(const std::vector<NetworkAdapter>& adapters)
{
    std::vector<std::string> names;
    for (const NetworkAdapter& adapter : adapters)
        names.push_back(adapter.name);
    return names;
}

struct UsableCase {
    const char* name;
    std::vector<NetworkAdapter> adapters;
    std::string only;
    std::vector<std::string> usable;
};

TEST(AdapterChoice, UsesTheAdaptersThatAreUpAndCanBroadcast)
{
    const std::vector<UsableCase> cases = {
        {"none", {}, "", {}},
        {"one", One(), "", {"lab0"}},
        {"two, in the system's order", {Up("wlan0", "10.1.2.3"), Loopback(), Up("eth1", "198.18.0.1")},
         "", {"wlan0", "eth1"}},
        {"loopback only", {Loopback()}, "", {}},
        {"down", {Down("eth1", "198.18.0.1"), Up("wlan0", "10.1.2.3")}, "", {"wlan0"}},
        {"no broadcast flag", {NoBroadcast("tun0", "10.8.0.2")}, "", {}},
        {"an interface's second address adds nothing",
         {Up("eth1", "198.18.0.1"), Up("eth1", "198.18.7.7")}, "", {"eth1"}},
        {"the named one", {Up("wlan0", "10.1.2.3"), Up("eth1", "198.18.0.1")}, "eth1", {"eth1"}},
        {"the named one is down", {Up("wlan0", "10.1.2.3"), Down("eth1", "198.18.0.1")}, "eth1", {}},
        {"the named one is the loopback", One(), "lo", {}},
        {"the named one is missing", One(), "eth9", {}},
    };
    for (const UsableCase& c : cases) {
        FakeAdapterQuery query(c.adapters);
        AdapterChoice choice(query, c.only);
        EXPECT_EQ(Names(choice.Usable()), c.usable) << c.name;
        EXPECT_EQ(choice.Only(), c.only) << c.name;
    }
}

TEST(AdapterChoice, TheAddressIsTheAdaptersFirst)
{
    FakeAdapterQuery query({Up("eth1", "198.18.0.1"), Up("eth1", "198.18.7.7")});
    const std::vector<NetworkAdapter> usable = AdapterChoice(query).Usable();
    ASSERT_EQ(usable.size(), 1u);
    EXPECT_EQ(usable[0].address, "198.18.0.1");
}

// In the lab's workstation namespace the system lists the loopback and the
// lab link, and discovery uses the lab link alone.
TEST(SystemAdapterQuery, ListsTheLabWorkstationsAdapters)
{
    const char* link = std::getenv("LAB_WS_LINK");
    ASSERT_NE(link, nullptr) << "runs only inside lab/lab.sh";
    const SystemAdapterQuery system;
    const std::vector<NetworkAdapter> adapters = system.Adapters();
    const auto lo = std::find_if(adapters.begin(), adapters.end(),
                                 [](const NetworkAdapter& a) { return a.name == "lo"; });
    ASSERT_NE(lo, adapters.end());
    EXPECT_TRUE(lo->loopback);
    EXPECT_EQ(lo->address, "127.0.0.1");
    const auto lab = std::find_if(adapters.begin(), adapters.end(),
                                  [&](const NetworkAdapter& a) { return a.name == link; });
    ASSERT_NE(lab, adapters.end());
    // The lab's links are /16 networks.
    EXPECT_EQ(*lab, (NetworkAdapter{link, std::getenv("LAB_WS_ADDR"), true, false, true, "255.255.0.0"}));
    EXPECT_EQ(lo->netmask, "255.0.0.0");

    AdapterChoice choice(system);
    EXPECT_EQ(Names(choice.Usable()), std::vector<std::string>{link});
}

}  // namespace
