// The workstation's adapters: which of them discovery uses (a made-up list
// of every kind an adapter and its addresses can be), and the system's own
// list as the lab's workstation namespace holds it, with a labelled address
// added there too.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <net/if.h>

#include "platform/NetworkAdapters.h"
#include "support/FakeAdapters.h"
#include "support/LabLinkAddresses.h"
#include "support/SimProbe.h"

namespace {

using namespace FakeAdapters;

// Each adapter as "name index: address address ...".
std::vector<std::string> Described(const std::vector<NetworkAdapter>& adapters)
{
    std::vector<std::string> described;
    for (const NetworkAdapter& adapter : adapters) {
        std::string text = adapter.name + " " + std::to_string(adapter.index) + ":";
        for (const InterfaceAddress& address : adapter.addresses)
            text += " " + address.address;
        described.push_back(text);
    }
    return described;
}

std::vector<NetworkAdapter> UsableOf(const std::vector<InterfaceAddress>& listed,
                                     const std::string& only = "")
{
    FakeAdapterQuery query(listed);
    return AdapterChoice(query.Query(), only).Usable();
}

struct UsableCase {
    const char* name;
    std::vector<InterfaceAddress> listed;
    std::string only;
    std::vector<std::string> usable;
};

TEST(AdapterChoice, UsesEachInterfaceThatIsUpAndCanBroadcastOnceWithAllItsAddresses)
{
    const InterfaceAddress eth1 = Up(4, "eth1", "198.18.0.1");
    const InterfaceAddress eth1Second = Up(4, "eth1", "198.18.7.7");
    const InterfaceAddress wlan0 = Up(3, "wlan0", "10.1.2.3");
    const std::vector<UsableCase> cases = {
        {"none", {}, "", {}},
        {"one", One(), "", {"lab0 2: 198.18.0.1"}},
        {"two, in the system's order", {wlan0, Loopback(), eth1}, "",
         {"wlan0 3: 10.1.2.3", "eth1 4: 198.18.0.1"}},
        {"loopback only", {Loopback()}, "", {}},
        {"down", {Down(4, "eth1", "198.18.0.1"), wlan0}, "", {"wlan0 3: 10.1.2.3"}},
        {"no broadcast flag", {NoBroadcast(7, "tun0", "10.8.0.2")}, "", {}},
        {"an address of no known interface", {Up(0, "ghost0", "10.9.0.1")}, "", {}},
        {"an interface's second address joins its first", {eth1, eth1Second}, "",
         {"eth1 4: 198.18.0.1 198.18.7.7"}},
        {"a labelled second address joins its interface", {eth1, Labelled(eth1Second, "eth1:0")},
         "", {"eth1 4: 198.18.0.1 198.18.7.7"}},
        {"a labelled first address names no adapter of its own",
         {Labelled(eth1, "eth1:0"), eth1Second}, "", {"eth1 4: 198.18.0.1 198.18.7.7"}},
        {"addresses of two interfaces in between each other",
         {eth1, wlan0, Labelled(eth1Second, "eth1:0")}, "",
         {"eth1 4: 198.18.0.1 198.18.7.7", "wlan0 3: 10.1.2.3"}},
        {"the named one", {wlan0, eth1}, "eth1", {"eth1 4: 198.18.0.1"}},
        {"named by an address's label: its whole interface",
         {wlan0, eth1, Labelled(eth1Second, "eth1:0")}, "eth1:0",
         {"eth1 4: 198.18.0.1 198.18.7.7"}},
        {"named by the interface whose addresses are all labelled",
         {wlan0, Labelled(eth1, "eth1:0"), Labelled(eth1Second, "eth1:1")}, "eth1",
         {"eth1 4: 198.18.0.1 198.18.7.7"}},
        {"named by a label no address has", {wlan0, eth1, Labelled(eth1Second, "eth1:0")},
         "eth1:5", {}},
        {"the named one is down", {wlan0, Down(4, "eth1", "198.18.0.1")}, "eth1", {}},
        {"the named one is the loopback", One(), "lo", {}},
        {"the named one is missing", One(), "eth9", {}},
    };
    for (const UsableCase& c : cases)
        EXPECT_EQ(Described(UsableOf(c.listed, c.only)), c.usable) << c.name;
}

// The adapter keeps each address as the system listed it, its label and
// network mask included, and shows the first.
TEST(AdapterChoice, AnAdapterKeepsItsAddressesAsListed)
{
    const InterfaceAddress first = Up(4, "eth1", "198.18.0.1");
    const InterfaceAddress second = Masked(Labelled(Up(4, "eth1", "10.5.0.1"), "eth1:0"),
                                           "255.255.255.0");
    const std::vector<NetworkAdapter> usable = UsableOf({first, second});
    ASSERT_EQ(usable.size(), 1u);
    EXPECT_EQ(usable[0].addresses, (std::vector<InterfaceAddress>{first, second}));
    EXPECT_EQ(usable[0].Address(), "198.18.0.1");
}

// The list is asked anew each time, so an adapter that came up since is
// used by the next scan.
TEST(AdapterChoice, AsksTheQueryEachTime)
{
    FakeAdapterQuery query({Loopback()});
    const AdapterChoice choice(query.Query());
    EXPECT_TRUE(choice.Usable().empty());
    query.Set(One());
    EXPECT_EQ(Described(choice.Usable()), std::vector<std::string>{"lab0 2: 198.18.0.1"});
}

TEST(AdapterOfIndex, FindsTheAdapterOfAnIndexAndNoneForOthers)
{
    const std::vector<NetworkAdapter> usable =
        UsableOf({Up(3, "wlan0", "10.1.2.3"), Up(4, "eth1", "198.18.0.1")});
    ASSERT_NE(AdapterOfIndex(usable, 4), nullptr);
    EXPECT_EQ(AdapterOfIndex(usable, 4)->name, "eth1");
    EXPECT_EQ(AdapterOfIndex(usable, 3)->name, "wlan0");
    EXPECT_EQ(AdapterOfIndex(usable, 0), nullptr);
    EXPECT_EQ(AdapterOfIndex(usable, 5), nullptr);
}

// In the lab's workstation namespace the system lists the loopback and the
// lab link, each under its interface's index, and discovery uses the lab
// link alone.
TEST(SystemAdapterAddresses, ListsTheLabWorkstationsAdapters)
{
    const std::string link = probe::labVariable("LAB_WS_LINK");
    ASSERT_FALSE(link.empty()) << "runs only inside lab/lab.sh";
    const unsigned linkIndex = if_nametoindex(link.c_str());
    ASSERT_NE(linkIndex, 0u);
    const std::vector<InterfaceAddress> listed = SystemAdapterAddresses();
    const auto lo = std::find_if(listed.begin(), listed.end(),
                                 [](const InterfaceAddress& a) { return a.name == "lo"; });
    ASSERT_NE(lo, listed.end());
    EXPECT_EQ(*lo, (InterfaceAddress{if_nametoindex("lo"), "lo", "lo", "127.0.0.1", "255.0.0.0",
                                     true, true, false}));
    const auto lab = std::find_if(listed.begin(), listed.end(),
                                  [&](const InterfaceAddress& a) { return a.name == link; });
    ASSERT_NE(lab, listed.end());
    // The lab's links are /16 networks.
    EXPECT_EQ(*lab, (InterfaceAddress{linkIndex, link, link, probe::labVariable("LAB_WS_ADDR"),
                                      "255.255.0.0", true, false, true}));

    EXPECT_EQ(Described(AdapterChoice().Usable()),
              std::vector<std::string>{link + " " + std::to_string(linkIndex) + ": "
                                       + probe::labVariable("LAB_WS_ADDR")});
}

// An address added to the lab link under a label of its own is listed under
// that label with the link's own name and index; discovery uses the link
// once, with both addresses, and the label names the link.
TEST(SystemAdapterAddresses, ALabelledAddressBelongsToItsInterface)
{
    const std::string link = probe::labVariable("LAB_WS_LINK");
    ASSERT_FALSE(link.empty()) << "runs only inside lab/lab.sh";
    const unsigned linkIndex = if_nametoindex(link.c_str());
    const std::string label = link + ":0";
    LabLinkAddresses addresses(link);
    ASSERT_TRUE(addresses.Add("198.18.200.1/16", label));

    const std::vector<InterfaceAddress> listed = SystemAdapterAddresses();
    const auto labelled = std::find_if(listed.begin(), listed.end(),
                                       [&](const InterfaceAddress& a) { return a.label == label; });
    ASSERT_NE(labelled, listed.end());
    EXPECT_EQ(*labelled, (InterfaceAddress{linkIndex, link, label, "198.18.200.1", "255.255.0.0",
                                           true, false, true}));

    const std::vector<std::string> once = {link + " " + std::to_string(linkIndex) + ": "
                                           + probe::labVariable("LAB_WS_ADDR") + " 198.18.200.1"};
    EXPECT_EQ(Described(AdapterChoice().Usable()), once);
    EXPECT_EQ(Described(AdapterChoice(SystemAdapterAddresses, label).Usable()), once);
    EXPECT_EQ(Described(AdapterChoice(SystemAdapterAddresses, link).Usable()), once);
}

}  // namespace
