// The command channel end to end in the network lab: the real transport,
// senders and sequencer against the device simulator, plain and encrypted,
// ticked as the main timer ticks (one step, then the socket notifications
// of the next 10 ms).  Every kind goes out with the nonce of the status
// reply before it and is accepted by the device; each reply lands in the
// slot its stage names; a key change is used from the next command on and
// kept in the device record file; a silent device and replies from another
// address end in the time-outs.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/MainState.h"
#include "command/CommandChannel.h"
#include "command/CommandFrame.h"
#include "command/CommandKinds.h"
#include "support/CommandFakes.h"
#include "support/SimProbe.h"
#include "discovery/DeviceFile.h"
#include "platform/UiThread.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;

// The fields of a command line or a reply: text between the "|".
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            return fields;
        start = bar + 1;
    }
}

bool IsStatusType(const std::string& text)
{
    return text.find("|open|") != std::string::npos || text.find("|closed|") != std::string::npos
           || text.find("|energize|") != std::string::npos;
}

class ChannelLabTest : public ::testing::Test {
protected:
    ChannelLabTest()
        : deviceFile_(reporter_, workDir_.File("OVDsDev.OVDS")),
          channel_(state_, deviceFile_, reporter_, window_)
    {
    }

    // Starts the simulator with two devices and selects the first, as the
    // device selection does: its record, its key from the device record
    // file, the command socket on its command port.
    void Start(std::vector<std::string> settings = {})
    {
        std::vector<std::string> arguments = {"--count", "2", "--seed", "11", "--grace", "5000"};
        for (const std::string& setting : settings) {
            arguments.push_back("--set");
            arguments.push_back(setting);
        }
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready());
        const auto device = sim_->state("1");
        ASSERT_EQ(device.at("up"), "yes");

        DeviceRecord& selected = state_.SelectedDevice;
        selected.ProductName = "VODevUdadud";
        selected.ProductType = "DoorLock";
        selected.DevName = device.at("name");
        selected.SerialNum = device.at("serial");
        selected.MacAddr = device.at("mac");
        selected.IPAddr = device.at("address");
        selected.CMDPort = device.at("cmdport");
        selected.Encryption = device.at("encryption");
        selected.Key = device.count("key") ? device.at("key") : "";
        ASSERT_EQ(deviceFile_.DeviceFileLookup(selected), 0);
        state_.SelectedCmdPort = 59999;
        state_.NewSettings = selected;

        int error = 0;
        ASSERT_TRUE(channel_.OpenCommandSocket(state_.SelectedCmdPort, error));
        ProcessEventsFor(20);
        reporter_.Clear();
    }

    // One main-timer tick, then the notifications that arrive until the next.
    void Tick()
    {
        channel_.CountDownReplies();
        channel_.PPCommands();
        ProcessEventsFor(10);
        ++ticks_;
        CheckSlotOfStage();
    }

    // Ticks until the queue is empty (or the limit).
    void RunUntilIdle(int limit = 1500)
    {
        for (int i = 0; i < limit && channel_.Queue().HasCommand(); ++i)
            Tick();
    }

    // While the head entry waits, a reply in its slot is the latest reply
    // received, and status-type.
    void CheckSlotOfStage()
    {
        std::int8_t kind = 0;
        CommandStage stage = CommandStage::Done;
        if (!channel_.Queue().PeekCommand(kind, stage))
            return;
        const TimedReply* slot = stage == CommandStage::AwaitStatus    ? &channel_.Replies().StatusResponse
                                 : stage == CommandStage::AwaitCommand ? &channel_.Replies().CommandResponse
                                                                       : nullptr;
        if (slot == nullptr || !slot->HasReply())
            return;
        const std::string text(slot->View());
        EXPECT_TRUE(IsStatusType(text)) << text;
        EXPECT_EQ(text, LastReceived());
        if (stage == CommandStage::AwaitCommand)
            ++commandRepliesSeen_;
    }

    // The payload of the latest "Received From:" line.
    std::string LastReceived() const
    {
        const std::vector<std::string> texts = reporter_.StatusTexts();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            if (it->rfind("Received From:", 0) == 0)
                return it->substr(it->find('=') + 1);
        }
        return {};
    }

    // The commands sent (status requests left out), each with the reply
    // received just before it.
    struct Exchange {
        std::string command;
        std::string replyBefore;
    };
    std::vector<Exchange> CommandsWithPrecedingReply() const
    {
        std::vector<Exchange> exchanges;
        std::string lastReply;
        for (const std::string& text : reporter_.StatusTexts()) {
            if (text.rfind("Received From:", 0) == 0)
                lastReply = text.substr(text.find('=') + 1);
            if (text.rfind("SentTo:", 0) == 0) {
                const std::string command = text.substr(text.find('=') + 1);
                if (command.find("|status\n") == std::string::npos)
                    exchanges.push_back({command, lastReply});
            }
        }
        return exchanges;
    }

    void ExpectNoncesFollowStatusReplies(std::size_t expectedCommands)
    {
        const std::vector<Exchange> exchanges = CommandsWithPrecedingReply();
        EXPECT_EQ(exchanges.size(), expectedCommands);
        for (const Exchange& exchange : exchanges) {
            const std::vector<std::string> command = Fields(exchange.command);
            const std::vector<std::string> reply = Fields(exchange.replyBefore);
            ASSERT_GE(command.size(), 3u) << exchange.command;
            ASSERT_GE(reply.size(), 3u) << exchange.replyBefore;
            EXPECT_TRUE(IsStatusType(exchange.replyBefore)) << exchange.replyBefore;
            EXPECT_EQ(command[1], reply[2]) << exchange.command << " after " << exchange.replyBefore;
        }
    }

    void ExpectNoFailureReports()
    {
        EXPECT_EQ(reporter_.Calls(Kind::AskOperator), std::vector<ReportCall>{});
        EXPECT_EQ(reporter_.Calls(Kind::ShowSocketError), std::vector<ReportCall>{});
    }

    TempWorkDir workDir_;
    RecordingReporter reporter_;
    FakeMainWindow window_;
    MainState state_;
    DeviceFile deviceFile_;
    CommandChannel channel_;
    std::unique_ptr<probe::SimProcess> sim_;
    int ticks_ = 0;
    int commandRepliesSeen_ = 0;
};

// Every kind with a command, with settings the device accepts.
const std::int8_t AllKinds[] = {
    CommandKind::StatusOnly,        CommandKind::GetAllStatus,      CommandKind::SetUnitName,
    CommandKind::SetSerialAndMac,   CommandKind::SetDhcpAndIp,      CommandKind::SetEncryptionKey,
    CommandKind::SetDateTime,       CommandKind::DaylightSavingOn,  CommandKind::DaylightSavingOff,
    CommandKind::EnergizeTime,      CommandKind::EventReportingOn,  CommandKind::WipeLog,
    CommandKind::Energize,          CommandKind::OpenDoor,          CommandKind::CloseDoor,
    CommandKind::EventReportingOff, CommandKind::UpdateFirmware,    CommandKind::GetLog,
};

void SetCommandParameters(MainState& state)
{
    DeviceRecord& settings = state.NewSettings;
    settings.DevName = "Front Gate";
    settings.SerialNum = "RV7000042";
    settings.MacAddr = "02:52:56:70:00:42";
    settings.DHCP = "Disabled";
    settings.SubnetMask = "255.255.0.0";
    settings.Gateway = "198.18.0.254";
    settings.Encryption = "off";
    state.Parameters.EnergizeTime = "7";
    state.Parameters.EventIP = "198.18.0.1";
    state.Parameters.EventPort = "5050";
    state.Parameters.DstBeginDate = "03/08/2015";
    state.Parameters.DstBeginTime = "02:00:00";
    state.Parameters.DstEndDate = "11/01/2015";
    state.Parameters.DstEndTime = "02:00:00";
    state.ClockSnapshot.year = 2015;
    state.ClockSnapshot.month = 3;
    state.ClockSnapshot.day = 5;
    state.ClockSnapshot.hour = 9;
    state.ClockSnapshot.minute = 7;
    state.ClockSnapshot.second = 3;
}

TEST_F(ChannelLabTest, PlainDeviceAcceptsEveryKind)
{
    Start();
    SetCommandParameters(state_);
    for (std::int8_t kind : AllKinds)
        ASSERT_EQ(channel_.QueueCommand(kind), 0);

    RunUntilIdle();
    ASSERT_FALSE(channel_.Queue().HasCommand());
    ExpectNoFailureReports();
    // 17 commands; the get-log entry is dropped when sent, so 16 replies
    // were awaited and filed as command replies.
    ExpectNoncesFollowStatusReplies(17);
    EXPECT_EQ(commandRepliesSeen_, 16);
    // The device answered none of them with an error.
    for (const std::string& text : reporter_.StatusTexts())
        EXPECT_EQ(text.find("|error|"), std::string::npos) << text;

    const auto device = sim_->state("1");
    EXPECT_EQ(device.at("name"), "Front Gate");
    EXPECT_EQ(state_.SelectedDevice.DevName, "Front Gate");
    EXPECT_EQ(device.at("next-serial"), "RV7000042");
    EXPECT_EQ(device.at("next-mac"), "02:52:56:70:00:42");
    EXPECT_EQ(device.at("energize-time"), "7");
    EXPECT_EQ(device.at("encryption"), "off");
    EXPECT_EQ(device.at("events"), "off");
    EXPECT_EQ(device.at("event-ip"), "198.18.0.1");
    EXPECT_EQ(device.at("event-port"), "5050");
    EXPECT_EQ(device.at("dst"), "off");
    // The full-status reply was kept: 19 fields, the last ended by a line feed.
    EXPECT_TRUE(IsStatusType(state_.AllStatusText)) << state_.AllStatusText;
    EXPECT_EQ(Fields(state_.AllStatusText).size(), 19u) << state_.AllStatusText;
    EXPECT_EQ(state_.AllStatusText.back(), '\n');
}

TEST_F(ChannelLabTest, DaylightSavingRulesReachTheDevice)
{
    Start();
    SetCommandParameters(state_);
    channel_.QueueCommand(CommandKind::DaylightSavingOn);
    RunUntilIdle();
    ExpectNoFailureReports();
    EXPECT_EQ(sim_->state("1").at("dst"), "on");
    ExpectNoncesFollowStatusReplies(1);
    bool sent = false;
    for (const std::string& text : reporter_.StatusTexts())
        sent = sent || text.find("|day|on|dstart|M3.2.0/02:00:00|dend|M11.1.0/02:00:00\n") != std::string::npos;
    EXPECT_TRUE(sent);
}

TEST_F(ChannelLabTest, EncryptedDeviceSwitchesToTheNewKeyAfterItsReply)
{
    const std::string oldKey = KeyText(21);
    const std::string newKey = KeyText(22);
    Start({"1:encryption=256", "1:key=" + oldKey});
    ASSERT_EQ(state_.SelectedDevice.Encryption, "256");
    ASSERT_EQ(state_.SelectedDevice.Key, oldKey);
    const std::string fileBefore = ReadWholeFile(workDir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileBefore.size(), 256u);

    state_.NewSettings.Encryption = "256";
    state_.NewSettings.Key = newKey;
    for (std::int8_t kind : {CommandKind::Energize, CommandKind::SetEncryptionKey,
                             CommandKind::OpenDoor, CommandKind::GetAllStatus})
        channel_.QueueCommand(kind);

    RunUntilIdle();
    ASSERT_FALSE(channel_.Queue().HasCommand());
    ExpectNoFailureReports();
    ExpectNoncesFollowStatusReplies(4);
    EXPECT_EQ(commandRepliesSeen_, 4);
    EXPECT_EQ(sim_->state("1").at("key"), newKey);
    EXPECT_EQ(state_.SelectedDevice.Key, newKey);

    // The commands after the switch-over went out under the new key.
    std::uint8_t expectedKey[32];
    KeyBytesFromText(newKey, expectedKey);
    EXPECT_EQ(std::vector<std::uint8_t>(expectedKey, expectedKey + 32),
              std::vector<std::uint8_t>(channel_.Transport().LastFrame().Key(),
                                        channel_.Transport().LastFrame().Key() + 32));
    // The key was never logged.
    for (const std::string& text : reporter_.StatusTexts())
        EXPECT_EQ(text.find(newKey), std::string::npos) << text;

    // Only the mode and key bytes (174 to 242) of the device's record changed.
    const std::string fileAfter = ReadWholeFile(workDir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileAfter.size(), 256u);
    EXPECT_EQ(fileAfter.substr(0, 174), fileBefore.substr(0, 174));
    EXPECT_EQ(fileAfter.substr(243), fileBefore.substr(243));
    EXPECT_EQ(fileAfter.substr(178, 65), newKey + std::string(1, '\0'));
    EXPECT_NE(fileAfter, fileBefore);
}

TEST_F(ChannelLabTest, EncryptionSwitchedOffGoesPlainFromTheNextCommand)
{
    const std::string key = KeyText(5);
    Start({"1:encryption=256", "1:key=" + key});
    state_.NewSettings.Encryption = "off";
    state_.NewSettings.Key = "";
    channel_.QueueCommand(CommandKind::SetEncryptionKey);
    channel_.QueueCommand(CommandKind::Energize);
    RunUntilIdle();
    ExpectNoFailureReports();
    EXPECT_EQ(sim_->state("1").at("encryption"), "off");
    EXPECT_EQ(deviceFile_.Record().Encryption(), "off");
    // The energize line after the switch went out as its plain text.
    EXPECT_EQ(channel_.Transport().LastFrame().Length(),
              static_cast<int>(state_.SelectedDevice.DevName.size() + std::string("|123456|energize|\n").size()));
}

TEST_F(ChannelLabTest, SilentDeviceEndsInTheStatusTimeout)
{
    Start();
    ASSERT_EQ(sim_->control("fault 1 silent-status").back(), "ok");
    state_.ConfigApplyPending = 1;
    channel_.QueueCommand(CommandKind::Energize);
    channel_.QueueCommand(CommandKind::OpenDoor);
    RunUntilIdle(400);
    EXPECT_FALSE(channel_.Queue().HasCommand());
    EXPECT_EQ(reporter_.Calls(Kind::AskOperator),
              std::vector<ReportCall>{ReportCall::Ask("<OVDsUtilDlg::PPCommands()> ",
                                                      "Status Response TIMEOUT!",
                                                      "STATUS RESPONSE FAILED!", Mb::IconError)});
    EXPECT_EQ(ticks_, 201);
    EXPECT_EQ(state_.ConfigApplyPending, 0);
    EXPECT_EQ(window_.events, (std::vector<std::string>{"reset list", "scan"}));
}

TEST_F(ChannelLabTest, UnansweredCommandEndsInTheCommandTimeout)
{
    Start();
    ASSERT_EQ(sim_->control("fault 1 silent-command").back(), "ok");
    channel_.QueueCommand(CommandKind::Energize);
    RunUntilIdle(400);
    EXPECT_FALSE(channel_.Queue().HasCommand());
    EXPECT_EQ(reporter_.Calls(Kind::AskOperator),
              std::vector<ReportCall>{ReportCall::Ask("<OVDsUtilDlg::PPCommands()> ",
                                                      "Command Response TIMEOUT!",
                                                      "COMMAND RESPONSE FAILED!", Mb::IconError)});
    const std::vector<Exchange> sent = CommandsWithPrecedingReply();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].command.find("|energize|\n"), std::string::npos);
    EXPECT_EQ(window_.events, (std::vector<std::string>{"reset list", "scan"}));
}

TEST_F(ChannelLabTest, RepliesFromAnotherAddressAreLoggedAndNothingIsFiled)
{
    Start();
    const std::string other = sim_->state("2").at("address");
    ASSERT_EQ(sim_->control("fault 1 wrong-source " + other).back(), "ok");
    channel_.QueueCommand(CommandKind::Energize);
    RunUntilIdle(400);

    bool logged = false;
    for (const std::string& text : reporter_.StatusTexts())
        logged = logged || text.rfind("Received From:" + other + ":", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(channel_.Replies().StatusResponse.HasReply());
    EXPECT_STREQ(channel_.Replies().DeviceNonce.Text, "");
    EXPECT_EQ(reporter_.Calls(Kind::AskOperator),
              std::vector<ReportCall>{ReportCall::Ask("<OVDsUtilDlg::PPCommands()> ",
                                                      "Status Response TIMEOUT!",
                                                      "STATUS RESPONSE FAILED!", Mb::IconError)});
}

}  // namespace
