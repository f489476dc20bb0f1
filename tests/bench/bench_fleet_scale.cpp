// Figures of relvanta-fleet over 500 simulated devices: `scan --json` and
// `status --all` (with the default settings, as a multiple of the scan's
// time, and with other --jobs), each with its time and the program's peak
// memory.  Every
// device must be listed and every status must come; the figures are
// printed, not judged.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 500;

// The devices of a JSON answer that succeeded.
int JsonRows(const std::string& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return document.object()["summary"].toObject()["succeeded"].toInt();
}

TEST(FleetScaleBench, ScanAndStatusOfFiveHundredDevices)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    TempWorkDir dir;
    probe::SimProcess sim({"--count", std::to_string(Devices), "--quiet"});
    ASSERT_TRUE(sim.ready()) << sim.console();

    const ProgramResult scan = RunProgram({RV_FLEET_PROGRAM, "scan", "--json"}, dir.Path());
    ASSERT_EQ(scan.exitStatus, 0) << scan.err;
    EXPECT_EQ(JsonRows(scan.out), Devices);

    std::printf("fleet scale: scan --json of %d devices: %.2f s, peak memory %ld KiB, %d listed\n",
                Devices, scan.seconds, scan.maxRssKb, JsonRows(scan.out));

    // With the default settings, set against the scan's own time (every
    // command scans first), and with other numbers of devices at a time,
    // from which the default was chosen.
    std::vector<std::vector<std::string>> runs{{}};
    for (const char* jobs : {"8", "16", "32", "128", "512"})
        runs.push_back({"--jobs", jobs});
    for (const std::vector<std::string>& extra : runs) {
        std::vector<std::string> argv{RV_FLEET_PROGRAM, "status", "--all", "--json"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const ProgramResult status = RunProgram(argv, dir.Path());
        EXPECT_EQ(status.exitStatus, 0) << status.err;
        EXPECT_EQ(JsonRows(status.out), Devices);
        const std::string jobs = extra.empty() ? "default" : extra.back();
        std::printf("fleet scale: status --all, --jobs %s, of %d devices: %.2f s (%.1f ms a device), "
                    "%.2f times the scan%s, peak memory %ld KiB, %d answered\n",
                    jobs.c_str(), Devices, status.seconds, 1000.0 * status.seconds / Devices,
                    status.seconds / scan.seconds, extra.empty() ? " (target at most 1.25)" : "",
                    status.maxRssKb, JsonRows(status.out));
        // A regression of an order of magnitude, which no load on the
        // machine explains.
        EXPECT_LT(status.seconds / scan.seconds, 12.5) << "--jobs " << jobs;
    }
}

}  // namespace
