// Discovery packet texts: "<XML>", elements of the form <Name>value</Name>
// each followed by a line feed, and "</XML>" with a line feed.

#include "DiscoveryPacket.h"

#include "SettingValues.h"

namespace sim {

std::optional<DiscoveryPacket> DiscoveryPacket::read(std::string_view text, std::string &why)
{
    // The size is checked first, before any search of the text.
    if (text.size() > MaxDiscoveryLength) {
        why = "discovery datagram of " + std::to_string(text.size()) + " bytes is too long";
        return std::nullopt;
    }
    // Only the leading "<XML>" and some "</XML>" are required; the elements between them are not
    // checked here.
    if (text.substr(0, 5) != "<XML>" || text.find("</XML>") == std::string_view::npos) {
        why = "discovery datagram is not an <XML> packet";
        return std::nullopt;
    }
    DiscoveryPacket packet;
    packet.m_text = text;
    // PacketType is the one element every packet must carry.
    const auto type = packet.value("PacketType");
    if (!type) {
        why = "discovery packet without PacketType";
        return std::nullopt;
    }
    packet.m_type = *type;
    return packet;
}

std::optional<std::string> DiscoveryPacket::value(std::string_view element) const
{
    const std::string open = "<" + std::string(element) + ">";
    const std::string close = "</" + std::string(element) + ">";
    // The first opening tag wins, and the closing tag is searched after it; an empty element such
    // as "<DevName></DevName>" gives an empty string, not nullopt.
    const std::size_t start = m_text.find(open);
    if (start == std::string::npos)
        return std::nullopt;
    const std::size_t end = m_text.find(close, start);
    if (end == std::string::npos)
        return std::nullopt;
    const std::size_t valueStart = start + open.size();
    if (end < valueStart)
        return std::nullopt;
    return m_text.substr(valueStart, end - valueStart);
}

bool DiscoveryPacket::isFor(const DeviceSettings &device) const
{
    const auto productName = value("ProductName");
    const auto productType = value("ProductType");
    // An element that is absent matches any device, and one that is present must equal the
    // device's value exactly, so a request naming neither product reaches every device.
    return (!productName || *productName == device.productName)
        && (!productType || *productType == device.productType);
}

std::string buildResponse(const DeviceSettings &device)
{
    std::string text = "<XML>";
    auto element = [&text](const char *name, const std::string &value) {
        text += "<";
        text += name;
        text += ">";
        text += value;
        text += "</";
        text += name;
        text += ">\n";
    };
    element("PacketType", "Response");
    element("VendorName", device.vendor);
    element("ProductName", device.productName);
    element("ProductType", device.productType);
    element("SerialNum", device.serial);
    // "auto" reports the device's real value; any other text is sent as it is.
    element("MacAddr", device.reportMac == "auto" ? device.mac : device.reportMac);
    element("IPAddr", device.reportAddress == "auto" ? device.address : device.reportAddress);
    element("SubnetMask", device.subnetMask);
    element("Gateway", device.gateway);
    element("DHCP", device.dhcp ? "Enable" : "Disable");
    element("DevName", device.name);
    // CMDPort is left out entirely when reportCommandPort is false.
    if (device.reportCommandPort)
        element("CMDPort", std::to_string(device.commandPort));
    // Three cases: "auto" gives the real state, "omit" gives no element, and any other text is
    // sent as it is.
    if (device.reportEncryption == "auto")
        element("Encryption", device.encryption ? "256" : "off");
    else if (device.reportEncryption != "omit")
        element("Encryption", device.reportEncryption);
    element("FirmWareVer", device.firmware);
    text += "</XML>\n";
    return text;
}

std::optional<ChangeOrder> ChangeOrder::read(const DiscoveryPacket &packet, std::string &why)
{
    // SerialNum and MacAddr are required, through PacketIdentity.
    const auto identity = PacketIdentity::read(packet, why);
    if (!identity)
        return std::nullopt;
    ChangeOrder order;
    order.serial = identity->serial;
    // The same limits apply as for the serial setting: non-empty plain text of at most 9
    // characters.
    if (!isPlainText(order.serial, 9) || order.serial.empty()) {
        why = "Change with an unusable serial number";
        return std::nullopt;
    }
    // The identity keeps a MAC that cannot be normalized, so it is normalized again here to refuse
    // such a value.
    const auto mac = normalizeMac(identity->mac);
    if (!mac) {
        why = "Change with an unusable MAC address";
        return std::nullopt;
    }
    order.mac = *mac;

    // DevName is optional; when it is absent, applyTo keeps the current name.
    order.name = packet.value("DevName");
    if (order.name && !isPlainText(*order.name, 31)) {
        why = "Change with an unusable device name";
        return std::nullopt;
    }
    const auto dhcp = packet.value("DHCP");
    if (!dhcp || (*dhcp != "Enable" && *dhcp != "Disable")) {
        why = "Change without DHCP Enable or Disable";
        return std::nullopt;
    }
    order.dhcp = *dhcp == "Enable";
    // With DHCP off, all three addresses must be present and valid; with DHCP on they are not read
    // and stay unset, so applyTo keeps the old values.
    if (!order.dhcp) {
        order.address = packet.value("IPAddr");
        order.subnetMask = packet.value("SubnetMask");
        order.gateway = packet.value("Gateway");
        if (!order.address || !order.subnetMask || !order.gateway || !isIPv4(*order.address)
            || !isIPv4(*order.subnetMask) || !isIPv4(*order.gateway)) {
            why = "Change with DHCP off needs IPAddr, SubnetMask and Gateway";
            return std::nullopt;
        }
    }
    // CMDPort is optional, but if present it must be a usable port.
    if (const auto port = packet.value("CMDPort")) {
        order.commandPort = parsePort(*port);
        if (!order.commandPort) {
            why = "Change with an unusable CMDPort";
            return std::nullopt;
        }
    }
    if (const auto encryption = packet.value("Encryption")) {
        if (*encryption == "off") {
            order.encryption = false;
        } else if (*encryption == "256") {
            order.encryption = true;
            // A key is required only when switching to 256; with "off" the key stays unset and the
            // old key is kept.
            order.key = parseKey(packet.value("Key").value_or(""));
            if (!order.key) {
                why = "Change to encryption 256 without a key of 64 hexadecimal digits";
                return std::nullopt;
            }
        } else {
            // At most 40 characters of the unknown value are echoed.
            why = "Change with encryption \"" + encryption->substr(0, 40) + "\" (only off and 256 are known)";
            return std::nullopt;
        }
    }
    return order;
}

void ChangeOrder::applyTo(DeviceSettings &settings) const
{
    // Serial, MAC and DHCP are always overwritten; every other field only when the order carries
    // it, and all checks were done in read().
    settings.serial = serial;
    settings.mac = mac;
    if (name)
        settings.name = *name;
    settings.dhcp = dhcp;
    if (address)
        settings.address = *address;
    if (subnetMask)
        settings.subnetMask = *subnetMask;
    if (gateway)
        settings.gateway = *gateway;
    if (commandPort)
        settings.commandPort = *commandPort;
    if (encryption)
        settings.encryption = *encryption;
    if (key)
        settings.key = *key;
}

std::optional<PacketIdentity> PacketIdentity::read(const DiscoveryPacket &packet, std::string &why)
{
    const auto serial = packet.value("SerialNum");
    const auto mac = packet.value("MacAddr");
    if (!serial || !mac) {
        why = packet.type() + " without SerialNum and MacAddr";
        return std::nullopt;
    }
    // The MAC is normalized when possible and kept raw otherwise, so comparison against a device's
    // MAC can still be attempted.
    return PacketIdentity{*serial, normalizeMac(*mac).value_or(*mac)};
}

int PacketIdentity::matchLevel(const DeviceSettings &device) const
{
    const bool serialMatches = serial == device.serial;
    const bool macMatches = mac == device.mac;
    // The ranking is 2 for both matching, 1 for the MAC alone, 0 for the serial alone and -1 for
    // neither, so a MAC match outranks a serial match.
    if (serialMatches && macMatches)
        return 2;
    if (macMatches)
        return 1;
    if (serialMatches)
        return 0;
    return -1;
}

} // namespace sim
