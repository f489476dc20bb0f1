// A scan of a crowded segment in the lab: 500 simulated devices answer the
// Request within the same few milliseconds, and the main window lists every
// one of them, once, although the scan now ends about a second after the
// last new device.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/MainWindowTemplate.h"
#include "support/MainWindowFixture.h"
#include "support/SimProbe.h"

namespace {

using namespace MainIds;

class ScanScaleLab : public MainWindowTest {};

TEST_F(ScanScaleLab, FiveHundredAnsweringDevicesAreAllListed)
{
    ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh";
    const std::vector<std::string> addresses = probe::labAddresses();
    ASSERT_EQ(addresses.size(), 500u);
    probe::SimProcess sim({"--count", "500", "--quiet"});
    ASSERT_TRUE(sim.ready()) << sim.console();

    OVDsUtilDlg& window = Open();
    window.Click(Scan);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !window.DeviceScanner().IsScanning() && Text(StatusArea) == "Scan Complete!"; },
        30000))
        << "the scan did not end within 30 s";
    EXPECT_EQ(Text(ResultArea), "Scan Successful!");

    // Every device exactly once, on its own address.
    std::map<std::string, int> rowsOf;
    ASSERT_EQ(window.ListGetCount(DeviceList), 500);
    for (int row = 0; row < window.ListGetCount(DeviceList); ++row) {
        const std::string text = window.ListGetText(DeviceList, row);
        const std::size_t from = text.find('\t') + 1;
        ++rowsOf[text.substr(from, text.find(':', from) - from)];
    }
    for (const std::string& address : addresses)
        EXPECT_EQ(rowsOf[address], 1) << address;
    EXPECT_EQ(window.Devices().Count(), 500u);
}

}  // namespace
