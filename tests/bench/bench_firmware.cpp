// Firmware figures, printed, not asserted: the HEX reader's cost per record
// on a large image, and a whole load through the real main window and
// monitor against a simulated device in the lab, with the monitor's own
// 10 ms timer (stopped during each tick and started again at its end), set
// against the nominal pacing of one chunk per 15 ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "monitor/FirmwareLoad.h"
#include "monitor/HexReader.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/HexImage.h"
#include "support/MainWindowScan.h"
#include "support/RecordingMonitorReports.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

TEST(FirmwareBench, ReaderCostPerRecord)
{
    TempWorkDir dir;
    const std::string image = heximage::Realistic(1024 * 1024);  // about 65600 records
    WriteFile(dir.File("big.hex"), image);
    RecordingMonitorReports reports;
    HexReader reader(reports);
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
    // A regression of orders of magnitude: a record takes well under a
    // microsecond.
    EXPECT_LT(best * 1e6 / static_cast<double>(records), 20000.0);
}

// A window whose 10 ms timer ticks as the monitor's does (stopped during
// its tick, started again at the tick's end) and does nothing else: the
// platform's own tick period under that rule.
class BareTicker : public Dialog {
public:
    BareTicker() : Dialog(Template()) {}

    void OnTimer(unsigned id) override
    {
        KillTimer(id);
        ++ticks;
        SetTimer(id, 10);
    }
    int ticks = 0;

private:
    static DialogTemplate Template()
    {
        DialogTemplate t;
        t.resourceId = 1;
        t.caption = "ticker";
        t.cx = 40;
        t.cy = 20;
        return t;
    }
};

// Mean milliseconds per tick of a bare ticker over count ticks.
double BareTickPeriod(int count)
{
    BareTicker ticker;
    if (!ticker.Create())
        return 0;
    const auto start = Clock::now();
    ticker.SetTimer(108, 10);
    ProcessEventsUntil([&] { return ticker.ticks >= count; }, count * 50);
    const double ms = Milliseconds(Clock::now() - start) / std::max(ticker.ticks, 1);
    ticker.DestroyWindow();
    return ms;
}

// The monitor's own firmware load, with the moment of each step noted.
class TimedFirmware : public MonitorFirmware {
public:
    explicit TimedFirmware(MonitorFirmware& load) : load_(load) {}

    void OnFirmwareLoad() override { load_.OnFirmwareLoad(); }
    std::uint16_t FirmwareLoadSock() override
    {
        connectStart = Clock::now();
        return load_.FirmwareLoadSock();
    }
    ChunkResult DoFirmwareLoad() override
    {
        chunkTimes.push_back(Clock::now());
        const ChunkResult result = load_.DoFirmwareLoad();
        partSends += result == ChunkResult::SentPart;
        return result;
    }
    ChunkResult OnSendReady() override
    {
        ++writeNotifications;
        if (writeNotifications == 1)
            firstWrite = Clock::now();
        return load_.OnSendReady();
    }
    void CloseHexFile() override { load_.CloseHexFile(); }

    Clock::time_point connectStart, firstWrite;
    std::vector<Clock::time_point> chunkTimes;
    int partSends = 0;
    int writeNotifications = 0;

private:
    MonitorFirmware& load_;
};

TEST(FirmwareBench, LoadThroughTheMonitorAgainstTheSimulator)
{
    ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
    TempWorkDir dir;
    probe::SimProcess sim({"--default-lab", "--quiet", "--firmware-dir", dir.Path()});
    ASSERT_TRUE(sim.ready()) << sim.console();
    ScriptedOperator op;
    OVDsUtilDlg window;
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(ScanAndSelectRow(window, "Lobby"));
    ASSERT_EQ(window.State().SelectedDevice.DevName, "Lobby");

    const std::string image = heximage::Realistic(32 * 1024, 0x0800F000);
    WriteFile(dir.File("RUViRiduz.Hex"), image);
    CMonitorDlg& monitor = window.MonitorDialog();
    TimedFirmware timed(monitor.OwnFirmwareLoad());
    Clock::time_point closed;
    op.OnModal(MonitorIds::Resource, [&](Dialog& d) {
        ProcessEventsUntil([&] { return !d.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                                        && !window.Commands().Queue().HasCommand(); },
                           5000);
        monitor.SetFirmware(&timed);
        op.AnswerFileBoxes({dir.File("RUViRiduz.Hex")});
        d.Click(MonitorIds::FirmwareLoad);
        ProcessEventsUntil([&] { return d.HasEnded(); }, 120000);
        closed = Clock::now();
    });
    window.Click(MainIds::Monitor);
    monitor.SetFirmware(nullptr);
    ASSERT_EQ(window.FirmwareOutcome().FirmwareUpdated, 1) << sim.console();
    ASSERT_FALSE(timed.chunkTimes.empty());

    const long chunks = static_cast<long>(timed.chunkTimes.size());
    const long bytes = window.FirmwareOutcome().FirmwareLoadReport.Total;
    const double ms = Milliseconds(closed - timed.connectStart);
    // Nominal: 15 ticks from the first write-ready to the first chunk, 15
    // ticks per further chunk, 15 ticks from the last chunk to the close,
    // at 10 ms a tick; the connect itself is taken as instant.
    const double nominal = 15.0 * static_cast<double>(chunks + 1) * 10.0;
    const double toFirstWrite = Milliseconds(timed.firstWrite - timed.connectStart);
    const double toFirstChunk = Milliseconds(timed.chunkTimes.front() - timed.firstWrite);
    const double between = chunks > 1 ? Milliseconds(timed.chunkTimes.back() - timed.chunkTimes.front()) /
                                            static_cast<double>(chunks - 1)
                                      : 0.0;
    const double afterLast = Milliseconds(closed - timed.chunkTimes.back());
    std::printf("firmware load: %ld bytes in %ld chunks, %.0f ms from the connect to the close; nominal %.0f ms; "
                "ratio %.3f (%s 1.05); %.1f KB/s\n",
                bytes, chunks, ms, nominal, ms / nominal, ms / nominal <= 1.05 ? "within" : "ABOVE",
                static_cast<double>(bytes) / ms);
    std::printf("  connect to first write-ready %.1f ms; first write-ready to first chunk %.1f ms (nominal 150); "
                "between chunks %.1f ms (nominal 150, so %.2f ms a tick); last chunk to close %.1f ms (nominal 150)\n",
                toFirstWrite, toFirstChunk, between, between / 15.0, afterLast);
    std::printf("  sends taken in part or refused: %d; write notifications handled: %d\n", timed.partSends,
                timed.writeNotifications);
    // The pace is the timer's: ten times the nominal time is a regression
    // that no load on the machine explains.
    EXPECT_LT(ms / nominal, 10.0);
    const double beside = BareTickPeriod(300);
    window.DestroyWindow();
    const double alone = BareTickPeriod(300);
    std::printf("  a bare window timer under the same rule: %.2f ms a tick beside the main window, %.2f ms alone\n",
                beside, alone);
}

}  // namespace
