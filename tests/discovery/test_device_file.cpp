// The device record file: records created, found, appended and rewritten
// in place, the exclusive open, and the reports of each failure.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "discovery/DeviceFile.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Kind = ReportCall::Kind;

namespace {

// The value the DeviceFile operations in these tests return on failure; 0 is success.
constexpr std::uint16_t Failure = 0xFFFF;

// A scanned device whose values all fit their record fields. Its empty Key means a newly written
// record holds no key bytes, and PacketType is not placed anywhere in the record image below.
DeviceRecord FrontDoor()
{
    DeviceRecord device;
    device.PacketType = "Response";
    device.VendorName = "Relvanta";
    device.ProductName = "VODevUdadud";
    device.ProductType = "DoorLock";
    device.SerialNum = "SN000123";
    device.MacAddr = "00:1a:2b:3c:4d:5e";
    device.IPAddr = "198.18.1.1";
    device.CMDPort = "59999";
    device.DevName = "Front Door";
    device.DHCP = "Disable";
    device.SubnetMask = "255.255.0.0";
    device.Gateway = "198.18.0.1";
    device.FirmWareVer = "1.1.3.1";
    device.Encryption = "256";
    device.Key = "";
    return device;
}

// Places text at an offset of a record image.
void Put(std::string& record, std::size_t offset, const std::string& text)
{
    // Replacing exactly text.size() bytes keeps the image at 256 bytes, so the unused bytes of
    // each field stay zero and end its text.
    record.replace(offset, text.size(), text);
}

// The record FrontDoor() must become, laid out by hand.
std::string FrontDoorImage()
{
    // The offsets fix each field's width, terminator included: DevName 0–20 (21), SerialNum 21–30
    // (10), MacAddr 31–48 (18), DHCP 49–57 (9), IPAddr 58–73 (16), CMDPort 74–79 (6), SubnetMask
    // 80–95 (16), Gateway 96–111 (16), FirmWareVer 112–122 (11), ProductName 123–139 (17),
    // ProductType 140–156 (17), VendorName 157–173 (17), Encryption 174–177 (4), Key 178–242 (65).
    // Bytes 243–255 are never written.
    std::string record(256, '\0');
    Put(record, 0, "Front Door");
    Put(record, 21, "SN000123");
    Put(record, 31, "00:1a:2b:3c:4d:5e");
    Put(record, 49, "Disable");
    Put(record, 58, "198.18.1.1");
    Put(record, 74, "59999");
    Put(record, 80, "255.255.0.0");
    Put(record, 96, "198.18.0.1");
    Put(record, 112, "1.1.3.1");
    Put(record, 123, "VODevUdadud");
    Put(record, 140, "DoorLock");
    Put(record, 157, "Relvanta");
    Put(record, 174, "256");
    return record;
}

// Each test gets a new temporary directory and reporter, and path_ names a record file inside it
// that exists only if the test writes it.
class DeviceFileTest : public ::testing::Test {
protected:
    // path_ can be built here because dir_ was already set from workDir_ when the fixture was
    // constructed.
    void SetUp() override { path_ = (dir_ / "OVDsDev.OVDS").string(); }

    // Reads the file in binary with stream iterators, so embedded zero bytes are compared along
    // with the text.
    std::string FileBytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Truncates before writing, so a test can lay down any image, including a partial record.
    void WriteFileBytes(const std::string& bytes) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // workDir_ must stay declared before dir_, because dir_'s initializer reads workDir_.Path() in
    // declaration order.
    TempWorkDir workDir_;
    fs::path dir_ = workDir_.Path();
    std::string path_;
    RecordingReporter reporter_;
};

TEST_F(DeviceFileTest, FirstLookupCreatesPrivateFileWithOneRecordAtExactOffsets)
{
    // The mask is restored right after the lookup, so it covers only the file's creation. The 0600
    // check below passes only if the file's mode does not follow the process mask.
    const mode_t previous = ::umask(0277);  // would leave the owner read-only
    DeviceFile file(reporter_, path_);
    // The file does not exist yet. The lookup creates it, finds no record, and appends one at
    // offset 0.
    const std::uint16_t result = file.DeviceFileLookup(FrontDoor());
    ::umask(previous);

    ASSERT_EQ(result, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(FileBytes(), FrontDoorImage());
    // CurrentMark is the offset of the record last handled and NextMark the offset just after it,
    // so a single record gives 0 and 256.
    EXPECT_EQ(file.CurrentMark(), 0u);
    EXPECT_EQ(file.NextMark(), 256u);
    EXPECT_EQ(file.Record().Key(), "");
    // The search ended with a read at the end of the file.
    EXPECT_EQ(reporter_.Calls(),
              std::vector<ReportCall>{
                  ReportCall::Status("<DeviceFileRead()> ", "Invalid Read Length!")});
}

// Without a path the file is named relative to the working directory. The test therefore moves
// into the temporary directory, and the inner block closes the file before moving back.
TEST_F(DeviceFileTest, DefaultPathIsTheFileInTheWorkingDirectory)
{
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    {
        DeviceFile file(reporter_);
        EXPECT_EQ(file.Path(), "./OVDsDev.OVDS");
        EXPECT_EQ(file.DeviceFileLookup(FrontDoor()), 0);
    }
    fs::current_path(before);
    // The size is read through the absolute dir_ path, so the check still holds after the working
    // directory is restored.
    EXPECT_EQ(fs::file_size(dir_ / "OVDsDev.OVDS"), 256u);
}

TEST_F(DeviceFileTest, KnownDeviceIsFoundWithItsStoredKeyAndNothingIsWritten)
{
    // A 64-byte key at offset 178 fills the Key field up to the field's final zero byte.
    const std::string key(64, 'c');
    std::string image = FrontDoorImage();
    Put(image, 178, key);
    WriteFileBytes(image);

    DeviceFile file(reporter_, path_);
    DeviceRecord device = FrontDoor();
    device.Key = "";  // what a scan found: no key
    // A device is matched by more than its name. The renamed device is still found, and the stored
    // name is neither replaced nor written back.
    device.DevName = "Renamed Since";
    ASSERT_EQ(file.DeviceFileLookup(device), 0);

    // On a match the stored key is loaded into Record(), which is how the caller gets the key of a
    // known device.
    EXPECT_EQ(file.Record().Key(), key);
    EXPECT_EQ(file.Record().Text(DeviceFileField::DevName), "Front Door");
    EXPECT_EQ(file.CurrentMark(), 0u);
    // The file is unchanged byte for byte: a record that was found is not written again.
    EXPECT_EQ(FileBytes(), image);
    EXPECT_EQ(reporter_.Count(), 0u);
}

// The same serial with a different MAC counts as another identity, so it is appended as a new
// record at 256.
TEST_F(DeviceFileTest, SameSerialWithAnotherMacGetsASecondRecord)
{
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);

    DeviceRecord replaced = FrontDoor();
    replaced.MacAddr = "00:1a:2b:3c:4d:99";
    ASSERT_EQ(file.DeviceFileLookup(replaced), 0);
    EXPECT_EQ(file.CurrentMark(), 256u);

    const std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes.substr(0, 256), FrontDoorImage());
    std::string second = FrontDoorImage();
    Put(second, 31, "00:1a:2b:3c:4d:99");
    EXPECT_EQ(bytes.substr(256), second);

    // Both are found again without growing the file.
    ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);
    // The search starts from the beginning of the file, so the first record is found again at 0
    // even though the last lookup ended at 256.
    EXPECT_EQ(file.CurrentMark(), 0u);
    ASSERT_EQ(file.DeviceFileLookup(replaced), 0);
    EXPECT_EQ(file.CurrentMark(), 256u);
    EXPECT_EQ(FileBytes().size(), 512u);
}

// Many devices looked up in one pass end as they would one by one: the
// same keys, the same file, a device met twice in the list recorded once,
// and the new records in the order the devices came.
TEST_F(DeviceFileTest, LookingUpManyAtOnceEndsAsLookingThemUpOneByOne)
{
    // Each variant differs from FrontDoor only in MAC and serial, the two values a lookup matches
    // on.
    auto variant = [](const char* mac, const char* serial) {
        DeviceRecord device = FrontDoor();
        device.MacAddr = mac;
        device.SerialNum = serial;
        return device;
    };
    const DeviceRecord known = variant("00:1a:2b:3c:4d:01", "SN000001");
    const DeviceRecord alsoKnown = variant("00:1a:2b:3c:4d:02", "SN000002");
    // Traced one by one: device 0 is new, device 1 is stored with key b, device 2 (known MAC, new
    // serial) is new, device 3 is stored with key a, device 4 repeats device 0 and is found by
    // then, and device 5 is new. That gives 2 stored + 3 appended = 5 records.
    const std::vector<DeviceRecord> asked = {
        variant("00:1a:2b:3c:4d:09", "SN000009"), alsoKnown,
        variant("00:1a:2b:3c:4d:01", "SN000099"),  // known MAC, other serial: new
        known, variant("00:1a:2b:3c:4d:09", "SN000009"), variant("00:1a:2b:3c:4d:07", "SN000007")};

    std::string start;
    // The starting image is built through DeviceFileRecord itself: Fill, then SetKey, and Data
    // yields Size bytes per record.
    for (const auto& [device, key] : {std::pair{known, std::string(64, 'a')},
                                      std::pair{alsoKnown, std::string(64, 'b')}}) {
        DeviceFileRecord record;
        record.Fill(device);
        record.SetKey(key);
        start.append(record.Data(), DeviceFileRecord::Size);
    }

    WriteFileBytes(start);
    std::vector<std::optional<std::string>> oneByOne;
    {
        // The scope closes the first DeviceFile before the second run opens another one. Otherwise
        // the exclusive open would refuse the second.
        DeviceFile file(reporter_, path_);
        for (const DeviceRecord& device : asked) {
            ASSERT_EQ(file.DeviceFileLookup(device), 0);
            oneByOne.push_back(file.Record().Key());
        }
    }
    const std::string afterOneByOne = FileBytes();

    // Both runs start from the same two-record image, so their key lists and final files can be
    // compared.
    WriteFileBytes(start);
    DeviceFile file(reporter_, path_);
    const std::vector<std::optional<std::string>> atOnce = file.DeviceFileLookupAll(asked);
    EXPECT_EQ(atOnce, oneByOne);
    EXPECT_EQ(FileBytes(), afterOneByOne);
    EXPECT_EQ(afterOneByOne.size(), 5u * DeviceFileRecord::Size) << "three new identities";
    // Index 1 is alsoKnown and index 3 is known, so each gets the key stored for it.
    EXPECT_EQ(atOnce[1], std::string(64, 'b'));
    EXPECT_EQ(atOnce[3], std::string(64, 'a'));
}

// A value exactly one byte shorter than its field fills every byte but the last, which stays zero:
// 20 of 21, 9 of 10, 17 of 18 and 64 of 65.
TEST_F(DeviceFileTest, ValueExactlyFillingItsFieldKeepsTheTerminatorInTheLastByte)
{
    DeviceRecord device = FrontDoor();
    device.DevName = std::string(20, 'N');
    device.SerialNum = std::string(9, '9');
    device.MacAddr = std::string(17, 'M');
    device.Key = std::string(64, 'k');
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(device), 0);

    const std::string bytes = FileBytes();
    EXPECT_EQ(bytes.substr(0, 21), std::string(20, 'N') + '\0');
    EXPECT_EQ(bytes.substr(21, 10), std::string(9, '9') + '\0');
    EXPECT_EQ(bytes.substr(31, 18), std::string(17, 'M') + '\0');
    EXPECT_EQ(bytes.substr(178, 65), std::string(64, 'k') + '\0');
    // The 13 bytes after the Key field stay zero whatever the values are.
    EXPECT_EQ(bytes.substr(243), std::string(13, '\0'));
}

// An overlong value is cut to its field width minus one. For example, the 17-character serial
// keeps its first 9 characters, and the 23-character MAC keeps its first 17.
TEST_F(DeviceFileTest, OverlongValuesAreCutToTheFieldAndTheDeviceIsStillFound)
{
    DeviceRecord device = FrontDoor();
    device.DevName = std::string(32, 'N');             // the dialog allows 32
    device.SerialNum = "SERIAL-0123456789";             // 17 for a field of 10
    device.MacAddr = "00-1A-2B-3C-4D-5E-6F-70";         // 23 for a field of 18
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(device), 0);

    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes.substr(0, 21), std::string(20, 'N') + '\0');
    EXPECT_EQ(bytes.substr(21, 10), std::string("SERIAL-01") + '\0');
    EXPECT_EQ(bytes.substr(31, 18), std::string("00-1A-2B-3C-4D-5E") + '\0');
    // A short value is padded with zeros: "Disable" is 7 characters, followed by 2 zero bytes in
    // its 9-byte field.
    EXPECT_EQ(bytes.substr(49, 9), std::string("Disable") + std::string(2, '\0'));

    // The next selection of the same device finds that record.
    reporter_.Clear();
    // The same overlong device matches the record holding its cut values, so the file does not
    // grow and nothing is reported.
    ASSERT_EQ(file.DeviceFileLookup(device), 0);
    EXPECT_EQ(file.CurrentMark(), 0u);
    EXPECT_EQ(FileBytes().size(), 256u);
    EXPECT_EQ(reporter_.Count(), 0u);
}

// The file holds one whole record of another device followed by a 44-byte fragment. Reading the
// fragment is short, which is reported and ends the search.
TEST_F(DeviceFileTest, PartialTailEndsTheSearchAndTheNewRecordFollowsIt)
{
    std::string other = FrontDoorImage();
    Put(other, 21, "SN-OTHER");
    const std::string tail(44, 'T');
    WriteFileBytes(other + tail);

    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);

    EXPECT_EQ(reporter_.LastStatusText(), "Invalid Read Length!");
    // The new record is appended after the fragment at 256 + 44 = 300, not at a multiple of 256.
    EXPECT_EQ(file.CurrentMark(), 300u);
    EXPECT_EQ(FileBytes(), other + tail + FrontDoorImage());
}

TEST_F(DeviceFileTest, RewritingTheKeyChangesOnlyTheEncryptionAndKeyBytes)
{
    DeviceRecord second = FrontDoor();
    second.SerialNum = "SN000456";
    second.MacAddr = "00:1a:2b:3c:4d:60";
    // The second record's Encryption starts as "off", so the rewrite must replace its bytes.
    second.Encryption = "off";
    {
        DeviceFile file(reporter_, path_);
        ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);
        ASSERT_EQ(file.DeviceFileLookup(second), 0);
    }
    const std::string before = FileBytes();

    // The lookup leaves CurrentMark at 256, the second record, which is where
    // DeviceFileWriteCurrent writes.
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(second), 0);
    const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    file.Record().SetEncryption("256");
    file.Record().SetKey(key);
    ASSERT_EQ(file.DeviceFileWriteCurrent(), 0);

    const std::string after = FileBytes();
    ASSERT_EQ(after.size(), before.size());
    std::string expected = before;
    // The expected image changes only the second record's Encryption (174) and Key (178) fields,
    // each followed by its terminator.
    Put(expected, 256 + 174, std::string("256") + '\0');
    Put(expected, 256 + 178, key + '\0');
    EXPECT_EQ(after, expected);  // the first record and bytes 0-173, 243-255 as they were

    // A shorter key leaves no trace of the longer one.
    file.Record().SetKey("abcd");
    ASSERT_EQ(file.DeviceFileWriteCurrent(), 0);
    // The whole 65-byte Key field is rewritten, so "abcd" is followed by 61 zeros and not by the
    // rest of the earlier key.
    EXPECT_EQ(FileBytes().substr(256 + 178, 65), std::string("abcd") + std::string(61, '\0'));
}

// The setters cut to the field width minus one: 70 characters become 64, and "Enabled" becomes
// "Ena" in the 4-byte field. Bytes 177 and 242, the last bytes of those fields, stay zero.
TEST_F(DeviceFileTest, KeyAndEncryptionSettersKeepTheirFieldWidths)
{
    DeviceFileRecord record;
    record.SetKey(std::string(70, 'k'));
    record.SetEncryption("Enabled");
    EXPECT_EQ(record.Key(), std::string(64, 'k'));
    EXPECT_EQ(record.Encryption(), "Ena");
    EXPECT_EQ(record.Data()[242], '\0');
    EXPECT_EQ(record.Data()[177], '\0');
    EXPECT_EQ(std::string(record.Data() + 243, 13), std::string(13, '\0'));
}

TEST_F(DeviceFileTest, SecondOpenerIsRefusedUntilTheFirstCloses)
{
    DeviceFile first(reporter_, path_);
    // first keeps the file open for the rest of the test.
    ASSERT_EQ(first.DeviceFileOpen(), 0);

    RecordingReporter secondReporter;
    DeviceFile second(secondReporter, path_);
    // A second object in the same process is refused. It stays closed and reports the failure
    // twice: a status, then an error box.
    EXPECT_EQ(second.DeviceFileOpen(), Failure);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(secondReporter.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status("<DeviceFileOpen()> ", "Create Device File FAILED!"),
                  ReportCall::Error("<DeviceFileOpen()> ", "Create Device File FAILED!",
                                    "CREATE DEVICE FILE FAILED!")}));

    // Another process is refused as well.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its own reporter and leaves with _exit, which skips the atexit
    // handlers copied from the parent. Exit status 0 means its open was refused.
    if (child == 0) {
        RecordingReporter childReporter;
        DeviceFile other(childReporter, path_);
        ::_exit(other.DeviceFileOpen() == Failure ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process opened the file";

    // The refused opener tries again on its next use.
    first.Reset();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.DeviceFileOpen(), 0);
    EXPECT_EQ(first.DeviceFileOpen(), Failure);
}

TEST_F(DeviceFileTest, ResetReturnsToTheStateAtStart)
{
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);
    // EOF moves CurrentMark to the end of the file, 256, so the test can see Reset set it back.
    ASSERT_EQ(file.DeviceFileEOF(), 0);
    EXPECT_EQ(file.CurrentMark(), 256u);

    file.Reset();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.CurrentMark(), 0u);
    EXPECT_EQ(file.NextMark(), 0u);
    // Reset also clears the record buffer, so no field of the last record remains.
    EXPECT_EQ(file.Record().Text(DeviceFileField::SerialNum), "");
}

TEST_F(DeviceFileTest, FailedReadLeavesTheMarksAsFarAsTheyWereSet)
{
    DeviceFile file(reporter_, path_);
    ASSERT_EQ(file.DeviceFileLookup(FrontDoor()), 0);  // marks 0 and 256
    ASSERT_EQ(file.DeviceFilePosition(256), 0);
    // A read at the end of the file fails after the marks were set to 256. The marks stay there,
    // and the transfer count is 0.
    EXPECT_EQ(file.DeviceFileRead(), Failure);
    EXPECT_EQ(file.CurrentMark(), 256u);
    EXPECT_EQ(file.NextMark(), 256u);
    EXPECT_EQ(file.LastTransferCount(), 0u);

    // Back at the beginning, the read succeeds, sets the marks to 0 and 256, and loads the
    // record's fields into Record().
    ASSERT_EQ(file.DeviceFileBOF(), 0);
    ASSERT_EQ(file.DeviceFileRead(), 0);
    EXPECT_EQ(file.CurrentMark(), 0u);
    EXPECT_EQ(file.NextMark(), 256u);
    EXPECT_EQ(file.Record().Text(DeviceFileField::SerialNum), "SN000123");
}

// The file's folder does not exist, so it cannot be created. Each operation tries to open again
// and reports a status and error box pair each time.
TEST_F(DeviceFileTest, FileThatCannotBeCreatedIsReportedOnEveryUse)
{
    DeviceFile file(reporter_, (dir_ / "missing-folder" / "OVDsDev.OVDS").string());
    EXPECT_EQ(file.DeviceFileLookup(FrontDoor()), Failure);
    EXPECT_EQ(file.DeviceFileRead(), Failure);
    const ReportCall status = ReportCall::Status("<DeviceFileOpen()> ", "Create Device File FAILED!");
    const ReportCall box = ReportCall::Error("<DeviceFileOpen()> ", "Create Device File FAILED!",
                                             "CREATE DEVICE FILE FAILED!");
    EXPECT_EQ(reporter_.Calls(), (std::vector<ReportCall>{status, box, status, box}));
}

// Operations on a file that cannot seek: every move fails.
TEST_F(DeviceFileTest, MovesOnAnUnseekableFileAreReportedByTheOperationThatFailed)
{
    const std::string fifo = (dir_ / "fifo").string();
    // A FIFO cannot seek, so every positioning step fails.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::uint16_t (*operation)(DeviceFile&);
        const char* tag;
        const char* text;
    };
    // DeviceFileRead and DeviceFileWrite report their own failure to move to the current mark.
    // Lookup fails at its BOF step and Append at its EOF step, so the tag shows which step each
    // one starts with.
    const Case cases[] = {
        {[](DeviceFile& f) { return f.DeviceFileBOF(); }, "<DeviceFileBOF()> ",
         "Device File BOF FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFileEOF(); }, "<DeviceFileEOF()> ",
         "Device File EOF FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFilePosition(512); }, "<DeviceFilePosition()> ",
         "Device File Position FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFileRead(); }, "<DeviceFileRead()> ",
         "Device File Read Mark Current FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFileWrite(); }, "<DeviceFileWrite()> ",
         "Device File Write Mark Current FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFileLookup(FrontDoor()); }, "<DeviceFileBOF()> ",
         "Device File BOF FAILED!"},
        {[](DeviceFile& f) { return f.DeviceFileAppend(); }, "<DeviceFileEOF()> ",
         "Device File EOF FAILED!"},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter;
        // Each case uses a new reporter and DeviceFile, so exactly one status report is expected
        // from each operation alone.
        DeviceFile file(reporter, fifo);
        EXPECT_EQ(c.operation(file), Failure) << c.text;
        EXPECT_EQ(reporter.Calls(), std::vector<ReportCall>{ReportCall::Status(c.tag, c.text)});
    }
}

TEST_F(DeviceFileTest, ReadingAnEmptyFileIsReported)
{
    RecordingReporter reporter;
    DeviceFile file(reporter, path_);
    // Reading a newly created empty file transfers nothing and is reported as an invalid read
    // length.
    EXPECT_EQ(file.DeviceFileRead(), Failure);
    EXPECT_EQ(reporter.Calls(), std::vector<ReportCall>{ReportCall::Status(
                                    "<DeviceFileRead()> ", "Invalid Read Length!")});
}

TEST_F(DeviceFileTest, WritesTheDeviceRefusesAreReported)
{
    // A device that is always full refuses every write.
    if (::access("/dev/full", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/full is missing or not writable on this machine";
    RecordingReporter reporter;
    DeviceFile file(reporter, "/dev/full");
    // Moving to the end of /dev/full succeeds, so Append fails only at the write, and the failure
    // is reported under DeviceFileWrite's tag.
    EXPECT_EQ(file.DeviceFileAppend(), Failure);
    EXPECT_EQ(reporter.Calls(), std::vector<ReportCall>{ReportCall::Status(
                                    "<DeviceFileWrite()> ", "Error Writing Device File!")});
}

}  // namespace
