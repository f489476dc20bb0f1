// The simulator's packet code against texts and datagrams built by hand:
// discovery packets, command datagrams (plain and encrypted by the test with
// libcrypto directly) and Intel HEX records.

#include "sim/CommandText.h"
#include "sim/DiscoveryPacket.h"
#include "sim/HexRecord.h"

#include "support/SimTestText.h"

#include "support/AesEcb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using simtest::hexRecord;

// Builds one element as the code under test writes it, closed by a line feed, so a search for the
// whole text pins name and value together: element("DHCP", "Disable") gives
// "<DHCP>Disable</DHCP>\n".
std::string element(const std::string &name, const std::string &value)
{
    return "<" + name + ">" + value + "</" + name + ">\n";
}

std::string packet(const std::vector<std::pair<std::string, std::string>> &elements)
{
    std::string text = "<XML>";
    for (const auto &[name, value] : elements)
        text += element(name, value);
    return text + "</XML>\n";
}

// Restarts the search one character past each hit, so overlapping matches count too:
// countOf("aaa", "aa") is 2.
int countOf(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---------------------------------------------------------------- discovery

TEST(SimDiscovery, ResponseHasEveryRequiredElementOncePerLine)
{
    // Only the address and name are set, and the other expected values are read back from the same
    // object, so the test holds whatever the defaults are. The fixed literals below are values the
    // response must carry regardless of settings.
    sim::DeviceSettings device;
    device.address = "198.18.1.7";
    device.name = "Lobby";
    const std::string text = sim::buildResponse(device);
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<XML><PacketType>Response</PacketType>\n", 0), 0u);
    // The last 7 characters are "</XML>" (6) plus the line feed.
    EXPECT_EQ(text.substr(text.size() - 7), "</XML>\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::pair<std::string, std::string>> required = {
        {"PacketType", "Response"}, {"ProductName", "VODevUdadud"}, {"ProductType", "DoorLock"},
        {"MacAddr", device.mac},    {"SerialNum", device.serial},   {"FirmWareVer", device.firmware},
        {"IPAddr", "198.18.1.7"},   {"DevName", "Lobby"},           {"DHCP", "Disable"},
        {"SubnetMask", device.subnetMask}, {"Gateway", device.gateway}, {"CMDPort", "59999"},
        {"VendorName", device.vendor}};
    // The first check wants the element with its exact value once. The second wants the opening
    // tag once, so a second element of the same name with another value also fails.
    for (const auto &[name, value] : required) {
        EXPECT_EQ(countOf(text, element(name, value)), 1) << name;
        EXPECT_EQ(countOf(text, "<" + name + ">"), 1) << name;
    }
}

struct EncryptionReportCase {
    bool encryption;
    std::string report;
    // An empty optional means the response must have no Encryption element at all.
    std::optional<std::string> element; // nothing: no Encryption element
};

class SimDiscoveryEncryptionReport : public testing::TestWithParam<EncryptionReportCase> {};

TEST_P(SimDiscoveryEncryptionReport, ElementFollowsTheSetting)
{
    const auto &c = GetParam();
    sim::DeviceSettings device;
    device.address = "198.18.1.1";
    device.encryption = c.encryption;
    device.reportEncryption = c.report;
    const std::string text = sim::buildResponse(device);
    if (c.element) {
        EXPECT_EQ(countOf(text, element("Encryption", *c.element)), 1) << text;
    }
    else {
        EXPECT_EQ(text.find("<Encryption>"), std::string::npos) << text;
    }
}

// "auto" reports "256" or "off" from the encryption flag. Any other report string is written as
// given, whatever the flag says, so true with "off" reports "off". "omit" drops the element.
INSTANTIATE_TEST_SUITE_P(Reports, SimDiscoveryEncryptionReport,
                         testing::Values(EncryptionReportCase{true, "auto", "256"},
                                         EncryptionReportCase{false, "auto", "off"},
                                         EncryptionReportCase{true, "Enabled", "Enabled"},
                                         EncryptionReportCase{false, "256", "256"},
                                         EncryptionReportCase{true, "off", "off"},
                                         EncryptionReportCase{true, "omit", std::nullopt}));

TEST(SimDiscovery, CommandPortAndVendorFollowTheSettings)
{
    sim::DeviceSettings device;
    device.address = "198.18.1.1";
    // Turning reportCommandPort off removes the CMDPort element entirely rather than leaving it
    // empty.
    device.reportCommandPort = false;
    device.vendor = "Acme Locks";
    const std::string text = sim::buildResponse(device);
    EXPECT_EQ(text.find("<CMDPort>"), std::string::npos);
    EXPECT_EQ(countOf(text, element("VendorName", "Acme Locks")), 1);
}

TEST(SimDiscovery, MacAddrAndIpAddrFollowTheirReportSettings)
{
    struct Case {
        std::string reportMac, reportAddress, mac, ip;
    };
    // Each row is report-mac, report-address, then the MacAddr and IPAddr expected. "auto" reports
    // the device's own mac and address, and anything else is copied verbatim, even "../../x",
    // which is not a MAC.
    const Case cases[] = {{"auto", "auto", "02:52:56:22:10:01", "198.18.1.1"},
                          {"../../x", "auto", "../../x", "198.18.1.1"},
                          {"02-52-56-22-10-01", "198.18.1.9", "02-52-56-22-10-01", "198.18.1.9"}};
    for (const Case &c : cases) {
        sim::DeviceSettings device;
        device.address = "198.18.1.1";
        device.mac = "02:52:56:22:10:01";
        // set takes a setting by its text name and returns an empty string on success, so a
        // non-empty result is the reason it refused.
        ASSERT_EQ(device.set("report-mac", c.reportMac), "");
        ASSERT_EQ(device.set("report-address", c.reportAddress), "");
        const std::string text = sim::buildResponse(device);
        EXPECT_EQ(countOf(text, element("MacAddr", c.mac)), 1) << text;
        EXPECT_EQ(countOf(text, element("IPAddr", c.ip)), 1) << text;
    }
}

TEST(SimDiscovery, ReadsTheRequestAWorkstationSends)
{
    const std::string request = packet({{"PacketType", "Request"}, {"VendorName", "Ostravell"},
                                        {"ProductName", "VODevUdadud"}});
    // 5 for "<XML>", 33 for PacketType, 35 for VendorName, 39 for ProductName and 7 for "</XML>\n"
    // make 119. The size pins the hand-built text, so a change to element or packet shows up here
    // first.
    ASSERT_EQ(request.size(), 119u);
    std::string why;
    const auto read = sim::DiscoveryPacket::read(request, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->type(), "Request");
    sim::DeviceSettings device;
    // A default device matches. Changing only productName makes isFor false, so the request's
    // ProductName takes part in the match.
    EXPECT_TRUE(read->isFor(device));
    device.productName = "OtherFamily";
    EXPECT_FALSE(read->isFor(device));
}

class SimDiscoveryRejects : public testing::TestWithParam<std::string> {};

TEST_P(SimDiscoveryRejects, WithAReason)
{
    std::string why;
    // Each text must be refused and must leave a non-empty reason in why.
    EXPECT_FALSE(sim::DiscoveryPacket::read(GetParam(), why));
    EXPECT_FALSE(why.empty());
}

// In order: empty, not XML, no PacketType, no closing "</XML>", an element left unclosed, and a
// valid request padded with 3000 characters of loose text.
INSTANTIATE_TEST_SUITE_P(Texts, SimDiscoveryRejects,
                         testing::Values(std::string(), std::string("hello"),
                                         std::string("<XML><VendorName>x</VendorName>\n</XML>\n"),
                                         std::string("<XML><PacketType>Request</PacketType>\n"),
                                         std::string("<XML><PacketType>Request\n</XML>\n"),
                                         "<XML><PacketType>Request</PacketType>\n" + std::string(3000, 'a')
                                             + "</XML>\n"));

// A Change packet's elements and whether ChangeOrder::read accepts them; the label becomes the
// test name.
struct ChangeCase {
    std::string label;
    std::vector<std::pair<std::string, std::string>> elements;
    bool accepted;
};

class SimDiscoveryChange : public testing::TestWithParam<ChangeCase> {};

// 64 hex digits, used as the key text wherever a Change packet must carry a usable key.
const std::string NewKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST_P(SimDiscoveryChange, IsCheckedAsAWhole)
{
    const auto &c = GetParam();
    std::string why;
    const auto read = sim::DiscoveryPacket::read(packet(c.elements), why);
    ASSERT_TRUE(read) << why;
    // The packet is parsed first and then judged as a whole by ChangeOrder::read. On rejection
    // nothing is applied, so the checks below only run for accepted orders.
    const auto order = sim::ChangeOrder::read(*read, why);
    EXPECT_EQ(order.has_value(), c.accepted) << why;
    if (!order)
        return;
    sim::DeviceSettings settings;
    order->applyTo(settings);
    // Each element the packet carried must land in its field. Encryption is true only for "256",
    // and CMDPort is compared as decimal text.
    for (const auto &[name, value] : c.elements) {
        if (name == "DevName") {
            EXPECT_EQ(settings.name, value);
        }
        if (name == "IPAddr") {
            EXPECT_EQ(settings.address, value);
        }
        if (name == "CMDPort") {
            EXPECT_EQ(std::to_string(settings.commandPort), value);
        }
        if (name == "Encryption") {
            EXPECT_EQ(settings.encryption, value == "256");
        }
        if (name == "SerialNum") {
            EXPECT_EQ(settings.serial, value);
        }
    }
}

// The identity part every Change row starts with; change() appends the row's own elements after
// it.
const std::vector<std::pair<std::string, std::string>> changeHead = {
    {"PacketType", "Change"}, {"ProductName", "VODevUdadud"}, {"DevName", "Front Door"},
    {"ProductType", "DoorLock"}, {"SerialNum", "RV2201009"}, {"MacAddr", "02:52:56:22:10:01"}};

// Takes the tail by value and returns head plus tail in that order.
std::vector<std::pair<std::string, std::string>> change(std::vector<std::pair<std::string, std::string>> tail)
{
    auto elements = changeHead;
    elements.insert(elements.end(), tail.begin(), tail.end());
    return elements;
}

// Accepted: a static address with all its fields, DHCP alone, and a 256 key. "off" is accepted
// with any key text, while "256" with an empty key and "128" are refused. Static without IPAddr,
// port 70000 (above 65535), a missing DHCP element and the short packet with MacAddr "zz" are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Packets, SimDiscoveryChange,
    testing::Values(
        ChangeCase{"static", change({{"IPAddr", "198.18.1.9"}, {"SubnetMask", "255.255.0.0"},
                                     {"Gateway", "198.18.0.254"}, {"DHCP", "Disable"}, {"CMDPort", "50000"}}),
                   true},
        ChangeCase{"dhcp", change({{"DHCP", "Enable"}}), true},
        ChangeCase{"key", change({{"DHCP", "Enable"}, {"Encryption", "256"}, {"Key", NewKey}}), true},
        ChangeCase{"off with any key", change({{"DHCP", "Enable"}, {"Encryption", "off"}, {"Key", "junk"}}), true},
        ChangeCase{"256 without key", change({{"DHCP", "Enable"}, {"Encryption", "256"}, {"Key", ""}}), false},
        ChangeCase{"typed mode", change({{"DHCP", "Enable"}, {"Encryption", "128"}, {"Key", NewKey}}), false},
        ChangeCase{"static without address", change({{"DHCP", "Disable"}}), false},
        ChangeCase{"bad port", change({{"DHCP", "Enable"}, {"CMDPort", "70000"}}), false},
        ChangeCase{"no dhcp", change({{"CMDPort", "50000"}}), false},
        ChangeCase{"bad mac", {{"PacketType", "Change"}, {"SerialNum", "RV1"}, {"MacAddr", "zz"}, {"DHCP", "Enable"}},
                   false}),
    [](const testing::TestParamInfo<ChangeCase> &info) {
        // Test names may only hold letters, digits and underscores, so every other character
        // becomes '_': "off with any key" gives "off_with_any_key".
        std::string name;
        for (char c : info.param.label)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A Change without Encryption and Key (a rename, a new address) leaves the
// device's encryption and key as they were.
TEST(SimDiscovery, ChangeWithoutEncryptionKeepsEncryptionAndKey)
{
    std::string why;
    const auto read = sim::DiscoveryPacket::read(
        packet(change({{"DHCP", "Enable"}, {"CMDPort", "50000"}})), why);
    ASSERT_TRUE(read) << why;
    const auto order = sim::ChangeOrder::read(*read, why);
    ASSERT_TRUE(order) << why;
    sim::DeviceSettings settings;
    settings.encryption = true;
    // A key of 0xA0, 0xA1, ... differs from a default one. The copy taken next is what applyTo
    // must leave untouched.
    for (std::size_t i = 0; i < settings.key.size(); ++i)
        settings.key[i] = static_cast<unsigned char>(0xA0 + i);
    const auto key = settings.key;
    order->applyTo(settings);
    EXPECT_EQ(settings.name, "Front Door");
    EXPECT_EQ(settings.commandPort, 50000);
    EXPECT_TRUE(settings.encryption);
    EXPECT_EQ(settings.key, key);
}

// A match level from the serial and MAC compared separately.
TEST(SimDiscovery, IdentityMatchesSerialAndMacByLevel)
{
    sim::DeviceSettings device;
    device.serial = "RV2201001";
    device.mac = "02:52:56:22:10:01";
    // Both equal gives 2, serial only gives 1, MAC only gives 0, neither gives -1. A MAC written
    // with dashes matches the same MAC written with colons.
    const struct {
        std::string serial;
        std::string mac;
        int level;
    } cases[] = {{"RV2201001", "02:52:56:22:10:01", 2},
                 {"RV2201001", "02-52-56-22-10-01", 2},
                 {"RV9999999", "02:52:56:22:10:01", 1},
                 {"RV2201001", "02:52:56:22:10:99", 0},
                 {"RV9999999", "02:52:56:22:10:99", -1}};
    for (const auto &c : cases) {
        std::string why;
        const auto read = sim::DiscoveryPacket::read(
            packet({{"PacketType", "ReBoot"}, {"MacAddr", c.mac}, {"SerialNum", c.serial}}), why);
        ASSERT_TRUE(read);
        const auto identity = sim::PacketIdentity::read(*read, why);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->matchLevel(device), c.level) << c.serial << " " << c.mac;
    }
}

// ------------------------------------------------------------- command text

struct CommandTextCase {
    std::string text;
    // The expected split of each line. An empty list means CommandDatagram::read must refuse the
    // text and give a reason.
    std::vector<std::vector<std::string>> lines; // word, then args; empty: rejected
};

class SimCommandText : public testing::TestWithParam<CommandTextCase> {};

TEST_P(SimCommandText, SplitsLinesAndFields)
{
    const auto &c = GetParam();
    std::string why;
    // Each line is "name|nonce|word|args..." split on '|'. The expectation joins word and args
    // back into one list for comparison, and every line must carry the same name and nonce.
    const auto datagram = sim::CommandDatagram::read(c.text, why);
    if (c.lines.empty()) {
        EXPECT_FALSE(datagram);
        EXPECT_FALSE(why.empty());
        return;
    }
    ASSERT_TRUE(datagram) << why;
    ASSERT_EQ(datagram->lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        std::vector<std::string> got{datagram->lines[i].word};
        got.insert(got.end(), datagram->lines[i].args.begin(), datagram->lines[i].args.end());
        EXPECT_EQ(got, c.lines[i]);
        EXPECT_EQ(datagram->lines[i].name, "Lobby");
        EXPECT_EQ(datagram->lines[i].nonce, "0a1b2c");
    }
}

// A trailing '|' and a missing final line feed are both accepted. Refused: empty text, fewer than
// three fields, a space, a carriage return or control bytes in the word, five lines of one-letter
// words, and a line followed by an empty line.
INSTANTIATE_TEST_SUITE_P(
    Texts, SimCommandText,
    testing::Values(
        CommandTextCase{"Lobby|0a1b2c|energize|\n", {{"energize"}}},
        CommandTextCase{"Lobby|0a1b2c|firmware\n", {{"firmware"}}},
        CommandTextCase{"Lobby|0a1b2c|status2", {{"status2"}}},
        CommandTextCase{"Lobby|0a1b2c|dtime|7\n", {{"dtime", "7"}}},
        CommandTextCase{"Lobby|0a1b2c|broadcast|on|BIP|198.18.0.1|BPO|5000\n",
                        {{"broadcast", "on", "BIP", "198.18.0.1", "BPO", "5000"}}},
        CommandTextCase{"Lobby|0a1b2c|SN|RV1\nLobby|0a1b2c|MAC|02:00:00:00:00:01\n",
                        {{"SN", "RV1"}, {"MAC", "02:00:00:00:00:01"}}},
        CommandTextCase{"", {}},
        CommandTextCase{"\n", {}},
        CommandTextCase{"Lobby|0a1b2c\n", {}},
        CommandTextCase{"Lobby|0a1b2c|ener gize|\n", {}},
        CommandTextCase{"Lobby|0a1b2c|energize|\r\n", {}},
        CommandTextCase{std::string("Lobby|0a1b2c|\x01\x02|\n"), {}},
        CommandTextCase{"Lobby|0a1b2c|a\nLobby|0a1b2c|b\nLobby|0a1b2c|c\nLobby|0a1b2c|d\nLobby|0a1b2c|e\n", {}},
        CommandTextCase{"Lobby|0a1b2c|status\n\n", {}}));

// Pads with zero bytes up to a whole number of 16-byte blocks and encrypts each block on its own.
// A 23-byte text becomes (23 + 15) / 16 * 16 = 32 bytes.
std::vector<std::uint8_t> opensslEncrypt(const sim::Key256 &key, std::string text)
{
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return testaes::EcbEncrypt(key.data(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(SimCommandDatagram, DecodesPlainAndEncryptedHandBuiltDatagrams)
{
    // Key bytes 0xa0, 0xa1, ... so a key-order mix-up changes the ciphertext.
    sim::Key256 key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xa0 + i);
    const sim::Cipher cipher(key);
    const std::string text = "Lobby|0a1b2c|energize|\n";
    std::string why;

    // Without a cipher the bytes come back as text unchanged.
    const auto plain = sim::decodeDatagram(sim::Bytes(text.begin(), text.end()), nullptr, why);
    ASSERT_TRUE(plain) << why;
    EXPECT_EQ(*plain, text);

    const auto wire = opensslEncrypt(key, text);
    // "Lobby|0a1b2c|energize|\n" is 23 bytes, padded to two blocks.
    ASSERT_EQ(wire.size(), 32u);
    const auto decrypted = sim::decodeDatagram(wire, &cipher, why);
    ASSERT_TRUE(decrypted) << why;
    // The decrypted text equals the original, so the zero padding is dropped on decode.
    EXPECT_EQ(*decrypted, text);

    // encodeReply must produce the same bytes as the independent encryption, so both directions
    // agree on padding and block mode. With no cipher it returns the text bytes as they are.
    EXPECT_EQ(sim::encodeReply(text, &cipher), wire);
    EXPECT_EQ(sim::encodeReply(text, nullptr), sim::Bytes(text.begin(), text.end()));
}

TEST(SimCommandDatagram, RejectsWhatCannotBeACommandDatagram)
{
    sim::Key256 key{};
    const sim::Cipher cipher(key);
    std::string why;
    // Refused: no bytes, 1025 bytes, and 23 bytes with a cipher, which is not a whole number of
    // 16-byte blocks.
    EXPECT_FALSE(sim::decodeDatagram({}, nullptr, why));
    EXPECT_FALSE(sim::decodeDatagram(sim::Bytes(1025, 'a'), nullptr, why));
    EXPECT_FALSE(sim::decodeDatagram(sim::Bytes(23, 'a'), &cipher, why));
    EXPECT_FALSE(why.empty());

    // Without a cipher the text is cut at the first zero byte, so everything from the NUL on,
    // "junk" included, is gone.
    const std::string withZero = std::string("Lobby|0a1b2c|open|\n") + '\0' + "junk";
    const auto cut = sim::decodeDatagram(sim::Bytes(withZero.begin(), withZero.end()), nullptr, why);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "Lobby|0a1b2c|open|\n");
}

TEST(SimCommandDatagram, AWrongKeyGivesTextThatIsNoCommand)
{
    sim::Key256 right{};
    sim::Key256 wrong{};
    right.fill(0x11);
    wrong.fill(0x22);
    const sim::Cipher cipher(wrong);
    std::string why;
    // Decrypting with the wrong key still succeeds and yields bytes. Only the command parser can
    // tell they are no command.
    const auto text = sim::decodeDatagram(opensslEncrypt(right, "Lobby|0a1b2c|energize|\n"), &cipher, why);
    ASSERT_TRUE(text);
    EXPECT_FALSE(sim::CommandDatagram::read(*text, why));
}

// ---------------------------------------------------------------- HEX records

struct HexCase {
    std::string line;
    bool valid;
    // The record type expected when the line is valid; unused otherwise.
    int type;
};

class SimHexRecord : public testing::TestWithParam<HexCase> {};

TEST_P(SimHexRecord, ChecksFormAndChecksum)
{
    const auto &c = GetParam();
    std::string why;
    // Reads one line with no line feed; the reason is printed when validity differs from the
    // expectation.
    const auto record = sim::HexRecord::read(c.line, why);
    EXPECT_EQ(record.has_value(), c.valid) << c.line << " " << why;
    if (record) {
        EXPECT_EQ(record->type, c.type);
    }
}

std::string lowered(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Flips the last character between '0' and '1', the last checksum digit, so it always changes and
// the checksum no longer matches.
std::string damaged(std::string text)
{
    text[text.size() - 1] = text[text.size() - 1] == '0' ? '1' : '0';
    return text;
}

// Types 0, 1, 2 and 4 are accepted; 3, 5 and 6 are refused. Also refused: no colon, one digit
// short, a byte count of 1 with no data, a 'G', 700 digits, and an empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SimHexRecord,
    testing::Values(HexCase{hexRecord(0, 0x0100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), true, 0},
                    HexCase{":00000001FF", true, 1},
                    HexCase{hexRecord(4, 0, {0, 1}), true, 4},
                    HexCase{hexRecord(2, 0, {0x10, 0}), true, 2},
                    // The workstation sends line feeds only, upper-case
                    // digits, and no start-address records.
                    HexCase{":00000001FF\r", false, 0},
                    HexCase{lowered(hexRecord(0, 0xbeef, {0xaa, 0xbb})), false, 0},
                    HexCase{":0100000000ff", false, 0},
                    HexCase{hexRecord(3, 0, {0, 0, 0, 0}), false, 0},
                    HexCase{hexRecord(5, 0, {0, 0, 0, 0}), false, 0},
                    HexCase{damaged(hexRecord(0, 0x0010, {1, 2, 3})), false, 0},
                    HexCase{"00000001FF", false, 0},
                    HexCase{":0000001FF", false, 0},
                    HexCase{":01000001FF", false, 0},
                    HexCase{":0000000GF9", false, 0},
                    HexCase{hexRecord(6, 0, {}), false, 0},
                    HexCase{":" + std::string(700, '0'), false, 0},
                    HexCase{"", false, 0}));

// Five data records of 16 bytes, one type-2 record and the end record make 7 records. Only data
// payloads are counted: 5 * 16 = 80, without the type-2 record's two bytes.
TEST(SimHexStream, CountsRecordsAcrossArbitraryChunks)
{
    std::string stream;
    for (int i = 0; i < 5; ++i)
        stream += hexRecord(0, i * 16, std::vector<int>(16, i)) + "\n";
    stream += hexRecord(2, 0, {0x10, 0}) + "\n";
    stream += ":00000001FF\n";
    // Blocks of 1 and 7 split lines across feed calls, so the checker must carry a partial line
    // between calls. 4096 feeds everything at once.
    for (std::size_t chunk : {1u, 7u, 64u, 4096u}) {
        sim::HexStream checker;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            checker.feed(stream.data() + at, std::min(chunk, stream.size() - at));
        EXPECT_TRUE(checker.endSeen()) << chunk;
        EXPECT_EQ(checker.records(), 7) << chunk;
        EXPECT_EQ(checker.dataBytes(), 80) << chunk;
        EXPECT_EQ(checker.badRecords(), 0) << chunk;
    }
}

// What the workstation never sends is a bad record on the stream, however
// the bytes are cut into blocks.
TEST(SimHexStream, EveryDepartureFromTheWireRulesIsABadRecord)
{
    const std::string data = hexRecord(0, 0x0010, {1, 2, 3});
    const std::string end = ":00000001FF";
    struct Case {
        const char *name;
        std::string stream;
        int records;
        int badRecords;
        bool endSeen;  // a bad end record is no end record
    };
    // Blank lines count as records and as bad ones. After the end record every line is bad, a good
    // record included, and trailing bytes with no line feed still count. A bad end record leaves
    // endSeen false.
    const Case cases[] = {
        {"clean", data + "\n" + end + "\n", 2, 0, true},
        {"a carriage return before the line feed", data + "\r\n" + end + "\n", 2, 1, true},
        {"a carriage return on the end record", data + "\n" + end + "\r\n", 2, 1, false},
        {"lower-case digits", lowered(hexRecord(0, 0x00ab, {0xcd})) + "\n" + end + "\n", 2, 1, true},
        {"a start segment address (03)", hexRecord(3, 0, {0, 0, 0, 0}) + "\n" + end + "\n", 2, 1, true},
        {"a start linear address (05)", hexRecord(5, 0, {0, 0, 0, 0}) + "\n" + end + "\n", 2, 1, true},
        {"a blank line between records", data + "\n\n" + end + "\n", 3, 1, true},
        {"a blank line before the first record", "\n" + data + "\n" + end + "\n", 3, 1, true},
        {"a line after the end record", data + "\n" + end + "\n" + "garbage\n", 3, 1, true},
        {"a good record after the end record", end + "\n" + data + "\n", 2, 1, true},
        {"bytes after the end record without a line feed", end + "\nx", 2, 1, true},
        {"two lines after the end record", end + "\n\n" + data + "\n", 3, 2, true},
    };
    for (const Case &c : cases) {
        for (std::size_t chunk : {1u, 5u, 4096u}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(chunk));
            sim::HexStream checker;
            for (std::size_t at = 0; at < c.stream.size(); at += chunk)
                checker.feed(c.stream.data() + at, std::min(chunk, c.stream.size() - at));
            EXPECT_EQ(checker.endSeen(), c.endSeen);
            EXPECT_EQ(checker.records(), c.records);
            EXPECT_EQ(checker.badRecords(), c.badRecords) << checker.firstProblem();
            // firstProblem is empty exactly when no record was bad.
            EXPECT_EQ(checker.firstProblem().empty(), c.badRecords == 0) << checker.firstProblem();
        }
    }
}

TEST(SimHexStream, ReportsTheFirstBadRecord)
{
    // The second and third records are damaged, and the message must name "record 2". Records are
    // numbered from 1, and the first problem is kept, not overwritten by the later one.
    const std::string stream = hexRecord(0, 0, {1}) + "\n" + damaged(hexRecord(0, 1, {2})) + "\n"
        + damaged(hexRecord(0, 2, {3})) + "\n:00000001FF\n";
    sim::HexStream checker;
    checker.feed(stream.data(), stream.size());
    EXPECT_TRUE(checker.endSeen());
    EXPECT_EQ(checker.badRecords(), 2);
    EXPECT_NE(checker.firstProblem().find("record 2"), std::string::npos) << checker.firstProblem();
}

} // namespace
