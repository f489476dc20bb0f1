// The rules of a network configuration: which addresses and command ports
// the dialog accepts, what counts as a change, and which set-commands carry
// the changes in which order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigRules.h"
#include "support/ConfigFakes.h"

namespace {

// Checks the rules behind the configuration dialog against tables of cases: which addresses are
// refused in host and mask mode, how port text is read and judged, how the dialog's values are
// copied back into a record with the changes counted, when an identity edit is refused, and which
// command kinds the changed groups produce. ValuesOf turns a record into dialog values, so each
// test edits one value and watches the count or the kinds. Address packs four octets with the
// first in the top byte, so Address(255, 255, 255, 0) is 0xFFFFFF00.
std::uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(AddressRule, RefusesAndAcceptsByModeAsTheTableSays)
{
    struct Case {
        std::uint32_t address;
        AddressMode mode;
        bool refused;
    };
    const Case cases[] = {
        {Address(127, 0, 0, 1), AddressMode::Host, true},
        {Address(224, 0, 0, 1), AddressMode::Host, true},
        {Address(10, 0, 0, 0), AddressMode::Host, true},
        {Address(10, 0, 0, 255), AddressMode::Host, true},
        {Address(10, 0, 0, 255), AddressMode::Mask, true},
        {Address(255, 255, 255, 0), AddressMode::Mask, false},
        {Address(255, 255, 255, 255), AddressMode::Mask, true},
        {Address(0, 1, 2, 3), AddressMode::Host, false},
        {Address(0, 0, 0, 0), AddressMode::Host, true},
        {Address(0, 0, 0, 0), AddressMode::Mask, true},
        {Address(223, 255, 255, 254), AddressMode::Host, false},
        {Address(198, 18, 1, 1), AddressMode::Host, false},
        // A mask is not examined for the first octet or a last octet of 0.
        {Address(127, 0, 0, 0), AddressMode::Mask, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressRefused(c.address, c.mode) != 0, c.refused)
            << std::hex << c.address << " mode " << int(c.mode);
    }
}

TEST(CommandPortRule, AcceptsTheRangeAndCountsEveryCharacterAsADigit)
{
    struct Case {
        std::string text;
        std::uint32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {"2000", 2000, true},
        {"65000", 65000, true},
        {"1999", 1999, false},
        {"65001", 65001, false},
        {"abc", 123, false},      // 'a' is 0x61, 'b' 0x62, 'c' 0x63
        {"5O00", 6500, true},     // the letter O is 0x4F: it counts as 15
        {"", 0, true},            // an empty port is not examined
        {"99999999999999999999", 65001, false},  // long texts cannot overflow
    };
    // Only the low four bits of each character count, and they count as a decimal digit. So "5O00"
    // gives 5·1000 + 15·100 + 0 + 0 = 6500, which is inside the accepted range of 2000 to 65000.
    // The 20-digit text must read as 65001, one past the top of the range, so an overlong port is
    // refused and does not wrap to an accepted value.
    for (const Case& c : cases) {
        EXPECT_EQ(CommandPortValue(c.text), c.value) << c.text;
        EXPECT_EQ(CommandPortAccepted(c.text), c.accepted) << c.text;
    }
}

// Builds the values as the dialog would show them for an untouched device, with the reported DHCP
// word turned into a flag, so passing them straight to AssignNewSettings should count no change.
ConfigValues ValuesOf(const DeviceRecord& device)
{
    ConfigValues values;
    values.DevName = device.DevName;
    values.UseDhcp = DhcpEnabled(device.DHCP);
    values.SerialNum = device.SerialNum;
    values.MacAddr = device.MacAddr;
    values.IPAddr = device.IPAddr;
    values.CMDPort = device.CMDPort;
    values.SubnetMask = device.SubnetMask;
    values.Gateway = device.Gateway;
    values.Encryption = device.Encryption;
    values.Key = device.Key;
    return values;
}

TEST(NewSettings, UnchangedValuesCountNoChangeAndFillTheTenFields)
{
    const DeviceRecord device = SampleDevice();
    DeviceRecord newSettings;
    newSettings.FirmWareVer = "kept";
    // Even with nothing changed, all ten configuration fields are written. DHCP comes back in the
    // "Disabled" form, and the rest are the sample device's own values.
    EXPECT_EQ(AssignNewSettings(device, ValuesOf(device), newSettings), 0);
    EXPECT_EQ(newSettings.DevName, "Lobby");
    EXPECT_EQ(newSettings.DHCP, "Disabled");
    EXPECT_EQ(newSettings.SerialNum, device.SerialNum);
    EXPECT_EQ(newSettings.MacAddr, device.MacAddr);
    EXPECT_EQ(newSettings.IPAddr, device.IPAddr);
    EXPECT_EQ(newSettings.CMDPort, device.CMDPort);
    EXPECT_EQ(newSettings.SubnetMask, device.SubnetMask);
    EXPECT_EQ(newSettings.Gateway, device.Gateway);
    EXPECT_EQ(newSettings.Encryption, "off");
    EXPECT_EQ(newSettings.Key, "");
    // Fields outside the configuration are left alone.
    EXPECT_EQ(newSettings.FirmWareVer, "kept");
    EXPECT_EQ(newSettings.ProductName, "");
}

TEST(NewSettings, EveryEditedFieldCountsOnce)
{
    const DeviceRecord device = SampleDevice();
    struct Case {
        const char* what;
        void (*edit)(ConfigValues&);
    };
    const Case cases[] = {
        {"name", [](ConfigValues& v) { v.DevName = "Front Door"; }},
        {"DHCP", [](ConfigValues& v) { v.UseDhcp = true; }},
        {"serial", [](ConfigValues& v) { v.SerialNum = "RV2209999"; }},
        {"MAC", [](ConfigValues& v) { v.MacAddr = "02:52:56:22:99:99"; }},
        {"address", [](ConfigValues& v) { v.IPAddr = "198.18.1.9"; }},
        {"empty port", [](ConfigValues& v) { v.CMDPort = ""; }},
        {"mask", [](ConfigValues& v) { v.SubnetMask = "255.255.255.0"; }},
        {"gateway", [](ConfigValues& v) { v.Gateway = "198.18.0.1"; }},
        {"encryption", [](ConfigValues& v) { v.Encryption = "256"; }},
        {"key", [](ConfigValues& v) { v.Key = "00"; }},
    };
    // Fresh values and a fresh record for each case leave exactly one field different. An emptied
    // port counts as a change like any other edit.
    for (const Case& c : cases) {
        ConfigValues values = ValuesOf(device);
        c.edit(values);
        DeviceRecord newSettings;
        EXPECT_EQ(AssignNewSettings(device, values, newSettings), 1) << c.what;
    }
}

TEST(NewSettings, DhcpIsComparedByWhatItMeans)
{
    // Devices report "Enable" or "Disable" (or longer words holding them);
    // the new settings say "Enabled" or "Disabled".
    struct Case {
        const char* reported;
        bool useDhcp;
        int changes;
    };
    const Case cases[] = {
        {"Disable", false, 0}, {"Disabled", false, 0}, {"Enable", true, 0},
        {"Enabled", true, 0},  {"Disable", true, 1},   {"Enable", false, 1},
    };
    for (const Case& c : cases) {
        DeviceRecord device = SampleDevice();
        device.DHCP = c.reported;
        ConfigValues values = ValuesOf(device);
        values.UseDhcp = c.useDhcp;
        DeviceRecord newSettings;
        // The change count and the number of commands agree. For example, a reported "Disable"
        // against UseDhcp true is one change and one command, while "Disable" or "Disabled" with
        // UseDhcp false is none.
        EXPECT_EQ(AssignNewSettings(device, values, newSettings), c.changes) << c.reported;
        EXPECT_EQ(newSettings.DHCP, c.useDhcp ? "Enabled" : "Disabled");
        EXPECT_EQ(ConfigCommandKinds(device, newSettings).size(), std::size_t(c.changes))
            << c.reported;
    }
}

TEST(IdentityRule, OnlyBothChangedIsRefused)
{
    const DeviceRecord device = SampleDevice();
    ConfigValues values = ValuesOf(device);
    // Changing the serial number or the MAC address alone is allowed. Only the step where both
    // differ from the record is refused, and restoring the serial makes the edit acceptable again.
    EXPECT_FALSE(BothIdentitiesChanged(device, values));
    values.SerialNum = "RV2209999";
    EXPECT_FALSE(BothIdentitiesChanged(device, values));
    values.MacAddr = "02:52:56:22:99:99";
    EXPECT_TRUE(BothIdentitiesChanged(device, values));
    values.SerialNum = device.SerialNum;
    EXPECT_FALSE(BothIdentitiesChanged(device, values));
}

TEST(ConfigCommands, KindsFollowTheChangedGroupsInTheirOrder)
{
    const DeviceRecord device = SampleDevice();
    struct Case {
        const char* what;
        void (*edit)(DeviceRecord&);
        std::vector<std::int8_t> kinds;
    };
    const Case cases[] = {
        {"nothing", [](DeviceRecord&) {}, {}},
        {"name", [](DeviceRecord& n) { n.DevName = "Front Door"; }, {3}},
        {"MAC only", [](DeviceRecord& n) { n.MacAddr = "02:00:00:00:00:09"; }, {4}},
        {"key only", [](DeviceRecord& n) { n.Key = "00"; }, {6}},
        {"port only", [](DeviceRecord& n) { n.CMDPort = "50000"; }, {5}},
        {"serial, encryption and gateway",
         [](DeviceRecord& n) {
             n.Gateway = "198.18.0.1";
             n.Encryption = "256";
             n.SerialNum = "RV2209999";
         },
         {4, 6, 5}},
        {"everything",
         [](DeviceRecord& n) {
             n.DHCP = "Enabled";
             n.Key = "00";
             n.SerialNum = "RV2209999";
             n.DevName = "Front Door";
         },
         {3, 4, 6, 5}},
    };
    for (const Case& c : cases) {
        // DHCP is set in the form AssignNewSettings writes, so the "nothing" case yields no kinds
        // and only each case's own edits decide the list.
        DeviceRecord newSettings = device;
        newSettings.DHCP = "Disabled";
        c.edit(newSettings);
        // Kinds always come out in the order 3, 4, 6, 5, whatever order the fields were edited in,
        // and unchanged groups are left out. Several fields share one kind: serial goes with MAC
        // (4), encryption with key (6), and gateway or DHCP with port (5).
        EXPECT_EQ(ConfigCommandKinds(device, newSettings), c.kinds) << c.what;
    }
}

}  // namespace
