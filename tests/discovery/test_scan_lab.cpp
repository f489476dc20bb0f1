// The scan and the selection end to end in the lab: the real main window on
// the offscreen platform, the device simulator in the device namespace, and
// hand-made Responses sent from there.  What the list, the two status
// areas, the status log and the device record file show afterwards.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/StatusLogTexts.h"
#include "support/TempDir.h"
#include "support/SimProbe.h"
#include "support/ScanFakes.h"

namespace {

using namespace MainIds;

// One simulated device, as the test sets it up.
struct SimDevice {
    std::string address, name, serial, mac, firmware;
    std::vector<std::string> extra;  // further KEY=VALUE settings

    std::string Row() const
    {
        return "DoorLock\t" + address + ":10004\t" + mac + "\t" + serial + "\t" + name + "\t" +
               firmware + "\t";
    }
};

// Produces "--addresses" with all addresses joined by commas, then a "--set" pair for each
// setting, numbered from 1 by device. Each device gets its four fixed settings first and its extra
// ones after them. The second device's name gives "--set", "2:name=Server Room".
std::vector<std::string> SimArguments(const std::vector<SimDevice>& devices)
{
    std::string addresses;
    for (const SimDevice& device : devices)
        addresses += (addresses.empty() ? "" : ",") + device.address;
    std::vector<std::string> arguments = {"--addresses", addresses};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string n = std::to_string(i + 1) + ":";
        const SimDevice& d = devices[i];
        for (const std::string& setting :
             {"name=" + d.name, "serial=" + d.serial, "mac=" + d.mac, "firmware=" + d.firmware})
            arguments.insert(arguments.end(), {"--set", n + setting});
        for (const std::string& setting : d.extra)
            arguments.insert(arguments.end(), {"--set", n + setting});
    }
    return arguments;
}

// Gives the last count texts, or all of them when there are no more than count.
std::vector<std::string> Tail(const std::vector<std::string>& texts, std::size_t count)
{
    if (texts.size() <= count)
        return texts;
    return std::vector<std::string>(texts.end() - static_cast<std::ptrdiff_t>(count), texts.end());
}

// What one successful scan logs after "Initialized Ok!", in Friendly mode.
std::vector<std::string> ScanLog(int found)
{
    // The exact texts of one scan, compared whole, with found written into the "Found" line.
    return {"Scanning For Devices!",
            " ",
            "Scanning For Devices!",
            "Scanning For Devices!",
            "Entry!",
            "Discovery Socket Create Ok!",
            "Discovery Set Socket Option BROADCAST Ok!",
            "Discovery Set Socket Option RECEIVE TIMEOUT Ok!",
            "Sent Discovery Packet Ok!",
            "Kill Discover Thread!",
            "Found " + std::to_string(found) + " Devices!",
            "Scan Successful!",
            "Scan Complete!"};
}

// A UDP socket of the workstation namespace bound to a port, or -1.
int BindUdp(std::uint16_t port, int& error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // errno is saved before close, which could change it. The caller gets -1 and the bind's error.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

class ScanLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<OVDsUtilDlg>();
        ASSERT_TRUE(window->Create());
        // Every test starts from a window that has finished starting up.
        ASSERT_EQ(window->GetDlgItemText(StatusArea), "Initialized Ok!");
    }
    void TearDown() override
    {
        // The window is destroyed before pending events are processed, so no queued event finds a
        // live window after the test.
        if (window)
            window->DestroyWindow();
        window.reset();
        ProcessPendingEvents();
    }

    void StartSimulator(const std::vector<SimDevice>& devices)
    {
        simulator = std::make_unique<probe::SimProcess>(SimArguments(devices));
        ASSERT_TRUE(simulator->ready()) << simulator->console();
    }

    // Waits until the running scan has ended and the window has seen its
    // last report.
    void ScanAndWait()
    {
        // Waits at most 15 seconds, processing events meanwhile.
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScanEnded(); }, 15000));
    }
    bool ScanEnded()
    {
        // The scanner going idle alone is not enough: the window must also show "Scan Complete!",
        // the last text a scan reports.
        return !window->DeviceScanner().IsScanning() &&
               window->GetDlgItemText(StatusArea) == "Scan Complete!";
    }
    bool WaitForResultText(const std::string& text)
    {
        return ProcessEventsUntil([&] { return window->GetDlgItemText(ResultArea) == text; },
                                  5000);
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < window->ListGetCount(DeviceList); ++row)
            rows.push_back(window->ListGetText(DeviceList, row));
        return rows;
    }

    // Members are destroyed in reverse order, so the window and the simulator go before the
    // temporary folder does.
    TempWorkDir dir;
    ScriptedOperator person;
    std::unique_ptr<probe::SimProcess> simulator;
    std::unique_ptr<OVDsUtilDlg> window;
};

const SimDevice Lobby{"198.18.1.3", "Lobby", "RV2201001", "02:52:56:22:10:09", "2.07.3", {}};
// Only Server Room sets a command port; the other two keep the default 59999. The addresses are
// given out of order, so arrival order can be told apart from address order.
const SimDevice ServerRoom{"198.18.1.1", "Server Room", "RV2201002", "02:52:56:22:10:02", "2.07.4",
                           {"cmdport=50000"}};
const SimDevice LoadingDock{"198.18.1.2", "Loading Dock", "RV2201003", "02:52:56:22:10:05",
                            "2.08.0", {}};

TEST_F(ScanLabTest, ScanListsTheDevicesInArrivalOrderAndReportsInOrder)
{
    StartSimulator({Lobby, ServerRoom, LoadingDock});
    window->Click(Scan);
    ASSERT_TRUE(WaitForResultText("Sent Discovery Packet Ok!"));
    // A fourth device answers after the simulator's three.
    ASSERT_TRUE(simulator->waitForConsole("Response to", 5000, 3));
    ResponseText late;
    late.ipAddr = "198.18.1.4";
    late.macAddr = "02:52:56:22:10:01";
    late.serialNum = "RV2201004";
    late.devName = "Back Door";
    ASSERT_TRUE(probe::sendFromDeviceNamespace({late.Text()}));
    ScanAndWait();

    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          Lobby.Row(), ServerRoom.Row(), LoadingDock.Row(),
                          "DoorLock\t198.18.1.4:10004\t02:52:56:22:10:01\tRV2201004\tBack Door\t"
                          "1.1.3.1\t"}));
    // The list's cursor is on the last row, yet no device counts as selected.
    EXPECT_EQ(window->ListGetCurSel(DeviceList), 3);
    EXPECT_EQ(window->GetDlgItemText(ResultArea), "Scan Successful!");
    EXPECT_EQ(window->GetDlgItemText(StatusArea), "Scan Complete!");
    std::vector<std::string> expected = {"Initialized Ok!"};
    for (const std::string& text : ScanLog(4))
        expected.push_back(text);
    EXPECT_EQ(StatusLogTexts(), expected);
    for (int id : {Scan, Configure, Monitor})
        EXPECT_TRUE(window->IsDlgItemEnabled(id)) << id;
    EXPECT_FALSE(window->IsDlgItemEnabled(Manufacturing));
    // The scan selects no device by itself.
    EXPECT_EQ(window->State().SelectedDevice, DeviceRecord());
    EXPECT_TRUE(person.MessageBoxes().empty());
}

TEST_F(ScanLabTest, UnacceptableResponsesAreNotListed)
{
    // The second device repeats Lobby's MAC and the third answers with another product type. Both
    // must be dropped, along with five of the six hand-made Responses, leaving Lobby and the good
    // one.
    SimDevice sameMac = ServerRoom;
    sameMac.mac = Lobby.mac;
    SimDevice otherType = LoadingDock;
    otherType.extra = {"product-type=GateLock"};
    StartSimulator({Lobby, sameMac, otherType});

    window->Click(Scan);
    ASSERT_TRUE(WaitForResultText("Sent Discovery Packet Ok!"));
    ASSERT_TRUE(simulator->waitForConsole("Response to", 5000, 3));
    ResponseText crLf;
    crLf.macAddr = "02:52:56:22:10:21";
    crLf.lineEnd = "\r\n";
    ResponseText otherProduct;
    otherProduct.macAddr = "02:52:56:22:10:22";
    otherProduct.productName = "VODevOther";
    ResponseText noAddress;
    noAddress.macAddr = "02:52:56:22:10:23";
    noAddress.leaveOut = "IPAddr";
    ResponseText noSerial;
    noSerial.macAddr = "02:52:56:22:10:24";
    noSerial.leaveOut = "SerialNum";
    ResponseText handMadeDuplicate;
    handMadeDuplicate.macAddr = Lobby.mac;
    ResponseText good;
    good.macAddr = "02:52:56:22:10:25";
    good.ipAddr = "198.18.1.5";
    ASSERT_TRUE(probe::sendFromDeviceNamespace({crLf.Text(), otherProduct.Text(), noAddress.Text(),
                                         noSerial.Text(), handMadeDuplicate.Text(),
                                         good.Text()}));
    ScanAndWait();

    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Lobby.Row());
    EXPECT_NE(rows[1].find("02:52:56:22:10:25"), std::string::npos);
    EXPECT_EQ(Tail(StatusLogTexts(), 3),
              (std::vector<std::string>{"Found 2 Devices!", "Scan Successful!", "Scan Complete!"}));
}

TEST_F(ScanLabTest, WithTheDiscoveryPortTakenTheScanFails)
{
    int error = 0;
    // Holding the discovery port before the scan makes the scan fail at its bind, just after the
    // socket is created.
    const int taken = BindUdp(10004, error);
    ASSERT_GE(taken, 0) << error;

    window->Click(Scan);
    ScanAndWait();
    ::close(taken);
    ProcessPendingEvents();

    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(window->GetDlgItemText(ResultArea), "Scan Failure!");
    EXPECT_EQ(StatusLogTexts(),
              (std::vector<std::string>{"Initialized Ok!", "Scanning For Devices!", " ",
                                        "Scanning For Devices!", "Scanning For Devices!", "Entry!",
                                        "Discovery Socket Create Ok!",
                                        "Discovery Socket Bind Failed!", "Scan Failure!",
                                        "Scan Complete!"}));
    const std::vector<ScriptedOperator::Record> boxes = person.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Socket Bind Failed!");
    EXPECT_EQ(boxes[0].caption, "SOCKET ERROR");
    // One error box, and the buttons are enabled again after the failure.
    EXPECT_EQ(boxes[0].flags, Mb::IconError);
    EXPECT_EQ(boxes[0].ownerId, 102);
    for (int id : {Scan, Configure, Monitor})
        EXPECT_TRUE(window->IsDlgItemEnabled(id)) << id;
}

TEST_F(ScanLabTest, SelectingADeviceRecordsItOnceAndAnotherMacGetsASecondRecord)
{
    // The two devices share Lobby's serial but have different MACs.
    SimDevice sameSerial = ServerRoom;
    sameSerial.serial = Lobby.serial;
    StartSimulator({Lobby, sameSerial});
    window->Click(Scan);
    ScanAndWait();
    ASSERT_EQ(Rows().size(), 2u);

    window->SelectRow(DeviceList, 0);
    struct stat first {};
    ASSERT_EQ(::stat("OVDsDev.OVDS", &first), 0);
    // Selecting a device writes one record of 256 bytes, readable and writable by the owner only.
    EXPECT_EQ(first.st_size, 256);
    EXPECT_EQ(first.st_mode & 0777, 0600u);

    const std::string record = ReadWholeFile("OVDsDev.OVDS");
    // Each field starts at a fixed offset and the rest of the record is zero bytes. The name
    // starts at 0, serial at 21, MAC at 31, DHCP at 49, IP at 58, port at 74, mask at 80, gateway
    // at 96, firmware at 112, product at 123, type at 140, vendor at 157 and encryption at 174.
    std::string expected(256, '\0');
    auto put = [&](std::size_t offset, const std::string& text) {
        expected.replace(offset, text.size(), text);
    };
    put(0, Lobby.name);
    put(21, Lobby.serial);
    put(31, Lobby.mac);
    put(49, "Disable");
    put(58, Lobby.address);
    put(74, "59999");
    put(80, "255.255.0.0");
    put(96, "198.18.0.254");
    put(112, Lobby.firmware);
    put(123, "VODevUdadud");
    put(140, "DoorLock");
    put(157, "Ostravell");
    put(174, "off");
    EXPECT_EQ(record, expected);

    const DeviceRecord& selected = window->State().SelectedDevice;
    EXPECT_EQ(selected.MacAddr, Lobby.mac);
    EXPECT_EQ(selected.Key, "");
    EXPECT_EQ(window->State().SelectedCmdPort, 59999);
    EXPECT_EQ(window->GetDeviceKind(), '1');

    // Selecting it again finds the record and writes nothing.
    window->SelectRow(DeviceList, 1);
    // Selecting the second device appends its own 256-byte record after Lobby's, and selecting
    // Lobby again leaves the first record as it was.
    window->SelectRow(DeviceList, 0);
    struct stat again {};
    ASSERT_EQ(::stat("OVDsDev.OVDS", &again), 0);
    EXPECT_EQ(again.st_size, 512);
    const std::string both = ReadWholeFile("OVDsDev.OVDS");
    EXPECT_EQ(both.substr(0, 256), record);
    EXPECT_EQ(std::string(both.c_str() + 256 + 21), Lobby.serial);
    EXPECT_EQ(std::string(both.c_str() + 256 + 31), sameSerial.mac);
    window->SelectRow(DeviceList, 1);
    struct stat third {};
    ASSERT_EQ(::stat("OVDsDev.OVDS", &third), 0);
    EXPECT_EQ(third.st_size, 512);
    // An unchanged modification time shows that selecting a device already recorded writes
    // nothing. The port 50000 comes from Server Room's own setting.
    EXPECT_EQ(third.st_mtim.tv_sec, again.st_mtim.tv_sec);
    EXPECT_EQ(third.st_mtim.tv_nsec, again.st_mtim.tv_nsec);
    EXPECT_EQ(window->State().SelectedCmdPort, 50000);
}

TEST_F(ScanLabTest, ACommandPortBeyond16BitsOpensTheCommandSocketOnItsLow16Bits)
{
    window->Click(Scan);
    ASSERT_TRUE(WaitForResultText("Sent Discovery Packet Ok!"));
    ResponseText wide;
    // No simulator runs here; the only device is this hand-made Response with a port of 70000.
    wide.cmdPort = "70000";
    ASSERT_TRUE(probe::sendFromDeviceNamespace({wide.Text()}));
    ScanAndWait();
    ASSERT_EQ(Rows().size(), 1u);

    window->SelectRow(DeviceList, 0);
    EXPECT_EQ(window->State().SelectedDevice.CMDPort, "70000");
    // The record keeps "70000" as text, while the socket gets 70000 - 65536 = 4464.
    EXPECT_EQ(window->State().SelectedCmdPort, 4464);
    // A device recorded just now: the search of the file ended at its end.
    EXPECT_EQ(Tail(StatusLogTexts(), 2),
              (std::vector<std::string>{"Device Is DoorLock!", "Invalid Read Length!"}));
    EXPECT_TRUE(person.MessageBoxes().empty());
    // The command socket holds the port.
    int error = 0;
    // Binding 4464 must fail with EADDRINUSE because the command socket already holds the port;
    // the close runs only if the bind unexpectedly succeeds.
    const int probe = BindUdp(4464, error);
    EXPECT_EQ(probe, -1);
    EXPECT_EQ(error, EADDRINUSE);
    if (probe >= 0)
        ::close(probe);
}

TEST_F(ScanLabTest, VerboseSelectsTheListedDeviceAndEnablesManufacturing)
{
    StartSimulator({Lobby, LoadingDock});
    window->Click(Scan);
    ScanAndWait();

    // Verbose takes the device under the list's cursor, here the last one listed, Loading Dock. It
    // also writes the record file.
    window->OnCommand(MenuVerbose);
    EXPECT_EQ(window->State().SelectedDevice.MacAddr, LoadingDock.mac);
    EXPECT_TRUE(window->IsDlgItemEnabled(Manufacturing));
    EXPECT_TRUE(std::filesystem::exists("OVDsDev.OVDS"));
    window->OnCommand(MenuFriendly);
    EXPECT_FALSE(window->IsDlgItemEnabled(Manufacturing));
}

TEST_F(ScanLabTest, AScanRequestDuringAScanScansAgainAfterIt)
{
    StartSimulator({Lobby, ServerRoom});
    window->Click(Scan);
    ASSERT_TRUE(WaitForResultText("Sent Discovery Packet Ok!"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Devices().Count() == 2; }, 5000));
    window->OnCommand(MenuScan);  // the menu item stays enabled during a scan
    // The scan request during a scan neither clears the list nor starts at once; it is only marked
    // as pending.
    EXPECT_EQ(window->Devices().Count(), 2u);
    EXPECT_TRUE(window->DeviceScanner().IsRescanPending());

    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const std::vector<std::string> log = StatusLogTexts();
            return std::count(log.begin(), log.end(), "Scan Complete!") == 2 &&
                   !window->DeviceScanner().IsScanning();
        },
        15000));
    ProcessPendingEvents();
    // The second scan rebuilds the list rather than adding to it, and the log holds two full scans
    // one after the other.
    EXPECT_EQ(Rows(), (std::vector<std::string>{Lobby.Row(), ServerRoom.Row()}));
    std::vector<std::string> expected = {"Initialized Ok!"};
    for (int scan = 0; scan < 2; ++scan)
        for (const std::string& text : ScanLog(2))
            expected.push_back(text);
    EXPECT_EQ(StatusLogTexts(), expected);
}

TEST_F(ScanLabTest, ClosingTheWindowDuringAScanWaitsForTheScanThread)
{
    StartSimulator({Lobby});
    window->Click(Scan);
    ASSERT_TRUE(WaitForResultText("Sent Discovery Packet Ok!"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Devices().Count() == 1; }, 5000));

    // DestroyWindow returns only once the scan thread has stopped, the device list has been
    // emptied and "Scan Complete!" has been logged.
    window->DestroyWindow();
    EXPECT_FALSE(window->DeviceScanner().IsScanning());
    EXPECT_EQ(window->Devices().Count(), 0u);
    EXPECT_EQ(Tail(StatusLogTexts(), 1), std::vector<std::string>{"Scan Complete!"});
    window.reset();
    // Whatever the scan thread had queued for the window finds it gone.
    ProcessEventsFor(50);
}

}  // namespace
