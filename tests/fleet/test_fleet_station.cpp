// The fleet station's scan in rounds: when it stops repeating the Request
// (two fruitless rounds in a row, the last of them without a dropped
// Response, at most MaxScanRounds), the devices it merges, the order of
// their addresses it lists them in, and the line each round writes to the
// verbose output.  Each round's socket is a
// scripted one that hears some devices and says how many Responses the
// system dropped.

#include "fleet/FleetStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/FakeAdapters.h"
#include "support/ResponseText.h"
#include "support/RoundScanSocket.h"

namespace {

std::string MacOf(char letter)
{
    return "00:1a:2b:00:00:0" + std::to_string(letter - 'A' + 1);
}

// The Responses of the devices named by letter.
std::vector<std::string> Devices(const std::string& letters)
{
    std::vector<std::string> texts;
    for (char letter : letters) {
        const int n = letter - 'A' + 1;
        ResponseText device;
        device.macAddr = MacOf(letter);
        device.ipAddr = "198.18.1." + std::to_string(n);
        device.serialNum = std::string("SN00000") + letter;
        texts.push_back(device.Text());
    }
    return texts;
}

struct RoundCase {
    const char* name;
    // What each round hears (device letters) and drops.
    std::vector<std::pair<std::string, std::uint64_t>> rounds;
    int roundsRun;
    // The devices listed, in the order of their addresses.
    std::string listed;
};

void PrintTo(const RoundCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every round line the scan wrote.
std::vector<std::string> RoundLines(const std::string& echoed)
{
    std::vector<std::string> lines;
    const std::string mark = "relvanta-fleet: scan round ";
    for (std::size_t at = echoed.find(mark); at != std::string::npos;
         at = echoed.find(mark, at + 1))
        lines.push_back(echoed.substr(at, echoed.find('\n', at) - at));
    return lines;
}

class FleetStationRounds : public testing::TestWithParam<RoundCase> {};

TEST_P(FleetStationRounds, AScanRepeatsUntilTwoFruitlessRoundsTheLastWithoutDrops)
{
    const RoundCase& c = GetParam();
    ScanRoundScript script;
    for (const auto& [letters, dropped] : c.rounds)
        script.rounds.push_back({Devices(letters), dropped});

    char* echoed = nullptr;
    std::size_t echoedSize = 0;
    std::FILE* echo = open_memstream(&echoed, &echoedSize);
    ASSERT_NE(echo, nullptr);
    FakeAdapterQuery query;
    {
        FleetReporter reporter(echo);
        FleetStation station(
            reporter,
            [&](DroppedDatagramCount& dropped) {
                return std::make_unique<RoundScanSocket>(script, dropped);
            },
            AdapterChoice(query.Query()));
        script.stop = &station.scanStop;
        station.Scan();

        EXPECT_EQ(script.made.load(), c.roundsRun);
        std::string listed;
        for (std::size_t i = 0; i < station.table.Count(); ++i)
            for (char letter : std::string("ABCD"))
                if (station.table.At(i)->MacAddr == MacOf(letter))
                    listed += letter;
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(static_cast<std::size_t>(station.rows.GetCount()), c.listed.size());
    }
    std::fclose(echo);
    const std::string text(echoed, echoedSize);
    std::free(echoed);

    // One line a round, with what the scan merged anew and the round's drops.
    std::vector<std::string> expected;
    std::string seen;
    for (int round = 0; round < c.roundsRun; ++round) {
        std::string letters;
        std::uint64_t dropped = 0;
        if (static_cast<std::size_t>(round) < c.rounds.size())
            std::tie(letters, dropped) = c.rounds[static_cast<std::size_t>(round)];
        int added = 0;
        for (char letter : letters)
            if (seen.find(letter) == std::string::npos) {
                seen += letter;
                ++added;
            }
        expected.push_back("relvanta-fleet: scan round " + std::to_string(round + 1) + ": "
                           + std::to_string(added) + " new devices, " + std::to_string(dropped)
                           + " Responses dropped by the system");
    }
    EXPECT_EQ(RoundLines(text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, FleetStationRounds,
    testing::Values(
        RoundCase{"NothingDroppedTwoFruitlessRoundsEndIt",
                  {{"AB", 0}, {"AB", 0}, {"AB", 0}, {"ABC", 0}}, 3, "AB"},
        // Without the drops' extra rounds the scan would end after round 3
        // and never list C.
        RoundCase{"FruitlessRoundsThatDroppedEarnMoreRounds",
                  {{"A", 0}, {"A", 5}, {"A", 3}, {"CA", 0}, {"AC", 0}, {"AC", 0}}, 6, "AC"},
        // A drop does not start the fruitless count anew: one clean
        // fruitless round after it ends the scan.
        RoundCase{"TheLastFruitlessRoundMustBeClean",
                  {{"A", 0}, {"A", 0}, {"A", 1}, {"A", 0}, {"AB", 0}}, 4, "A"},
        // B answered first; A's address comes first in the list.
        RoundCase{"ARoundThatFindsSomethingAndDropsIsFollowedAsUsual",
                  {{"BA", 7}, {"AB", 0}, {"AB", 0}}, 3, "AB"},
        RoundCase{"DropsInEveryRoundStopAtTheLimit",
                  std::vector<std::pair<std::string, std::uint64_t>>(
                      FleetStation::MaxScanRounds + 1, {"A", 1}),
                  FleetStation::MaxScanRounds, "A"}),
    [](const testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.name); });

// The list is in the order of the addresses as numbers wherever their
// texts sort otherwise (10.0.0.9 before 10.0.0.10, 9.x before 10.x), in
// whatever order the Responses came.
struct OrderCase {
    const char* name;
    std::vector<std::string> heard;
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<std::string> NumericOrder{"9.255.255.254", "10.0.0.2",  "10.0.0.9",
                                            "10.0.0.10",     "10.0.0.100", "10.0.1.1",
                                            "10.0.10.1",     "100.0.0.1"};

class FleetStationOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(FleetStationOrder, TheListFollowsTheAddressesAsNumbersNotAsTexts)
{
    std::vector<std::string> responses;
    for (std::size_t i = 0; i < GetParam().heard.size(); ++i) {
        ResponseText device;
        device.macAddr = "00:1a:2b:00:01:0" + std::to_string(i);
        device.serialNum = "SN10000" + std::to_string(i);
        device.ipAddr = GetParam().heard[i];
        responses.push_back(device.Text());
    }
    ScanRoundScript script;
    script.rounds.push_back({responses, 0});
    FakeAdapterQuery query;
    const AdapterChoice adapters(query.Query());
    FleetReporter reporter(nullptr);
    FleetStation station(
        reporter,
        [&](DroppedDatagramCount& dropped) { return std::make_unique<RoundScanSocket>(script, dropped); },
        adapters);
    script.stop = &station.scanStop;
    station.Scan();

    std::vector<std::string> listed;
    for (std::size_t i = 0; i < station.table.Count(); ++i)
        listed.push_back(station.table.At(i)->IPAddr);
    EXPECT_EQ(listed, NumericOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Order, FleetStationOrder,
    testing::Values(
        OrderCase{"HeardInTheOrderOfTheirTexts",
                  {"10.0.0.10", "10.0.0.100", "10.0.0.2", "10.0.0.9", "10.0.1.1", "10.0.10.1",
                   "100.0.0.1", "9.255.255.254"}},
        OrderCase{"HeardHighestFirst",
                  {"100.0.0.1", "10.0.10.1", "10.0.1.1", "10.0.0.100", "10.0.0.10", "10.0.0.9",
                   "10.0.0.2", "9.255.255.254"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Every distinct Response is kept, two with one MAC address included, and
// the order they came in decides nothing: the table, the list and the
// responses are the same for every order.
TEST(FleetStationResponses, EveryResponseIsKeptWhicheverCameFirst)
{
    auto text = [](const std::string& mac, const std::string& ip, const std::string& name) {
        ResponseText device;
        device.macAddr = mac;
        device.ipAddr = ip;
        device.devName = name;
        return device.Text();
    };
    const std::string lobby = text("02:52:56:22:10:01", "198.18.1.1", "Lobby");
    const std::string impostor = text("02:52:56:22:10:01", "198.18.1.2", "Lobby");
    const std::string renamed = text("02:52:56:22:10:01", "198.18.1.1", "Hall");
    const std::string dock = text("02:52:56:22:10:03", "198.18.1.3", "Dock");
    const std::vector<std::vector<std::string>> orders = {
        {lobby, impostor, renamed, dock},
        {dock, renamed, impostor, lobby},
        {impostor, lobby, dock, renamed},
    };
    std::vector<std::string> first;
    for (const auto& heard : orders) {
        ScanRoundScript script;
        // The second round hears them again: nothing new.
        script.rounds.push_back({heard, 0});
        script.rounds.push_back({{heard.rbegin(), heard.rend()}, 0});
        FakeAdapterQuery query;
        FleetReporter reporter(nullptr);
        FleetStation station(
            reporter,
            [&](DroppedDatagramCount& dropped) {
                return std::make_unique<RoundScanSocket>(script, dropped);
            },
            AdapterChoice(query.Query()));
        script.stop = &station.scanStop;
        station.Scan();

        EXPECT_EQ(script.made.load(), 3);
        ASSERT_EQ(station.table.Count(), 4u);
        ASSERT_EQ(station.responses.size(), 4u);
        ASSERT_EQ(static_cast<std::size_t>(station.rows.GetCount()), 4u);
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < station.table.Count(); ++i) {
            const DeviceRecord device = *station.table.At(i);
            EXPECT_EQ(station.responses[i].device, device);
            EXPECT_EQ(station.responses[i].source, device.IPAddr);
            listed.push_back(device.IPAddr + " " + device.MacAddr + " " + device.DevName);
        }
        EXPECT_EQ(listed, (std::vector<std::string>{"198.18.1.1 02:52:56:22:10:01 Hall",
                                                    "198.18.1.1 02:52:56:22:10:01 Lobby",
                                                    "198.18.1.2 02:52:56:22:10:01 Lobby",
                                                    "198.18.1.3 02:52:56:22:10:03 Dock"}));
    }
}

// A host that sprays Responses, each with a MAC address of its own.
std::vector<std::string> Spray(const std::string& ip, int count)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    ResponseText response;
    response.ipAddr = ip;
    for (int i = 0; i < count; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:ff:00:%02x:%02x:%02x", (i >> 16) & 0xff,
                      (i >> 8) & 0xff, i & 0xff);
        response.macAddr = mac;
        texts.push_back(response.Text());
    }
    return texts;
}

// A scan of one round of the given Responses, with what it echoed.
struct SprayedScan {
    // A second round's Responses, if any, come after the first's.
    explicit SprayedScan(std::vector<std::string> heard, std::vector<std::string> again = {})
    {
        script.rounds.push_back({std::move(heard), 0});
        if (!again.empty())
            script.rounds.push_back({std::move(again), 0});
        echo = open_memstream(&echoed, &echoedSize);
        reporter = std::make_unique<FleetReporter>(echo);
        station = std::make_unique<FleetStation>(
            *reporter,
            [this](DroppedDatagramCount& dropped) {
                return std::make_unique<RoundScanSocket>(script, dropped);
            },
            AdapterChoice(query.Query()));
        script.stop = &station->scanStop;
        station->Scan();
    }
    ~SprayedScan()
    {
        station.reset();
        std::fclose(echo);
        std::free(echoed);
    }
    std::string Echoed()
    {
        std::fflush(echo);
        return std::string(echoed, echoedSize);
    }
    // The finding of the listed device with that MAC address.
    std::optional<ScanFinding> FindingOf(const std::string& mac)
    {
        const std::vector<NetworkAdapter> adapters = AdapterChoice(query.Query()).Usable();
        for (const ScanFinding& f : FindScanProblems(station->responses, adapters, station->leftOut))
            if (f.device.MacAddr == mac)
                return f;
        return std::nullopt;
    }

    ScanRoundScript script;
    FakeAdapterQuery query;
    char* echoed = nullptr;
    std::size_t echoedSize = 0;
    std::FILE* echo = nullptr;
    std::unique_ptr<FleetReporter> reporter;
    std::unique_ptr<FleetStation> station;
};

// One host sends 100,000 distinct Responses among three devices: the scan
// keeps its share of them and every device, ends, and says what it left
// out, on the sprayer's rows and in its echoed line.  The devices answer
// the next round's Request too: a round that the spray outlasted (a slow
// machine reads the spray after its idle second) ends, and the next one
// hears them.
TEST(FleetStationSpray, AHostSprayingResponsesKeepsItsShareAndTheDevicesAreStillFound)
{
    const std::string sprayer = "198.18.9.9";
    const int sprayed = 100000;
    std::vector<std::string> heard = Spray(sprayer, sprayed);
    const std::vector<std::string> devices = Devices("ABC");
    // One before the spray, one in it once the sprayer's share is full,
    // one after it.
    heard.insert(heard.begin(), devices[0]);
    heard.insert(heard.begin() + sprayed / 2, devices[1]);
    heard.push_back(devices[2]);
    SprayedScan scan(std::move(heard), devices);
    const FleetStation& station = *scan.station;

    const std::size_t share = KeptResponses::MaxFromOneAddress;
    // All the spray beyond the share, or what the first round read of it.
    const std::uint64_t leftOut = station.leftOutInAll;
    EXPECT_GT(leftOut, 0u);
    EXPECT_LE(leftOut, static_cast<std::uint64_t>(sprayed - share));
    EXPECT_EQ(station.responses.size(), share + 3);
    EXPECT_EQ(station.table.Count(), share + 3);
    EXPECT_EQ(static_cast<std::size_t>(station.rows.GetCount()), share + 3);
    for (char letter : std::string("ABC")) {
        const std::optional<ScanFinding> device = scan.FindingOf(MacOf(letter));
        ASSERT_TRUE(device) << letter;
        EXPECT_TRUE(device->problems.empty()) << letter << ": " << device->problems.front();
    }

    ASSERT_EQ(station.leftOut.size(), 1u);
    EXPECT_EQ(station.leftOut.at(sprayer).count, leftOut);
    EXPECT_TRUE(station.leftOut.at(sprayer).pastItsShare);
    const std::optional<ScanFinding> sprayed0 = scan.FindingOf("02:ff:00:00:00:00");
    ASSERT_TRUE(sprayed0);
    EXPECT_TRUE(sprayed0->Doubtful());
    const std::string tooMany =
        "too many Responses from " + sprayer + ": " + std::to_string(leftOut) + " left out";
    EXPECT_NE(std::find(sprayed0->doubts.begin(), sprayed0->doubts.end(), tooMany),
              sprayed0->doubts.end());

    const std::string text = scan.Echoed();
    EXPECT_NE(text.find("relvanta-fleet: " + FleetStation::LeftOutLine(share + 3, leftOut)),
              std::string::npos);
    std::size_t found = 0;
    for (const std::string& line : RoundLines(text)) {
        const std::size_t colon = line.find(": ", line.find("round "));
        found += std::stoul(line.substr(colon + 2));
    }
    EXPECT_EQ(found, share + 3) << text;
}

// Many hosts, each answering once, fill the scan: it keeps its bound and
// counts the rest; an address with a Response kept whose next one came too
// late has that said on its row, without making it doubtful.
TEST(FleetStationSpray, AFullScanKeepsItsBoundAndCountsTheRest)
{
    const std::size_t bound = KeptResponses::MaxInAll;
    const std::size_t hosts = bound + 500;
    std::vector<std::string> heard;
    ResponseText first;
    first.macAddr = "02:52:56:22:10:01";
    first.ipAddr = "198.18.200.1";
    heard.push_back(first.Text());
    for (std::size_t i = 1; i < hosts; ++i) {
        ResponseText host;
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:fe:00:00:%02zx:%02zx", i >> 8, i & 0xff);
        host.macAddr = mac;
        host.ipAddr =
            "198.18." + std::to_string(10 + i / 250) + "." + std::to_string(i % 250 + 1);
        heard.push_back(host.Text());
    }
    ResponseText renamed = first;
    renamed.devName = "Renamed";
    heard.push_back(renamed.Text());
    SprayedScan scan(std::move(heard));
    const FleetStation& station = *scan.station;

    EXPECT_EQ(station.responses.size(), bound);
    EXPECT_EQ(station.table.Count(), bound);
    EXPECT_EQ(station.leftOutInAll, hosts - bound + 1);
    ASSERT_EQ(station.leftOut.size(), 1u);
    EXPECT_EQ(station.leftOut.at(first.ipAddr).count, 1u);
    EXPECT_FALSE(station.leftOut.at(first.ipAddr).pastItsShare);
    const std::optional<ScanFinding> kept = scan.FindingOf(first.macAddr);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->problems,
              std::vector<std::string>{"scan full: 1 more Responses from 198.18.200.1 left out"});
    EXPECT_FALSE(kept->Doubtful());
    EXPECT_NE(scan.Echoed().find(FleetStation::LeftOutLine(bound, hosts - bound + 1)),
              std::string::npos);
}

}  // namespace
