#pragma once
// A commissioning plan: one row per device, keyed by its MAC address and
// serial number, with the settings it is to have under the names of the
// Response's elements.  The plan travels as CSV, so that an installer can
// edit it in a spreadsheet or by script; this file reads and writes it and
// fills a fresh plan from a scan (consecutive addresses, numbered names).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"
#include "platform/NetworkAdapters.h"

struct PlanRow {
    // The row's line in the file, counting the heading as line 1, as a
    // spreadsheet numbers it.
    int line = 0;
    std::string MacAddr;
    std::string SerialNum;
    std::string DevName;
    std::string IPAddr;
    std::string SubnetMask;
    std::string Gateway;
    std::string DHCP;
    std::string CMDPort;
    std::string Encryption;
    // Empty (keep the device's key), "new", or 64 hexadecimal digits.
    std::string Key;
};

// The columns of a plan, in the order the program writes them.
const std::vector<std::string>& PlanColumns();

// A plan's rows, or its faults ("row N: ...", texts of the file escaped for
// a terminal); a plan with a fault has no usable rows.  The file may start
// with a UTF-8 byte-order mark and may separate its cells with ';' (when
// its heading does); cells guarded from formulas come back as written.
struct PlanReading {
    std::vector<PlanRow> rows;
    std::vector<std::string> faults;
};
PlanReading ReadPlan(const std::string& file);
// The plan as CSV, the heading first; keys are written as they are held,
// a cell a spreadsheet would take for a formula guarded (CsvText).
std::string WritePlanText(const std::vector<PlanRow>& rows);

// A row holding the device's current values and no key.
PlanRow PlanRowOf(const DeviceRecord& device);

// A name pattern: "{n}" stands for the device's number from 1, "{n:03}"
// for the number in at least three digits with leading zeros.  False when
// the pattern holds another "{...}".  NamePatternNumbers: true when it
// holds a number at all, so that each device gets a name of its own.
bool NamePatternNumbers(const std::string& pattern);
bool NamePatternUsable(const std::string& pattern);
std::string NameFromPattern(const std::string& pattern, int number);

// The rows of a fresh plan for the scanned devices, in the order of their
// MAC addresses.  With a first address, each device gets the next address
// from it upward in its adapter's network, with that network's mask,
// skipping the addresses in `taken`, the workstation's own (those of every
// adapter), the row's gateway, the network's own and broadcast addresses
// and any other the device refuses (a last octet of 0 or 255); none when
// the network runs out first (why says so, naming the option).  With a
// pattern, each device gets its numbered name; none when a name is one the
// device cannot take, or when several devices would share the one name of
// a pattern without a number.
std::optional<std::vector<PlanRow>> FillPlan(std::vector<DeviceRecord> devices,
                                             const std::vector<NetworkAdapter>& adapters,
                                             const std::vector<std::string>& taken,
                                             const std::string& firstAddress,
                                             const std::string& namePattern, std::string& why);

// Dotted text of a host-order address.
std::string DottedText(std::uint32_t address);
