/*
 * Checks a whole plan against the scan and the workstation's adapters, and compares a row with its
 * device. CheckPlan walks the rows once and finds each row's device with DeviceOfRow. It keeps
 * three maps, of MAC, address text and name, each pointing to the first row holding that value, so
 * a repeat is reported against the earlier row. Fixed addresses are checked only for rows with
 * DHCP off, and strictly through DottedOnly. Faults pile up and never stop the walk. PlanChanges
 * uses PlanDhcp and IsKeyText to list what applying a row would change.
 */
#include "fleet/PlanCheck.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "config/ConfigRules.h"
#include "fleet/DeviceChoice.h"
#include "fleet/ScanFindings.h"
#include "fleet/TerminalText.h"

namespace {

// A cell's text in a fault: escaped, as every text a person reads.
std::string Shown(const std::string& text)
{
    return Printable(text);
}

// The address of a text in the dotted decimal form the device takes, and
// only in it (no blanks, no leading zeros, nothing after a zero byte).
std::optional<std::uint32_t> DottedOnly(const std::string& text)
{
    const std::optional<std::uint32_t> address = DottedAddress(text);
    // A text is kept only when printing its parsed address gives back the very same text, so any
    // other spelling DottedAddress might accept is refused.
    if (!address || DottedText(*address) != text)
        return std::nullopt;
    return address;
}

bool SameMac(const std::string& a, const std::string& b)
{
    // Compares MAC digits only, so case and separators do not matter. A text without exactly
    // twelve digits matches nothing, not even itself.
    const std::string digits = MacDigits(a);
    return digits.size() == 12 && digits == MacDigits(b);
}

bool WorkstationAddress(std::uint32_t address, const std::vector<NetworkAdapter>& adapters)
{
    for (const NetworkAdapter& adapter : adapters)
        for (const InterfaceAddress& own : adapter.addresses)
            if (DottedAddress(own.address) == address)
                return true;
    return false;
}

bool InAdapterNetwork(const std::string& address, const NetworkAdapter* adapter)
{
    // A device whose adapter is unknown has no network, so any fixed address for it counts as
    // outside. Adapter addresses without a mask are skipped.
    if (!adapter)
        return false;
    return std::any_of(adapter->addresses.begin(), adapter->addresses.end(),
                       [&](const InterfaceAddress& own) {
                           return !own.netmask.empty() &&
                                  SameNetwork(address, own.address, own.netmask);
                       });
}

}  // namespace

bool IsKeyText(const std::string& text)
{
    // Exactly 64 characters, each a digit or a-f in either case.
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string DevNameFault(const std::string& name)
{
    // Length is counted in bytes and checked first. After that, the first offending character
    // decides the message, so "a|<b" reports the '|'.
    if (name.size() > DevNameLimit)
        return "is longer than " + std::to_string(DevNameLimit) + " characters";
    for (char c : name) {
        if (c == '|')
            return "holds '|', the separator of the device's commands";
        if (c == '<' || c == '>')
            return "holds '" + std::string(1, c) + "', which would end its element of the Change";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "holds a control character";
        if (static_cast<unsigned char>(c) > 0x7E)
            return "holds a character other than printable ASCII";
    }
    return "";
}

std::optional<bool> PlanDhcp(const std::string& cell)
{
    std::string word;
    for (char c : cell)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* on : {"enabled", "enable", "on", "yes"})
        if (word == on)
            return true;
    for (const char* off : {"disabled", "disable", "off", "no"})
        if (word == off)
            return false;
    return std::nullopt;
}

std::vector<std::string> PlanChanges(const DeviceRecord& device, const PlanRow& row)
{
    std::vector<std::string> changes;
    const auto differs = [&](const char* field, const std::string& was, const std::string& will) {
        if (was != will)
            changes.push_back(std::string(field) + ": " + was + " -> " + will);
    };
    // An unrecognised DHCP cell counts as off here; CheckPlan reports it separately.
    const bool dhcp = PlanDhcp(row.DHCP).value_or(false);
    differs("DevName", device.DevName, row.DevName);
    if (DhcpEnabled(device.DHCP) != dhcp)
        changes.push_back("DHCP: " + device.DHCP + " -> " + row.DHCP);
    if (!dhcp) {
        differs("IPAddr", device.IPAddr, row.IPAddr);
        differs("SubnetMask", device.SubnetMask, row.SubnetMask);
        differs("Gateway", device.Gateway, row.Gateway);
    }
    differs("CMDPort", device.CMDPort, row.CMDPort);
    differs("Encryption", device.Encryption, row.Encryption);
    // The key is looked at only for a row that encrypts. Its lowercased copy is what gets compared
    // with the record's key, and no key text ever goes into the list.
    if (row.Encryption == "256") {
        std::string key = row.Key;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (row.Key == "new")
            changes.push_back("Key: changes (new)");
        else if (IsKeyText(key) && key != device.Key)
            changes.push_back("Key: changes");
    }
    return changes;
}

const DeviceRecord* DeviceOfRow(const PlanRow& row, const std::vector<DeviceRecord>& devices)
{
    // The first device with the same MAC digits and exactly the same serial text, or null.
    for (const DeviceRecord& device : devices)
        if (SameMac(device.MacAddr, row.MacAddr) && device.SerialNum == row.SerialNum)
            return &device;
    return nullptr;
}

std::vector<std::string> CheckPlan(const std::vector<PlanRow>& rows,
                                   const std::vector<DeviceRecord>& devices,
                                   const std::vector<DeviceRecord>& responses,
                                   const std::vector<NetworkAdapter>& adapters)
{
    std::vector<std::string> faults;
    std::map<std::string, int> macs, addresses, names;
    for (const PlanRow& row : rows) {
        const std::string at = "row " + std::to_string(row.line) + ": ";
        auto fault = [&](const std::string& text) { faults.push_back(at + text); };

        const DeviceRecord* device = DeviceOfRow(row, devices);
        if (!device)
            fault("no device with MAC address " + Shown(row.MacAddr) + " and serial number " +
                  Shown(row.SerialNum) + " answered the scan");
        // With a device found, the key is its MAC digits, so "aa:bb:…" and "AA-BB-…" in two rows
        // collide. Without a device, the raw cell is the key.
        const std::string mac = device ? MacDigits(device->MacAddr) : row.MacAddr;
        if (const auto seen = macs.find(mac); seen != macs.end())
            fault("MAC address " + Shown(row.MacAddr) + " is already in row " +
                  std::to_string(seen->second));
        else
            macs[mac] = row.line;

        if (const std::string why = DevNameFault(row.DevName); !why.empty())
            fault("DevName '" + Shown(row.DevName) + "' " + why);
        // Names are compared exactly, empty ones included.
        if (const auto seen = names.find(row.DevName); seen != names.end())
            fault("DevName '" + Shown(row.DevName) + "' is already in row " +
                  std::to_string(seen->second));
        else
            names[row.DevName] = row.line;

        const std::optional<bool> dhcp = PlanDhcp(row.DHCP);
        if (!dhcp)
            fault("DHCP '" + Shown(row.DHCP) + "' is none of " + DhcpWords);
        // True only for a recognised off value. An unrecognised cell already has its fault, and
        // its address cells go unchecked.
        if (dhcp == false) {
            const auto ip = DottedOnly(row.IPAddr);
            const auto mask = DottedOnly(row.SubnetMask);
            const auto gateway = DottedOnly(row.Gateway);
            if (!ip || AddressRefused(*ip, AddressMode::Host))
                fault("IPAddr '" + Shown(row.IPAddr) + "' is not a valid device address");
            if (!mask || AddressRefused(*mask, AddressMode::Mask))
                fault("SubnetMask '" + Shown(row.SubnetMask) + "' is not a valid mask");
            if (!gateway || AddressRefused(*gateway, AddressMode::Host))
                fault("Gateway '" + Shown(row.Gateway) + "' is not a valid gateway");
            if (ip && gateway && *ip == *gateway)
                fault("IPAddr " + row.IPAddr + " is the row's own Gateway");
            if (ip && WorkstationAddress(*ip, adapters))
                fault("IPAddr " + row.IPAddr + " is this workstation's own address");
            if (ip && device &&
                !InAdapterNetwork(row.IPAddr, AdapterOfIndex(adapters, device->Adapter)))
                fault("IPAddr " + row.IPAddr + " is outside the network of the adapter the " +
                      "device answered on");
            // Repeats are found on the exact text; DottedOnly has already refused other spellings
            // of one address.
            if (const auto seen = addresses.find(row.IPAddr); seen != addresses.end())
                fault("IPAddr " + Shown(row.IPAddr) + " is already in row " +
                      std::to_string(seen->second));
            else
                addresses[row.IPAddr] = row.line;
            // An address another device holds, and keeps: one not in the plan.
            for (const DeviceRecord& other : responses) {
                // A responding device named in any row is expected to move, so only devices
                // outside the plan keep their address. Matching uses MAC digits.
                const bool planned = std::any_of(rows.begin(), rows.end(), [&](const PlanRow& r) {
                    return SameMac(r.MacAddr, other.MacAddr);
                });
                if (!planned && other.IPAddr == row.IPAddr) {
                    fault("IPAddr " + Shown(row.IPAddr) + " is held by device " +
                          Shown(other.MacAddr));
                    // Only the first holder is reported.
                    break;
                }
            }
        }
        // Besides passing CommandPortAccepted, the cell must be non-empty and hold decimal digits
        // only, so a sign or a blank is a fault.
        if (!CommandPortAccepted(row.CMDPort) || row.CMDPort.empty() ||
            !std::all_of(row.CMDPort.begin(), row.CMDPort.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            fault("CMDPort '" + Shown(row.CMDPort) + "' is not a port of 2000 to 65000");
        // Compared exactly, so "OFF" is a fault.
        if (row.Encryption != "off" && row.Encryption != "256")
            fault("Encryption '" + Shown(row.Encryption) + "' is neither off nor 256");
        if (!row.Key.empty() && row.Key != "new" && !IsKeyText(row.Key))
            fault("Key is neither new nor 64 hexadecimal digits");
        // A device that encrypts while its record holds no key is on the
        // default device key, which a row without a Key keeps; one that
        // does not encrypt yet needs a key to start with.
        if (row.Encryption == "256" && row.Key.empty() && device && device->Key.empty() &&
            device->Encryption == "off")
            fault("Encryption 256 needs a Key: the device's record holds none");
    }
    return faults;
}
