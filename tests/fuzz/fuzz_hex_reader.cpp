// Fuzz target: the Intel HEX reader on arbitrary file contents.  Each input
// is written to a file of its own and read by a fresh reader, record after
// record as the firmware load does, stepping back to a record's start and
// reading it again now and then.  A record that reads must keep the text
// layout the load sends from.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "monitor/HexReader.h"
#include "monitor/MonitorReports.h"

namespace {

class SilentReports : public MonitorReports {
public:
    void SetMonitorStatus(const std::string&, const std::string& text) override { last = text; }
    int MonitorMessageBox(const std::string&, const std::string&, const std::string&, unsigned) override { return 1; }
    std::string last;
};

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void CheckRecord(const HexReader& reader)
{
    const std::int32_t length = reader.RecordTextLength;
    if (reader.RecordLength > 66 || length != static_cast<std::int32_t>(11 + 2 * reader.RecordLength))
        std::abort();
    if (reader.RecordText[0] != ':' || reader.RecordText[143] != '\0')
        std::abort();
    for (std::int32_t i = 1; i < length; ++i)
        if (!IsUpperHex(reader.RecordText[i]))
            std::abort();
    for (std::int32_t i = length; i < 143; ++i)
        if (reader.RecordText[i] != ' ')
            std::abort();
}

// One file name per fuzzing process, in memory where there is /dev/shm.
// Each input's file is removed as soon as the reader holds it open.
const std::string& InputPath()
{
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_hex_reader." +
        std::to_string(getpid()) + ".hex";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = InputPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    SilentReports reports;
    HexReader reader(reports);
    reader.SetHexPath(path);
    const bool opened = reader.OpenInputFile() == HexReader::Ok;
    unlink(path.c_str());
    if (!opened || reader.InFileHex() != 1 || reader.InFileBOF() != HexReader::Ok)
        std::abort();
    // A record is at least 11 bytes, so no file holds more than size / 11.
    for (std::size_t records = 0; records <= size / 11 + 1; ++records) {
        const std::int32_t start = reader.InFileCurrentPosition();
        if (reader.ReadHexRecord() != HexReader::Ok)
            break;
        CheckRecord(reader);
        const std::string first = reader.RecordCharacters();
        if (records % 3 == 0) {
            // Read again from its start: the same record.
            if (reader.InFilePosition(start) != HexReader::Ok || reader.ReadHexRecord() != HexReader::Ok ||
                reader.RecordCharacters() != first)
                std::abort();
        }
        if (reader.RecordType == 1)
            break;
    }
    reader.CloseInputFile();
    return 0;
}
