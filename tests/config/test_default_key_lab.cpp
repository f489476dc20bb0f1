// Configuring the encrypting device of the demo lab ("Server Room") in the
// lab, with the real main window on the offscreen platform and the scripted
// operator: straight after a scan, with no key in the device's record, the
// command channel speaks under the deployment's default device key; without
// a default key file the operator is told and nothing goes to the device; a
// record that holds a key is used before the default key.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "config/ConfigDlg.h"
#include "discovery/DeviceFile.h"
#include "platform/UiThread.h"
#include "support/KeyFileWriter.h"
#include "support/MainWindowScan.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

namespace Cfg = ConfigIds;

// The second device of the simulator's default lab, with its own key; the
// demo run supplies this key as the default device key.
const std::string ServerMac = "02:52:56:22:10:02";
const std::string ServerSerial = "RV2201002";
const std::string ServerKey = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083";
constexpr std::uint16_t CommandPort = 59999;

// The simulator's console lines about command datagrams from the address
// (its discovery Responses to the address left out).
std::vector<std::string> CommandLinesFrom(const std::string& console, const std::string& address)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < console.size()) {
        std::size_t end = console.find('\n', start);
        if (end == std::string::npos)
            end = console.size();
        const std::string line = console.substr(start, end - start);
        if (line.find(address + ":") != std::string::npos
            && line.find("Response to") == std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

class DefaultKeyLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << "runs in the lab";
        addresses_ = probe::labAddresses();
        ASSERT_GE(addresses_.size(), 3u);
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--default-lab", "--grace", "300", "--restart-delay", "400", "--seed", "15"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }
    void TearDown() override
    {
        if (window_)
            window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
        sim_.reset();
    }

    void OpenWindow()
    {
        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
        window_->Show();
    }

    void WaitForScanEnd() { ASSERT_TRUE(::WaitForScanEnd(*window_)); }

    // Scans, then selects the Server Room's row as a person clicks it.
    void ScanAndSelectServerRoom()
    {
        ASSERT_TRUE(ScanAndSelectRow(*window_, ServerMac));
        ASSERT_EQ(window_->State().SelectedDevice.MacAddr, ServerMac);
        ASSERT_EQ(window_->State().SelectedDevice.Encryption, "256");
    }

    // Presses Configure; the operator renames the device and presses OK,
    // leaving the key box as it is shown.
    void ConfigureRename(const std::string& name)
    {
        person_.OnModal(Cfg::Resource, [name](Dialog& d) {
            d.TypeText(Cfg::DevName, name);
            d.Click(Id::Ok);
        });
        window_->Click(MainIds::Configure);
    }

    bool WaitForBox(const std::string& caption, int milliseconds)
    {
        return ProcessEventsUntil([&] { return !Boxes(caption).empty(); }, milliseconds);
    }
    std::vector<ScriptedOperator::Record> Boxes(const std::string& caption) const
    {
        std::vector<ScriptedOperator::Record> boxes;
        for (const auto& box : person_.MessageBoxes())
            if (box.caption == caption)
                boxes.push_back(box);
        return boxes;
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (const auto& box : person_.MessageBoxes())
            captions.push_back(box.caption);
        return captions;
    }

    static std::string StatusLog() { return ReadWholeFile("OVDs.Log"); }

    TempWorkDir dir_;
    ScriptedOperator person_;
    std::vector<std::string> addresses_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
};

TEST_F(DefaultKeyLabTest, TheEncryptingDeviceIsConfiguredStraightAfterAScanUnderTheDefaultKey)
{
    WriteDefaultKeyFile(ServerKey + "\n");
    OpenWindow();
    ScanAndSelectServerRoom();
    ASSERT_TRUE(window_->State().SelectedDevice.Key.empty()) << "no key known yet";

    ConfigureRename("Server Hall");
    ASSERT_TRUE(WaitForBox("CONFIGURATION UPDATED!", 15000)) << testing::PrintToString(Captions());
    EXPECT_EQ(Captions(), std::vector<std::string>{"CONFIGURATION UPDATED!"});
    EXPECT_EQ(sim_->state("2").at("name"), "Server Hall");
    // The status exchanges and the new name went out and were answered.
    EXPECT_NE(StatusLog().find("|setname|Server Hall"), std::string::npos);
    EXPECT_EQ(StatusLog().find(ServerKey), std::string::npos) << "the key is never logged";
    EXPECT_EQ(sim_->console().find("wrong key"), std::string::npos) << sim_->console();
    WaitForScanEnd();
}

TEST_F(DefaultKeyLabTest, WithoutADefaultKeyFileTheOperatorIsToldAndNothingGoesToTheDevice)
{
    OpenWindow();
    ScanAndSelectServerRoom();

    // The operator leaves the dialog at once; the status request queued for
    // it is still to go out.
    person_.OnModal(Cfg::Resource, [](Dialog& d) { d.Click(Id::Cancel); });
    window_->Click(MainIds::Configure);
    ASSERT_TRUE(WaitForBox("DEFAULT DEVICE KEY MISSING!", 5000))
        << testing::PrintToString(Captions());
    // The request then ends as after a failed send: its wait runs out.
    ASSERT_TRUE(WaitForBox("STATUS RESPONSE FAILED!", 5000)) << testing::PrintToString(Captions());
    EXPECT_EQ(Boxes("DEFAULT DEVICE KEY MISSING!").at(0).text,
              "Default Device Key File OVDsDefault.Key Missing!");
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"DEFAULT DEVICE KEY MISSING!", "STATUS RESPONSE FAILED!"}));
    EXPECT_FALSE(window_->Commands().Queue().HasCommand());
    EXPECT_TRUE(window_->State().SelectedDevice.Key.empty());
    WaitForScanEnd();

    const std::string log = StatusLog();
    EXPECT_NE(log.find("Default Device Key File OVDsDefault.Key Missing!"), std::string::npos);
    EXPECT_EQ(log.find("SentTo:"), std::string::npos) << log;

    // A status exchange of the test's own with the device: once it is
    // answered, the device has taken in everything sent to it before.
    const char* workstation = std::getenv("LAB_WS_ADDR");
    ASSERT_NE(workstation, nullptr);
    probe::UdpProbe socket(workstation, 0);
    ASSERT_TRUE(socket.valid());
    probe::CommandClient client(socket, addresses_[1], CommandPort, "Server Room",
                                probe::keyFromHex(ServerKey));
    ASSERT_NE(client.status(), "");
    std::vector<std::string> lines;
    EXPECT_TRUE(probe::waitUntil(
        [&] {
            lines = CommandLinesFrom(sim_->console(), workstation);
            return !lines.empty();
        },
        5000))
        << "the simulator reports the test's own request";
    // That request is the only command datagram the device saw.
    ASSERT_EQ(lines.size(), 1u) << sim_->console();
    EXPECT_EQ(lines[0].find(std::string(workstation) + ":" + std::to_string(CommandPort) + " "),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 7), " status") << lines[0];
}

TEST_F(DefaultKeyLabTest, ARecordThatHoldsAKeyIsUsedBeforeTheDefaultKey)
{
    // The default key is not the device's; its record holds the right one.
    WriteDefaultKeyFile(TestDefaultKey);
    {
        RecordingReporter reporter;
        DeviceFile file(reporter);
        DeviceRecord device;
        device.SerialNum = ServerSerial;
        device.MacAddr = ServerMac;
        device.Encryption = "256";
        device.Key = ServerKey;
        ASSERT_EQ(file.DeviceFileLookup(device), 0);
        ASSERT_EQ(file.Record().Key(), ServerKey);
    }
    OpenWindow();
    ScanAndSelectServerRoom();
    ASSERT_EQ(window_->State().SelectedDevice.Key, ServerKey);

    ConfigureRename("Server Hall");
    ASSERT_TRUE(WaitForBox("CONFIGURATION UPDATED!", 15000)) << testing::PrintToString(Captions());
    EXPECT_EQ(Captions(), std::vector<std::string>{"CONFIGURATION UPDATED!"});
    EXPECT_EQ(sim_->state("2").at("name"), "Server Hall");
    EXPECT_EQ(sim_->state("2").at("key"), ServerKey);
    WaitForScanEnd();
}

}  // namespace
