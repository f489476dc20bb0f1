// The discovery packets: exact texts of what the utility sends, and which
// Responses it accepts and what it reads from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/Packets.h"

namespace {

using Elements = std::vector<std::pair<std::string, std::string>>;

// A packet with the given elements, each line ended by lineEnd.
std::string Packet(const Elements& elements, const std::string& lineEnd = "\n")
{
    // No line end follows "<XML>", while each element and the closing tag get one. For example
    // {{"A","1"}} gives "<XML><A>1</A>\n</XML>\n".
    std::string text = "<XML>";
    for (const auto& [name, value] : elements)
        text += "<" + name + ">" + value + "</" + name + ">" + lineEnd;
    return text + "</XML>" + lineEnd;
}

// What a door-lock controller answers, every element present.
Elements DeviceResponse()
{
    // Holds every element ParseResponse reads. Encryption "Enabled" is expected back as "256", and
    // Key is empty.
    return {
        {"PacketType", "Response"},      {"VendorName", "Relvanta"},
        {"ProductName", "VODevUdadud"},  {"ProductType", "DoorLock"},
        {"SerialNum", "SN000123"},       {"MacAddr", "00:1a:2b:3c:4d:5e"},
        {"IPAddr", "198.18.1.1"},        {"SubnetMask", "255.255.0.0"},
        {"Gateway", "198.18.0.1"},       {"DHCP", "Disable"},
        {"DevName", "Front Door"},       {"CMDPort", "50000"},
        {"Encryption", "Enabled"},       {"Key", ""},
        {"FirmWareVer", "1.1.3.1"},
    };
}

Elements Without(Elements elements, const std::string& name)
{
    // Removes every element with that name; the order of the rest is kept.
    std::erase_if(elements, [&](const auto& element) { return element.first == name; });
    return elements;
}

Elements With(Elements elements, const std::string& name, const std::string& value)
{
    // Changes the value of every element with that name; a name not in the list is not added.
    for (auto& element : elements)
        if (element.first == name)
            element.second = value;
    return elements;
}

TEST(DiscoveryRequest, IsExactly119BytesInElementOrder)
{
    // The vendor is always "Ostravell", whatever vendor the devices answer with. The length is 38
    // bytes for the PacketType line, 35 for VendorName, 39 for ProductName and 7 for "</XML>\n",
    // 119 in all.
    const std::string request = BuildRequest("VODevUdadud");
    EXPECT_EQ(request,
              "<XML><PacketType>Request</PacketType>\n"
              "<VendorName>Ostravell</VendorName>\n"
              "<ProductName>VODevUdadud</ProductName>\n"
              "</XML>\n");
    EXPECT_EQ(request.size(), 119u);
}

TEST(DiscoveryChange, StaticAddressWithPortAndEncryptionHasEveryElementInOrder)
{
    // The arguments run name, serial, MAC, DHCP flag, IP, mask, gateway, port, encryption and key.
    // ProductName and ProductType are always added by BuildChange itself. With the DHCP flag
    // false, the three address elements come before DHCP Disable.
    EXPECT_EQ(BuildChange("Back Door", "SN7", "00:11:22:33:44:55", false, "198.18.1.7",
                          "255.255.255.0", "198.18.1.254", "50001", "256",
                          "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"),
              "<XML><PacketType>Change</PacketType>\n"
              "<ProductName>VODevUdadud</ProductName>\n"
              "<DevName>Back Door</DevName>\n"
              "<ProductType>DoorLock</ProductType>\n"
              "<SerialNum>SN7</SerialNum>\n"
              "<MacAddr>00:11:22:33:44:55</MacAddr>\n"
              "<IPAddr>198.18.1.7</IPAddr>\n"
              "<SubnetMask>255.255.255.0</SubnetMask>\n"
              "<Gateway>198.18.1.254</Gateway>\n"
              "<DHCP>Disable</DHCP>\n"
              "<CMDPort>50001</CMDPort>\n"
              "<Encryption>256</Encryption>\n"
              "<Key>00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff</Key>\n"
              "</XML>\n");
}

TEST(DiscoveryChange, DhcpOnEmptyPortAndEmptyEncryptionLeaveTheirElementsOut)
{
    // With DHCP on, IP, mask and gateway are left out even though they are given. An empty port
    // leaves out CMDPort, and an empty encryption leaves out both Encryption and Key, so "ignored
    // key" never appears.
    EXPECT_EQ(BuildChange("", "SN7", "00:11:22:33:44:55", true, "198.18.1.7", "255.255.255.0",
                          "198.18.1.254", "", "", "ignored key"),
              "<XML><PacketType>Change</PacketType>\n"
              "<ProductName>VODevUdadud</ProductName>\n"
              "<DevName></DevName>\n"
              "<ProductType>DoorLock</ProductType>\n"
              "<SerialNum>SN7</SerialNum>\n"
              "<MacAddr>00:11:22:33:44:55</MacAddr>\n"
              "<DHCP>Enable</DHCP>\n"
              "</XML>\n");
}

TEST(DiscoveryChange, EncryptionOffStillCarriesTheKeyElement)
{
    // "off" is not empty, so Encryption and Key are both written, the Key with an empty value.
    const std::string change = BuildChange("n", "s", "m", true, "", "", "", "", "off", "");
    EXPECT_NE(change.find("<DHCP>Enable</DHCP>\n<Encryption>off</Encryption>\n<Key></Key>\n</XML>\n"),
              std::string::npos)
        << change;
}

TEST(DiscoveryReBoot, NamesTheDeviceMacAddressBeforeSerialNumber)
{
    DeviceRecord device;
    device.ProductName = "VODevUdadud";
    device.ProductType = "DoorLock";
    device.SerialNum = "SN000123";
    device.MacAddr = "00:1a:2b:3c:4d:5e";
    device.IPAddr = "198.18.1.1";  // not part of a ReBoot
    // A ReBoot carries only product name, product type, MAC and serial in that order; the IPAddr
    // set above does not appear.
    EXPECT_EQ(BuildReBoot(device),
              "<XML><PacketType>ReBoot</PacketType>\n"
              "<ProductName>VODevUdadud</ProductName>\n"
              "<ProductType>DoorLock</ProductType>\n"
              "<MacAddr>00:1a:2b:3c:4d:5e</MacAddr>\n"
              "<SerialNum>SN000123</SerialNum>\n"
              "</XML>\n");
}

TEST(TagValue, ReadsBetweenFirstOpeningTagAndTheClosingTagAfterIt)
{
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    // The closing tag here includes the line feed, so "</A>" at the very end does not count. A
    // closing tag that only comes before the first opening tag does not count either.
    const Case cases[] = {
        {"<A>one</A>\n<A>two</A>\n", "one"},
        {"<A></A>\n", ""},
        {"<A>open only", std::nullopt},
        {"</A>\n<A>closed before", std::nullopt},
        {"no tags at all", std::nullopt},
        {"<A>no line feed</A>", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTagValue("<A>", "</A>\n", c.text), c.value) << c.text;
}

TEST(TagValue, ClosingTagInsideTheOpeningTagIsNotTakenAsTheEnd)
{
    // The closing tag "a>" also occurs inside the opening tag "<a>"; the
    // value still starts after the opening tag.
    EXPECT_EQ(GetTagValue("<a>", "a>", "<a>xa>"), "x");
    EXPECT_EQ(GetTagValue("<a>", "a>", "<a>"), std::nullopt);
}

TEST(TagValueBuffer, HoldsUpTo511CharactersAndRefusesLongerValues)
{
    char buffer[TagValueBufferSize];

    // 511 characters plus the terminator fit. On any failure, whether too long or not found, the
    // buffer is left as an empty string even though it was filled with 'x' beforehand.
    const std::string fits(511, 'v');
    ASSERT_TRUE(GetTagValue("<V>", "</V>", "<V>" + fits + "</V>", buffer));
    EXPECT_EQ(std::string(buffer), fits);

    const std::string tooLong(512, 'w');
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(GetTagValue("<V>", "</V>", "<V>" + tooLong + "</V>", buffer));
    EXPECT_STREQ(buffer, "");

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(GetTagValue("<V>", "</V>", "nothing", buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(DiscoveryResponse, FullResponseIsAcceptedWithEveryField)
{
    // The record is compared whole, so any field ParseResponse fills differently fails this test.
    const ParsedResponse parsed = ParseResponse(Packet(DeviceResponse()));
    ASSERT_TRUE(parsed.accepted);
    DeviceRecord expected;
    expected.PacketType = "Response";
    expected.VendorName = "Relvanta";
    expected.ProductName = "VODevUdadud";
    expected.ProductType = "DoorLock";
    expected.SerialNum = "SN000123";
    expected.MacAddr = "00:1a:2b:3c:4d:5e";
    expected.IPAddr = "198.18.1.1";
    expected.CMDPort = "50000";
    expected.DevName = "Front Door";
    expected.DHCP = "Disable";
    expected.SubnetMask = "255.255.0.0";
    expected.Gateway = "198.18.0.1";
    expected.FirmWareVer = "1.1.3.1";
    expected.Encryption = "256";
    expected.Key = "";
    EXPECT_EQ(parsed.record, expected);
}

TEST(DiscoveryResponse, ElementsMayComeInAnyOrder)
{
    Elements reversed = DeviceResponse();
    std::reverse(reversed.begin(), reversed.end());
    const ParsedResponse parsed = ParseResponse(Packet(reversed));
    EXPECT_TRUE(parsed.accepted);
    // The reversed packet must give the same record as the one in order, so the parse looks each
    // element up by its tags and not by position.
    EXPECT_EQ(parsed.record, ParseResponse(Packet(DeviceResponse())).record);
}

TEST(DiscoveryResponse, MissingAnyRequiredElementIsRejected)
{
    // These eleven elements are each required, so leaving out any one of them alone rejects the
    // packet.
    for (const char* name : {"PacketType", "ProductName", "ProductType", "MacAddr", "SerialNum",
                             "FirmWareVer", "IPAddr", "DevName", "DHCP", "SubnetMask",
                             "Gateway"}) {
        EXPECT_FALSE(ParseResponse(Packet(Without(DeviceResponse(), name))).accepted) << name;
    }
}

TEST(DiscoveryResponse, MissingOptionalElementsGetTheirDefaults)
{
    Elements minimal = DeviceResponse();
    for (const char* name : {"CMDPort", "Encryption", "VendorName", "Key"})
        minimal = Without(minimal, name);
    const ParsedResponse parsed = ParseResponse(Packet(minimal));
    ASSERT_TRUE(parsed.accepted);
    // When the optional elements are absent, the port defaults to "59999", encryption to "off",
    // and vendor and key to empty.
    EXPECT_EQ(parsed.record.CMDPort, "59999");
    EXPECT_EQ(parsed.record.Encryption, "off");
    EXPECT_EQ(parsed.record.VendorName, "");
    EXPECT_EQ(parsed.record.Key, "");
}

TEST(DiscoveryResponse, PacketsThatAreNotOurDevicesResponsesAreRejected)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Rejected are a PacketType of Request or Change, "response" in lower case, a ProductName
    // other than VODevUdadud, a ProductType other than DoorLock, an empty datagram, and lines
    // ended by CR LF even though every element is present.
    const Case cases[] = {
        {"own Request", BuildRequest("VODevUdadud")},
        {"lines ended by CR LF", Packet(DeviceResponse(), "\r\n")},
        {"another product", Packet(With(DeviceResponse(), "ProductName", "VODevOther"))},
        {"another product type", Packet(With(DeviceResponse(), "ProductType", "GateLock"))},
        {"a Change", Packet(With(DeviceResponse(), "PacketType", "Change"))},
        {"packet type in other case", Packet(With(DeviceResponse(), "PacketType", "response"))},
        {"empty datagram", ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ParseResponse(c.text).accepted) << c.what;
}

TEST(DiscoveryResponse, RejectedElementLeavesItsFieldEmpty)
{
    // The Request is rejected, yet the fields read before rejection keep their values. PacketType
    // stays empty because its value "Request" is the one refused.
    const ParsedResponse parsed = ParseResponse(BuildRequest("VODevUdadud"));
    EXPECT_FALSE(parsed.accepted);
    EXPECT_EQ(parsed.record.PacketType, "");
    EXPECT_EQ(parsed.record.ProductName, "VODevUdadud");
    EXPECT_EQ(parsed.record.VendorName, "Ostravell");
}

TEST(DiscoveryResponse, EncryptionIsNormalisedTo256OrOff)
{
    struct Case {
        std::optional<std::string> sent;
        const char* stored;
    };
    // Only "Enabled", "Enable", "AES Enabled" and "256" give "256". The match is case sensitive,
    // so "enabled" gives "off", as do "128", empty and absent.
    const Case cases[] = {
        {"Enabled", "256"}, {"Enable", "256"},  {"AES Enabled", "256"}, {"256", "256"},
        {"Disable", "off"}, {"off", "off"},     {"enabled", "off"},     {"128", "off"},
        {"", "off"},        {std::nullopt, "off"},
    };
    for (const Case& c : cases) {
        const Elements elements = c.sent ? With(DeviceResponse(), "Encryption", *c.sent)
                                         : Without(DeviceResponse(), "Encryption");
        const ParsedResponse parsed = ParseResponse(Packet(elements));
        EXPECT_TRUE(parsed.accepted);
        EXPECT_EQ(parsed.record.Encryption, c.stored) << c.sent.value_or("(absent)");
    }
}

TEST(DiscoveryResponse, FirmwareVersionIsReadWithOrWithoutLineFeedAfterIt)
{
    // The body is the full packet without FirmWareVer and without its closing "</XML>\n". Each
    // tail then puts FirmWareVer last: followed by a line feed and the closing tag, by the closing
    // tag directly, or by nothing at all.
    const std::string head = Packet(Without(DeviceResponse(), "FirmWareVer"));
    const std::string body = head.substr(0, head.size() - std::string("</XML>\n").size());
    for (const std::string& tail : {std::string("<FirmWareVer>2.0.1</FirmWareVer>\n</XML>\n"),
                                    std::string("<FirmWareVer>2.0.1</FirmWareVer></XML>\n"),
                                    std::string("<FirmWareVer>2.0.1</FirmWareVer>")}) {
        const ParsedResponse parsed = ParseResponse(body + tail);
        EXPECT_TRUE(parsed.accepted) << tail;
        EXPECT_EQ(parsed.record.FirmWareVer, "2.0.1") << tail;
    }
}

TEST(DiscoveryResponse, EmptyDeviceNameIsAccepted)
{
    // DevName is required, but an empty value still counts as present.
    const ParsedResponse parsed = ParseResponse(Packet(With(DeviceResponse(), "DevName", "")));
    EXPECT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.record.DevName, "");
}

TEST(DiscoveryResponse, ValueTooLongForTheTagBufferCountsAsMissing)
{
    // 511 characters fit the tag buffer and 512 do not. The too-long required DevName therefore
    // counts as missing and the packet is rejected, while the too-long optional CMDPort falls back
    // to "59999" and the packet is accepted.
    const std::string longest(511, 'n');
    const std::string tooLong(512, 'n');

    EXPECT_EQ(ParseResponse(Packet(With(DeviceResponse(), "DevName", longest))).record.DevName,
              longest);
    EXPECT_FALSE(ParseResponse(Packet(With(DeviceResponse(), "DevName", tooLong))).accepted);

    const ParsedResponse longPort = ParseResponse(Packet(With(DeviceResponse(), "CMDPort", tooLong)));
    EXPECT_TRUE(longPort.accepted);
    EXPECT_EQ(longPort.record.CMDPort, "59999");
}

}  // namespace
