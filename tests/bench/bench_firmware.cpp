// Firmware figures, printed, not asserted: the HEX reader's cost per record
// on a large image, and a whole load against a simulated device in the lab
// with the monitor's 10 ms tick kept in real time, set against its nominal
// pacing of one chunk per 15 ticks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "monitor/FirmwareLoad.h"
#include "monitor/HexReader.h"
#include "support/FakeFirmwareMonitor.h"
#include "support/HexImage.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

void WriteFile(const std::string& path, const std::string& content)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST(FirmwareBench, ReaderCostPerRecord)
{
    TempWorkDir dir;
    const std::string image = heximage::Realistic(1024 * 1024);  // about 65600 records
    WriteFile(dir.File("big.hex"), image);
    FakeFirmwareMonitor monitor("127.0.0.1");
    HexReader reader(monitor);
    reader.SetHexPath(dir.File("big.hex"));

    double best = 0;
    long records = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(reader.OpenInputFile(), HexReader::Ok);
        records = 0;
        const auto start = Clock::now();
        while (reader.ReadHexRecord() == HexReader::Ok) {
            ++records;
            if (reader.RecordType == 1)
                break;
        }
        const double ms = Milliseconds(Clock::now() - start);
        reader.CloseInputFile();
        best = round == 0 || ms < best ? ms : best;
    }
    ASSERT_GT(records, 65000);
    std::printf("hex reader: %ld records (%zu bytes) in %.1f ms (best of 5): %.0f ns per record, %.1f MB/s\n",
                records, image.size(), best, best * 1e6 / static_cast<double>(records),
                static_cast<double>(image.size()) / (best * 1e3));
}

TEST(FirmwareBench, LoadAgainstTheSimulatorAtTheNominalTick)
{
    if (!probe::inLab())
        GTEST_SKIP() << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
    const std::vector<std::string> addresses = probe::labAddresses();
    TempWorkDir dir;
    probe::SimProcess sim({"--default-lab", "--quiet", "--firmware-dir", dir.Path()});
    ASSERT_TRUE(sim.ready()) << sim.console();

    ScriptedOperator op;
    RecordingReporter reporter;
    FakeFirmwareMonitor monitor(addresses.at(0));
    FirmwareLoad load(monitor, reporter);
    monitor.Attach(load);
    bool answered = false;
    monitor.OnIssue([&](const FakeFirmwareMonitor::Command&) {
        probe::UdpProbe socket("0.0.0.0", 59999);
        probe::CommandClient client(socket, addresses.at(0), 59999, "Lobby");
        answered = client.command("firmware").find("firmware ok") != std::string::npos;
        // The device opens its port just after its answer.
        probe::waitUntil([&] { return sim.state("1")["firmware"] == "listening"; }, 5000, 5);
    });

    const std::string image = heximage::Realistic(32 * 1024, 0x0800F000);
    WriteFile(dir.File("RUViRiduz.Hex"), image);
    op.AnswerFileBoxes({dir.File("RUViRiduz.Hex")});
    load.OnFirmwareLoad();
    ASSERT_TRUE(answered);

    // The monitor's timer: stopped during its tick and started again at the
    // tick's end with 10 ms, notifications in between.
    const auto start = Clock::now();
    auto next = start;
    load.StartFirmwareConnection();
    while (!monitor.Closed() && Clock::now() - start < std::chrono::seconds(120)) {
        QCoreApplication::processEvents();
        if (Clock::now() >= next) {
            monitor.Tick();
            next = Clock::now() + std::chrono::milliseconds(10);
        } else {
            QThread::usleep(500);
        }
    }
    const double ms = Milliseconds(Clock::now() - start);
    ASSERT_TRUE(monitor.FirmwareUpdated()) << sim.console();

    long chunks = 1;  // the last one is reported by the finish
    for (const std::string& text : monitor.ReportTexts())
        chunks += text.rfind("Sent Load Offset=", 0) == 0;
    const long bytes = monitor.LoadFigures().totalSent;
    // Nominal: 15 ticks after connecting, then 15 ticks per chunk, then 15
    // ticks to close, at 10 ms a tick.
    const double nominal = (15.0 * static_cast<double>(chunks) + 15.0) * 10.0;
    std::printf("firmware load: %ld bytes in %ld chunks, %ld ticks, %.0f ms; nominal %.0f ms; ratio %.3f; "
                "%.1f KB/s\n",
                bytes, chunks, monitor.TickCount(), ms, nominal, ms / nominal,
                static_cast<double>(bytes) / ms);
}

}  // namespace
