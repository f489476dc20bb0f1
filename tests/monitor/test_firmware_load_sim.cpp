// The firmware load end to end in the lab: the real main window and monitor
// on the offscreen platform against the simulator.  The operator selects a
// device, opens the monitor with its button and presses Firmware Load; the
// monitor's timer is ticked by the test, a real tick's time apart, while the
// main window's own timer sends the firmware command.  What the simulated device kept is compared
// with the file's records, and the main window's report and rescan after
// the monitor closes are checked.

#include <gtest/gtest.h>

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "monitor/FirmwareLoad.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/HexImage.h"
#include "support/ListRows.h"
#include "support/MainWindowScan.h"
#include "support/MonitorTicks.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

namespace Main = MainIds;

constexpr int MaxTicks = 30000;

int RecordCount(const std::string& stream)
{
    int count = 0;
    for (char c : stream)
        count += c == '\n';
    return count;
}

// The offset a load reports for a stream: chunks of whole lines below 924
// bytes, filled in order; where a data or end-of-file line does not fit and
// so starts the next chunk, its address becomes the offset, while an
// extended-address line there leaves the offset as it was.
std::uint32_t ReportedOffset(const std::string& stream)
{
    std::uint32_t offset = 0;
    std::size_t chunk = 0;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t end = stream.find('\n', at) + 1;
        const std::string line = stream.substr(at, end - at);
        if (chunk + line.size() >= 924) {
            const std::string type = line.substr(7, 2);
            if (type == "00" || type == "01")
                offset = static_cast<std::uint32_t>(std::stoul(line.substr(3, 4), nullptr, 16));
            chunk = 0;
        }
        chunk += line.size();
        at = end;
    }
    return offset;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The scripted operator who, shown the "FIRMWARE UPDATED!" box, reads it
// while the device restarts, as the box asks, before pressing OK.
class PatientOperator : public ScriptedOperator {
public:
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override
    {
        if (caption == "FIRMWARE UPDATED!" && whileReading)
            whileReading();
        return ScriptedOperator::MessageBox(owner, text, caption, flags);
    }
    std::function<void()> whileReading;
};

class FirmwareLoadLab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
    }
    void TearDown() override
    {
        if (HasFailure() && sim_)
            std::cerr << "--- status log\n" << ReadWholeFile("OVDs.Log") << "--- simulator\n"
                      << sim_->console() << "---\n";
        if (window_) {
            window_->MonitorDialog().DestroyWindow();
            window_->DestroyWindow();
            window_.reset();
        }
        ProcessPendingEvents();
    }

    void Start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments = {"--default-lab", "--seed", "11", "--restart-delay", "300",
                                              "--firmware-dir", dir_.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
        op_.whileReading = [this] {
            probe::waitUntil([&] { return State("restarts") == "1" && State("up") == "yes"; }, 10000);
        };
    }

    bool ScanComplete() { return ScanEnded(*window_); }
    bool Listed(const std::string& name)
    {
        return ListRowContaining(*window_, Main::DeviceList, name) >= 0;
    }

    // Scans and clicks the row of the named device, as the operator does.
    void ScanAndSelect(const std::string& name)
    {
        ASSERT_TRUE(ScanAndSelectRow(*window_, name));
        ASSERT_EQ(window_->State().SelectedDevice.DevName, name);
    }

    // Ticks the monitor's timer by hand until done() holds, at most
    // maxTicks, counting the ticks and the first one that found the monitor
    // connecting for the load.
    bool TickUntil(CMonitorDlg& monitor, const std::function<bool()>& done, int maxTicks = MaxTicks)
    {
        return TickMonitorUntil(monitor, done, maxTicks, [&] {
            ++ticks_;
            if (monitor.TcpPhase == TcpPhases::FirmwareConnecting && connectTick_ < 0)
                connectTick_ = ticks_;
        });
    }

    // Lobby is selected and its monitor opened with the Monitor button; once
    // the panel is filled the operator presses Firmware Load and picks the
    // file (written with this content); the monitor is ticked until it
    // closes.  True when it closed.
    bool LoadThroughTheMainWindow(const std::string& name, const std::string& content)
    {
        path_ = dir_.File(name);
        WriteFile(path_, content);
        ScanAndSelect("Lobby");
        if (HasFatalFailure())
            return false;
        bool closed = false;
        op_.OnModal(MonitorIds::Resource, [&](Dialog&) {
            CMonitorDlg& monitor = window_->MonitorDialog();
            monitor.KillTimer(MonitorIds::Timer);
            const bool ready = TickUntil(monitor, [&] {
                return !monitor.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !window_->Commands().Queue().HasCommand();
            }, 2000);
            if (!ready)
                return;
            op_.AnswerFileBoxes({path_});
            monitor.Click(MonitorIds::FirmwareLoad);
            closed = TickUntil(monitor, [&] { return monitor.HasEnded(); });
        });
        window_->Click(Main::Monitor);
        return closed;
    }

    std::string State(const std::string& key) { return sim_->state("1")[key]; }

    // The device's verdict once the connection has closed.
    std::string Verdict()
    {
        std::string verdict;
        probe::waitUntil([&] {
            verdict = State("firmware");
            return verdict != "listening" && verdict != "none";
        });
        return verdict;
    }

    TempWorkDir dir_;
    PatientOperator op_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
    std::string path_;
    int ticks_ = 0;
    int connectTick_ = -1;
};

TEST_F(FirmwareLoadLab, RealisticImageIsAcceptedReportedAndTheDeviceListedAgain)
{
    Start();
    // 40 KiB of data across a 64 KiB boundary: two extended-address
    // records, and a start-address record before the end.
    const std::string file = heximage::Realistic(40 * 1024, 0x0800F000);
    ASSERT_NE(file.find(":04000005"), std::string::npos);
    ASSERT_TRUE(LoadThroughTheMainWindow("RUViRiduz.Hex", file)) << window_->MonitorDialog().GetDlgItemText(
        MonitorIds::StatusArea);
    const std::string expected = heximage::SentStream(file);
    ASSERT_EQ(expected.find(":04000005"), std::string::npos);

    // The device kept exactly the records, upper case, line feeds only,
    // without the start address, accepted them and restarted.
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_EQ(State("firmware-records"), std::to_string(RecordCount(expected)));
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), expected));
    EXPECT_TRUE(probe::waitUntil([&] { return State("restarts") == "1"; }, 5000));

    // The main window's report: the load's figures, the box, the rescan.
    const FirmwareLoadFigures& figures = window_->FirmwareOutcome().FirmwareLoadReport;
    EXPECT_EQ(figures.Total, static_cast<std::int32_t>(expected.size()));
    char report[128];
    std::snprintf(report, sizeof report, "Load Offset=0x%04x, Total=%d, Time=%d Seconds!",
                  static_cast<unsigned>(figures.LastOffset), static_cast<int>(figures.Total),
                  static_cast<int>(figures.Seconds));
    const std::string log = ReadWholeFile("OVDs.Log");
    // The finish report as the status log holds it, read back field by field.
    std::smatch finish;
    ASSERT_TRUE(std::regex_search(log, finish,
                                  std::regex("Load Offset=0x([0-9a-f]{4}), Total=([0-9]+), Time=([0-9]+) Seconds!\n")))
        << log;
    EXPECT_EQ(std::stoul(finish[1].str(), nullptr, 16), ReportedOffset(expected));
    EXPECT_EQ(finish[2].str(), std::to_string(expected.size()));
    EXPECT_EQ(finish[3].str(), std::to_string(figures.Seconds));
    EXPECT_EQ(Occurrences(log, report), 2) << "the monitor's finish report and the main window's";
    EXPECT_LT(log.rfind(report), log.find("Device ReBoot, allow several seconds for connection!"));
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{
                              "Device ReBoot,\n allow several seconds for connection! / FIRMWARE UPDATED!"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScanComplete(); }, 15000)) << "no rescan";
    EXPECT_TRUE(Listed("Lobby")) << "the device is listed again after its restart";
    EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 3);
}

// In the middle of a load the operator presses Firmware Load (a second,
// valid file is offered) and Get Log.  Both are refused; the device holds
// exactly the first file's records, once each, and the main window reports
// the load.
TEST_F(FirmwareLoadLab, FirmwareLoadAndGetLogPressedDuringALoadLeaveItUntouched)
{
    Start();
    const std::string first = heximage::Realistic(16 * 1024);
    const std::string second = dir_.File("second.hex");
    WriteFile(second, heximage::Realistic(8 * 1024, 0x08020000));
    path_ = dir_.File("RUViRiduz.Hex");
    WriteFile(path_, first);
    ScanAndSelect("Lobby");
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::string> refusals;
    bool closed = false;
    op_.OnModal(MonitorIds::Resource, [&](Dialog&) {
        CMonitorDlg& monitor = window_->MonitorDialog();
        monitor.KillTimer(MonitorIds::Timer);
        ASSERT_TRUE(TickUntil(monitor, [&] {
            return !monitor.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                   && !window_->Commands().Queue().HasCommand();
        }, 2000));
        op_.AnswerFileBoxes({path_});
        monitor.Click(MonitorIds::FirmwareLoad);
        // A few chunks into the load.
        ASSERT_TRUE(TickUntil(monitor, [&] {
            return monitor.TcpPhase == TcpPhases::FirmwarePacing && monitor.OwnFirmwareLoad().TotalSent > 3000;
        }));
        op_.AnswerFileBoxes({second, dir_.File("during.Log")});
        monitor.Click(MonitorIds::FirmwareLoad);
        refusals.push_back(monitor.GetDlgItemText(MonitorIds::StatusArea));
        monitor.Click(MonitorIds::GetLog);
        refusals.push_back(monitor.GetDlgItemText(MonitorIds::StatusArea));
        closed = TickUntil(monitor, [&] { return monitor.HasEnded(); });
    });
    window_->Click(Main::Monitor);
    ASSERT_TRUE(closed);

    EXPECT_EQ(refusals, (std::vector<std::string>{"Firmware Load In Progress!", "Firmware Load In Progress!"}));
    EXPECT_EQ(op_.FileBoxes().size(), 1u) << "neither press asked for a file";
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 1);
    ASSERT_EQ(Verdict(), "loaded");
    const std::string expected = heximage::SentStream(first);
    EXPECT_EQ(State("firmware-records"), std::to_string(RecordCount(expected)));
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), expected));
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{
                              "Device ReBoot,\n allow several seconds for connection! / FIRMWARE UPDATED!"});
}

TEST_F(FirmwareLoadLab, CarriageReturnsAndLowerCaseArriveAsLineFeedsAndUpperCase)
{
    Start();
    const std::string clean = heximage::Realistic(4 * 1024);
    ASSERT_TRUE(LoadThroughTheMainWindow("dos.hex", heximage::LowerCase(heximage::WithCarriageReturns(clean))));
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), heximage::SentStream(clean)));
}

TEST_F(FirmwareLoadLab, DamagedRecordInTheMiddleStopsTheLoadAndTheMainWindowShowsNoReport)
{
    Start();
    std::string file = heximage::Realistic(32 * 1024);
    const std::size_t middle = file.find(':', file.size() / 2);
    file[middle + 12] = 'Q';
    ASSERT_TRUE(LoadThroughTheMainWindow("damaged.hex", file));
    const std::string log = ReadWholeFile("OVDs.Log");
    EXPECT_NE(log.find("Read Firmware .HEX Record Failed!"), std::string::npos);
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Read Firmware .HEX Record Failed! / READ HEX RECORD FAIL!"});
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 0);
    EXPECT_EQ(log.find(", Total="), std::string::npos) << "no finish report, neither the monitor's nor the main window's";
    EXPECT_EQ(log.find("Device ReBoot"), std::string::npos);
    EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 3) << "the main window is left as it was";
    EXPECT_FALSE(window_->DeviceScanner().IsScanning());

    EXPECT_EQ(Verdict(), "incomplete");
    const std::string kept = ReadWholeFile(State("firmware-file"));
    EXPECT_TRUE(heximage::SentStream(file).rfind(kept, 0) == 0 && !kept.empty() && kept.back() == '\n')
        << "the device holds whole lines from the start of the file";
    EXPECT_EQ(State("restarts"), "0");
}

TEST_F(FirmwareLoadLab, FileWithoutAnEndRecordNeverCompletes)
{
    Start();
    std::string file = heximage::Realistic(8 * 1024);
    file.resize(file.rfind(":00000001FF"));
    ASSERT_TRUE(LoadThroughTheMainWindow("noend.hex", file));
    const std::string log = ReadWholeFile("OVDs.Log");
    const std::size_t eof = log.rfind("Unexpected End Of File!");
    ASSERT_NE(eof, std::string::npos);
    EXPECT_LT(eof, log.rfind("Failed To Find Record Mark!"));
    EXPECT_LT(log.rfind("Failed To Find Record Mark!"), log.rfind("Read Firmware .HEX Record Failed!"));
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 0);
    EXPECT_EQ(Verdict(), "incomplete");
}

TEST_F(FirmwareLoadLab, DemoSampleImageIsAccepted)
{
    const char* source = std::getenv("RV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string sample = dir_.File("sample.hex");
    const std::string command = std::string("python3 '") + source + "/scripts/make-sample-hex.py' '" + sample + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Start();
    const std::string file = ReadWholeFile(sample);
    ASSERT_GT(file.size(), 48u * 1024u * 2u);
    ASSERT_TRUE(LoadThroughTheMainWindow("RUViRiduz.Hex", file));
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 1);
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), heximage::SentStream(file)));
}

TEST_F(FirmwareLoadLab, TextFileIsRefusedBeforeAnythingIsAsked)
{
    Start();
    ScanAndSelect("Lobby");
    path_ = dir_.File("firmware.txt");
    WriteFile(path_, heximage::Realistic(1024));
    std::string status;
    op_.OnModal(MonitorIds::Resource, [&](Dialog& d) {
        ProcessEventsUntil([&] { return !window_->Commands().Queue().HasCommand()
                                        && !d.GetDlgItemText(MonitorIds::PanelEdit(19)).empty(); },
                           5000);
        op_.AnswerFileBoxes({path_});
        d.Click(MonitorIds::FirmwareLoad);
        status = d.GetDlgItemText(MonitorIds::StatusArea);
        ProcessEventsFor(300);
    });
    window_->Click(Main::Monitor);
    ASSERT_EQ(op_.HandlerRuns(MonitorIds::Resource), 1);
    EXPECT_EQ(status, "Input File Not HEX!");
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Input HEX Fail Failed! / INPUT HEX FILE FAILED!"});
    EXPECT_FALSE(window_->MonitorDialog().OwnFirmwareLoad().Reader().InputFileOpen());
    EXPECT_EQ(State("firmware"), "none");
}

// A device that answers every command a second late, half of the
// monitor's reply window: the monitor waits for its answers, and the load
// goes through.
TEST_F(FirmwareLoadLab, ADeviceThatAnswersLateWithinTheReplyWindowIsLoaded)
{
    Start({"--fault", "1:late=1000"});
    const std::string file = heximage::Realistic(4 * 1024);
    ASSERT_TRUE(LoadThroughTheMainWindow("RUViRiduz.Hex", file))
        << window_->MonitorDialog().GetDlgItemText(MonitorIds::StatusArea);
    EXPECT_EQ(ReadWholeFile("OVDs.Log").find("Timeout Waiting Command Response!"), std::string::npos);
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 1);
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), heximage::SentStream(file)));
}

TEST_F(FirmwareLoadLab, DeviceThatDoesNotListenEndsInTheConnectTimeout)
{
    Start({"--fault", "1:firmware-refuse"});
    ASSERT_TRUE(LoadThroughTheMainWindow("RUViRiduz.Hex", heximage::Realistic(1024)));
    EXPECT_EQ(op_.MessageBoxTexts(), std::vector<std::string>{"Firmware Update Connect Timeout! / FIRMWARE UPDATE CONNECT TIMEOUT!"});
    EXPECT_EQ(op_.MessageBoxes().at(0).flags, 0x10u);
    EXPECT_EQ(ticks_ - connectTick_ + 1, 300)
        << "the refused connect is not reported; the wait ends it";
    EXPECT_EQ(window_->FirmwareOutcome().FirmwareUpdated, 0);
}

}  // namespace
