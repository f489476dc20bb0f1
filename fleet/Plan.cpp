/*
 * Reads, writes and fills commissioning plans. ReadPlan drops a byte-order mark, chooses the
 * separator from the heading, splits with SplitCsv, unguards every cell and maps heading names to
 * PlanRow fields through FieldOf, the one name table it shares with WritePlanText and SeparatorOf.
 * FillPlan builds rows from scanned records with PlanRowOf, orders them by MAC text, and gives out
 * numbered names through the {n} pattern functions and consecutive free addresses in each
 * adapter's network. It fails as a whole, with a reason. The only state is the function-local
 * statics holding the column list and the pattern regex.
 */
#include "fleet/Plan.h"

#include <algorithm>
#include <regex>

#include "config/ConfigRules.h"
#include "fleet/CsvText.h"
#include "fleet/PlanCheck.h"
#include "fleet/ScanFindings.h"
#include "fleet/TerminalText.h"

namespace {

// Maps a column name, matched exactly and case-sensitively, to the field it fills, and gives null
// for any other text. ReadPlan and SeparatorOf use that null to spot an unknown column.
// WritePlanText dereferences the result for every name in PlanColumns, so the two lists must stay
// in step.
std::string* FieldOf(PlanRow& row, const std::string& column)
{
    if (column == "MacAddr") return &row.MacAddr;
    if (column == "SerialNum") return &row.SerialNum;
    if (column == "DevName") return &row.DevName;
    if (column == "IPAddr") return &row.IPAddr;
    if (column == "SubnetMask") return &row.SubnetMask;
    if (column == "Gateway") return &row.Gateway;
    if (column == "DHCP") return &row.DHCP;
    if (column == "CMDPort") return &row.CMDPort;
    if (column == "Encryption") return &row.Encryption;
    if (column == "Key") return &row.Key;
    return nullptr;
}

// Matches "{n}", or "{n:0D}" with a single digit D from 1 to 9 as the width, which is captured as
// group 1. Neither "{n:010}" nor "{n:3}" matches, so their braces are left behind and
// NamePatternUsable refuses them. The regex is built once and shared.
const std::regex& NumberField()
{
    static const std::regex field(R"(\{n(?::0([1-9]))?\})");
    return field;
}

// The byte-order mark a spreadsheet's "CSV UTF-8" puts first.
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// The separator of a plan: ';' when its heading splits on ';' into more
// than one of the plan's columns (as spreadsheets write CSV where the comma
// is the decimal mark), ',' otherwise.
char SeparatorOf(const std::string& text)
{
    const std::string heading = text.substr(0, text.find_first_of("\r\n"));
    std::vector<CsvLine> lines;
    std::string why;
    // The heading is split on ';' before it is unguarded. "MacAddr;SerialNum" gives two known
    // cells and so ';'. "MacAddr,SerialNum" gives a single cell and so ','.
    if (!SplitCsv(heading, ';', lines, why) || lines.empty() || lines.front().cells.size() < 2)
        return ',';
    PlanRow probe;
    for (const std::string& cell : lines.front().cells)
        if (!FieldOf(probe, cell))
            return ',';
    return ';';
}

}  // namespace

const std::vector<std::string>& PlanColumns()
{
    static const std::vector<std::string> columns{"MacAddr", "SerialNum",  "DevName", "IPAddr",
                                                  "SubnetMask", "Gateway", "DHCP",    "CMDPort",
                                                  "Encryption", "Key"};
    return columns;
}

PlanReading ReadPlan(const std::string& file)
{
    PlanReading reading;
    // The three bytes of the mark are dropped only when they open the text; sizeof also counts the
    // terminator, hence the - 1.
    const std::string text =
        file.rfind(ByteOrderMark, 0) == 0 ? file.substr(sizeof ByteOrderMark - 1) : file;
    std::vector<CsvLine> lines;
    std::string why;
    if (!SplitCsv(text, SeparatorOf(text), lines, why)) {
        reading.faults.push_back(why);
        return reading;
    }
    if (lines.empty()) {
        reading.faults.push_back("row 1: the plan is empty (no heading)");
        return reading;
    }
    // Every cell, including those of the heading, loses its formula guard before it is compared or
    // stored.
    for (CsvLine& line : lines)
        for (std::string& cell : line.cells)
            cell = CsvUnguarded(cell);
    const CsvLine& heading = lines.front();
    std::vector<std::string> columns;
    // All heading faults are collected, not just the first. A repeated name is found among the
    // cells already taken, so the fault names its second occurrence.
    for (const std::string& cell : heading.cells) {
        PlanRow probe;
        if (!FieldOf(probe, cell))
            reading.faults.push_back("row " + std::to_string(heading.line) + ": unknown column '" +
                                     Printable(cell) + "'");
        else if (std::find(columns.begin(), columns.end(), cell) != columns.end())
            reading.faults.push_back("row " + std::to_string(heading.line) + ": column '" + cell +
                                     "' twice");
        columns.push_back(cell);
    }
    for (const std::string& wanted : PlanColumns())
        if (std::find(columns.begin(), columns.end(), wanted) == columns.end())
            reading.faults.push_back("row " + std::to_string(heading.line) + ": no column '" +
                                     wanted + "'");
    // Rows are mapped only after a clean heading, because FieldOf would return null for an unknown
    // column and be dereferenced below.
    if (!reading.faults.empty())
        return reading;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        PlanRow row;
        row.line = lines[l].line;
        if (lines[l].cells.size() != columns.size()) {
            reading.faults.push_back("row " + std::to_string(row.line) + ": " +
                                     std::to_string(lines[l].cells.size()) + " cells, " +
                                     std::to_string(columns.size()) + " columns");
            continue;
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            *FieldOf(row, columns[c]) = lines[l].cells[c];
        reading.rows.push_back(row);
    }
    // Any row fault empties the result, so a caller gets every row or none.
    if (!reading.faults.empty())
        reading.rows.clear();
    return reading;
}

std::string WritePlanText(const std::vector<PlanRow>& rows)
{
    // The heading and each row follow PlanColumns, so all ten columns come out in one fixed order,
    // whatever order the plan was read in.
    std::string text = CsvRecord(PlanColumns());
    for (PlanRow row : rows) {
        std::vector<std::string> cells;
        for (const std::string& column : PlanColumns())
            cells.push_back(*FieldOf(row, column));
        text += CsvRecord(cells);
    }
    return text;
}

// Key stays empty, which a plan reads as keeping the device's key. line stays 0 because the row
// has no place in a file.
PlanRow PlanRowOf(const DeviceRecord& device)
{
    PlanRow row;
    row.MacAddr = device.MacAddr;
    row.SerialNum = device.SerialNum;
    row.DevName = device.DevName;
    row.IPAddr = device.IPAddr;
    row.SubnetMask = device.SubnetMask;
    row.Gateway = device.Gateway;
    row.DHCP = device.DHCP;
    row.CMDPort = device.CMDPort;
    row.Encryption = device.Encryption;
    return row;
}

bool NamePatternNumbers(const std::string& pattern)
{
    return std::regex_search(pattern, NumberField());
}

bool NamePatternUsable(const std::string& pattern)
{
    // Every valid number field is removed first. Any brace left over, as in "cam-{id}" or
    // "{n:10}", makes the pattern unusable.
    const std::string rest = std::regex_replace(pattern, NumberField(), "");
    return rest.find('{') == std::string::npos && rest.find('}') == std::string::npos;
}

std::string NameFromPattern(const std::string& pattern, int number)
{
    std::string name;
    std::smatch match;
    std::string rest = pattern;
    while (std::regex_search(rest, match, NumberField())) {
        std::string digits = std::to_string(number);
        // Padding only widens the number. With "{n:03}", 7 becomes "007" and 1234 stays "1234". A
        // plain {n} has width 0.
        const std::size_t width = match[1].matched ? std::stoul(match[1].str()) : 0;
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        name += match.prefix().str() + digits;
        rest = match.suffix().str();
    }
    return name + rest;
}

std::string DottedText(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::vector<PlanRow>> FillPlan(std::vector<DeviceRecord> devices,
                                             const std::vector<NetworkAdapter>& adapters,
                                             const std::vector<std::string>& taken,
                                             const std::string& firstAddress,
                                             const std::string& namePattern, std::string& why)
{
    auto byMac = [](const DeviceRecord& a, const DeviceRecord& b) { return a.MacAddr < b.MacAddr; };
    // A stable sort on the MAC text as given. Names and addresses follow this order, and equal
    // texts keep their scan order.
    std::stable_sort(devices.begin(), devices.end(), byMac);
    // Addresses no device may receive: the caller's taken list and every adapter's own addresses.
    // Texts that do not parse are skipped.
    std::vector<std::uint32_t> busy;
    for (const std::string& text : taken)
        if (const auto address = DottedAddress(text))
            busy.push_back(*address);
    for (const NetworkAdapter& adapter : adapters)
        for (const InterfaceAddress& own : adapter.addresses)
            if (const auto address = DottedAddress(own.address))
                busy.push_back(*address);

    if (!namePattern.empty() && !NamePatternNumbers(namePattern) && devices.size() > 1) {
        why = "--names: the pattern has no {n}, so all " + std::to_string(devices.size()) +
              " devices would get one name";
        return std::nullopt;
    }
    std::optional<std::uint32_t> next;
    if (!firstAddress.empty()) {
        next = DottedAddress(firstAddress);
        if (!next) {
            why = "--first-ip: '" + Printable(firstAddress) + "' is not an IPv4 address";
            return std::nullopt;
        }
    }
    std::vector<PlanRow> rows;
    int number = 0;
    for (const DeviceRecord& device : devices) {
        PlanRow row = PlanRowOf(device);
        ++number;
        if (!namePattern.empty()) {
            row.DevName = NameFromPattern(namePattern, number);
            if (const std::string fault = DevNameFault(row.DevName); !fault.empty()) {
                why = "--names: the name '" + Printable(row.DevName) + "' " + fault;
                return std::nullopt;
            }
        }
        // next is shared by all devices and only moves up. Addresses therefore run on across the
        // fleet and do not restart for each adapter.
        if (next) {
            // The network of the adapter the device answered on that holds
            // the first address.
            const NetworkAdapter* adapter = AdapterOfIndex(adapters, device.Adapter);
            static const std::vector<InterfaceAddress> none;
            // A reference to the adapter's own addresses: the network found
            // below points into them.
            const std::vector<InterfaceAddress>& owns = adapter ? adapter->addresses : none;
            const InterfaceAddress* network = nullptr;
            // When several of the adapter's addresses share a network with the first address, the
            // last one found is used.
            for (const InterfaceAddress& own : owns)
                if (!own.netmask.empty() && SameNetwork(firstAddress, own.address, own.netmask))
                    network = &own;
            if (!network) {
                why = "--first-ip: " + firstAddress + " is not in the network of the adapter device " +
                      Printable(device.MacAddr) + " answered on";
                return std::nullopt;
            }
            const std::uint32_t mask = *DottedAddress(network->netmask);
            const std::uint32_t base = *DottedAddress(network->address) & mask;
            const std::uint32_t broadcast = base | ~mask;
            // The gateway the row keeps is another host; an address with a
            // last octet of 0 or 255 the device refuses.
            const std::optional<std::uint32_t> gateway = DottedAddress(row.Gateway);
            while (*next <= broadcast &&
                   (*next == base || *next == broadcast || *next == gateway ||
                    AddressRefused(*next, AddressMode::Host) ||
                    std::find(busy.begin(), busy.end(), *next) != busy.end()))
                ++*next;
            // next carries on from the previous device, so it may lie outside this device's
            // network. That ends the fill, as reaching the broadcast address does.
            if ((*next & mask) != base || *next >= broadcast) {
                why = "--first-ip: the network " + DottedText(base) + "/" + network->netmask +
                      " has too few free addresses from " + firstAddress;
                return std::nullopt;
            }
            row.IPAddr = DottedText(*next);
            row.SubnetMask = network->netmask;
            // PlanChanges and CheckPlan look at a row's addresses only when its DHCP is off.
            if (DhcpEnabled(row.DHCP))
                row.DHCP = "Disabled";
            ++*next;
        }
        rows.push_back(row);
    }
    return rows;
}
