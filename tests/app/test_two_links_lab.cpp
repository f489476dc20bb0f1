// The main window on a workstation with two links, in the lab: the device
// link (lab0) has no default route, the uplink (lab1) holds it and one more
// device.  Through the real window and monitor on the offscreen platform:
// a scan lists the devices of both links, with the Request going out on
// each, and stays on one link when limited to its adapter; configuring a device changes that device, and its Change is seen
// only on its own link; the monitor, a firmware load and a ReBoot work on
// the device behind the link without the default route.  Captures on both
// links tell where every discovery datagram went.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>

#include <net/if.h>

#include "app/MainWindowTemplate.h"
#include "config/ConfigDlg.h"
#include "discovery/Packets.h"
#include "monitor/MonitorDlg.h"
#include "platform/gui/DialogWindow.h"
#include "support/HexImage.h"
#include "support/ListClick.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/MainWindowScan.h"
#include "support/MonitorTicks.h"
#include "support/PacketCapture.h"
#include "support/SimProbe.h"

namespace {

using namespace MainIds;
namespace Cfg = ConfigIds;
using probe::CapturedDatagram;
using probe::PacketCapture;

const std::string RequestTag = "<PacketType>Request</PacketType>";
const std::string ResponseTag = "<PacketType>Response</PacketType>";
const std::string ChangeTag = "<PacketType>Change</PacketType>";
const std::string ReBootTag = "<PacketType>ReBoot</PacketType>";

// One simulated device on one link.
struct LinkDevice {
    std::string link;         // the workstation's interface to it
    std::string workstation;  // the workstation's address on that link
    std::string address;
    std::string name;
    std::string serial;
    std::string mac;
};

class TwoLinksLab : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh";
        ASSERT_FALSE(probe::labVariable("LAB_UP_NS").empty()) << "needs lab/lab.sh --uplink-devices";
        ASSERT_FALSE(probe::labAddresses().empty());
        ASSERT_FALSE(probe::labUplinkAddresses().empty());
        device_ = {probe::labVariable("LAB_WS_LINK"), probe::labVariable("LAB_WS_ADDR"),
                   probe::labAddresses()[0], "Lobby", "RV2201001", "02:52:56:22:10:01"};
        office_ = {probe::labVariable("LAB_WS_UP_LINK"), probe::labVariable("LAB_WS_UP_ADDR"),
                   probe::labUplinkAddresses()[0], "Office", "RV4400001", "02:52:56:44:00:01"};
        deviceSim_ = Start(device_, "");
        officeSim_ = Start(office_, probe::labVariable("LAB_UP_NS"));
        ASSERT_TRUE(deviceSim_ && officeSim_);
        host.addresses = {NetworkOrder(198, 18, 0, 1)};
        Open().Show();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "--- status log\n" << ReadWholeFile("OVDs.Log") << "---\n";
        if (dlg)
            dlg->MonitorDialog().DestroyWindow();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<probe::SimProcess> Start(const LinkDevice& d, const std::string& nameSpace)
    {
        // A Change makes the device restart only after a minute of quiet,
        // so that its new name can be read from it meanwhile.
        auto sim = std::make_unique<probe::SimProcess>(
            std::vector<std::string>{"--addresses", d.address, "--seed", "11", "--grace", "60000",
                                     "--restart-delay", "300", "--set", "1:name=" + d.name,
                                     "--set", "1:serial=" + d.serial, "--set", "1:mac=" + d.mac},
            probe::SimProcess::FaultSink{}, nameSpace);
        if (!sim->ready()) {
            ADD_FAILURE() << sim->console();
            return nullptr;
        }
        return sim;
    }

    // Captures on the two links of the workstation.
    struct Captures {
        std::unique_ptr<PacketCapture> device, office;
    };
    Captures Capture()
    {
        Captures c;
        const std::string ws = probe::labVariable("LAB_WS_NS");
        c.device = std::make_unique<PacketCapture>(ws, device_.link);
        c.office = std::make_unique<PacketCapture>(ws, office_.link);
        EXPECT_TRUE(c.device->valid()) << c.device->console();
        EXPECT_TRUE(c.office->valid()) << c.office->console();
        return c;
    }

    QListWidget& List()
    {
        return *dlg->Window()->ClientArea()->findChild<QListWidget*>(QString::number(DeviceList));
    }

    int RowOf(const LinkDevice& d) { return ListRowContaining(*dlg, DeviceList, "\t" + d.address + ":"); }

    // Scans, and clicks the device's row with the mouse.
    void ScanAndClick(const LinkDevice& d)
    {
        ASSERT_TRUE(ScanToTheEnd(*dlg));
        const int row = RowOf(d);
        ASSERT_GE(row, 0) << d.name << " is not listed";
        ClickListRow(List(), row);
        ASSERT_EQ(dlg->State().SelectedDevice.IPAddr, d.address);
    }

    bool WaitForBoxes(std::size_t count, int milliseconds)
    {
        return ProcessEventsUntil([&] { return op.MessageBoxes().size() >= count; }, milliseconds);
    }

    // Opens the monitor with its button; once its status panel is filled,
    // `act` presses what it will and the monitor is ticked until it closes.
    // True when the panel was filled and the monitor closed.
    bool ThroughTheMonitor(const std::function<void(CMonitorDlg&)>& act)
    {
        bool filled = false;
        bool closed = false;
        op.OnModal(MonitorIds::Resource, [&](Dialog&) {
            CMonitorDlg& monitor = dlg->MonitorDialog();
            monitor.KillTimer(MonitorIds::Timer);
            filled = TickMonitorUntil(monitor, [&] {
                return !monitor.GetDlgItemText(MonitorIds::PanelEdit(19)).empty()
                       && !dlg->Commands().Queue().HasCommand();
            }, 3000);
            if (!filled)
                return;
            act(monitor);
            closed = TickMonitorUntil(monitor, [&] { return monitor.HasEnded(); }, 30000);
        });
        dlg->Click(MainIds::Monitor);
        return filled && closed;
    }

    probe::SimProcess& SimOf(const LinkDevice& d) { return &d == &device_ ? *deviceSim_ : *officeSim_; }

    LinkDevice device_, office_;
    std::unique_ptr<probe::SimProcess> deviceSim_, officeSim_;
};

// One scan lists the devices of both links: the Request goes out once on
// each link, from the workstation's address there, with the same bytes, and
// each device answers on its own link and is remembered with it.
TEST_F(TwoLinksLab, AScanListsTheDevicesOfBothLinks)
{
    Captures captures = Capture();
    ASSERT_TRUE(ScanToTheEnd(*dlg));
    EXPECT_EQ(dlg->ListGetCount(DeviceList), 2);
    EXPECT_GE(RowOf(device_), 0);
    EXPECT_GE(RowOf(office_), 0);
    ProcessEventsFor(100);

    const std::string request = BuildRequest("VODevUdadud");
    struct Link {
        const LinkDevice& own;
        const LinkDevice& other;
        std::vector<CapturedDatagram> seen;
    };
    for (const Link& link : {Link{device_, office_, captures.device->stop()},
                             Link{office_, device_, captures.office->stop()}}) {
        SCOPED_TRACE(link.own.link);
        const auto requests = probe::containing(link.seen, RequestTag);
        ASSERT_EQ(requests.size(), 1u) << "one Request on each link";
        EXPECT_EQ(requests[0].payload, request);
        EXPECT_EQ(requests[0].from, link.own.workstation);
        EXPECT_EQ(requests[0].to, "255.255.255.255");
        const auto responses = probe::containing(link.seen, ResponseTag);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].from, link.own.address);
        EXPECT_NE(responses[0].payload.find(link.own.mac), std::string::npos);
    }

    for (const LinkDevice* d : {&device_, &office_}) {
        const std::optional<DeviceRecord> record = dlg->Devices().At(static_cast<std::size_t>(RowOf(*d)));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->MacAddr, d->mac);
        EXPECT_EQ(record->Adapter, if_nametoindex(d->link.c_str()));
        EXPECT_NE(record->Adapter, 0u);
    }
    EXPECT_TRUE(op.MessageBoxes().empty());
}

// Limited to the uplink (as by --interface), the scan sends on it alone and
// lists its device only, though the other device hears nothing to answer.
TEST_F(TwoLinksLab, LimitedToOneAdapterTheScanStaysOnItsLink)
{
    dlg->DestroyWindow();
    dlg.reset();
    ProcessPendingEvents();
    Open(office_.link).Show();
    Captures captures = Capture();
    ASSERT_TRUE(ScanToTheEnd(*dlg));
    EXPECT_EQ(dlg->ListGetCount(DeviceList), 1);
    EXPECT_GE(RowOf(office_), 0);
    EXPECT_EQ(probe::containing(captures.office->stop(), RequestTag).size(), 1u);
    EXPECT_TRUE(captures.device->stop().empty()) << "nothing of discovery on the other link";
    EXPECT_TRUE(op.MessageBoxes().empty());
}

// Configuring the device on either link changes that device alone, and its
// Change, which could carry the key, never reaches the other link.
TEST_F(TwoLinksLab, AChangeGoesOutOnTheConfiguredDevicesLinkAlone)
{
    struct Case {
        LinkDevice& configured;
        LinkDevice& other;
        std::string newName;
    };
    for (const Case& c : {Case{device_, office_, "Vault"}, Case{office_, device_, "Annex"}}) {
        SCOPED_TRACE(c.configured.name);
        op.ClearRecords();
        ScanAndClick(c.configured);
        const std::string otherName = SimOf(c.other).state("1").at("name");
        Captures captures = Capture();
        PacketCapture& own = &c.configured == &device_ ? *captures.device : *captures.office;
        PacketCapture& other = &c.configured == &device_ ? *captures.office : *captures.device;

        op.OnModal(Cfg::Resource, [&](Dialog& d) {
            d.TypeText(Cfg::DevName, c.newName);
            d.Click(Id::Ok);
        });
        dlg->Click(MainIds::Configure);
        ASSERT_TRUE(WaitForBoxes(1, 10000)) << "no box within 10 s";
        EXPECT_EQ(op.MessageBoxes()[0].caption, "CONFIGURATION UPDATED!");
        ASSERT_TRUE(WaitForScanEnd(*dlg));

        EXPECT_EQ(SimOf(c.configured).state("1").at("name"), c.newName);
        EXPECT_EQ(SimOf(c.other).state("1").at("name"), otherName);

        const auto ownChanges = probe::containing(own.stop(), ChangeTag);
        ASSERT_EQ(ownChanges.size(), 1u);
        EXPECT_EQ(ownChanges[0].from, c.configured.workstation);
        EXPECT_EQ(ownChanges[0].to, "255.255.255.255");
        EXPECT_NE(ownChanges[0].payload.find("<DevName>" + c.newName + "</DevName>\n"),
                  std::string::npos);
        EXPECT_NE(ownChanges[0].payload.find("<MacAddr>" + c.configured.mac + "</MacAddr>\n"),
                  std::string::npos);
        EXPECT_TRUE(probe::containing(other.stop(), ChangeTag).empty())
            << "a Change reached the other link";
    }
}

// The device behind the link without the default route: its monitor fills
// its panel, a firmware image loads into it, and a ReBoot from the monitor
// reaches it on that link alone.
TEST_F(TwoLinksLab, MonitorFirmwareLoadAndReBootWorkBehindTheLinkWithoutTheDefaultRoute)
{
    ScanAndClick(device_);
    const std::string image = heximage::Realistic(8 * 1024);
    const std::string path = dir.Path() + "/RUViRiduz.Hex";
    WriteFile(path, image);
    ASSERT_TRUE(ThroughTheMonitor([&](CMonitorDlg& monitor) {
        op.AnswerFileBoxes({path});
        monitor.Click(MonitorIds::FirmwareLoad);
    })) << dlg->MonitorDialog().GetDlgItemText(MonitorIds::StatusArea);
    std::string verdict;
    probe::waitUntil([&] {
        verdict = deviceSim_->state("1").at("firmware");
        return verdict != "listening" && verdict != "none";
    });
    EXPECT_EQ(verdict, "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(deviceSim_->state("1").at("firmware-file")),
                                     heximage::SentStream(image)));
    ASSERT_TRUE(WaitForScanEnd(*dlg));
    // The load ends in the device's one restart.
    ASSERT_TRUE(probe::waitUntil([&] {
        const auto state = deviceSim_->state("1");
        return state.at("restarts") == "1" && state.at("up") == "yes";
    }, 10000));

    ScanAndClick(device_);
    Captures captures = Capture();
    ASSERT_TRUE(ThroughTheMonitor([](CMonitorDlg& monitor) { monitor.Click(MonitorIds::ReBoot); }));
    EXPECT_TRUE(probe::waitUntil([&] { return deviceSim_->state("1").at("restarts") == "2"; }, 10000))
        << "the ReBoot did not restart the device";
    ProcessEventsFor(100);
    const std::vector<CapturedDatagram> seen = captures.device->stop();
    const auto own = probe::containing(seen, ReBootTag);
    std::string all;
    for (const CapturedDatagram& d : seen)
        all += d.from + " > " + d.to + ": " + d.payload.substr(0, 40) + "\n";
    all += captures.device->console();
    ASSERT_EQ(own.size(), 1u) << all;
    EXPECT_EQ(own[0].from, device_.workstation);
    EXPECT_EQ(own[0].payload, BuildReBoot(dlg->State().SelectedDevice));
    EXPECT_TRUE(probe::containing(captures.office->stop(), ReBootTag).empty())
        << "a ReBoot reached the uplink";
    EXPECT_EQ(officeSim_->state("1").at("restarts"), "0");
}

}  // namespace
