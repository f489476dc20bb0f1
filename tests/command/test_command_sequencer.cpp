// The command sequencer driven tick by tick: the main timer's countdowns and
// one PPCommands step per tick, a scripted device whose replies go through
// the transport's reply filing between ticks, and the reporter answering
// boxes.  Covers the order of the exchanges, both time-outs, the reply
// actions (full status, rename, key switch-over), get-log, kinds without a
// command and the end of a configuration.

#include "command/CommandSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/MainState.h"
#include "command/CommandKinds.h"
#include "command/CommandQueue.h"
#include "command/CommandReplies.h"
#include "command/CommandSet.h"
#include "support/CommandFakes.h"
#include "command/ReplyDesk.h"
#include "discovery/DeviceFile.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;

// Records each command and notes the head entry's stage at the moment it
// was sent, since the transport files the reply by that stage.
class StageNotingSender : public RecordingSender {
public:
    explicit StageNotingSender(const CommandQueue& queue) : queue_(queue) {}
    void SendCommand(const std::string& text, const std::string& tag,
                     const std::string& failureText, const std::string& caption) override
    {
        std::int8_t kind = 0;
        CommandStage stage = CommandStage::Done;
        queue_.PeekCommand(kind, stage);
        stages.push_back(stage);
        RecordingSender::SendCommand(text, tag, failureText, caption);
    }
    std::vector<CommandStage> stages;

private:
    const CommandQueue& queue_;
};

class SequencerTest : public ::testing::Test {
protected:
    SequencerTest()
        : sender_(queue_), commands_(state_, replies_.DeviceNonce, sender_, [] { return 0x10abcdu; }),
          deviceFile_(reporter_, workDir_.File("OVDsDev.OVDS")),
          sequencer_(queue_, replies_, commands_, state_, deviceFile_, reporter_, window_),
          desk_(replies_, queue_, reporter_)
    {
        DeviceRecord& device = state_.SelectedDevice;
        device.ProductName = "VODevUdadud";
        device.ProductType = "DoorLock";
        device.SerialNum = "1001";
        device.MacAddr = "02:00:00:00:10:01";
        device.IPAddr = "198.18.1.1";
        device.CMDPort = "59999";
        device.DevName = "Lobby";
        device.Encryption = "off";
        state_.SelectedCmdPort = 59999;
    }

    // One tick of the main timer, as far as the command channel goes.
    void Tick()
    {
        replies_.CountDown();
        sequencer_.PPCommands();
        ++ticks_;
    }

    // The device answers the latest datagram sent: a status-type reply with
    // a fresh nonce.
    void Answer(const std::string& word = "open")
    {
        char nonce[8];
        std::snprintf(nonce, sizeof nonce, "%06x", nextNonce_);
        lastNonce_ = nonce;
        nextNonce_ += 0x010101;
        const std::string text = state_.SelectedDevice.DevName + "|" + word + "|" + nonce + "|";
        const std::vector<std::uint8_t> bytes = BytesOf(text);
        desk_.Take(static_cast<int>(bytes.size()), 0, bytes.data(), "198.18.1.1", 59999,
                   state_.SelectedDevice);
    }

    // Runs ticks, answering every datagram on the tick after it went out,
    // until the queue is empty or the limit is reached.
    void RunAnswering(int limit = 100)
    {
        std::size_t answered = sender_.sent.size();
        for (int i = 0; i < limit && queue_.HasCommand(); ++i) {
            Tick();
            if (sender_.sent.size() > answered) {
                answered = sender_.sent.size();
                Answer();
            }
        }
    }

    std::vector<std::string> SentTexts() const
    {
        std::vector<std::string> texts;
        for (const SentCommand& c : sender_.sent)
            texts.push_back(c.text);
        return texts;
    }

    std::vector<ReportCall> Boxes() const { return reporter_.Calls(Kind::AskOperator); }

    TempWorkDir workDir_;
    MainState state_;
    CommandQueue queue_;
    CommandReplies replies_;
    RecordingReporter reporter_;
    FakeMainWindow window_;
    StageNotingSender sender_;
    CommandSet commands_;
    DeviceFile deviceFile_;
    CommandSequencer sequencer_;
    ReplyDesk desk_;
    int ticks_ = 0;
    unsigned nextNonce_ = 0x0a1b2c;
    std::string lastNonce_;
};

TEST_F(SequencerTest, EmptyQueueDoesNothing)
{
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_TRUE(sender_.sent.empty());
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(SequencerTest, OneEnergizeEntryTakesFourTicks)
{
    queue_.QueueCommand(CommandKind::Energize);

    Tick();  // 1: the status request goes out
    ASSERT_EQ(SentTexts(), std::vector<std::string>{"Lobby|10abcd|status\n"});
    EXPECT_EQ(replies_.StatusResponse.Ticks, 200);
    EXPECT_EQ(replies_.CommandResponse.Ticks, 0);
    Answer();
    EXPECT_TRUE(replies_.StatusResponse.HasReply());

    Tick();  // 2: the status reply is in; the command goes out on the next tick
    EXPECT_EQ(sender_.sent.size(), 1u);
    Tick();  // 3: the energize command, with the nonce of that reply
    ASSERT_EQ(sender_.sent.size(), 2u);
    EXPECT_EQ(sender_.sent[1].text, "Lobby|" + lastNonce_ + "|energize|\n");
    EXPECT_EQ(replies_.CommandResponse.Ticks, 200);
    EXPECT_TRUE(queue_.HasCommand());
    Answer();
    EXPECT_TRUE(replies_.CommandResponse.HasReply());

    Tick();  // 4: the reply is in, the entry is removed
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_EQ(sender_.stages, (std::vector<CommandStage>{CommandStage::AwaitStatus,
                                                          CommandStage::AwaitCommand}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(window_.events.empty());
}

TEST_F(SequencerTest, EveryCommandCarriesTheNonceOfTheStatusReplyBeforeIt)
{
    for (std::int8_t kind : {CommandKind::GetAllStatus, CommandKind::SetDateTime,
                             CommandKind::WipeLog, CommandKind::OpenDoor})
        queue_.QueueCommand(kind);

    std::vector<std::string> statusNonces;
    std::size_t answered = 0;
    for (int i = 0; i < 60 && queue_.HasCommand(); ++i) {
        Tick();
        if (sender_.sent.size() > answered) {
            answered = sender_.sent.size();
            Answer();
            statusNonces.push_back(lastNonce_);
        }
    }
    ASSERT_EQ(sender_.sent.size(), 8u);
    for (std::size_t i = 0; i < 8; i += 2) {
        EXPECT_EQ(sender_.sent[i].text, "Lobby|10abcd|status\n");
        EXPECT_EQ(sender_.sent[i + 1].text.substr(0, 13), "Lobby|" + statusNonces[i] + "|");
    }
}

TEST_F(SequencerTest, SilentDeviceEndsInTheStatusTimeoutAfter200Ticks)
{
    state_.ConfigApplyPending = 1;
    queue_.QueueCommand(CommandKind::Energize);
    queue_.QueueCommand(CommandKind::OpenDoor);

    for (int i = 0; i < 200; ++i)
        Tick();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(queue_.HasCommand());

    Tick();  // the 200th countdown after the request reaches 0
    EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::Ask(
                           "<OVDsUtilDlg::PPCommands()> ", "Status Response TIMEOUT!",
                           "STATUS RESPONSE FAILED!", Mb::IconError)});
    EXPECT_TRUE(reporter_.StatusTexts().empty());
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_EQ(state_.ConfigApplyPending, 0);
    EXPECT_EQ(window_.events, (std::vector<std::string>{"reset list", "scan"}));

    // A later command does not bring up the end of a configuration.  Its
    // status request waits 200 ticks for a late answer to the abandoned one.
    reporter_.Clear();
    queue_.QueueCommand(CommandKind::Energize);
    RunAnswering(300);
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SequencerTest, UnansweredCommandEndsInTheCommandTimeout)
{
    queue_.QueueCommand(CommandKind::Energize);
    Tick();
    Answer();
    Tick();
    Tick();  // the command goes out; no answer comes
    ASSERT_EQ(sender_.sent.size(), 2u);
    for (int i = 0; i < 199; ++i)
        Tick();
    EXPECT_TRUE(Boxes().empty());
    Tick();
    EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::Ask(
                           "<OVDsUtilDlg::PPCommands()> ", "Command Response TIMEOUT!",
                           "COMMAND RESPONSE FAILED!", Mb::IconError)});
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_EQ(window_.events, (std::vector<std::string>{"reset list", "scan"}));
}

// After a time-out the device may still answer the abandoned request.  The
// next entry's status request waits for that late answer (or for 200 ticks),
// so that the late answer is neither taken for the new request's answer nor
// leaves its nonce to the new command.
TEST_F(SequencerTest, ALateAnswerAfterATimeOutIsNotTakenForTheNextRequestsAnswer)
{
    struct Case {
        const char* what;
        bool commandTimesOut;  // else the status request times out
        int lateAfterTicks;    // ticks after the time-out; -1: it never comes
        int requestAfterTicks; // ticks after the time-out until the next request
    };
    const Case cases[] = {
        {"late status answer", false, 20, 21},
        {"late command answer", true, 5, 6},
        {"the late answer never comes", false, -1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queue_.ClearCommands();
        replies_.EmptySlots();
        sender_.sent.clear();
        reporter_.Clear();

        queue_.QueueCommand(CommandKind::Energize);
        Tick();
        if (c.commandTimesOut) {
            Answer();
            Tick();
            Tick();  // the command goes out and is never answered in time
        }
        for (int i = 0; i < 200 && Boxes().empty(); ++i)
            Tick();
        ASSERT_EQ(Boxes().size(), 1u);
        const std::size_t sentBefore = sender_.sent.size();

        queue_.QueueCommand(CommandKind::Energize);
        int ticks = 0;
        for (; ticks < 300 && sender_.sent.size() == sentBefore; ++ticks) {
            if (ticks == c.lateAfterTicks)
                Answer();  // the abandoned request's answer, with a nonce no longer valid
            Tick();
        }
        EXPECT_EQ(ticks, c.requestAfterTicks);
        ASSERT_EQ(sender_.sent.size(), sentBefore + 1);
        EXPECT_EQ(sender_.sent.back().text, "Lobby|10abcd|status\n");
        const std::string lateNonce = lastNonce_;

        Answer();  // the new status request's answer
        Tick();
        Tick();
        ASSERT_EQ(sender_.sent.size(), sentBefore + 2);
        EXPECT_EQ(sender_.sent.back().text, "Lobby|" + lastNonce_ + "|energize|\n");
        EXPECT_NE(lastNonce_, lateNonce);
        Answer();
        Tick();
        EXPECT_FALSE(queue_.HasCommand());
        EXPECT_EQ(Boxes().size(), 1u);
    }
}

// A device that answered, if only with a refusal, owes nothing: the next
// request goes out at once after the time-out.
TEST_F(SequencerTest, ARefusedCommandEndsInItsTimeOutAndTheNextRequestGoesOutAtOnce)
{
    queue_.QueueCommand(CommandKind::Energize);
    Tick();
    Answer();
    Tick();
    Tick();  // the command goes out; the device refuses it
    const std::vector<std::uint8_t> refusal = BytesOf("Lobby|error|wrong-nonce");
    desk_.Take(static_cast<int>(refusal.size()), 0, refusal.data(), "198.18.1.1", 59999,
               state_.SelectedDevice);
    for (int i = 0; i < 200 && Boxes().empty(); ++i)
        Tick();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Command Response TIMEOUT!");
    EXPECT_EQ(replies_.OtherResponse.View(), "Lobby|error|wrong-nonce");

    queue_.QueueCommand(CommandKind::Energize);
    Tick();
    ASSERT_EQ(sender_.sent.size(), 3u);
    EXPECT_EQ(sender_.sent.back().text, "Lobby|10abcd|status\n");
}

TEST_F(SequencerTest, OtherRepliesDoNotEndAWait)
{
    queue_.QueueCommand(CommandKind::Energize);
    Tick();
    const std::vector<std::uint8_t> ack = BytesOf("Lobby|ok");
    desk_.Take(static_cast<int>(ack.size()), 0, ack.data(), "198.18.1.1", 59999,
               state_.SelectedDevice);
    Tick();
    Tick();
    EXPECT_EQ(sender_.sent.size(), 1u);  // still waiting for a status-type reply
    EXPECT_EQ(replies_.OtherResponse.View(), "Lobby|ok");
}

TEST_F(SequencerTest, KindsWithoutCommandAreRemovedAfterTheirStatusReply)
{
    for (int kind : {1, 10, 11, 0, 21, 99})
        queue_.QueueCommand(static_cast<std::int8_t>(kind));
    RunAnswering();
    EXPECT_FALSE(queue_.HasCommand());
    ASSERT_EQ(sender_.sent.size(), 6u);
    for (const SentCommand& sent : sender_.sent)
        EXPECT_EQ(sent.text, "Lobby|10abcd|status\n");
    EXPECT_EQ(reporter_.Count(Kind::AskOperator), 0u);
}

TEST_F(SequencerTest, StatusOnlyEntryAloneFinishesQuietlyWithoutConfiguration)
{
    queue_.QueueCommand(CommandKind::StatusOnly);
    Tick();
    Answer();
    Tick();
    Tick();
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_EQ(sender_.sent.size(), 1u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(window_.events.empty());
}

TEST_F(SequencerTest, GetLogEmptiesTheQueueWhenSent)
{
    state_.ConfigApplyPending = 1;
    queue_.QueueCommand(CommandKind::Energize);
    queue_.QueueCommand(CommandKind::GetLog);
    queue_.QueueCommand(CommandKind::WipeLog);
    RunAnswering();
    EXPECT_FALSE(queue_.HasCommand());
    ASSERT_EQ(sender_.sent.size(), 4u);
    EXPECT_EQ(sender_.sent[3].text.substr(0, 6), "Lobby|");
    EXPECT_EQ(sender_.sent[3].text.substr(12), "|getlog|49999\n");
    // Nothing after it was sent, and dropping the queue is no finished configuration.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(sender_.sent.size(), 4u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(state_.ConfigApplyPending, 1);
}

TEST_F(SequencerTest, FullStatusReplyIsKept)
{
    queue_.QueueCommand(CommandKind::GetAllStatus);
    RunAnswering();
    EXPECT_EQ(state_.AllStatusText, std::string(replies_.CommandResponse.View()));
    EXPECT_EQ(state_.AllStatusText.substr(0, 11), "Lobby|open|");
}

TEST_F(SequencerTest, ConfigurationRenamesSwitchesKeysAndEndsWithARebootNotice)
{
    ASSERT_EQ(deviceFile_.DeviceFileLookup(state_.SelectedDevice), 0);
    const std::string fileBefore = ReadWholeFile(workDir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileBefore.size(), 256u);

    const std::string newKey = KeyText(11);
    state_.NewSettings = state_.SelectedDevice;
    state_.NewSettings.DevName = "Hall";
    state_.NewSettings.Encryption = "256";
    state_.NewSettings.Key = newKey;
    state_.ConfigApplyPending = 1;
    for (std::int8_t kind : {CommandKind::StatusOnly, CommandKind::SetUnitName,
                             CommandKind::SetSerialAndMac, CommandKind::SetEncryptionKey,
                             CommandKind::GetAllStatus})
        queue_.QueueCommand(kind);
    reporter_.Clear();

    RunAnswering();
    ASSERT_FALSE(queue_.HasCommand());

    const std::vector<std::string> sent = SentTexts();
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[0], "Lobby|10abcd|status\n");
    EXPECT_EQ(sent[2].substr(0, 6), "Lobby|");
    EXPECT_NE(sent[2].find("|setname|Hall\n"), std::string::npos);
    // After the rename is answered the lines carry the new name.
    EXPECT_EQ(sent[3], "Hall|10abcd|status\n");
    EXPECT_NE(sent[6].find("|encryption|256|key|" + newKey + "\n"), std::string::npos);

    EXPECT_EQ(state_.SelectedDevice.DevName, "Hall");
    EXPECT_EQ(state_.SelectedDevice.Encryption, "256");
    EXPECT_EQ(state_.SelectedDevice.Key, newKey);

    // Only the mode and key bytes (174 to 242) of the record changed.
    const std::string fileAfter = ReadWholeFile(workDir_.File("OVDsDev.OVDS"));
    ASSERT_EQ(fileAfter.size(), 256u);
    EXPECT_EQ(fileAfter.substr(0, 174), fileBefore.substr(0, 174));
    EXPECT_EQ(fileAfter.substr(243), fileBefore.substr(243));
    EXPECT_EQ(fileAfter.substr(174, 4), std::string("256\0", 4));
    EXPECT_EQ(fileAfter.substr(178, 65), newKey + std::string(1, '\0'));

    const std::string reboot = "Device ReBoot, allow several seconds for connection!";
    EXPECT_EQ(state_.ConfigApplyPending, 0);
    EXPECT_EQ(reporter_.LastStatusText(), reboot);
    EXPECT_EQ(reporter_.Calls(Kind::StatusText).back().tag, "<OVDsUtilDlg::OnButtonConfig()> ");
    EXPECT_EQ(Boxes(), std::vector<ReportCall>{ReportCall::Ask(
                           "<OVDsUtilDlg::OnButtonConfig()> !", reboot, "CONFIGURATION UPDATED!",
                           Mb::IconInformation)});
    EXPECT_EQ(window_.events, (std::vector<std::string>{"reset list", "scan"}));
}

TEST_F(SequencerTest, KeySwitchOverStoresAtMostThreeModeCharactersAnd64KeyCharacters)
{
    ASSERT_EQ(deviceFile_.DeviceFileLookup(state_.SelectedDevice), 0);
    state_.NewSettings.Encryption = "2560";
    state_.NewSettings.Key = KeyText(4) + "ffff";
    queue_.QueueCommand(CommandKind::SetEncryptionKey);
    RunAnswering();

    EXPECT_EQ(state_.SelectedDevice.Encryption, "2560");
    EXPECT_EQ(deviceFile_.Record().Encryption(), "256");
    EXPECT_EQ(deviceFile_.Record().Key(), KeyText(4));
    const std::string file = ReadWholeFile(workDir_.File("OVDsDev.OVDS"));
    EXPECT_EQ(file.substr(174, 4), std::string("256\0", 4));
    EXPECT_EQ(file.substr(178, 65), KeyText(4) + std::string(1, '\0'));
}

}  // namespace

// A sequencer told to resend, as each device of a fleet run has.
class ResendingSequencerTest : public SequencerTest {
protected:
    static constexpr int Every = 40;
    static constexpr int Most = 4;

    ResendingSequencerTest() { sequencer_.SetResending({Every, Most}); }

    // Ticks until the next datagram goes out (at most `limit` ticks); the
    // ticks it took.
    int TicksToNextDatagram(int limit = 400)
    {
        const std::size_t before = sender_.sent.size();
        int ticks = 0;
        while (sender_.sent.size() == before && ticks < limit) {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    const std::string StatusRequest = "Lobby|10abcd|status\n";
};

// What is lost, and what the sequencer sends again for it: a datagram is
// lost when the step that follows it is to wait out the resend.
struct LossCase {
    const char* name;
    std::int8_t kind;
    // The datagrams of the entry, in order, and which of them go unanswered.
    std::vector<bool> answered;
    // What goes out: "status" or "command", in order.
    std::vector<std::string> sent;
};

TEST_F(ResendingSequencerTest, ALostRequestOrReplyIsSentAgainAndTheCommandCarriesTheNonceItPairsWith)
{
    const std::vector<LossCase> cases = {
        {"status request lost once", CommandKind::GetAllStatus, {false, true, true},
         {"status", "status", "command"}},
        {"status request lost twice", CommandKind::SetDateTime, {false, false, true, true},
         {"status", "status", "status", "command"}},
        {"full status command lost", CommandKind::GetAllStatus, {true, false, true, true},
         {"status", "command", "status", "command"}},
        {"set-time lost, then its status", CommandKind::SetDateTime, {true, false, false, true, true},
         {"status", "command", "status", "status", "command"}},
        {"firmware command lost", CommandKind::UpdateFirmware, {true, false, true, true},
         {"status", "command", "status", "command"}},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        sender_.sent.clear();
        const int resendsBefore = sequencer_.Resends();
        queue_.QueueCommand(c.kind);
        std::vector<std::string> sent;
        std::string nonceOfLastAnswer;
        for (bool answer : c.answered) {
            const int ticks = TicksToNextDatagram();
            ASSERT_LE(ticks, Every + 2) << "nothing went out";
            const std::string& text = sender_.sent.back().text;
            const bool isStatus = text == StatusRequest;
            sent.push_back(isStatus ? "status" : "command");
            if (!isStatus) {
                // The command goes out with the nonce of the reply just in.
                EXPECT_EQ(text.substr(0, 13), "Lobby|" + nonceOfLastAnswer + "|") << text;
            }
            if (answer) {
                Answer();
                nonceOfLastAnswer = lastNonce_;
            }
        }
        Tick();
        EXPECT_FALSE(queue_.HasCommand());
        EXPECT_EQ(sent, c.sent);
        const auto lost = std::count(c.answered.begin(), c.answered.end(), false);
        EXPECT_EQ(sequencer_.Resends() - resendsBefore, lost);
        EXPECT_TRUE(Boxes().empty());
    }
}

// A refusal (a stale nonce, say) is no answer: the exchange starts again from
// a fresh status request, and the command goes out with its new nonce.
TEST_F(ResendingSequencerTest, ARefusedCommandStartsItsExchangeAgainFromAFreshStatus)
{
    queue_.QueueCommand(CommandKind::GetAllStatus);
    Tick();
    Answer();
    Tick();
    Tick();
    ASSERT_EQ(sender_.sent.size(), 2u);
    const std::vector<std::uint8_t> refusal = BytesOf("Lobby|error|wrong nonce");
    desk_.Take(static_cast<int>(refusal.size()), 0, refusal.data(), "198.18.1.1", 59999,
               state_.SelectedDevice);
    ASSERT_LE(TicksToNextDatagram(), Every);
    EXPECT_EQ(sender_.sent.back().text, StatusRequest);
    Answer();
    TicksToNextDatagram();
    EXPECT_EQ(sender_.sent.back().text, "Lobby|" + lastNonce_ + "|status2\n");
    Answer();
    Tick();
    EXPECT_FALSE(queue_.HasCommand());
    EXPECT_EQ(state_.AllStatusText.substr(0, 11), "Lobby|open|");
}

// What must happen once is never sent twice, and a silent device costs no
// more than a few resends: the time-outs stay where they were.
TEST_F(ResendingSequencerTest, ACommandNotSafeToRepeatAndASilentDeviceEndInTheirTimeOuts)
{
    for (std::int8_t kind : {CommandKind::Energize, CommandKind::SetUnitName,
                             CommandKind::SetEncryptionKey, CommandKind::WipeLog}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_FALSE(CommandSequencer::Repeatable(kind));
        sender_.sent.clear();
        reporter_.Clear();
        replies_.LateAnswerTicks = 0;
        queue_.QueueCommand(kind);
        Tick();
        Answer();
        Tick();
        Tick();
        ASSERT_EQ(sender_.sent.size(), 2u);
        for (int i = 0; i < 200 && Boxes().empty(); ++i)
            Tick();
        EXPECT_EQ(sender_.sent.size(), 2u) << sender_.sent.back().text;
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Command Response TIMEOUT!");
    }

    sender_.sent.clear();
    reporter_.Clear();
    replies_.LateAnswerTicks = 0;
    queue_.QueueCommand(CommandKind::GetAllStatus);
    int ticks = 0;
    for (; ticks < 400 && Boxes().empty(); ++ticks)
        Tick();
    EXPECT_EQ(ticks, 201);
    EXPECT_EQ(SentTexts(), std::vector<std::string>(1 + Most, StatusRequest));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Status Response TIMEOUT!");
}

TEST_F(SequencerTest, TheMainWindowsSequencerNeverResends)
{
    queue_.QueueCommand(CommandKind::GetAllStatus);
    Tick();
    Answer();
    Tick();
    Tick();
    for (int i = 0; i < 200 && Boxes().empty(); ++i)
        Tick();
    EXPECT_EQ(sender_.sent.size(), 2u);
    EXPECT_EQ(sequencer_.Resends(), 0);
}
