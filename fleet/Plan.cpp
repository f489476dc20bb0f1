#include "fleet/Plan.h"

#include <algorithm>
#include <regex>

#include "config/ConfigRules.h"
#include "fleet/FleetSheet.h"
#include "fleet/ScanFindings.h"

namespace {

// The cells of a CSV text (RFC 4180: quoted cells may hold commas, quotes
// doubled, line ends), line by line, each line with the number of the file
// line it starts on.
struct CsvLine {
    int line = 0;
    std::vector<std::string> cells;
};

bool SplitCsv(const std::string& text, std::vector<CsvLine>& lines, std::string& why)
{
    CsvLine current;
    current.line = 1;
    std::string cell;
    int line = 1;
    bool quoted = false;
    bool any = false;
    auto endLine = [&] {
        current.cells.push_back(cell);
        cell.clear();
        const bool blank = current.cells.size() == 1 && current.cells.front().empty();
        if (!blank)
            lines.push_back(current);
        current = CsvLine();
        current.line = line;
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                cell += c;
            }
            continue;
        }
        if (c == '"' && cell.empty()) {
            quoted = true;
            any = true;
        } else if (c == ',') {
            current.cells.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            ++line;
            endLine();
        } else {
            cell += c;
            any = true;
        }
    }
    if (quoted) {
        why = "row " + std::to_string(current.line) + ": a quoted cell is not closed";
        return false;
    }
    if (any || !cell.empty())
        endLine();
    return true;
}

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

const std::regex& NumberField()
{
    static const std::regex field(R"(\{n(?::0([1-9]))?\})");
    return field;
}

}  // namespace

const std::vector<std::string>& PlanColumns()
{
    static const std::vector<std::string> columns{"MacAddr", "SerialNum",  "DevName", "IPAddr",
                                                  "SubnetMask", "Gateway", "DHCP",    "CMDPort",
                                                  "Encryption", "Key"};
    return columns;
}

PlanReading ReadPlan(const std::string& text)
{
    PlanReading reading;
    std::vector<CsvLine> lines;
    std::string why;
    if (!SplitCsv(text, lines, why)) {
        reading.faults.push_back(why);
        return reading;
    }
    if (lines.empty()) {
        reading.faults.push_back("row 1: the plan is empty (no heading)");
        return reading;
    }
    const CsvLine& heading = lines.front();
    std::vector<std::string> columns;
    for (const std::string& cell : heading.cells) {
        PlanRow probe;
        if (!FieldOf(probe, cell))
            reading.faults.push_back("row " + std::to_string(heading.line) + ": unknown column '" +
                                     cell + "'");
        else if (std::find(columns.begin(), columns.end(), cell) != columns.end())
            reading.faults.push_back("row " + std::to_string(heading.line) + ": column '" + cell +
                                     "' twice");
        columns.push_back(cell);
    }
    for (const std::string& wanted : PlanColumns())
        if (std::find(columns.begin(), columns.end(), wanted) == columns.end())
            reading.faults.push_back("row " + std::to_string(heading.line) + ": no column '" +
                                     wanted + "'");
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
    if (!reading.faults.empty())
        reading.rows.clear();
    return reading;
}

std::string WritePlanText(const std::vector<PlanRow>& rows)
{
    FleetSheet sheet;
    sheet.columns = PlanColumns();
    for (PlanRow row : rows) {
        std::vector<std::string> cells;
        for (const std::string& column : sheet.columns)
            cells.push_back(*FieldOf(row, column));
        sheet.rows.push_back(cells);
    }
    return SheetCsv(sheet);
}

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

bool NamePatternUsable(const std::string& pattern)
{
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
    std::stable_sort(devices.begin(), devices.end(), byMac);
    std::vector<std::uint32_t> busy;
    for (const std::string& text : taken)
        if (const auto address = DottedAddress(text))
            busy.push_back(*address);
    for (const NetworkAdapter& adapter : adapters)
        for (const InterfaceAddress& own : adapter.addresses)
            if (const auto address = DottedAddress(own.address))
                busy.push_back(*address);

    std::optional<std::uint32_t> next;
    if (!firstAddress.empty()) {
        next = DottedAddress(firstAddress);
        if (!next) {
            why = "'" + firstAddress + "' is not an IPv4 address";
            return std::nullopt;
        }
    }
    std::vector<PlanRow> rows;
    int number = 0;
    for (const DeviceRecord& device : devices) {
        PlanRow row = PlanRowOf(device);
        ++number;
        if (!namePattern.empty())
            row.DevName = NameFromPattern(namePattern, number);
        if (next) {
            // The network of the adapter the device answered on that holds
            // the first address.
            const NetworkAdapter* adapter = AdapterOfIndex(adapters, device.Adapter);
            static const std::vector<InterfaceAddress> none;
            // A reference to the adapter's own addresses: the network found
            // below points into them.
            const std::vector<InterfaceAddress>& owns = adapter ? adapter->addresses : none;
            const InterfaceAddress* network = nullptr;
            for (const InterfaceAddress& own : owns)
                if (!own.netmask.empty() && SameNetwork(firstAddress, own.address, own.netmask))
                    network = &own;
            if (!network) {
                why = firstAddress + " is not in the network of the adapter device " +
                      device.MacAddr + " answered on";
                return std::nullopt;
            }
            const std::uint32_t mask = *DottedAddress(network->netmask);
            const std::uint32_t base = *DottedAddress(network->address) & mask;
            const std::uint32_t broadcast = base | ~mask;
            while (*next <= broadcast && (*next == base || *next == broadcast ||
                                          std::find(busy.begin(), busy.end(), *next) != busy.end()))
                ++*next;
            if ((*next & mask) != base || *next >= broadcast) {
                why = "the network " + DottedText(base) + "/" + network->netmask +
                      " has too few free addresses from " + firstAddress;
                return std::nullopt;
            }
            row.IPAddr = DottedText(*next);
            row.SubnetMask = network->netmask;
            if (DhcpEnabled(row.DHCP))
                row.DHCP = "Disabled";
            ++*next;
        }
        rows.push_back(row);
    }
    return rows;
}
