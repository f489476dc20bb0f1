// The command texts of the eighteen senders, with the three texts of each
// one's failure report, and the rules they are built by.

#include "command/CommandSet.h"

#include <gtest/gtest.h>

#include "core/MainState.h"
#include "command/CommandKinds.h"
#include "command/CommandLines.h"
#include "command/CommandReplies.h"
#include "support/CommandFakes.h"

namespace {

// Builds one CommandSet over the fixture's state, nonce, recording sender and tick count; the
// fixed values set below are the ones the expected texts in the tables are written from.
class CommandSetTest : public ::testing::Test {
protected:
    // The lambda reads tickCount_ through this on every call, so a test that changes tickCount_
    // later changes what the next status request carries.
    CommandSetTest() : commands_(state_, nonce_, sender_, [this] { return tickCount_; })
    {
        // "Lobby" becomes the first field of every line, while NewSettings holds the values being
        // sent, such as the new name "Hall".
        state_.SelectedDevice.DevName = "Lobby";
        // Seven characters copy the six nonce digits plus the terminating zero, so Text reads
        // "0a1b2c", the second field of every line.
        std::copy_n("0a1b2c", 7, nonce_.Text);
        DeviceRecord& settings = state_.NewSettings;
        settings.DevName = "Hall";
        settings.SerialNum = "SN123";
        settings.MacAddr = "00:11:22:33:44:55";
        // "Disabled" is not exactly "Enabled", so the DHCP line says off and carries IP, command
        // port, mask and gateway.
        settings.DHCP = "Disabled";
        settings.IPAddr = "198.18.1.7";
        settings.CMDPort = "59999";
        settings.SubnetMask = "255.255.0.0";
        settings.Gateway = "198.18.0.254";
        settings.Encryption = "256";
        settings.Key = KeyText(3);
        state_.Parameters.EventIP = "198.18.0.1";
        state_.Parameters.EventPort = "5000";
        state_.Parameters.EnergizeTime = "7";
        // These dates and times give the rules M3.2.0/02:00:00 and M11.1.0/02:00:00 expected for
        // kind 8.
        state_.Parameters.DstBeginDate = "03/08/2015";
        state_.Parameters.DstBeginTime = "02:00:00";
        state_.Parameters.DstEndDate = "11/01/2015";
        state_.Parameters.DstEndTime = "02:00:00";
        state_.LogPort = "49999";
        // 2015-03-05 09:07:03 gives "timeset|09:07:03|03052015": the time as HH:MM:SS, then month,
        // day and year with no separators.
        state_.ClockSnapshot.year = 2015;
        state_.ClockSnapshot.month = 3;
        state_.ClockSnapshot.day = 5;
        state_.ClockSnapshot.hour = 9;
        state_.ClockSnapshot.minute = 7;
        state_.ClockSnapshot.second = 3;
    }

    // Clears earlier sends so the size check sees only this kind; kind 4 still counts once, since
    // its two lines go out as a single text.
    SentCommand SendKind(std::int8_t kind)
    {
        sender_.sent.clear();
        EXPECT_TRUE(commands_.SendForKind(kind));
        EXPECT_EQ(sender_.sent.size(), 1u);
        // Returns an empty SentCommand instead of indexing an empty vector, so a kind that sent
        // nothing fails the comparison rather than crashing the test.
        return sender_.sent.empty() ? SentCommand{} : sender_.sent.front();
    }

    // Declared before commands_, so these members are constructed before the CommandSet that
    // receives references to them.
    MainState state_;
    NonceText nonce_;
    RecordingSender sender_;
    std::uint32_t tickCount_ = 0;
    CommandSet commands_;
};

// One table row: the kind given to SendForKind and the line text, tag, second text and caption
// expected for its single send.
struct SenderCase {
    std::int8_t kind;
    SentCommand expected;
};

const std::string Key3 = KeyText(3);

// Kinds 2 to 9 and 12 to 20; 10 and 11 are absent here and are checked below to send nothing.
const SenderCase SenderCases[] = {
    {2, {"Lobby|0a1b2c|status2\n", "<OVDsUtilDlg::SendgetAllStatus()> ",
         "Get All Status SendCommand() ", "GET ALL STATUS FAILED"}},
    {3, {"Lobby|0a1b2c|setname|Hall\n", "<OVDsUtilDlg::SendsetUnit_Name()> ",
         "Set Unit Name SendCommand() ", "SET UNIT NAME FAILED"}},
    {4, {"Lobby|0a1b2c|SN|SN123\nLobby|0a1b2c|MAC|00:11:22:33:44:55\n",
         "<OVDsUtilDlg::SendsetSN_MAC()> ", "Set Serial Number and MAC SendCommand() ",
         "SET SERIAL NUMBER AND MAC FAILED"}},
    {5, {"Lobby|0a1b2c|DHCP|off|IP|198.18.1.7|CP|59999|SM|255.255.0.0|GA|198.18.0.254\n",
         "<OVDsUtilDlg::SendsetDHCP_IP()> ", "Set DHCP and IP SendCommand() ",
         "SET DHCP AND IP FAILED"}},
    {6, {"Lobby|0a1b2c|encryption|256|key|" + Key3 + "\n", "<OVDsUtilDlg::SendsetEncrypt_Key()> ",
         "Set Encryption SendCommand() ", "SET ENCRYPTION FAILED"}},
    {7, {"Lobby|0a1b2c|timeset|09:07:03|03052015\n", "<OVDsUtilDlg::SendsetDT()> ",
         "Set Date & Time SendCommand() ", "SET DATE & TIME FAILED"}},
    {8, {"Lobby|0a1b2c|day|on|dstart|M3.2.0/02:00:00|dend|M11.1.0/02:00:00\n",
         "<OVDsUtilDlg::SendsetDSOn()> ", "Daylight Savings On SendCommand() ",
         "DAYLIGHT SAVINGS ON FAILED"}},
    {9, {"Lobby|0a1b2c|day|off\n", "<OVDsUtilDlg::SendsetDSOff()> ",
         "Daylight Savings Off SendCommand() ", "DAYLIGHT SAVINGS OFF FAILED"}},
    {12, {"Lobby|0a1b2c|dtime|7\n", "<OVDsUtilDlg::SendEnergizeTime()> ",
          "Energize Time SendCommand() ", "ENERGIZE TIME FAILED"}},
    {13, {"Lobby|0a1b2c|broadcast|on|BIP|198.18.0.1|BPO|5000\n", "<OVDsUtilDlg::SendsetBSOn()> ",
          "Event Status On SendCommand() ", "BROADCAST STATUS ON FAILED"}},
    {14, {"Lobby|0a1b2c|broadcast|off\n", "<OVDsUtilDlg::SendsetBSOff()> ",
          "Broadcast Status Off SendCommand() ", "BROADCAST STATUS OFF FAILED"}},
    {15, {"Lobby|0a1b2c|getlog|49999\n", "<OVDsUtilDlg::SendGetLog()> ", "Get Log SendCommand() ",
          "GET LOG FAILED"}},
    {16, {"Lobby|0a1b2c|wipelog|\n", "<OVDsUtilDlg::SendWipeLog()> ", "Wipe Log SendCommand() ",
          "WIPE LOG FAILED"}},
    {17, {"Lobby|0a1b2c|energize|\n", "<OVDsUtilDlg::SendEnergize()> ", "Energize SendCommand() ",
          "ENERGIZE FAILED"}},
    {18, {"Lobby|0a1b2c|open|\n", "<OVDsUtilDlg::SendOpenDoor()> ", "Open Door SendCommand() ",
          "OPEN DOOR FAILED"}},
    {19, {"Lobby|0a1b2c|close|\n", "<OVDsUtilDlg::SendCloseDoor()> ", "Close Door SendCommand() ",
          "CLOSE DOOR FAILED"}},
    {20, {"Lobby|0a1b2c|firmware\n", "<OVDsUtilDlg::SendUpdateFirmware()> ",
          "Firmware Update SendCommand() ", "FIRMWARE UPDATE FAILED"}},
};

TEST_F(CommandSetTest, EveryKindSendsItsLineWithItsReportTexts)
{
    for (const SenderCase& c : SenderCases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        EXPECT_EQ(SendKind(c.kind), c.expected);
    }
}

TEST_F(CommandSetTest, KindsWithoutCommandSendNothing)
{
    // Covers the gap at 10 and 11, the values next to the used range (0, 1 and 21) and both
    // extremes of int8_t; none may reach the sender.
    for (int kind : {1, 10, 11, 0, 21, -1, 127}) {
        EXPECT_FALSE(commands_.SendForKind(static_cast<std::int8_t>(kind))) << kind;
    }
    EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(CommandSetTest, StatusRequestCarriesTheTickCountNotTheDeviceNonce)
{
    // Only the low 24 bits of the tick count appear, as six lowercase hex digits with leading
    // zeros: 0x12345678 gives 345678, 0xffabcdef drops ff, 1 gives 000001. The keyword is status,
    // not status2 as for kind 2.
    const struct {
        std::uint32_t tick;
        const char* line;
    } cases[] = {
        {0x12345678, "Lobby|345678|status\n"},
        {0x00000001, "Lobby|000001|status\n"},
        {0xffabcdef, "Lobby|abcdef|status\n"},
    };
    for (const auto& c : cases) {
        tickCount_ = c.tick;
        sender_.sent.clear();
        commands_.SendStatusRequest();
        ASSERT_EQ(sender_.sent.size(), 1u);
        EXPECT_EQ(sender_.sent[0],
                  (SentCommand{c.line, "<OVDsUtilDlg::SendStatusRequest()> ",
                               "Status Request SendCommand()", "STATUS REQUEST SEND FAILED!"}));
    }
    // The status request only reads the tick count and leaves the stored nonce untouched.
    EXPECT_STREQ(nonce_.Text, "0a1b2c");
}

TEST_F(CommandSetTest, LinesFollowTheCurrentNameAndNonce)
{
    state_.SelectedDevice.DevName = "Hall";
    std::copy_n("ffee01", 7, nonce_.Text);
    // Name and nonce are read when each line is built, not when the CommandSet is constructed.
    EXPECT_EQ(SendKind(CommandKind::Energize).text, "Hall|ffee01|energize|\n");
}

TEST_F(CommandSetTest, DhcpLineCarriesOnlyThePortWhenDhcpIsExactlyEnabled)
{
    state_.NewSettings.DHCP = "Enabled";
    // With DHCP on only the command port follows; address, mask and gateway are left out.
    EXPECT_EQ(SendKind(CommandKind::SetDhcpAndIp).text, "Lobby|0a1b2c|DHCP|on|CP|59999\n");
    // The comparison is case sensitive, so lower-case "enabled" gives the off line.
    state_.NewSettings.DHCP = "enabled";
    EXPECT_EQ(SendKind(CommandKind::SetDhcpAndIp).text,
              "Lobby|0a1b2c|DHCP|off|IP|198.18.1.7|CP|59999|SM|255.255.0.0|GA|198.18.0.254\n");
}

TEST_F(CommandSetTest, EncryptionLineIsOffOnlyForExactlyOff)
{
    // Only exactly "off" sends no key.
    state_.NewSettings.Encryption = "off";
    EXPECT_EQ(SendKind(CommandKind::SetEncryptionKey).text, "Lobby|0a1b2c|encryption|off\n");
    // "OFF" differs in case, so the line is the same as for the fixture's "256": strength 256
    // followed by the key.
    state_.NewSettings.Encryption = "OFF";
    EXPECT_EQ(SendKind(CommandKind::SetEncryptionKey).text,
              "Lobby|0a1b2c|encryption|256|key|" + Key3 + "\n");
}

TEST_F(CommandSetTest, DateAndTimeComeFromTheClockSnapshot)
{
    // Resetting to a default LocalTime first keeps any field not set here from carrying over from
    // the fixture.
    state_.ClockSnapshot = LocalTime{};
    state_.ClockSnapshot.year = 2024;
    state_.ClockSnapshot.month = 12;
    state_.ClockSnapshot.day = 31;
    state_.ClockSnapshot.hour = 23;
    state_.ClockSnapshot.minute = 59;
    state_.ClockSnapshot.second = 58;
    // 12/31/2024 23:59:58 gives time 23:59:58 and date 12312024.
    EXPECT_EQ(SendKind(CommandKind::SetDateTime).text, "Lobby|0a1b2c|timeset|23:59:58|12312024\n");
}

struct RuleCase {
    const char* date;
    const char* time;
    const char* rule;
};

// Each rule is M, month, week of the month, weekday with 0 for Sunday, then the time; the weeks
// fit (day - 1) / 7 + 1, so day 8 gives 2 and day 29 gives 5, and 03/08/2015, a Sunday, gives
// M3.2.0.
const RuleCase RuleCases[] = {
    {"03/08/2015", "02:00:00", "M3.2.0/02:00:00"},
    {"11/01/2015", "02:00:00", "M11.1.0/02:00:00"},
    {"02/29/2016", "02:00:00", "M2.5.1/02:00:00"},
    {"10/31/2021", "03:30:15", "M10.5.0/03:30:15"},  // the last Sunday of October
    {"01/07/2023", "00:00:00", "M1.1.6/00:00:00"},   // day 7 is still the first week
    {"01/08/2023", "23:59:59", "M1.2.0/23:59:59"},
    {"12-25-2020", "1:2:3", "M12.4.5/00:01:23"},    // only digits count, right-aligned
    {"x04/06/2014y", "ab02:00:00", "M4.1.0/02:00:00"},
};

// Other characters are skipped: "x04/06/2014y" reads as 04062014, April 6 2014, a Sunday in week
// 1; "12-25-2020" is December 25 2020, a Friday in week 4; "1:2:3" becomes 000123, so 00:01:23.
TEST(DaylightRule, RuleFromDateAndTime)
{
    for (const RuleCase& c : RuleCases)
        EXPECT_EQ(CommandLines::DaylightRule(c.date, c.time), c.rule) << c.date << " " << c.time;
}

// The start 02/29/2016 gives M2.5.1 and the end 10/31/2021 gives M10.5.0, each joined with its own
// time after dstart and dend.
TEST_F(CommandSetTest, DaylightLineUsesBothRules)
{
    state_.Parameters.DstBeginDate = "02/29/2016";
    state_.Parameters.DstBeginTime = "01:00:00";
    state_.Parameters.DstEndDate = "10/31/2021";
    state_.Parameters.DstEndTime = "03:30:15";
    EXPECT_EQ(SendKind(CommandKind::DaylightSavingOn).text,
              "Lobby|0a1b2c|day|on|dstart|M2.5.1/01:00:00|dend|M10.5.0/03:30:15\n");
}

}  // namespace
