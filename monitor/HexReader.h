#pragma once
// The Intel HEX reader of the firmware load: opens and checks the input
// file, positions it, and reads one record at a time into RecordText while
// checking every character, the length and the checksum.  The record is kept
// as text (what is sent) and as numbers (type and address, what the load
// looks at).  Every routine reports its own failure on the monitor's status
// area and returns 0 for success or 0xFFFF for failure, so callers chain
// them.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/InputFile.h"

class MonitorReports;

class HexReader {
public:
    static constexpr std::uint16_t Ok = 0;
    static constexpr std::uint16_t Failed = 0xFFFF;
    static constexpr std::uint32_t MaxRecordLength = 66;
    static constexpr int EndOfRecordText = 143;  // the zero byte after the longest record

    explicit HexReader(MonitorReports& reports);

    // HexPath takes the path, cut to 1023 characters.
    void SetHexPath(const std::string& path);
    std::string GetHexPath() const { return HexPath; }

    // The reader takes its input from these bytes, once they are given,
    // instead of opening the file at HexPath (whose name is still checked);
    // nullptr goes back to the file.
    void ReadFrom(std::shared_ptr<const std::string> bytes) { image_ = std::move(bytes); }
    std::uint16_t OpenInputFile();
    // 1 when the path ends in a HEX extension, else 0 after a report.
    int InFileHex();
    std::uint16_t InFileBOF();
    std::uint16_t InFilePosition(std::int32_t position);
    // The file's current position: the offset from its start of the next
    // byte to be read.  No report.
    std::int32_t InFileCurrentPosition() const;
    void CloseInputFile();
    bool InputFileOpen() const { return HexHandle.IsOpen(); }
    int InputFileHandle() const { return HexHandle.Handle(); }

    std::uint16_t inbyte(char* place);
    std::uint16_t vhexd(char& character);
    std::uint16_t inhexchar(char* place);
    std::uint16_t inhfield(char* place, int count);
    std::uint16_t hexbin(const char* text, int count, std::uint32_t& value);
    std::uint16_t inmark();
    std::uint16_t inlength();
    std::uint16_t inaddress();
    std::uint16_t inrectype();
    std::uint16_t indata();
    std::uint16_t inchecksum();
    std::uint16_t sumcheck();
    std::uint16_t ReadHexRecord();

    // The record just read: its characters, as stored in RecordText.
    std::string RecordCharacters() const
    {
        return std::string(RecordText, static_cast<std::size_t>(RecordTextLength));
    }

    char HexPath[1024] = {};
    InputFile HexHandle;
    std::uint32_t BytesRead = 0;  // result of the latest one-byte read
    char RecordText[256] = {};
    std::int32_t RecordTextLength = 0;
    std::uint32_t RecordLength = 0;
    std::uint32_t RecordAddress = 0;
    std::uint32_t RecordType = 0;
    std::uint32_t RecordChecksum = 0;

private:
    MonitorReports& reports_;
    std::shared_ptr<const std::string> image_;
};
