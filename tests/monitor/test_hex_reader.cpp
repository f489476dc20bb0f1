// The Intel HEX reader: records read, checked and stored as text, the
// failures each routine reports, the file-name check and the positioning
// the firmware load relies on.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "monitor/HexReader.h"
#include "support/RecordingMonitorReports.h"
#include "support/SimTestText.h"
#include "support/TempDir.h"

namespace {

using Report = RecordingMonitorReports::Report;

// A data record of 16 bytes at address 0x0100, type 0, with its checksum: 43 characters, which is
// 11 + 2 × 16.
const std::string Example = ":10010000214601360121470136007EFE09D2190140";

// Each expected report pairs the reporting routine's tag with its message. Report lists are
// compared in order, so a case that expects two reports also fixes which routine reports first.
const Report InbyteEof{"<CMonitorDlg::inbyte()> ", "Unexpected End Of File!"};
const Report VhexdInvalid{"<CMonitorDlg::vhexd()> ", "Invalid Hex Data!"};
const Report InhfieldInvalid{"<CMonitorDlg::inhfield()> ", "Invalid Hex Data!"};
const Report NoMark{"<CMonitorDlg::inmark()> ", "Failed To Find Record Mark!"};
const Report TooLong{"<CMonitorDlg::inlength()> ", "Length Field Too Large For Buffer!"};
const Report SumFail{"<CMonitorDlg::sumcheck()> ", "Record SumCheck Fail!"};

// Each test gets its own temporary working directory, a fresh report recorder and a reader that
// reports into it.
class HexReaderTest : public testing::Test {
protected:
    // A reader with the content as its open input file.
    void Open(const std::string& content, const std::string& name = "image.hex")
    {
        WriteFile(dir.File(name), content);
        reader.SetHexPath(dir.File(name));
        ASSERT_EQ(reader.OpenInputFile(), HexReader::Ok);
    }

    TempWorkDir dir;
    RecordingMonitorReports reports;
    // Declared after reports, so the recorder the reader refers to is constructed before it and
    // destroyed after it.
    HexReader reader{reports};
};

// length is compared in every case, even a failed one, where it shows how far the read got. text,
// address and type are compared only after Ok.
struct RecordCase {
    const char* what;
    std::string file;
    std::uint16_t result;
    std::string text;  // RecordText's characters after a good record
    std::uint32_t length, address, type;
    std::vector<Report> reports;
};

TEST_F(HexReaderTest, RecordsAreReadCheckedAndStoredInUpperCase)
{
    // 66 bytes of 0xAB at 0x1234 make a record of 11 + 132 = 143 characters, the longest one the
    // reader accepts.
    const std::string longest = simtest::hexRecord(0, 0x1234, std::vector<int>(66, 0xab));
    std::string lowerLongest = longest;
    for (char& c : lowerLongest)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the length field changes, to 0x43 = 67, one past the limit, so the TooLong report comes
    // from the length check alone.
    const std::string tooLong = ":43" + longest.substr(3);
    std::string withG = Example;
    // The mark, two length, four address and two type characters fill indexes 0 to 8, so index 12
    // is the low digit of the second data byte.
    withG[12] = 'G';
    std::string withHighByte = Example;
    // A byte above 127 draws no report from the digit check, so only the field reader reports.
    withHighByte[12] = static_cast<char>(0xC1);
    std::string withColon = Example;
    // A colon in mid-record is checked as a digit and fails, so the reader does not take it for a
    // new record mark.
    withColon[12] = ':';

    // The line feed inside the record stops the read in the address field, so that address stays
    // 0, and unlike G the line feed gets no digit-check report. For the empty file and the file of
    // only line ends, inbyte reports the end first and inmark then reports the missing mark.
    const std::vector<RecordCase> cases = {
        {"the example record", Example + "\r\n", HexReader::Ok, Example, 16, 0x0100, 0, {}},
        {"the example in lower case", ":10010000214601360121470136007efe09d2190140\n", HexReader::Ok, Example, 16,
         0x0100, 0, {}},
        {"end of file", ":00000001FF", HexReader::Ok, ":00000001FF", 0, 0, 1, {}},
        {"end of file with a bad checksum", ":00000001FE", HexReader::Failed, "", 0, 0, 1, {SumFail}},
        {"66 data bytes", longest + "\n", HexReader::Ok, longest, 66, 0x1234, 0, {}},
        {"66 data bytes in lower case", lowerLongest, HexReader::Ok, longest, 66, 0x1234, 0, {}},
        {"67 data bytes", tooLong + "\n", HexReader::Failed, "", 67, 0, 0, {TooLong}},
        {"line ends, blanks and other text before the mark", "\r\n\r\n\n  # note\r\n" + Example, HexReader::Ok,
         Example, 16, 0x0100, 0, {}},
        {"a line feed inside the record", ":100100\n00214601360121470136007EFE09D2190140", HexReader::Failed, "", 16,
         0, 0, {InhfieldInvalid}},
        {"a G inside the data", withG, HexReader::Failed, "", 16, 0x0100, 0, {VhexdInvalid, InhfieldInvalid}},
        {"a byte above 127 inside the data", withHighByte, HexReader::Failed, "", 16, 0x0100, 0, {InhfieldInvalid}},
        {"a colon inside the data", withColon, HexReader::Failed, "", 16, 0x0100, 0, {VhexdInvalid, InhfieldInvalid}},
        {"the file ends inside the record", ":1001000021460136", HexReader::Failed, "", 16, 0x0100, 0,
         {InbyteEof, InhfieldInvalid}},
        {"no record mark at all", "\r\n\r\n", HexReader::Failed, "", 0, 0, 0, {InbyteEof, NoMark}},
        {"an empty file", "", HexReader::Failed, "", 0, 0, 0, {InbyteEof, NoMark}},
    };
    // A fresh reader for each case keeps a failed case's fields from carrying into the next one.
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        reports.ClearReports();
        WriteFile(dir.File("case.hex"), c.file);
        HexReader fresh(reports);
        fresh.SetHexPath(dir.File("case.hex"));
        ASSERT_EQ(fresh.OpenInputFile(), HexReader::Ok);
        EXPECT_EQ(fresh.ReadHexRecord(), c.result);
        EXPECT_EQ(reports.Reports(), c.reports);
        EXPECT_EQ(fresh.RecordLength, c.length);
        if (c.result != HexReader::Ok)
            continue;
        EXPECT_EQ(fresh.RecordCharacters(), c.text);
        // Mark, length, address, type and checksum take 11 characters, plus two per data byte: 43
        // for Example and 143 for 66 bytes.
        EXPECT_EQ(fresh.RecordTextLength, static_cast<std::int32_t>(11 + 2 * c.length));
        EXPECT_EQ(fresh.RecordAddress, c.address);
        EXPECT_EQ(fresh.RecordType, c.type);
    }
}

TEST_F(HexReaderTest, RecordTextHasBlanksAndAZeroByteAfterTheRecord)
{
    // Written in lower case to show that the stored text is upper-cased.
    Open(":00000001ff\n");
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    // Built with an explicit size, so the copy runs past the zero byte over the whole buffer of
    // 144 + 112 = 256 characters.
    const std::string text(reader.RecordText, sizeof reader.RecordText);
    EXPECT_EQ(text.substr(0, 11), ":00000001FF");
    // Blanks fill the rest of the room a 66-byte record would take, up to index 142.
    EXPECT_EQ(text.substr(11, 132), std::string(132, ' '));
    // The zero byte sits at index 143, just behind the 143 characters of the longest record.
    EXPECT_EQ(text[143], '\0');
    // Behind the zero byte the buffer is blank to its end.
    EXPECT_EQ(text.substr(144), std::string(112, ' '));
}

TEST_F(HexReaderTest, LengthAboveTheLimitStopsBeforeTheAddressIsRead)
{
    // Position 3 is the mark plus the two length digits, so the failed length check leaves the
    // address digits unread.
    Open(":43123400");
    EXPECT_EQ(reader.ReadHexRecord(), HexReader::Failed);
    EXPECT_EQ(reader.InFileCurrentPosition(), 3);
}

TEST_F(HexReaderTest, RecordsFollowOneAnotherAndOneCanBeReadAgain)
{
    const std::string second = simtest::hexRecord(0, 0x0110, {1, 2, 3});
    Open(Example + "\r\n" + second + "\r\n:00000001FF\r\n");
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    // The line end after a record is left for the next read, which skips it while looking for the
    // mark.
    EXPECT_EQ(reader.InFileCurrentPosition(), static_cast<std::int32_t>(Example.size()))
        << "the position stands just behind the checksum";
    // start lies before the CRLF ahead of the second record, so positioning there rereads that
    // record.
    const std::int32_t start = reader.InFileCurrentPosition();
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), second);
    ASSERT_EQ(reader.InFilePosition(start), HexReader::Ok);
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), second);
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordType, 1u);
    // InFileBOF goes back to the first byte, so reading starts over with Example.
    ASSERT_EQ(reader.InFileBOF(), HexReader::Ok);
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), Example);
    // None of the reads, repositionings or rewinds produced a report.
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(HexReaderTest, PositionsAreThoseOfTheRecordsAcrossALargeFile)
{
    // Far larger than any read buffer, so stepping back crosses refills.
    std::string file;
    std::vector<std::int32_t> starts;
    // Each record holds 16 data bytes, so it is 43 characters long, and a CRLF comes before it.
    // starts holds the offset of each record's mark.
    for (int i = 0; i < 2000; ++i) {
        file += "\r\n";
        starts.push_back(static_cast<std::int32_t>(file.size()));
        file += simtest::hexRecord(0, (i * 16) & 0xFFFF, std::vector<int>(16, i & 0xFF));
    }
    Open(file);
    // The order jumps far back and forth and also reads two neighbours in turn, so positioning is
    // checked both far from and next to the current place.
    for (int i : {1999, 0, 1000, 1001, 3, 1500}) {
        ASSERT_EQ(reader.InFilePosition(starts[i]), HexReader::Ok);
        ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
        EXPECT_EQ(reader.RecordAddress, static_cast<std::uint32_t>((i * 16) & 0xFFFF));
        // After a read the position stands just behind the checksum, 43 characters past the mark.
        EXPECT_EQ(reader.InFileCurrentPosition(), starts[i] + 43);
    }
}

TEST_F(HexReaderTest, PositioningFailuresAreReported)
{
    Open(Example);
    // A negative position is refused with a report.
    EXPECT_EQ(reader.InFilePosition(-1), HexReader::Failed);
    EXPECT_EQ(reports.Reports(),
              (std::vector<Report>{{"<CMonitorDlg::InFilePosition()> ", "Input File Position Failed!"}}));
    // With the file closed, rewinding and reading both fail, and the read failure is reported as
    // an error, not as the end of the file.
    reader.CloseInputFile();
    reports.ClearReports();
    EXPECT_EQ(reader.InFileBOF(), HexReader::Failed);
    EXPECT_EQ(reports.Reports(), (std::vector<Report>{{"<CMonitorDlg::InFileBOF()> ", "Input File BOF Failed!"}}));
    reports.ClearReports();
    char c = 0;
    EXPECT_EQ(reader.inbyte(&c), HexReader::Failed);
    EXPECT_EQ(reports.Reports(), (std::vector<Report>{{"<CMonitorDlg::inbyte()> ", "Error Reading Input File!"}}));
}

TEST_F(HexReaderTest, AReadTheSystemRefusesIsAnErrorNotAnEnd)
{
    // A folder opens for reading, but reading it fails.
    std::filesystem::create_directory(dir.File("folder.hex"));
    reader.SetHexPath(dir.File("folder.hex"));
    // Opening the folder succeeds, so the failure comes from the first read. inbyte reports a read
    // error rather than the end, and inmark then reports no mark.
    ASSERT_EQ(reader.OpenInputFile(), HexReader::Ok);
    EXPECT_EQ(reader.ReadHexRecord(), HexReader::Failed);
    EXPECT_EQ(reports.Reports(), (std::vector<Report>{{"<CMonitorDlg::inbyte()> ", "Error Reading Input File!"},
                                                      NoMark}));
}

TEST_F(HexReaderTest, OpenFailsForAMissingFileAndForAFileOpenElsewhere)
{
    reader.SetHexPath(dir.File("missing.hex"));
    // The missing file puts error code 2 into the report and leaves no file open.
    EXPECT_EQ(reader.OpenInputFile(), HexReader::Failed);
    EXPECT_EQ(reports.Reports(), (std::vector<Report>{{"<CMonitorDlg::OpenInputFile()> ",
                                                       "Open Input File Fail INVALID_HANDLE_VALUE, ErrorCode=0x00000002!"}}));
    EXPECT_FALSE(reader.InputFileOpen());

    Open(Example);
    // A second reader on the same path is refused while the first holds the file, and it succeeds
    // once that file is closed.
    HexReader second(reports);
    second.SetHexPath(reader.GetHexPath());
    EXPECT_EQ(second.OpenInputFile(), HexReader::Failed) << "the input file is shared with no other opener";
    reader.CloseInputFile();
    EXPECT_EQ(second.OpenInputFile(), HexReader::Ok);
}

TEST_F(HexReaderTest, FileNameMustEndInAHexExtension)
{
    // In these cases a name passes when the text after its final dot begins with H, E and X in any
    // case, as in "a.HeXagon". A bare ".hex", a later ".bak" or a shorter extension fails.
    const std::vector<std::pair<std::string, int>> cases = {
        {"FIRMWARE.HEX", 1}, {"relay.hex", 1},     {"a.HeXagon", 1},      {"fw1.2.hex", 1},
        {"dir/relay.Hex", 1}, {"relay.hx", 0},     {"relay", 0},          {".hex", 0},
        {"relay.hex.bak", 0}, {"relay.he", 0},     {"firmware.txt", 0},   {"", 0},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        reports.ClearReports();
        reader.SetHexPath(name);
        // InFileHex returns 1 or 0 and reports only when it returns 0.
        EXPECT_EQ(reader.InFileHex(), expected);
        if (expected == 1)
            EXPECT_TRUE(reports.Reports().empty());
        else
            EXPECT_EQ(reports.Reports(),
                      (std::vector<Report>{{"<CMonitorDlg::InFileHex()> ", "Input File Not HEX!"}}));
    }
}

TEST_F(HexReaderTest, PathIsCutTo1023Characters)
{
    // 1019 + 4 = 1023 characters, so the whole name is kept.
    reader.SetHexPath(std::string(1019, 'a') + ".hex");
    EXPECT_EQ(reader.GetHexPath().size(), 1023u);
    EXPECT_EQ(reader.InFileHex(), 1) << "H, E and X are the last three characters kept";
    // 1020 + 4 = 1024 characters, so the last one is dropped, leaving ".he".
    reader.SetHexPath(std::string(1020, 'a') + ".hex");
    EXPECT_EQ(reader.GetHexPath().size(), 1023u);
    EXPECT_EQ(reader.InFileHex(), 0) << "the X is cut off";
}

TEST_F(HexReaderTest, DigitCheckUpperCasesAndReportsOnlyPrintableNonDigits)
{
    struct Case {
        char in;
        std::uint16_t result;
        char out;
        bool reported;
    };
    // These cases report ':', '@', 'G', 'g', '~' and 0x7F, all above '9' and below 0x80. They do
    // not report a blank, a line feed, '/' or bytes above 0x7F. Letters are upper-cased even when
    // invalid, so 'g' comes back as 'G'.
    const std::vector<Case> cases = {
        {'0', 0, '0', false},    {'9', 0, '9', false},    {'A', 0, 'A', false},   {'f', 0, 'F', false},
        {'a', 0, 'A', false},    {':', 0xFFFF, ':', true}, {'@', 0xFFFF, '@', true}, {'G', 0xFFFF, 'G', true},
        {'g', 0xFFFF, 'G', true}, {'~', 0xFFFF, '~', true}, {'\x7f', 0xFFFF, '\x7f', true},
        {' ', 0xFFFF, ' ', false}, {'\n', 0xFFFF, '\n', false}, {'/', 0xFFFF, '/', false},
        {'\x80', 0xFFFF, '\x80', false}, {'\xff', 0xFFFF, '\xff', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.in)));
        reports.ClearReports();
        char character = c.in;
        // vhexd returns 0 for a hex digit and 0xFFFF otherwise, and it changes the character in
        // place.
        EXPECT_EQ(reader.vhexd(character), c.result);
        EXPECT_EQ(character, c.out);
        EXPECT_EQ(reports.Reports().size(), c.reported ? 1u : 0u);
    }
}

TEST_F(HexReaderTest, HexbinConvertsEitherCaseAndReportsABadDigit)
{
    std::uint32_t value = 0;
    // hexbin reads the given count of digits in either case.
    EXPECT_EQ(reader.hexbin("1f", 2, value), HexReader::Ok);
    EXPECT_EQ(value, 0x1Fu);
    EXPECT_EQ(reader.hexbin("FFFF", 4, value), HexReader::Ok);
    EXPECT_EQ(value, 0xFFFFu);
    // Zero digits give 0 without a report.
    EXPECT_EQ(reader.hexbin("", 0, value), HexReader::Ok);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reports.Reports().empty());
    // A bad digit draws two reports: the digit check's first, then hexbin's own.
    EXPECT_EQ(reader.hexbin("0G", 2, value), HexReader::Failed);
    EXPECT_EQ(reports.Reports(),
              (std::vector<Report>{VhexdInvalid, {"<CMonitorDlg::hexbin()> ", "Invalid Hex Data!"}}));
}

}  // namespace

namespace {

// Bytes handed to the reader are read as the file would be, positions and
// ends included, and the file of the path is not opened at all: a file
// held elsewhere, or one whose content differs, changes nothing, and
// several readers share the same bytes at once.
TEST_F(HexReaderTest, BytesInMemoryAreReadAsTheFileWouldBeWithoutOpeningIt)
{
    const std::string second = simtest::hexRecord(0, 0x0110, {1, 2, 3});
    // Both readers hold these same bytes through the shared pointer.
    const auto bytes = std::make_shared<const std::string>(Example + "\r\n" + second);
    // The file on disk holds only an end record, so reading Example shows that the bytes were
    // read, not the file.
    WriteFile(dir.File("image.hex"), ":00000001FF\r\n");
    InputFile holder;
    // holder keeps the file open, and an open of the file itself would then be refused, as the
    // second reader shows above.
    ASSERT_TRUE(holder.Open(dir.File("image.hex")));

    RecordingMonitorReports otherReports;
    HexReader other(otherReports);
    for (HexReader* r : {&reader, &other}) {
        r->SetHexPath(dir.File("image.hex"));
        r->ReadFrom(bytes);
        ASSERT_EQ(r->OpenInputFile(), HexReader::Ok);
        // The name check still applies to the path that was set, though no file is opened.
        ASSERT_EQ(r->InFileHex(), 1);
        ASSERT_EQ(r->InFileBOF(), HexReader::Ok);
    }
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), Example);
    // 43, just behind the first record's checksum, the same as with a file.
    const std::int32_t start = reader.InFileCurrentPosition();
    EXPECT_EQ(start, static_cast<std::int32_t>(Example.size()));
    // The read by other moves only its own position, so reader goes on with the second record.
    ASSERT_EQ(other.ReadHexRecord(), HexReader::Ok);
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), second);
    ASSERT_EQ(reader.InFilePosition(start), HexReader::Ok);
    ASSERT_EQ(reader.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(reader.RecordCharacters(), second);
    ASSERT_EQ(other.ReadHexRecord(), HexReader::Ok);
    EXPECT_EQ(other.RecordCharacters(), second);
    EXPECT_TRUE(reports.Reports().empty());

    // Past the end, as past a file's end.
    EXPECT_EQ(reader.ReadHexRecord(), HexReader::Failed);
    EXPECT_EQ(reports.Reports(), (std::vector<Report>{InbyteEof, NoMark}));
    EXPECT_EQ(reader.InFilePosition(-1), HexReader::Failed);
    reader.CloseInputFile();
    EXPECT_FALSE(reader.InputFileOpen());
}

}  // namespace
