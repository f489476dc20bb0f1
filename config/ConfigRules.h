#pragma once
// The rules of a network configuration, apart from any window: which
// addresses the configuration dialog accepts, the range of the command port,
// what the operator changed against the selected device (written into the
// new settings), and which set-commands carry those changes to the device.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceRecord.h"

// How an address is examined: a subnet mask, or a host address (the
// device's own address and its default gateway).
enum class AddressMode : int { Mask = 0, Host = 1 };

// Nonzero when the address (first octet in the most significant byte) is
// refused: 0, a last octet of 255, and for host addresses also a first octet
// of 127 or above 223, or a last octet of 0.
std::uint16_t AddressRefused(std::uint32_t address, AddressMode mode);

// The command port as the dialog computes it: every character counts as the
// digit of its low four bits (so "abc" is 123).  Values above 65000 all come
// back as 65001, so that a long text cannot overflow.
std::uint32_t CommandPortValue(std::string_view text);
// An empty text passes; any other text must compute to 2000..65000.
bool CommandPortAccepted(std::string_view text);

// True when a DHCP text says the device takes its address from DHCP.
bool DhcpEnabled(std::string_view dhcp);

// The values the configuration dialog holds when OK is pressed, the three
// addresses as their controls show them.
struct ConfigValues {
    std::string DevName;
    bool UseDhcp = false;
    std::string SerialNum;
    std::string MacAddr;
    std::string IPAddr;
    std::string CMDPort;
    std::string SubnetMask;
    std::string Gateway;
    std::string Encryption;
    std::string Key;
};

// True when both identities differ from the device's: a Change can carry a
// new value for only one of them.
bool BothIdentitiesChanged(const DeviceRecord& selected, const ConfigValues& values);

// Writes the ten configuration fields of newSettings from the values (DHCP
// as "Enabled" or "Disabled") and returns how many differ from the selected
// device.  The DHCP setting differs when one says DHCP and the other not.
int AssignNewSettings(const DeviceRecord& selected, const ConfigValues& values,
                      DeviceRecord& newSettings);

// The set-command kinds that carry an accepted configuration, in the order
// they are queued: name, identity, key, network settings.
std::vector<std::int8_t> ConfigCommandKinds(const DeviceRecord& selected,
                                            const DeviceRecord& newSettings);
