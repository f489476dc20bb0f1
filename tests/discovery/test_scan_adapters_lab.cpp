// The main window's scan on a workstation whose device link holds labelled
// addresses, in the lab: an address added under a label of its own ("lab0:0")
// or the link's first address given one.  With and without --interface
// (by the label or by the link's name) the scan lists every device, and a
// capture on the link sees the Request go out on it once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <net/if.h>

#include "app/MainWindowTemplate.h"
#include "discovery/Packets.h"
#include "support/LabLinkAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/MainWindowScan.h"
#include "support/PacketCapture.h"
#include "support/SimProbe.h"

namespace {

using namespace MainIds;

const std::string RequestTag = "<PacketType>Request</PacketType>";

class ScanAdaptersLab : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        link_ = probe::labVariable("LAB_WS_LINK");
        devices_ = probe::labAddresses();
        ASSERT_EQ(devices_.size(), 2u) << "needs lab/lab.sh --devices 2";
        sim_ = std::make_unique<probe::SimProcess>(
            std::vector<std::string>{"--addresses", devices_[0] + "," + devices_[1]});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        host.addresses = {NetworkOrder(198, 18, 0, 1)};
    }

    std::string link_;
    std::vector<std::string> devices_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(ScanAdaptersLab, ALinkWithLabelledAddressesIsScannedOnceAndListsItsDevices)
{
    const std::string label = link_ + ":0";
    struct Case {
        const char* name;
        // Gives the link its labelled address.
        std::function<::testing::AssertionResult(LabLinkAddresses&)> arrange;
        std::string only;  // --interface
    };
    const auto labelledSecond = [&](LabLinkAddresses& a) {
        return a.Add("198.18.200.1/16", label);
    };
    const auto labelledFirst = [&](LabLinkAddresses& a) {
        return a.Relabel("198.18.0.1/16", label);
    };
    const std::vector<Case> cases = {
        {"a labelled second address", labelledSecond, ""},
        {"a labelled first address", labelledFirst, ""},
        {"--interface names the label of a second address", labelledSecond, label},
        {"--interface names the label of the first address", labelledFirst, label},
        {"--interface names the link whose address is labelled", labelledFirst, link_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabLinkAddresses addresses(link_);
        ASSERT_TRUE(c.arrange(addresses));
        op.ClearRecords();
        Open(c.only);
        probe::PacketCapture capture(probe::labVariable("LAB_WS_NS"), link_);
        ASSERT_TRUE(capture.valid()) << capture.console();

        ASSERT_TRUE(ScanToTheEnd(*dlg));
        EXPECT_EQ(Text(ResultArea), "Scan Successful!");
        EXPECT_EQ(dlg->ListGetCount(DeviceList), 2);
        for (const std::string& device : devices_)
            EXPECT_GE(ListRowContaining(*dlg, DeviceList, "\t" + device + ":"), 0) << device;
        for (std::size_t i = 0; i < dlg->Devices().Count(); ++i)
            EXPECT_EQ(dlg->Devices().At(i)->Adapter, if_nametoindex(link_.c_str()));
        EXPECT_TRUE(op.MessageBoxes().empty());

        ProcessEventsFor(100);
        const auto requests = probe::containing(capture.stop(), RequestTag);
        EXPECT_EQ(requests.size(), 1u) << "one Request on the link";
        for (const probe::CapturedDatagram& request : requests) {
            EXPECT_EQ(request.payload, BuildRequest("VODevUdadud"));
            EXPECT_EQ(request.from, probe::labVariable("LAB_WS_ADDR"));
        }

        dlg->DestroyWindow();
        dlg.reset();
        ProcessPendingEvents();
    }
}

}  // namespace
