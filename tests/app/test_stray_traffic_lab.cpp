// Stray traffic on the segment, in the lab, against the real main window on
// the offscreen platform and the simulated devices.  With the monitor open,
// another host of the lab and the selected device's own address flood the
// command socket with oversized, empty, malformed and foreign datagrams, and
// another host opens connection after connection to the monitor's log
// listener during a Get Log; junk floods the discovery port during a scan,
// and foreign connections the manufacturing log listener while it waits for
// the device.  Each message box stays open for a while and runs the event
// loop, as a real one does.  At most one failure box per socket is open at
// any time, the resident memory stays within a few MB of where it started,
// and the monitor and a scan work afterwards.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "discovery/Packets.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/Flood.h"
#include "support/ListRows.h"
#include "support/MainWindowScan.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/StatusLogTexts.h"
#include "support/TempDir.h"

namespace {

namespace Main = MainIds;

constexpr int BoxOpenMs = 400;
constexpr long MemoryBoundKb = 8 * 1024;
constexpr std::uint16_t CommandPort = 59999;
constexpr std::uint16_t LogPort = 49999;
constexpr std::uint16_t DiscoveryPort = 10004;

probe::Bytes BytesOf(const std::string& text)
{
    return probe::Bytes(text.begin(), text.end());
}

// Bytes that hold no "|", so that no text of them looks like a reply.
probe::Bytes Junk(std::size_t size)
{
    probe::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256 == '|' ? 0 : (i * 37 + 11) % 256);
    return bytes;
}

int LogCount(const std::string& text)
{
    int count = 0;
    for (const std::string& line : StatusLogTexts())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class StrayTrafficLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh";
        devices_ = probe::labAddresses();
        ASSERT_GE(devices_.size(), 2u);
        otherHost_ = probe::labVariable("LAB_DEV_ADDR");
        workstation_ = probe::labVariable("LAB_WS_ADDR");
        ASSERT_FALSE(otherHost_.empty());
        ASSERT_FALSE(workstation_.empty());

        // A box stays on the screen for a while, its nested event loop
        // running; a box opened inside it is answered at once (and counted).
        op_.WhileMessageBoxOpen([this](const ScriptedOperator::Record&) {
            if (holding_)
                return;
            holding_ = true;
            ProcessEventsFor(BoxOpenMs);
            holding_ = false;
        });

        sim_ = std::make_unique<probe::SimProcess>(
            std::vector<std::string>{"--count", "2", "--seed", "11"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "--- boxes\n" << Boxes() << "--- simulator\n" << sim_->console()
                      << std::endl;
        op_.WhileMessageBoxOpen({});
        Monitor().DestroyWindow();
        window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
    }

    std::string Boxes()
    {
        std::string all;
        for (const std::string& box : op_.MessageBoxTexts())
            all += box + "\n";
        return all;
    }
    int BoxCount(const std::string& caption)
    {
        int count = 0;
        for (const ScriptedOperator::Record& box : op_.MessageBoxes())
            count += box.caption == caption ? 1 : 0;
        return count;
    }

    CMonitorDlg& Monitor() { return window_->MonitorDialog(); }
    std::string MonitorStatus() { return Monitor().GetDlgItemText(MonitorIds::StatusArea); }

    // Scans; the scan lists both devices.
    void Scan()
    {
        window_->OnButtonScan();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return !window_->DeviceScanner().IsScanning()
                       && window_->GetDlgItemText(Main::StatusArea) == "Scan Complete!";
            },
            15000))
            << "no scan end";
        EXPECT_EQ(window_->ListGetCount(Main::DeviceList), 2);
        for (const std::string& address : devices_)
            EXPECT_GE(ListRowContaining(*window_, Main::DeviceList, "\t" + address + ":"), 0)
                << address;
    }
    void Select(const std::string& address)
    {
        const int row = ListRowContaining(*window_, Main::DeviceList, "\t" + address + ":");
        ASSERT_GE(row, 0) << address;
        window_->SelectRow(Main::DeviceList, row);
        ASSERT_EQ(window_->State().SelectedDevice.IPAddr, address);
    }

    // Opens the monitor on the selected device and waits for its panel.
    void OpenMonitor() { ASSERT_TRUE(OpenMonitorAndWaitForPanel(*window_)); }
    // Status pressed in the monitor, and the device's answer to it shown.
    void StatusGetsItsReply()
    {
        ASSERT_FALSE(Monitor().HasEnded());
        Monitor().Click(MonitorIds::GetStatus);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return Monitor().CommandCopyLength != 0 && Monitor().WaitState == CMonitorDlg::NoWait
                       && !window_->Commands().Queue().HasCommand();
            },
            5000))
            << MonitorStatus();
        EXPECT_EQ(MonitorStatus().rfind("Command Response From:" + devices_[0] + ":", 0), 0u)
            << MonitorStatus();
    }

    // Runs the event loop until every flood has ended, then a little longer
    // for what is still on its way.
    template <typename... Floods>
    void RunUntilDone(const Floods&... floods)
    {
        ASSERT_TRUE(ProcessEventsUntil([&] { return (floods.done() && ...); }, 20000));
        ProcessEventsFor(2 * BoxOpenMs);
    }

    void ExpectMemoryNear(long startKb, const char* after)
    {
        const long now = probe::residentMemoryKb();
        ASSERT_GT(now, 0);
        std::cout << after << ": resident memory " << startKb << " kB before, " << now
                  << " kB after" << std::endl;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // AddressSanitizer keeps freed memory in quarantine and
        // ThreadSanitizer keeps its own shadow and allocator, so resident
        // memory there measures the sanitizer; the bound holds in the plain
        // build.
        (void)MemoryBoundKb;
#else
        EXPECT_LT(now - startKb, MemoryBoundKb)
            << after << ": resident memory went from " << startKb << " kB to " << now << " kB";
#endif
    }

    TempWorkDir dir_;
    ScriptedOperator op_;
    bool holding_ = false;
    std::vector<std::string> devices_;
    std::string otherHost_;
    std::string workstation_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

TEST_F(StrayTrafficLab, FloodsOfTheMonitorsSocketsLeaveOneBoxEachAndTheMonitorWorking)
{
    Scan();
    Select(devices_[0]);
    OpenMonitor();
    const long startKb = probe::residentMemoryKb();
    ASSERT_GT(startKb, 0);

    // The command socket, from another host: every kind of stray datagram.
    const std::vector<probe::Bytes> fromOtherHost = {
        Junk(1500),
        {},
        BytesOf("Lobby|open|5f3a|inactive|off|\n"),
        Junk(4000),
        Junk(40),
        BytesOf("Lobby|open|"),
        {},
        BytesOf(BuildRequest("DoorLock")),
        Junk(1025),
    };
    // From the device's own address: what cannot be a reply of its own.
    // (Its empty datagram would end the channel, as the device may.)
    const std::vector<probe::Bytes> fromDevice = {Junk(1025), Junk(3000), Junk(64)};
    {
        probe::DatagramFlood other(otherHost_, workstation_, CommandPort, fromOtherHost, 4000, 3000);
        probe::DatagramFlood own(devices_[0], workstation_, CommandPort, fromDevice, 1500, 3000);
        ASSERT_TRUE(other.valid());
        ASSERT_TRUE(own.valid());
        RunUntilDone(other, own);
        std::cout << "command socket: " << other.sent() << " datagrams from " << otherHost_
                  << ", " << own.sent() << " from " << devices_[0] << "; "
                  << BoxCount("RECIEVE FROM FAILED") << " boxes one after another, "
                  << LogCount("ReceiveFrom FAILED=0x10040!") << " failures told" << std::endl;
    }
    EXPECT_EQ(op_.MostOpenAtOnce("RECIEVE FROM FAILED"), 1) << Boxes();
    EXPECT_GT(LogCount("ReceiveFrom FAILED=0x10040!"), BoxCount("RECIEVE FROM FAILED"))
        << "failures while a box was open were told on the status line";
    EXPECT_GT(LogCount("Received From:" + otherHost_ + ":"), 0);
    EXPECT_TRUE(window_->Commands().Transport().IsCommandSocketOpen())
        << "a stranger's empty datagram closed the command socket";
    ExpectMemoryNear(startKb, "the command socket's flood");
    StatusGetsItsReply();

    // The log listener during a Get Log: connection after connection from
    // another host before the device connects back.
    op_.AnswerFileBoxes({dir_.File("stray.Log")});
    {
        probe::ConnectionFlood connections(otherHost_, workstation_, LogPort, 60, 3000);
        Monitor().Click(MonitorIds::GetLog);
        RunUntilDone(connections);
        std::cout << "log listener: " << connections.connected() << " connections from "
                  << otherHost_ << std::endl;
        EXPECT_GT(connections.connected(), 1);
    }
    EXPECT_GE(BoxCount("UNEXPECTED CONNECTION!"), 1) << Boxes();
    EXPECT_EQ(op_.MostOpenAtOnce("UNEXPECTED CONNECTION!"), 1) << Boxes();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Monitor().TcpPhase == TcpPhases::Idle; }, 5000));
    ExpectMemoryNear(startKb, "the log listener's flood");
    StatusGetsItsReply();
}

TEST_F(StrayTrafficLab, FloodsOfTheDiscoveryPortAndTheManufacturingListenerLeaveTheScanWorking)
{
    Scan();
    const long startKb = probe::residentMemoryKb();
    ASSERT_GT(startKb, 0);

    // The discovery port during a scan.
    const std::vector<probe::Bytes> junk = {
        Junk(3000), {}, BytesOf(BuildRequest("DoorLock")), BytesOf("<Response><MacAddr>"),
        Junk(1500), Junk(10),
    };
    {
        probe::DatagramFlood flood(otherHost_, workstation_, DiscoveryPort, junk, 20000, 3000);
        ASSERT_TRUE(flood.valid());
        Scan();
        RunUntilDone(flood);
        std::cout << "discovery port: " << flood.sent() << " datagrams" << std::endl;
    }
    ExpectMemoryNear(startKb, "the discovery port's flood");

    // The manufacturing log listener while it waits for the device's
    // connection: foreign connections come first.
    Select(devices_[0]);
    ManufacturingTest& bench = window_->ManufacturingTests();
    bench.Run().ManufactureState = 22;
    bench.Run().ManufactureTicks = 500;
    {
        probe::ConnectionFlood connections(otherHost_, workstation_, LogPort, 60, 3000);
        ASSERT_EQ(bench.Log().DoGetLog(), 0) << Boxes();
        RunUntilDone(connections);
        std::cout << "manufacturing listener: " << connections.connected() << " connections"
                  << std::endl;
        EXPECT_GT(connections.connected(), 1);
    }
    EXPECT_GE(BoxCount("UNEXPECTED TCP CONNECTION!"), 1) << Boxes();
    EXPECT_EQ(op_.MostOpenAtOnce("UNEXPECTED TCP CONNECTION!"), 1) << Boxes();
    ASSERT_TRUE(ProcessEventsUntil([&] { return bench.Run().ManufactureState == 0; }, 5000))
        << "the run ends with its verdict";
    EXPECT_EQ(BoxCount("MANUFACTURING TESTS FAILED!"), 1) << Boxes();
    ExpectMemoryNear(startKb, "the manufacturing listener's flood");

    Scan();
}

}  // namespace
