// The fleet's scan while one host sprays 100,000 distinct Responses among
// three devices, over a scripted socket: how long the scan and the
// findings over what it kept take, and how much it kept.  Figures only.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fleet/FleetStation.h"
#include "support/FakeAdapters.h"
#include "support/ResponseText.h"
#include "support/RoundScanSocket.h"

namespace {

TEST(BenchFleetSpray, AScanOfOneHundredThousandSprayedResponses)
{
    const int sprayed = 100000;
    std::vector<std::string> heard;
    ResponseText response;
    response.ipAddr = "198.18.9.9";
    for (int i = 0; i < sprayed; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:ff:00:%02x:%02x:%02x", (i >> 16) & 0xff,
                      (i >> 8) & 0xff, i & 0xff);
        response.macAddr = mac;
        heard.push_back(response.Text());
    }
    for (int n = 1; n <= 3; ++n) {
        ResponseText device;
        device.macAddr = "00:1a:2b:00:00:0" + std::to_string(n);
        device.ipAddr = "198.18.1." + std::to_string(n);
        heard.insert(heard.begin() + (sprayed / 3) * (n - 1), device.Text());
    }
    ScanRoundScript script;
    script.rounds.push_back({heard, 0});
    FakeAdapterQuery query;
    FleetReporter reporter(nullptr);
    FleetStation station(
        reporter,
        [&](DroppedDatagramCount& dropped) {
            return std::make_unique<RoundScanSocket>(script, dropped);
        },
        AdapterChoice(query.Query()));
    script.stop = &station.scanStop;

    const auto start = std::chrono::steady_clock::now();
    station.Scan();
    const auto scanned = std::chrono::steady_clock::now();
    const std::vector<ScanFinding> findings = FindScanProblems(
        station.responses, AdapterChoice(query.Query()).Usable(), station.leftOut);
    const auto judged = std::chrono::steady_clock::now();

    using Ms = std::chrono::duration<double, std::milli>;
    std::printf("spray of %d Responses: scan %.0f ms (%d rounds), findings %.1f ms; "
                "%zu kept, %llu left out\n",
                sprayed, Ms(scanned - start).count(), script.made.load(),
                Ms(judged - scanned).count(), station.responses.size(),
                static_cast<unsigned long long>(station.leftOutInAll));
    EXPECT_EQ(findings.size(), station.responses.size());
    // Judging the findings takes milliseconds; seconds are a regression of
    // orders of magnitude.
    EXPECT_LT(Ms(judged - scanned).count(), 5000.0);
}

}  // namespace
