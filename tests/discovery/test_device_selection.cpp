// Selecting a device of the list: what is copied into the selected device,
// the key taken from the device record file, the command port, the command
// socket opened on it and the reports when that fails, the rows that select
// nothing, and the held device that no row replaces.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/MainState.h"
#include "discovery/DeviceFile.h"
#include "discovery/DeviceSelection.h"
#include "discovery/DeviceTable.h"
#include "discovery/Packets.h"
#include "support/RecordingCommandSocket.h"
#include "support/TempDir.h"
#include "support/ScanFakes.h"

namespace {

using Kind = ReportCall::Kind;
// The value CurSelDev returns when no device is selected; 0 is success.
constexpr std::uint16_t Failure = 0xFFFF;
// The tag that each selection report starts with.
const char* const SelectTag = "<OVDsUtilDlg::CurSelDev()> ";

// Builds a device the way a scan does, by running a Response text through ParseResponse.
// EXPECT_TRUE flags a text the parser rejected.
DeviceRecord Scanned(const std::string& mac, const std::string& cmdPort = "59999")
{
    ResponseText text;
    text.macAddr = mac;
    text.cmdPort = cmdPort;
    text.vendorName = "Maker";
    text.encryption = "Enable";
    ParsedResponse parsed = ParseResponse(text.Text());
    EXPECT_TRUE(parsed.accepted);
    return parsed.record;
}

// deviceFile is given no path, so it uses the file in the working directory, and the tests check
// that file by its bare name. selection is declared last because it is built from references to
// the members above it.
class DeviceSelectionTest : public ::testing::Test {
protected:
    // Lists the table's devices the way a scan leaves them.
    void List()
    {
        // Rebuilds the list rows from the table in order, so row n shows the table's device n by
        // its MAC.
        window.list.ResetContent();
        DeviceTable::Reader reader(table);
        while (auto device = reader.Next())
            window.list.Write(1, "%s", device->MacAddr.c_str());
    }
    void Select(int row) { window.ListSetCurSel(DeviceListWindow::ListId, row); }

    TempWorkDir dir;
    DeviceListWindow window;
    DeviceTable table;
    MainState state;
    RecordingReporter reporter;
    DeviceFile deviceFile{reporter};
    RecordingCommandSocket commandSocket;
    DeviceSelection selection{reporter, window.list, table, state, deviceFile, commandSocket};
};

TEST_F(DeviceSelectionTest, NoRowSelectedSelectsNothing)
{
    table.Append(Scanned("00:1a:2b:00:00:01"));
    List();
    Select(-1);
    // row and rows start at 7 to show they are overwritten: row becomes -1 and rows the 1 listed
    // device.
    int row = 7, rows = 7;
    DeviceRecord device;
    EXPECT_EQ(selection.CurSelDev(row, rows, device), Failure);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(reporter.Count(), 0u);
    EXPECT_TRUE(commandSocket.calls.empty());
    EXPECT_FALSE(std::filesystem::exists("OVDsDev.OVDS"));
}

TEST_F(DeviceSelectionTest, ARowCopiesTheDeviceTakesItsStoredKeyAndOpensItsCommandPort)
{
    table.Append(Scanned("00:1a:2b:00:00:01"));
    table.Append(Scanned("00:1a:2b:00:00:02", "50000"));
    List();
    // The device was recorded before, with a key.
    DeviceRecord stored = Scanned("00:1a:2b:00:00:02", "50000");
    stored.Key = std::string(64, 'a');
    ASSERT_EQ(deviceFile.DeviceFileLookup(stored), 0);
    reporter.Clear();
    // These two fields are set beforehand to show that selection does not copy PacketType or
    // VendorName into SelectedDevice, while the returned device carries every field.
    state.SelectedDevice.PacketType = "kept";
    state.SelectedDevice.VendorName = "kept too";

    Select(1);
    int row = -1, rows = 0;
    DeviceRecord device;
    EXPECT_EQ(selection.CurSelDev(row, rows, device), 0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(rows, 2);

    DeviceRecord expected = Scanned("00:1a:2b:00:00:02", "50000");
    expected.Key = std::string(64, 'a');
    EXPECT_EQ(device, expected);
    DeviceRecord selected = expected;
    selected.PacketType = "kept";
    selected.VendorName = "kept too";
    EXPECT_EQ(state.SelectedDevice, selected);
    EXPECT_EQ(state.SelectedCmdPort, 50000);
    EXPECT_EQ(state.DeviceKind, '1');
    EXPECT_EQ(selection.GetDeviceKind(), '1');
    // The command socket is closed before it is opened on the selected device's port.
    EXPECT_EQ(commandSocket.calls, (std::vector<std::string>{"close", "open 50000"}));
    EXPECT_EQ(reporter.Calls(),
              std::vector<ReportCall>{ReportCall::Status(SelectTag, "Device Is DoorLock!")});
}

TEST_F(DeviceSelectionTest, ADeviceNotRecordedYetIsAddedToTheFileWithAnEmptyKey)
{
    DeviceRecord scanned = Scanned("00:1a:2b:00:00:01");
    // A key that came in the scan is replaced by the key in the record file. For a device not yet
    // recorded, that key is empty.
    scanned.Key = "a key that came in the Response";
    table.Append(scanned);
    List();
    Select(0);
    // The key of the device selected earlier is overwritten, not kept.
    state.SelectedDevice.Key = "key of the device selected before";

    EXPECT_EQ(selection.CurSelDev(), 0);
    EXPECT_EQ(state.SelectedDevice.Key, "");
    EXPECT_EQ(std::filesystem::file_size("OVDsDev.OVDS"), 256u);
    struct stat info {};
    ASSERT_EQ(::stat("OVDsDev.OVDS", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(deviceFile.Record().Text(DeviceFileField::MacAddr), "00:1a:2b:00:00:01");
    EXPECT_EQ(deviceFile.Record().Key(), "");
    // The search ended at the end of the file before the record was added.
    EXPECT_EQ(reporter.StatusTexts(),
              (std::vector<std::string>{"Device Is DoorLock!", "Invalid Read Length!"}));
}

// A CMDPort text paired with the port it must produce.
struct PortCase {
    const char* cmdPort;
    std::uint16_t port;
};

class DeviceSelectionPort : public DeviceSelectionTest,
                            public ::testing::WithParamInterface<PortCase> {};

// Only leading digits count, and the value keeps its low 16 bits. For example, "70000" gives 70000
// − 65536 = 4464, "65536" gives 0, "10004x" stops at x and gives 10004, and "" or "port" give 0.
TEST_P(DeviceSelectionPort, TheCommandPortIsTheLow16BitsOfItsLeadingDigits)
{
    table.Append(Scanned("00:1a:2b:00:00:01", GetParam().cmdPort));
    List();
    Select(0);
    EXPECT_EQ(selection.CurSelDev(), 0);
    EXPECT_EQ(state.SelectedCmdPort, GetParam().port);
    EXPECT_EQ(commandSocket.calls,
              (std::vector<std::string>{"close", "open " + std::to_string(GetParam().port)}));
}

INSTANTIATE_TEST_SUITE_P(Ports, DeviceSelectionPort,
                         ::testing::Values(PortCase{"59999", 59999}, PortCase{"70000", 4464},
                                           PortCase{"65536", 0}, PortCase{"10004x", 10004},
                                           PortCase{"", 0}, PortCase{"port", 0}));

TEST_F(DeviceSelectionTest, ACommandSocketThatCannotBeMadeIsReportedAndTheDeviceStaysSelected)
{
    table.Append(Scanned("00:1a:2b:00:00:01"));
    List();
    Select(0);
    // Makes the socket's create fail with this code, which then appears in both reports.
    commandSocket.failWith = 10048;

    // The socket failure does not undo the selection: CurSelDev still returns 0, and the device
    // stays selected.
    EXPECT_EQ(selection.CurSelDev(), 0);
    EXPECT_EQ(state.SelectedDevice.MacAddr, "00:1a:2b:00:00:01");
    const std::vector<ReportCall> calls = reporter.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2],
              ReportCall::Status(SelectTag, "Command UDP Socket Create() FAILED=0x10048!"));
    EXPECT_EQ(calls.back(), ReportCall::SocketError(SelectTag,
                                                    "Command UDP Socket Create() Failed! ",
                                                    "COMMAND UDP SOCKET CREATE FAILED!", 10048));
}

TEST_F(DeviceSelectionTest, ADeviceThatIsNotADoorLockIsNotSelected)
{
    DeviceRecord gate = Scanned("00:1a:2b:00:00:01");
    gate.ProductType = "GateLock";
    table.Append(gate);
    List();
    Select(0);
    state.DeviceKind = '1';
    // A snapshot of the state, to show that a refused device changes nothing but DeviceKind.
    const MainState before = state;

    int row = -1, rows = 0;
    DeviceRecord device;
    EXPECT_EQ(selection.CurSelDev(row, rows, device), Failure);
    // The device is still copied out to the caller even though it is refused.
    EXPECT_EQ(device, gate);
    EXPECT_EQ(state.DeviceKind, '?');
    EXPECT_EQ(state.SelectedDevice, before.SelectedDevice);
    EXPECT_EQ(reporter.Calls(),
              std::vector<ReportCall>{ReportCall::Status(SelectTag, "Unknown Device!")});
    EXPECT_TRUE(commandSocket.calls.empty());
    EXPECT_FALSE(std::filesystem::exists("OVDsDev.OVDS"));
}

TEST_F(DeviceSelectionTest, ARowWithoutARecordSelectsNothing)
{
    table.Append(Scanned("00:1a:2b:00:00:01"));
    List();
    // A row whose text matches no MAC in the table selects nothing, with no report and no socket
    // call.
    window.list.Write(1, "%s", "a row the table does not have");
    Select(1);
    EXPECT_EQ(selection.CurSelDev(), Failure);
    EXPECT_EQ(reporter.Count(), 0u);
    EXPECT_TRUE(commandSocket.calls.empty());
}

TEST_F(DeviceSelectionTest, SelectingAgainWritesNothingAndAnotherMacGetsItsOwnRecord)
{
    DeviceRecord other = Scanned("00:1a:2b:00:00:02");  // same serial number
    table.Append(Scanned("00:1a:2b:00:00:01"));
    table.Append(other);
    List();

    Select(0);
    EXPECT_EQ(selection.CurSelDev(), 0);
    // Selecting the same device again leaves the file byte for byte as it was.
    const std::string once = ReadWholeFile("OVDsDev.OVDS");
    Select(0);
    EXPECT_EQ(selection.CurSelDev(), 0);
    EXPECT_EQ(ReadWholeFile("OVDsDev.OVDS"), once);

    Select(1);
    EXPECT_EQ(selection.CurSelDev(), 0);
    const std::string twice = ReadWholeFile("OVDsDev.OVDS");
    ASSERT_EQ(twice.size(), 512u);
    EXPECT_EQ(twice.substr(0, 256), once);
    // Reading from c_str() plus an offset stops at the field's first zero byte, which yields that
    // field's text.
    EXPECT_EQ(std::string(twice.c_str() + 256 + 21), "SN000001");
    EXPECT_EQ(std::string(twice.c_str() + 256 + 31), "00:1a:2b:00:00:02");
}

TEST_F(DeviceSelectionTest, WhileHeldNoRowReplacesTheSelectedDevice)
{
    DeviceRecord gate = Scanned("00:1a:2b:00:00:04");
    gate.ProductType = "GateLock";
    struct Case {
        const char* name;
        // The field comments give the expected state for each case.
        bool heldDeviceListed;  // the list still shows the held device (at row 1)
        int clickedRow;
        bool refused;           // reported, and the selection put back
        int rowAfter;
    };
    const std::vector<Case> cases = {
        {"another device", true, 0, true, 1},
        {"a device that is not a DoorLock", true, 2, true, 1},
        {"the held device's own row", true, 1, false, 1},
        {"after a scan that no longer lists it", false, 0, true, -1},
    };
    bool held = false;
    // The predicate is checked on each selection, and flipping held switches holding on or off
    // between cases.
    selection.HoldWhile([&] { return held; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held = false;
        table.Empty();
        table.Append(Scanned("00:1a:2b:00:00:01"));
        table.Append(Scanned("00:1a:2b:00:00:02", "50000"));
        table.Append(gate);
        List();
        // Each case first selects row 1, the device on port 50000, while not held.
        Select(1);
        ASSERT_EQ(selection.CurSelDev(), 0);
        const MainState before = state;
        if (!c.heldDeviceListed) {
            // A rescan that no longer lists the held device, so no row can put the selection back.
            table.Empty();
            table.Append(Scanned("00:1a:2b:00:00:03"));
            List();
        }
        reporter.Clear();
        commandSocket.calls.clear();

        held = true;
        Select(c.clickedRow);
        int row = -2, rows = 0;
        DeviceRecord device;
        EXPECT_EQ(selection.CurSelDev(row, rows, device), 0);
        // While held, the clicked device is ignored. The caller gets the held device back, and no
        // state or socket changes.
        EXPECT_EQ(device, before.SelectedDevice);
        EXPECT_EQ(state.SelectedDevice, before.SelectedDevice);
        EXPECT_EQ(state.SelectedCmdPort, 50000);
        EXPECT_EQ(state.DeviceKind, '1');
        EXPECT_TRUE(commandSocket.calls.empty()) << "the command socket was made anew";
        // The list selection is moved back to the held device's row, or to -1 when the list no
        // longer shows it.
        EXPECT_EQ(window.ListGetCurSel(DeviceListWindow::ListId), c.rowAfter);
        EXPECT_EQ(row, c.rowAfter);
        if (c.refused)
            EXPECT_EQ(reporter.Calls(),
                      std::vector<ReportCall>{ReportCall::Status(
                          SelectTag, "Manufacturing In Progress, Device NOT Changed!")});
        else
            EXPECT_EQ(reporter.Count(), 0u);
    }

    // Released, a row selects its device again.
    held = false;
    Select(0);
    commandSocket.calls.clear();
    EXPECT_EQ(selection.CurSelDev(), 0);
    // Row 0 is now the device from the last case's rescan, so the release lets it replace the held
    // one.
    EXPECT_EQ(state.SelectedDevice.MacAddr, "00:1a:2b:00:00:03");
    EXPECT_EQ(commandSocket.calls, (std::vector<std::string>{"close", "open 59999"}));
}

}  // namespace
