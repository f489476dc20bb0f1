#pragma once
// The discovery packets a door-lock controller hears and speaks on UDP port
// 10004: reading Request, Change and ReBoot texts, and writing its Response.

#include "DeviceSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace sim {

constexpr std::uint16_t DiscoveryPort = 10004;
constexpr std::size_t MaxDiscoveryLength = 2048;

class DiscoveryPacket {
public:
    // Nothing, with the reason in why, when the text is not a packet: no
    // "<XML>" at its start, no "</XML>", no PacketType, or too long.
    static std::optional<DiscoveryPacket> read(std::string_view text, std::string &why);

    const std::string &type() const { return m_type; }

    // The text between the element's opening tag and the first closing tag
    // after it; nothing when either tag is missing.
    std::optional<std::string> value(std::string_view element) const;

    // Whether the packet names this kind of product (an element that is
    // missing names any product).
    bool isFor(const DeviceSettings &device) const;

private:
    std::string m_text;
    std::string m_type;
};

// A device's self-description: every element a workstation needs, one per
// line, each ended by a line feed.
std::string buildResponse(const DeviceSettings &device);

// What a Change packet asks of the device it names.
struct ChangeOrder {
    std::string serial;
    std::string mac; // normalised
    std::optional<std::string> name;
    bool dhcp = false;
    std::optional<std::string> address;
    std::optional<std::string> subnetMask;
    std::optional<std::string> gateway;
    std::optional<std::uint16_t> commandPort;
    std::optional<bool> encryption;
    std::optional<Key256> key;

    // Checks every value; nothing, with the reason in why, when one is bad.
    static std::optional<ChangeOrder> read(const DiscoveryPacket &packet, std::string &why);

    void applyTo(DeviceSettings &settings) const;
};

// The serial number and MAC address that a Change or ReBoot names.
struct PacketIdentity {
    std::string serial;
    std::string mac; // normalised, or as written when it is not a MAC address

    static std::optional<PacketIdentity> read(const DiscoveryPacket &packet, std::string &why);
    int matchLevel(const DeviceSettings &device) const; // 2 both, 1 MAC only, 0 serial only, -1 neither
};

} // namespace sim
