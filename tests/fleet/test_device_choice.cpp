// Choosing the devices of a fleet command from the scan's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/DeviceChoice.h"

namespace {

DeviceRecord Device(const std::string& name, const std::string& ip, const std::string& mac)
{
    DeviceRecord d;
    d.DevName = name;
    d.IPAddr = ip;
    d.MacAddr = mac;
    return d;
}

const std::vector<DeviceRecord> Table = {
    Device("Lobby", "198.18.1.1", "02:52:56:22:10:01"),
    Device("Server Room", "198.18.1.2", "02:52:56:22:10:02"),
    Device("Dock", "198.18.1.3", "02:52:56:22:10:03"),
    Device("Dock", "198.18.1.4", "02:52:56:22:10:04"),
};

TEST(DeviceChoice, EachDeviceIsNamedByNameIpOrMacInAnyForm)
{
    struct Case {
        std::string word;
        std::size_t index;
    };
    const Case cases[] = {
        {"Lobby", 0},          {"198.18.1.2", 1},          {"02:52:56:22:10:03", 2},
        {"02-52-56-22-10-04", 3}, {"025256221002", 1},      {"02:52:56:22:10:0A", 99},
    };
    for (const Case& c : cases) {
        const DeviceChoiceResult r = ChooseDevices(Table, {c.word}, false);
        if (c.index == 99) {
            EXPECT_EQ(r.unknown, std::vector<std::string>{c.word});
            continue;
        }
        EXPECT_TRUE(r.Ok()) << c.word;
        EXPECT_EQ(r.chosen, std::vector<std::size_t>{c.index}) << c.word;
    }
    EXPECT_EQ(ChooseDevices(Table, {"02:52:56:22:10:0a"}, false).unknown.size(), 1u);
    EXPECT_EQ(ChooseDevices({Device("x", "1.2.3.4", "02:52:56:22:10:0A")}, {"02:52:56:22:10:0a"},
                            false).chosen,
              std::vector<std::size_t>{0});
}

TEST(DeviceChoice, SeveralWordsKeepTheirOrderAndChooseEachDeviceOnce)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"198.18.1.3", "Lobby", "02:52:56:22:10:01"}, false);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.chosen, (std::vector<std::size_t>{2, 0}));
}

TEST(DeviceChoice, AllChoosesTheWholeTableInItsOrder)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"Lobby"}, true);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.chosen, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(DeviceChoice, UnknownAndAmbiguousWordsAreReportedAndChooseNothing)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"Lobby", "Attic", "Dock", "lobby"}, false);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.unknown, (std::vector<std::string>{"Attic", "lobby"}));
    EXPECT_EQ(r.ambiguous, std::vector<std::string>{"Dock"});
}

}  // namespace
