// The rules of a network configuration.

#include "config/ConfigRules.h"

#include "command/CommandKinds.h"

namespace {

// Inclusive bounds of an accepted command port.
constexpr std::uint32_t LowestPort = 2000;
constexpr std::uint32_t HighestPort = 65000;

}  // namespace

std::uint16_t AddressRefused(std::uint32_t address, AddressMode mode)
{
    const std::uint32_t first = address >> 24;
    const std::uint32_t last = address & 0xFF;
    if (address == 0 || last == 255)
        return 1;
    if (mode == AddressMode::Host && (first > 223 || first == 127 || last == 0))
        return 1;
    return 0;
}

std::uint32_t CommandPortValue(std::string_view text)
{
    std::uint32_t value = 0;
    for (char c : text) {
        // Only the low four bits count, so '7' (0x37) gives 7 and 'a' (0x61) gives 1. Once the
        // value passes 65000 it is held at 65001 and the next digit starts from there: "70000"
        // ends at 65001, and a long text stays far below 32-bit overflow.
        value = value * 10 + (static_cast<unsigned char>(c) & 0x0F);
        if (value > HighestPort)
            value = HighestPort + 1;
    }
    return value;
}

bool CommandPortAccepted(std::string_view text)
{
    // An empty port text is accepted without being computed.
    if (text.empty())
        return true;
    const std::uint32_t value = CommandPortValue(text);
    return value >= LowestPort && value <= HighestPort;
}

bool DhcpEnabled(std::string_view dhcp)
{
    // Matches "Enabled" and "Enable", but not "Disabled".
    return dhcp.find("Enable") != std::string_view::npos;
}

bool BothIdentitiesChanged(const DeviceRecord& selected, const ConfigValues& values)
{
    // The check refuses only when both differ; changing a single identity is allowed.
    return values.SerialNum != selected.SerialNum && values.MacAddr != selected.MacAddr;
}

int AssignNewSettings(const DeviceRecord& selected, const ConfigValues& values,
                      DeviceRecord& newSettings)
{
    int changes = 0;
    // Every field is overwritten, and only the differences from the selected device are counted.
    auto assign = [&changes](std::string& field, const std::string& value,
                             const std::string& current) {
        field = value;
        if (field != current)
            ++changes;
    };
    assign(newSettings.DevName, values.DevName, selected.DevName);
    // DHCP is compared by meaning, so "Enable" against "Enabled" is not a change.
    newSettings.DHCP = values.UseDhcp ? "Enabled" : "Disabled";
    if (DhcpEnabled(newSettings.DHCP) != DhcpEnabled(selected.DHCP))
        ++changes;
    assign(newSettings.SerialNum, values.SerialNum, selected.SerialNum);
    assign(newSettings.MacAddr, values.MacAddr, selected.MacAddr);
    assign(newSettings.IPAddr, values.IPAddr, selected.IPAddr);
    assign(newSettings.CMDPort, values.CMDPort, selected.CMDPort);
    assign(newSettings.SubnetMask, values.SubnetMask, selected.SubnetMask);
    assign(newSettings.Gateway, values.Gateway, selected.Gateway);
    assign(newSettings.Encryption, values.Encryption, selected.Encryption);
    assign(newSettings.Key, values.Key, selected.Key);
    return changes;
}

std::vector<std::int8_t> ConfigCommandKinds(const DeviceRecord& selected,
                                            const DeviceRecord& newSettings)
{
    // Each group adds at most one kind, so at most four kinds come back, in queue order; an empty
    // list means no group changed.
    std::vector<std::int8_t> kinds;
    if (newSettings.DevName != selected.DevName)
        kinds.push_back(CommandKind::SetUnitName);
    if (newSettings.SerialNum != selected.SerialNum || newSettings.MacAddr != selected.MacAddr)
        kinds.push_back(CommandKind::SetSerialAndMac);
    if (newSettings.Encryption != selected.Encryption || newSettings.Key != selected.Key)
        kinds.push_back(CommandKind::SetEncryptionKey);
    if (DhcpEnabled(newSettings.DHCP) != DhcpEnabled(selected.DHCP)
        || newSettings.IPAddr != selected.IPAddr || newSettings.CMDPort != selected.CMDPort
        || newSettings.SubnetMask != selected.SubnetMask || newSettings.Gateway != selected.Gateway)
        kinds.push_back(CommandKind::SetDhcpAndIp);
    return kinds;
}
