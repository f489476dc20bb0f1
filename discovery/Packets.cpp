// Building and reading the discovery packets.

#include "discovery/Packets.h"

#include <cstring>

namespace {

constexpr const char* RequestVendorName = "Ostravell";

// Collects the elements of one packet between "<XML>" and "</XML>\n".
class PacketWriter {
public:
    PacketWriter() : text_("<XML>") {}

    PacketWriter& Element(std::string_view name, std::string_view value)
    {
        text_.append("<").append(name).append(">");
        text_.append(value);
        text_.append("</").append(name).append(">\n");
        return *this;
    }

    std::string Finish()
    {
        text_.append("</XML>\n");
        return std::move(text_);
    }

private:
    std::string text_;
};

// A required element of a Response: where its value goes and, for the
// elements that name the packet, the one value accepted.  Every closing tag
// but FirmWareVer's is followed by a line feed.
struct RequiredElement {
    const char* open;
    const char* close;
    std::string DeviceRecord::*field;
    const char* expected;  // nullptr: any value
};

// In the order the elements are read.
constexpr RequiredElement RequiredElements[] = {
    {"<PacketType>", "</PacketType>\n", &DeviceRecord::PacketType, "Response"},
    {"<ProductName>", "</ProductName>\n", &DeviceRecord::ProductName, DiscoveryProductName},
    {"<ProductType>", "</ProductType>\n", &DeviceRecord::ProductType, DiscoveryProductType},
    {"<MacAddr>", "</MacAddr>\n", &DeviceRecord::MacAddr, nullptr},
    {"<SerialNum>", "</SerialNum>\n", &DeviceRecord::SerialNum, nullptr},
    {"<FirmWareVer>", "</FirmWareVer>", &DeviceRecord::FirmWareVer, nullptr},
    {"<IPAddr>", "</IPAddr>\n", &DeviceRecord::IPAddr, nullptr},
    {"<DevName>", "</DevName>\n", &DeviceRecord::DevName, nullptr},
    {"<DHCP>", "</DHCP>\n", &DeviceRecord::DHCP, nullptr},
    {"<SubnetMask>", "</SubnetMask>\n", &DeviceRecord::SubnetMask, nullptr},
    {"<Gateway>", "</Gateway>\n", &DeviceRecord::Gateway, nullptr},
};

// An element's value as the tag value buffer would hold it: nothing when
// the element is missing or its value does not fit.
std::optional<std::string> ReadElement(const char* open, const char* close,
                                       std::string_view text)
{
    std::optional<std::string> value = GetTagValue(open, close, text);
    if (value && value->size() > TagValueBufferSize - 1)
        return std::nullopt;
    return value;
}

// "256" when the device says its commands are encrypted, otherwise "off".
std::string NormalisedEncryption(const std::optional<std::string>& value)
{
    if (value && (value->find("Enable") != std::string::npos || *value == "256"))
        return "256";
    return "off";
}

}  // namespace

std::string BuildRequest(const std::string& productName)
{
    return PacketWriter()
        .Element("PacketType", "Request")
        .Element("VendorName", RequestVendorName)
        .Element("ProductName", productName)
        .Finish();
}

std::string BuildChange(const std::string& devName, const std::string& serialNum,
                        const std::string& macAddr, bool dhcpOn, const std::string& ipAddr,
                        const std::string& subnetMask, const std::string& gateway,
                        const std::string& cmdPort, const std::string& encryption,
                        const std::string& key)
{
    PacketWriter packet;
    packet.Element("PacketType", "Change")
        .Element("ProductName", DiscoveryProductName)
        .Element("DevName", devName)
        .Element("ProductType", DiscoveryProductType)
        .Element("SerialNum", serialNum)
        .Element("MacAddr", macAddr);
    if (!dhcpOn) {
        packet.Element("IPAddr", ipAddr)
            .Element("SubnetMask", subnetMask)
            .Element("Gateway", gateway);
    }
    packet.Element("DHCP", dhcpOn ? "Enable" : "Disable");
    if (!cmdPort.empty())
        packet.Element("CMDPort", cmdPort);
    if (!encryption.empty())
        packet.Element("Encryption", encryption).Element("Key", key);
    return packet.Finish();
}

std::string BuildReBoot(const DeviceRecord& device)
{
    return PacketWriter()
        .Element("PacketType", "ReBoot")
        .Element("ProductName", device.ProductName)
        .Element("ProductType", device.ProductType)
        .Element("MacAddr", device.MacAddr)
        .Element("SerialNum", device.SerialNum)
        .Finish();
}

std::optional<std::string> GetTagValue(std::string_view open, std::string_view close,
                                       std::string_view text)
{
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    // The closing tag is looked for after the opening tag, so that the value
    // never starts past its own end whatever the two tags look like.
    const std::size_t valueStart = start + open.size();
    const std::size_t end = text.find(close, valueStart);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(valueStart, end - valueStart));
}

bool GetTagValue(std::string_view open, std::string_view close, std::string_view text,
                 char (&buffer)[TagValueBufferSize])
{
    buffer[0] = '\0';
    const std::optional<std::string> value = GetTagValue(open, close, text);
    if (!value || value->size() > TagValueBufferSize - 1)
        return false;
    std::memcpy(buffer, value->data(), value->size());
    buffer[value->size()] = '\0';
    return true;
}

ParsedResponse ParseResponse(std::string_view text)
{
    ParsedResponse result;
    result.accepted = true;
    DeviceRecord& record = result.record;

    // Every element is read, even after the packet has been found wanting.
    for (const RequiredElement& element : RequiredElements) {
        std::optional<std::string> value = ReadElement(element.open, element.close, text);
        if (!value || (element.expected && *value != element.expected)) {
            result.accepted = false;
            continue;
        }
        record.*element.field = std::move(*value);
    }

    record.CMDPort = ReadElement("<CMDPort>", "</CMDPort>\n", text).value_or(DefaultCommandPort);
    record.Encryption = NormalisedEncryption(ReadElement("<Encryption>", "</Encryption>\n", text));
    record.VendorName = ReadElement("<VendorName>", "</VendorName>\n", text).value_or("");
    record.Key = ReadElement("<Key>", "</Key>\n", text).value_or("");
    return result;
}
