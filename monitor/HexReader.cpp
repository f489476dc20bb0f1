/*
 * Reads an Intel HEX file one record at a time: a chain of field readers takes the ":" and then
 * each field's hex characters into fixed places of RecordText, advancing RecordTextLength, and
 * hexbin turns stored characters into the length, address, type and checksum that sumcheck then
 * checks. Every character passes through inbyte and vhexd, so the stored text holds only checked
 * hex digits. The file routines open, check, rewind and position the input, taken from the path or
 * from bytes given through ReadFrom.
 */
#include "monitor/HexReader.h"

#include <cstdio>
#include <cstring>

#include "monitor/MonitorReports.h"

namespace {

const char* const OpenTag = "<CMonitorDlg::OpenInputFile()> ";
const char* const HexTag = "<CMonitorDlg::InFileHex()> ";
const char* const BofTag = "<CMonitorDlg::InFileBOF()> ";
const char* const PositionTag = "<CMonitorDlg::InFilePosition()> ";
const char* const InbyteTag = "<CMonitorDlg::inbyte()> ";
const char* const VhexdTag = "<CMonitorDlg::vhexd()> ";
const char* const InhfieldTag = "<CMonitorDlg::inhfield()> ";
const char* const HexbinTag = "<CMonitorDlg::hexbin()> ";
const char* const InmarkTag = "<CMonitorDlg::inmark()> ";
const char* const InlengthTag = "<CMonitorDlg::inlength()> ";
const char* const SumcheckTag = "<CMonitorDlg::sumcheck()> ";

const char* const InvalidHexData = "Invalid Hex Data!";

}  // namespace

HexReader::HexReader(MonitorReports& reports) : reports_(reports)
{
    // Unread parts of RecordText are spaces with a zero byte after the longest record, as
    // ReadHexRecord also sets them before each record.
    std::memset(RecordText, ' ', sizeof RecordText);
    RecordText[EndOfRecordText] = '\0';
}

void HexReader::SetHexPath(const std::string& path)
{
    const std::size_t length = path.size() < sizeof HexPath - 1 ? path.size() : sizeof HexPath - 1;
    std::memcpy(HexPath, path.data(), length);
    HexPath[length] = '\0';
}

std::uint16_t HexReader::OpenInputFile()
{
    if (image_) {
        HexHandle.OpenBytes(image_);
        return Ok;
    }
    if (!HexHandle.Open(HexPath)) {
        char text[128];
        std::snprintf(text, sizeof text, "Open Input File Fail INVALID_HANDLE_VALUE, ErrorCode=0x%08x!",
                      static_cast<unsigned>(HexHandle.Error()));
        reports_.SetMonitorStatus(OpenTag, text);
        return Failed;
    }
    return Ok;
}

int HexReader::InFileHex()
{
    // The last "." of the path, at a position other than 0, followed by
    // H, E and X in either case; what follows those three is not looked at.
    const std::size_t length = strnlen(HexPath, sizeof HexPath);
    const char* dot = nullptr;
    for (std::size_t i = 0; i < length; ++i)
        if (HexPath[i] == '.')
            dot = HexPath + i;
    // A dot at position 0 does not count: ".hex" alone gives 0, "./fw.hex" gives 1 from the dot at
    // 4, and "fw.hex.bak" gives 0 from its last dot.
    if (dot && dot != HexPath) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        const std::size_t after = static_cast<std::size_t>(HexPath + length - (dot + 1));
        if (after >= 3 && upper(dot[1]) == 'H' && upper(dot[2]) == 'E' && upper(dot[3]) == 'X')
            return 1;
    }
    reports_.SetMonitorStatus(HexTag, "Input File Not HEX!");
    return 0;
}

std::uint16_t HexReader::InFileBOF()
{
    // Rewinding must land on 0, while InFilePosition fails only on a negative result.
    if (HexHandle.Seek(0) != 0) {
        reports_.SetMonitorStatus(BofTag, "Input File BOF Failed!");
        return Failed;
    }
    return Ok;
}

std::uint16_t HexReader::InFilePosition(std::int32_t position)
{
    if (HexHandle.Seek(position) < 0) {
        reports_.SetMonitorStatus(PositionTag, "Input File Position Failed!");
        return Failed;
    }
    return Ok;
}

std::int32_t HexReader::InFileCurrentPosition() const
{
    return static_cast<std::int32_t>(HexHandle.Position());
}

void HexReader::CloseInputFile()
{
    HexHandle.Close();
}

std::uint16_t HexReader::inbyte(char* place)
{
    // BytesRead tells a byte read (1) from none (0); end of file and a read error both fail but
    // report differently.
    switch (HexHandle.ReadByte(*place)) {
    case InputFile::Status::Done:
        BytesRead = 1;
        return Ok;
    case InputFile::Status::EndOfFile:
        BytesRead = 0;
        reports_.SetMonitorStatus(InbyteTag, "Unexpected End Of File!");
        return Failed;
    case InputFile::Status::Failed:
        break;
    }
    BytesRead = 0;
    reports_.SetMonitorStatus(InbyteTag, "Error Reading Input File!");
    return Failed;
}

std::uint16_t HexReader::vhexd(char& character)
{
    const unsigned char c = static_cast<unsigned char>(character);
    // Upper-casing in place makes RecordText, and so the text sent, hold upper-case digits even
    // when the file has lower case.
    if (c >= 'a' && c <= 'z')
        character = static_cast<char>(c - 'a' + 'A');
    const unsigned char u = static_cast<unsigned char>(character);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))
        return Ok;
    // Below "0" and from 128 up: refused without a report.
    if (u < '0' || u >= 128)
        return Failed;
    // Only characters from "0" to 127 that are not hex digits, such as "G", are reported here; for
    // the others, inhfield and hexbin report the failure.
    reports_.SetMonitorStatus(VhexdTag, InvalidHexData);
    return Failed;
}

std::uint16_t HexReader::inhexchar(char* place)
{
    if (inbyte(place) != Ok)
        return Failed;
    return vhexd(*place);
}

std::uint16_t HexReader::inhfield(char* place, int count)
{
    // Stops at the first bad character; those before it stay stored.
    for (int i = 0; i < count; ++i) {
        if (inhexchar(place + i) != Ok) {
            reports_.SetMonitorStatus(InhfieldTag, InvalidHexData);
            return Failed;
        }
    }
    return Ok;
}

std::uint16_t HexReader::hexbin(const char* text, int count, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[i];
        if (vhexd(c) != Ok) {
            reports_.SetMonitorStatus(HexbinTag, InvalidHexData);
            return Failed;
        }
        // Digits carry 0 to 9 in their low four bits, and letters do once moved down by 7: "A"
        // (0x41) - 7 is 0x3A, giving 10, so "1F" gives 1 * 16 + 15 = 31.
        const int digit = (c > '9' ? c - 7 : c) & 0x0F;
        value = 16 * value + static_cast<std::uint32_t>(digit);
    }
    return Ok;
}

std::uint16_t HexReader::inmark()
{
    // Any bytes before ":", such as the previous line's line end, are skipped; end of file before
    // a ":" fails here.
    do {
        if (inbyte(&RecordText[0]) != Ok) {
            reports_.SetMonitorStatus(InmarkTag, "Failed To Find Record Mark!");
            return Failed;
        }
    } while (RecordText[0] != ':');
    RecordTextLength = 1;
    return Ok;
}

std::uint16_t HexReader::inlength()
{
    if (inhfield(&RecordText[1], 2) != Ok || hexbin(&RecordText[1], 2, RecordLength) != Ok)
        return Failed;
    // 66 data bytes put the checksum at 141 and 142, just before EndOfRecordText; 67 (0x43) is
    // refused.
    if (RecordLength > MaxRecordLength) {
        reports_.SetMonitorStatus(InlengthTag, "Length Field Too Large For Buffer!");
        return Failed;
    }
    RecordTextLength += 2;
    return Ok;
}

std::uint16_t HexReader::inaddress()
{
    if (inhfield(&RecordText[3], 4) != Ok || hexbin(&RecordText[3], 4, RecordAddress) != Ok)
        return Failed;
    RecordTextLength += 4;
    return Ok;
}

std::uint16_t HexReader::inrectype()
{
    if (inhfield(&RecordText[7], 2) != Ok || hexbin(&RecordText[7], 2, RecordType) != Ok)
        return Failed;
    RecordTextLength += 2;
    return Ok;
}

std::uint16_t HexReader::indata()
{
    // Two characters per data byte, from position 9; a length of 0, as in an end-of-file record,
    // reads none.
    const int count = 2 * static_cast<int>(RecordLength);
    if (inhfield(&RecordText[9], count) != Ok)
        return Failed;
    RecordTextLength += count;
    return Ok;
}

std::uint16_t HexReader::inchecksum()
{
    char* place = &RecordText[9 + 2 * RecordLength];
    if (inhfield(place, 2) != Ok || hexbin(place, 2, RecordChecksum) != Ok)
        return Failed;
    RecordTextLength += 2;
    return Ok;
}

std::uint16_t HexReader::sumcheck()
{
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < RecordLength; ++i) {
        std::uint32_t byte = 0;
        if (hexbin(&RecordText[9 + 2 * i], 2, byte) != Ok)
            return Failed;
        sum += byte;
    }
    // Only the low 8 bits are checked, so the address counts its high byte once added and its low
    // byte through the whole value; ":00000001FF" gives 1 + 0xFF = 0x100 and passes.
    sum += RecordLength + (RecordAddress >> 8) + RecordAddress + RecordType + RecordChecksum;
    if ((sum & 0xFF) != 0) {
        reports_.SetMonitorStatus(SumcheckTag, "Record SumCheck Fail!");
        return Failed;
    }
    return Ok;
}

std::uint16_t HexReader::ReadHexRecord()
{
    // Reset each time so characters of a longer earlier record do not linger beyond this one.
    std::memset(RecordText, ' ', sizeof RecordText);
    RecordText[EndOfRecordText] = '\0';
    // The chain stops at the first failing step, which has already reported; fields read before it
    // keep their new values.
    if (inmark() != Ok || inlength() != Ok || inaddress() != Ok || inrectype() != Ok ||
        indata() != Ok || inchecksum() != Ok || sumcheck() != Ok)
        return Failed;
    return Ok;
}
