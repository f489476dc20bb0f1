// Figures of relvanta-fleet over 500 simulated devices: `scan --json` and
// `status --all`, each with its time and the program's peak memory.  Every
// device must be listed and every status must come; the figures are
// printed, not judged.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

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

    // With the default number of devices at a time, and with many more.
    for (const char* jobs : {"8", "64"}) {
        const ProgramResult status = RunProgram(
            {RV_FLEET_PROGRAM, "status", "--all", "--json", "--jobs", jobs}, dir.Path());
        EXPECT_EQ(status.exitStatus, 0) << status.err;
        EXPECT_EQ(JsonRows(status.out), Devices);
        std::printf("fleet scale: status --all --jobs %s of %d devices: %.2f s (%.1f ms a device), "
                    "peak memory %ld KiB, %d answered\n",
                    jobs, Devices, status.seconds, 1000.0 * status.seconds / Devices,
                    status.maxRssKb, JsonRows(status.out));
    }
}

}  // namespace
