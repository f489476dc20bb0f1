#include "fleet/PlanCheck.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "config/ConfigRules.h"
#include "fleet/ScanFindings.h"

namespace {

// The configuration dialog's longest device name.
constexpr std::size_t DevNameLimit = 32;

bool InAdapterNetwork(const std::string& address, const NetworkAdapter* adapter)
{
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
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

const DeviceRecord* DeviceOfRow(const PlanRow& row, const std::vector<DeviceRecord>& devices)
{
    for (const DeviceRecord& device : devices)
        if (device.MacAddr == row.MacAddr && device.SerialNum == row.SerialNum)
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
            fault("no device with MAC address " + row.MacAddr + " and serial number " +
                  row.SerialNum + " answered the scan");
        if (const auto seen = macs.find(row.MacAddr); seen != macs.end())
            fault("MAC address " + row.MacAddr + " is already in row " +
                  std::to_string(seen->second));
        else
            macs[row.MacAddr] = row.line;

        if (row.DevName.size() > DevNameLimit)
            fault("DevName is longer than " + std::to_string(DevNameLimit) + " characters");
        if (const auto seen = names.find(row.DevName); seen != names.end())
            fault("DevName '" + row.DevName + "' is already in row " +
                  std::to_string(seen->second));
        else
            names[row.DevName] = row.line;

        const bool dhcp = DhcpEnabled(row.DHCP);
        if (!dhcp && row.DHCP.find("Disable") == std::string::npos)
            fault("DHCP '" + row.DHCP + "' is neither Enabled nor Disabled");
        if (!dhcp) {
            const auto ip = DottedAddress(row.IPAddr);
            const auto mask = DottedAddress(row.SubnetMask);
            const auto gateway = DottedAddress(row.Gateway);
            if (!ip || AddressRefused(*ip, AddressMode::Host))
                fault("IPAddr '" + row.IPAddr + "' is not a valid device address");
            if (!mask || AddressRefused(*mask, AddressMode::Mask))
                fault("SubnetMask '" + row.SubnetMask + "' is not a valid mask");
            if (!gateway || AddressRefused(*gateway, AddressMode::Host))
                fault("Gateway '" + row.Gateway + "' is not a valid gateway");
            if (ip && device &&
                !InAdapterNetwork(row.IPAddr, AdapterOfIndex(adapters, device->Adapter)))
                fault("IPAddr " + row.IPAddr + " is outside the network of the adapter the " +
                      "device answered on");
            if (const auto seen = addresses.find(row.IPAddr); seen != addresses.end())
                fault("IPAddr " + row.IPAddr + " is already in row " +
                      std::to_string(seen->second));
            else
                addresses[row.IPAddr] = row.line;
            // An address another device holds, and keeps: one not in the plan.
            for (const DeviceRecord& other : responses) {
                const bool planned = std::any_of(rows.begin(), rows.end(), [&](const PlanRow& r) {
                    return r.MacAddr == other.MacAddr;
                });
                if (!planned && other.IPAddr == row.IPAddr) {
                    fault("IPAddr " + row.IPAddr + " is held by device " + other.MacAddr);
                    break;
                }
            }
        }
        if (!CommandPortAccepted(row.CMDPort) || row.CMDPort.empty() ||
            !std::all_of(row.CMDPort.begin(), row.CMDPort.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            fault("CMDPort '" + row.CMDPort + "' is not a port of 2000 to 65000");
        if (row.Encryption != "off" && row.Encryption != "256")
            fault("Encryption '" + row.Encryption + "' is neither off nor 256");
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
