// Configuration end to end in the lab: the real main window on the
// offscreen platform scans the simulated devices, the operator (scripted)
// selects one, presses Configure and fills the real configuration dialog
// through its widgets.  The Change packet is read byte for byte as the
// devices receive it, the set-commands go out over the command channel in
// their order, the operator is told the device reboots, and a later scan
// finds the device with its new settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "config/ConfigDlg.h"
#include "core/MessageMode.h"
#include "platform/UiThread.h"
#include "support/MainWindowScan.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/StatusLogTexts.h"
#include "support/TempDir.h"

namespace {

using namespace MainIds;
namespace Cfg = ConfigIds;

// A socket of the device namespace on 0.0.0.0:10004 beside the simulator's
// own: it receives every discovery broadcast exactly as the devices do.
class DeviceSideListener {
public:
    DeviceSideListener() : socket_("0.0.0.0", 10004, false, probe::Side::Device) {}
    bool IsOpen() const { return socket_.valid(); }

    // The Change packets received so far (other discovery packets are
    // passed over).
    std::vector<std::string> Changes()
    {
        std::vector<std::string> changes;
        while (const std::optional<probe::Datagram> datagram = socket_.receive(200)) {
            const std::string packet = datagram->text();
            if (packet.rfind("<XML><PacketType>Change</PacketType>", 0) == 0)
                changes.push_back(packet);
        }
        return changes;
    }

private:
    probe::UdpProbe socket_;
};

// The devices of the lab: the first plain, the second encrypting.
struct LabDevice {
    std::string address, name, serial, mac;
};
const LabDevice Lobby{"", "Lobby", "RV2201001", "02:52:56:22:10:01"};
const LabDevice Server{"", "Server Room", "RV2201002", "02:52:56:22:10:02"};
const std::string ServerKey = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083";
const std::string NewKey = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The command words sent to the device, in order, from the status log's
// "SentTo:" lines.
std::vector<std::string> SentCommandWords()
{
    std::vector<std::string> words;
    for (const std::string& text : StatusLogTexts()) {
        // In Verbose mode the line starts with the sender's tag.
        if (text.find("SentTo:") == std::string::npos)
            continue;
        std::string line = text.substr(text.find('=') + 1);
        const std::size_t first = line.find('|');
        const std::size_t second = line.find('|', first + 1);
        const std::size_t third = line.find('|', second + 1);
        words.push_back(line.substr(second + 1, third == std::string::npos ? third
                                                                            : third - second - 1));
    }
    return words;
}

class ConfigLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::string> addresses = probe::labAddresses();
        ASSERT_GE(addresses.size(), 2u);
        lobby_ = Lobby;
        lobby_.address = addresses[0];
        server_ = Server;
        server_.address = addresses[1];
        std::vector<std::string> arguments = {"--addresses", lobby_.address + "," + server_.address,
                                              "--grace", "300", "--restart-delay", "400",
                                              "--seed", "6"};
        for (const auto& [n, d] : {std::pair{"1:", lobby_}, std::pair{"2:", server_}}) {
            for (const std::string& setting :
                 {"name=" + d.name, "serial=" + d.serial, "mac=" + d.mac,
                  std::string("subnet-mask=255.255.0.0"), std::string("gateway=198.18.0.254")})
                arguments.insert(arguments.end(), {"--set", n + setting});
        }
        arguments.insert(arguments.end(), {"--set", "2:encryption=256", "--set", "2:key=" + ServerKey});
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready());

        window_ = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window_->Create());
        window_->Show();
    }
    void TearDown() override
    {
        if (window_)
            window_->DestroyWindow();
        window_.reset();
        ProcessPendingEvents();
        sim_.reset();
    }

    // Scans and waits for its end; the rows afterwards.
    std::vector<std::string> Scan()
    {
        EXPECT_TRUE(ScanToTheEnd(*window_));
        return Rows();
    }
    void WaitForScanEnd() { EXPECT_TRUE(::WaitForScanEnd(*window_)); }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < window_->ListGetCount(DeviceList); ++row)
            rows.push_back(window_->ListGetText(DeviceList, row));
        return rows;
    }

    // Scans, then selects the device's row as a person clicks it.
    void ScanAndSelect(const LabDevice& device)
    {
        ASSERT_TRUE(ScanAndSelectRow(*window_, device.mac));
        ASSERT_EQ(window_->State().SelectedDevice.MacAddr, device.mac);
    }

    // Presses Configure; `edits` fills the dialog, then OK is pressed.
    void PressConfigure(std::function<void(Dialog&)> edits)
    {
        person_.OnModal(Cfg::Resource, [edits](Dialog& d) {
            edits(d);
            d.Click(Id::Ok);
        });
        window_->Click(MainIds::Configure);
    }

    bool WaitForBox(const std::string& caption, int milliseconds)
    {
        return ProcessEventsUntil(
            [&] {
                for (const auto& box : person_.MessageBoxes())
                    if (box.caption == caption)
                        return true;
                return false;
            },
            milliseconds);
    }

    // Scans until a row with the text shows up (the device restarts first).
    bool ScanUntilListed(const std::string& text)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            for (const std::string& row : Scan())
                if (row.find(text) != std::string::npos)
                    return true;
        }
        return false;
    }

    TempWorkDir dir_;
    ScriptedOperator person_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::unique_ptr<OVDsUtilDlg> window_;
    LabDevice lobby_, server_;
};

TEST_F(ConfigLabTest, RenamingSendsTheChangeAndTheNameAndTheDeviceComesBackRenamed)
{
    ScanAndSelect(lobby_);
    DeviceSideListener listener;
    ASSERT_TRUE(listener.IsOpen());

    PressConfigure([](Dialog& d) { d.TypeText(Cfg::DevName, "Front Door"); });
    EXPECT_EQ(listener.Changes(),
              std::vector<std::string>{
                  "<XML><PacketType>Change</PacketType>\n"
                  "<ProductName>VODevUdadud</ProductName>\n"
                  "<DevName>Front Door</DevName>\n"
                  "<ProductType>DoorLock</ProductType>\n"
                  "<SerialNum>RV2201001</SerialNum>\n"
                  "<MacAddr>02:52:56:22:10:01</MacAddr>\n"
                  "<IPAddr>" + lobby_.address + "</IPAddr>\n"
                  "<SubnetMask>255.255.0.0</SubnetMask>\n"
                  "<Gateway>198.18.0.254</Gateway>\n"
                  "<DHCP>Disable</DHCP>\n"
                  "<CMDPort>59999</CMDPort>\n"
                  "<Encryption>off</Encryption>\n"
                  "<Key></Key>\n"
                  "</XML>\n"});

    ASSERT_TRUE(WaitForBox("CONFIGURATION UPDATED!", 15000));
    // Kind 1 is a status request alone; kind 3 is a status request and the name.
    EXPECT_EQ(SentCommandWords(), (std::vector<std::string>{"status", "status", "setname"}));
    const auto boxes = person_.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Device ReBoot, allow several seconds for connection!");
    EXPECT_EQ(boxes[0].flags, Mb::IconInformation);
    EXPECT_EQ(window_->State().ConfigApplyPending, 0);

    EXPECT_TRUE(ScanUntilListed("\tFront Door\t"));
    EXPECT_EQ(sim_->state("1").at("name"), "Front Door");
}

TEST_F(ConfigLabTest, SerialEncryptionAndGatewayGoOutInTheirOrderAndTheKeySwitches)
{
    window_->OnMessageVerbose();
    ScanAndSelect(lobby_);
    DeviceSideListener listener;
    ASSERT_TRUE(listener.IsOpen());

    PressConfigure([](Dialog& d) {
        d.TypeText(Cfg::SerialNum, "RV2209999");
        d.SelectItem(Cfg::Encryption, 1);
        d.TypeText(Cfg::Key, NewKey);
        d.TypeText(Cfg::Gateway, "198.18.0.1");
    });
    const std::vector<std::string> changes = listener.Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0],
              "<XML><PacketType>Change</PacketType>\n"
              "<ProductName>VODevUdadud</ProductName>\n"
              "<DevName>Lobby</DevName>\n"
              "<ProductType>DoorLock</ProductType>\n"
              "<SerialNum>RV2209999</SerialNum>\n"
              "<MacAddr>02:52:56:22:10:01</MacAddr>\n"
              "<IPAddr>" + lobby_.address + "</IPAddr>\n"
              "<SubnetMask>255.255.0.0</SubnetMask>\n"
              "<Gateway>198.18.0.1</Gateway>\n"
              "<DHCP>Disable</DHCP>\n"
              "<CMDPort>59999</CMDPort>\n"
              "<Encryption>256</Encryption>\n"
              "<Key>" + NewKey + "</Key>\n"
              "</XML>\n");

    ASSERT_TRUE(WaitForBox("CONFIGURATION UPDATED!", 15000));
    EXPECT_EQ(SentCommandWords(), (std::vector<std::string>{"status", "status", "SN", "status",
                                                            "encryption", "status", "DHCP"}));
    // The device took the new key, and the device's record holds it.
    const auto device = sim_->state("1");
    EXPECT_EQ(device.at("encryption"), "256");
    EXPECT_EQ(device.at("key"), NewKey);
    EXPECT_EQ(window_->State().SelectedDevice.Encryption, "256");
    EXPECT_EQ(window_->State().SelectedDevice.Key, NewKey);
    const std::string file = ReadWholeFile("OVDsDev.OVDS");
    ASSERT_GE(file.size(), 256u);
    bool found = false;
    for (std::size_t at = 0; at + 256 <= file.size(); at += 256) {
        if (std::string(file.c_str() + at + 31) != lobby_.mac)
            continue;
        found = true;
        EXPECT_EQ(std::string(file.c_str() + at + 174), "256");
        EXPECT_EQ(std::string(file.c_str() + at + 178), NewKey);
    }
    EXPECT_TRUE(found);
    // The key never reaches the status log in the clear.
    EXPECT_EQ(ReadWholeFile("OVDs.Log").find(NewKey), std::string::npos);

    EXPECT_TRUE(ScanUntilListed("\tRV2209999\t"));
    EXPECT_EQ(sim_->state("1").at("serial"), "RV2209999");
}

TEST_F(ConfigLabTest, ConfigureWithoutADeviceListedScansAgain)
{
    // A scan that finds nothing leaves Configure enabled and no row selected.
    sim_.reset();
    ASSERT_TRUE(Scan().empty());
    sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{"--count", "2"});
    ASSERT_TRUE(sim_->ready());

    PressConfigure([](Dialog&) { ADD_FAILURE() << "no dialog expected"; });
    ASSERT_TRUE(WaitForBox("SELECT A DEVICE!", 2000));
    EXPECT_EQ(person_.MessageBoxes().at(0).text, "NO Device Selected!");
    WaitForScanEnd();
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_FALSE(window_->Commands().Queue().HasCommand());
    EXPECT_TRUE(person_.ModalDialogs().empty());
}

TEST_F(ConfigLabTest, CancellingLeavesTheStatusCheckToFinishSilently)
{
    ScanAndSelect(lobby_);
    DeviceSideListener listener;
    ASSERT_TRUE(listener.IsOpen());
    person_.OnModal(Cfg::Resource, [](Dialog& d) {
        d.TypeText(Cfg::DevName, "Front Door");
        d.Click(Id::Cancel);
    });
    window_->Click(MainIds::Configure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window_->Commands().Queue().HasCommand(); }, 5000));
    ProcessEventsFor(300);
    EXPECT_EQ(SentCommandWords(), std::vector<std::string>{"status"});
    EXPECT_TRUE(person_.MessageBoxes().empty());
    EXPECT_TRUE(listener.Changes().empty());
    EXPECT_EQ(sim_->state("1").at("name"), "Lobby");
}

}  // namespace
