// Choosing the devices of a fleet command from the scan's table, and what
// becomes of the doubtful ones among them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/DeviceChoice.h"

namespace {

// Sets only the three fields a word can match; the rest keep their defaults.
DeviceRecord Device(const std::string& name, const std::string& ip, const std::string& mac)
{
    DeviceRecord d;
    d.DevName = name;
    d.IPAddr = ip;
    d.MacAddr = mac;
    return d;
}

// The last two rows share the name "Dock", so that name matches two devices, while every address
// and MAC is unique.
const std::vector<DeviceRecord> Table = {
    Device("Lobby", "198.18.1.1", "02:52:56:22:10:01"),
    Device("Server Room", "198.18.1.2", "02:52:56:22:10:02"),
    Device("Dock", "198.18.1.3", "02:52:56:22:10:03"),
    Device("Dock", "198.18.1.4", "02:52:56:22:10:04"),
};

// A MAC may be written with colons, with dashes or with no separators at all. An index of 99 marks
// a word that must come back as unknown: no row of the table has the MAC ending in 0A.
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
    // The lower-case MAC is unknown against the table, but it chooses the one row of a table that
    // holds the same MAC in upper case, so MAC letters match in either case.
    EXPECT_EQ(ChooseDevices(Table, {"02:52:56:22:10:0a"}, false).unknown.size(), 1u);
    EXPECT_EQ(ChooseDevices({Device("x", "1.2.3.4", "02:52:56:22:10:0A")}, {"02:52:56:22:10:0a"},
                            false).chosen,
              std::vector<std::size_t>{0});
}

// Lobby is named twice, by name and by MAC, yet chosen once, at its first word's place.
TEST(DeviceChoice, SeveralWordsKeepTheirOrderAndChooseEachDeviceOnce)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"198.18.1.3", "Lobby", "02:52:56:22:10:01"}, false);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.chosen, (std::vector<std::size_t>{2, 0}));
}

// Under all, chosen is every row in table order, whatever the words say.
TEST(DeviceChoice, AllChoosesTheWholeTableInItsOrder)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"Lobby"}, true);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.chosen, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// Names match case for case, so "lobby" is unknown, and "Dock" is ambiguous because it fits two
// rows; either one makes Ok false.
TEST(DeviceChoice, UnknownAndAmbiguousWordsAreReportedAndChooseNothing)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"Lobby", "Attic", "Dock", "lobby"}, false);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.unknown, (std::vector<std::string>{"Attic", "lobby"}));
    EXPECT_EQ(r.ambiguous, std::vector<std::string>{"Dock"});
}

// Under all, named keeps only the rows the words picked, in word order; the compact MAC picks row
// 2 a second time and is dropped.
TEST(DeviceChoice, TheDevicesAWordNamedAreToldFromThoseOfAll)
{
    const DeviceChoiceResult r = ChooseDevices(Table, {"198.18.1.3", "Lobby", "025256221003"}, true);
    EXPECT_EQ(r.chosen, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(r.named, (std::vector<std::size_t>{2, 0}));
    EXPECT_TRUE(ChooseDevices(Table, {}, true).named.empty());
}

// refused holds named doubtful rows in word order, failing holds the doubtful rows reached only
// through all, and with force every doubtful chosen row is listed as forced instead of either.
TEST(DeviceChoice, ADoubtfulDeviceRefusesTheRunWhenNamedAndFailsAloneUnderAll)
{
    // Devices 1 and 3 of the table are doubtful.
    const std::vector<bool> doubtful = {false, true, false, true};
    struct Case {
        const char* name;
        std::vector<std::string> words;
        bool all;
        bool force;
        std::vector<std::size_t> refused, failing, forced;
    };
    const Case cases[] = {
        {"named sound devices", {"Lobby", "198.18.1.3"}, false, false, {}, {}, {}},
        {"named doubtful device", {"Lobby", "Server Room"}, false, false, {1}, {}, {}},
        {"two named doubtful devices", {"198.18.1.4", "Server Room"}, false, false, {3, 1}, {}, {}},
        {"all", {}, true, false, {}, {1, 3}, {}},
        {"all and a doubtful device named", {"198.18.1.4"}, true, false, {3}, {1}, {}},
        {"all and a sound device named", {"Lobby"}, true, false, {}, {1, 3}, {}},
        {"named doubtful device forced", {"Server Room"}, false, true, {}, {}, {1}},
        {"all forced", {}, true, true, {}, {}, {1, 3}},
    };
    // Each case runs both steps: the choice first, then the sorting of its doubtful rows.
    for (const Case& c : cases) {
        const DoubtfulChoice d = SortOutDoubtful(ChooseDevices(Table, c.words, c.all), doubtful, c.force);
        EXPECT_EQ(d.refused, c.refused) << c.name;
        EXPECT_EQ(d.failing, c.failing) << c.name;
        EXPECT_EQ(d.forced, c.forced) << c.name;
    }
    // A table longer than what is known of it: the rest is not doubtful.
    EXPECT_TRUE(SortOutDoubtful(ChooseDevices(Table, {}, true), {true}, false).failing ==
                std::vector<std::size_t>{0});
}

}  // namespace
