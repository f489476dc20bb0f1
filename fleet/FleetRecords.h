#pragma once
// The records the fleet program writes for other programs (--json, --csv):
// one per device with the same fields in every command, the command's own
// fields after them, and a summary of how the devices ended.  The field
// names are given here once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fleet/FleetSheet.h"

class DeviceJob;

namespace FleetField {
inline constexpr const char* DevName = "DevName";
inline constexpr const char* IPAddr = "IPAddr";
inline constexpr const char* MacAddr = "MacAddr";
inline constexpr const char* Result = "Result";
inline constexpr const char* Reason = "Reason";
inline constexpr const char* Tries = "Tries";
inline constexpr const char* File = "File";
inline constexpr const char* Bytes = "Bytes";
inline constexpr const char* Seconds = "Seconds";
// scan
inline constexpr const char* Adapter = "Adapter";
inline constexpr const char* Problems = "Problems";
// firmware --expect-version: the version the device came back running.
inline constexpr const char* FirmWareVer = "FirmWareVer";
}  // namespace FleetField

// What became of a device.
namespace FleetResult {
inline constexpr const char* Done = "done";
inline constexpr const char* Failed = "failed";
inline constexpr const char* Stopped = "stopped";
inline constexpr const char* NotStarted = "not started";
inline constexpr const char* Unchanged = "unchanged";
inline constexpr const char* Answered = "answered";
inline constexpr const char* Doubtful = "doubtful";
}  // namespace FleetResult

// The fields every record starts with, in their order.
const std::vector<std::string>& RecordFields();
// The fields whose values are numbers (JSON numbers, not texts).
const std::vector<std::string>& NumberFields();

// The part of a record every command has.
struct FleetRecord {
    std::string devName;
    std::string ipAddr;
    std::string macAddr;
    std::string result;
    std::string reason;
    int tries = 0;
    std::string file;
    std::int64_t bytes = 0;
    double seconds = 0;
    // Counted among the doubtful devices of the summary, whatever its result.
    bool doubtful = false;
};

// The record's values in the order of RecordFields().
std::vector<std::string> RecordCells(const FleetRecord& record);

struct FleetSummary {
    std::size_t devices = 0;
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    std::size_t stopped = 0;
    std::size_t notStarted = 0;
    std::size_t doubtful = 0;
};

// The devices counted by their results: done, unchanged and answered are
// successes; a doubtful scan answer is counted as doubtful alone.
FleetSummary SummaryOf(const std::vector<FleetRecord>& records);

// A command's records: the sheet's columns are RecordFields() followed by
// the command's own fields, one row per device.
struct FleetRecords {
    std::string command;
    FleetSheet sheet;
    FleetSummary summary;
};

// The form of the JSON document, "format" at its top: raised whenever a
// field changes its meaning or goes, so that a reader can refuse a form it
// does not know rather than misread it.  New fields leave it as it is.
constexpr int RecordsFormat = 1;

// {"format": 1, "command": ..., "devices": [...], "summary": {...}}, with
// the number fields as numbers and the texts as FleetSheet's JSON carries
// them.
std::string RecordsJson(const FleetRecords& records);
// The header row and one row per device.
std::string RecordsCsv(const FleetRecords& records);
// The summary as one plain line ("status: 3 devices, 2 succeeded, 1 failed").
std::string SummaryLine(const std::string& command, const FleetSummary& summary);

// A device job as a record: its device, how it ended and what it moved.
// `file` is the file it wrote or read, "" when none.
FleetRecord JobRecord(DeviceJob& job, const std::string& file);
