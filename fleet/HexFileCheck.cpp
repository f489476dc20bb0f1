/*
 * Reads the file's bytes once, hands them to the monitor's HEX reader and walks its records up to
 * the end-of-file record, filling a HexFileVerdict on the way. A LastReport gathers the reader's
 * complaints, so a refusal can quote the latest. The verdict keeps the bytes that were read, so
 * the caller sends exactly what was checked.
 */
#include "fleet/HexFileCheck.h"

#include <fstream>
#include <iterator>

#include "monitor/HexReader.h"
#include "monitor/MonitorReports.h"

namespace {

// Keeps the reader's last report as the reason of a failure.
class LastReport : public MonitorReports {
public:
    // Each report overwrites the one before it, so only the latest survives as the reason.
    void SetMonitorStatus(const std::string&, const std::string& text) override { last = text; }
    int MonitorMessageBox(const std::string&, const std::string& text, const std::string&,
                          unsigned) override
    {
        last = text;
        return 1;
    }
    std::string last;
};

constexpr std::uint32_t EndOfFileRecord = 1;

}  // namespace

HexFileVerdict CheckHexFile(const std::string& path)
{
    HexFileVerdict verdict;
    LastReport reports;
    HexReader reader(reports);
    reader.SetHexPath(path);
    // Read whole, once; a file that cannot be read is left to the reader,
    // which says why in its own words.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>());
        if (!in.bad()) {
            verdict.image = bytes;
            reader.ReadFrom(verdict.image);
        }
    }
    if (reader.OpenInputFile() != HexReader::Ok || reader.InFileHex() != 1 ||
        reader.InFileBOF() != HexReader::Ok) {
        verdict.reason = reports.last.empty() ? "not an Intel HEX file" : reports.last;
        reader.CloseInputFile();
        return verdict;
    }
    while (reader.ReadHexRecord() == HexReader::Ok) {
        ++verdict.records;
        const std::uint32_t type = reader.RecordType;
        // Records of other types are counted but add no bytes. A record whose text is 43
        // characters adds 44; the extra byte is its line feed.
        if (type == 0 || type == 1 || type == 2 || type == 4)
            verdict.recordBytes += static_cast<std::uint64_t>(reader.RecordTextLength) + 1;
        if (reader.RecordType == EndOfFileRecord) {
            // A file counts as usable only when its bytes were read here. If the reader opened the
            // file on its own, image stays null and there is nothing to send.
            verdict.usable = verdict.image != nullptr;
            reader.CloseInputFile();
            return verdict;
        }
    }
    reader.CloseInputFile();
    // The failing record is the one after those counted. Two good records and then a bad one give
    // "record 3: " and the reason.
    verdict.reason = "record " + std::to_string(verdict.records + 1) + ": " +
                     (reports.last.empty() ? "no end-of-file record" : reports.last);
    return verdict;
}
