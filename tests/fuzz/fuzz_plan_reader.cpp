// Fuzz target: the commissioning plan's reader on arbitrary file contents.
// A plan it takes must come back row for row, cell for cell, when the
// program writes it again and reads that; a plan it refuses must say why,
// with no raw control character in its faults.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fleet/Plan.h"

namespace {

std::vector<std::string> CellsOf(const PlanRow& row)
{
    return {row.MacAddr, row.SerialNum, row.DevName,    row.IPAddr, row.SubnetMask,
            row.Gateway, row.DHCP,      row.Encryption, row.CMDPort, row.Key};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PlanReading reading = ReadPlan(text);
    if (!reading.faults.empty()) {
        if (!reading.rows.empty())
            std::abort();
        for (const std::string& fault : reading.faults)
            for (char c : fault)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    std::abort();
        return 0;
    }
    int line = 1;
    for (const PlanRow& row : reading.rows) {
        if (row.line <= line)
            std::abort();
        line = row.line;
    }
    const PlanReading again = ReadPlan(WritePlanText(reading.rows));
    if (!again.faults.empty() || again.rows.size() != reading.rows.size())
        std::abort();
    for (std::size_t i = 0; i < again.rows.size(); ++i)
        if (CellsOf(again.rows[i]) != CellsOf(reading.rows[i]))
            std::abort();
    return 0;
}
