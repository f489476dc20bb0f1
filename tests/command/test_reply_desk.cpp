// What one receive on the command socket does: errors (one box at a time),
// empty datagrams from the device and from anyone else, replies filed into
// the slot the head entry's stage names, the device's nonce, replies from
// other addresses, and replies that fill the whole receive area.

#include "command/ReplyDesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "command/Aes.h"
#include "command/CommandQueue.h"
#include "support/CommandFakes.h"
#include "core/DeviceRecord.h"
#include "core/WinsockErrors.h"
#include "support/RecordingReporter.h"

namespace {

using Kind = ReportCall::Kind;
// Tests ReplyDesk::Take, which handles the result of one receive on the command socket. That
// result is a negative count with an error code, an empty datagram, or bytes with the sender's
// address and port, all judged against the selected DeviceRecord. Datagrams from the device's
// address are filed into the CommandReplies slot chosen by the stage of the CommandQueue's head
// entry, and status-type replies also replace DeviceNonce. Datagrams from other addresses are only
// logged. Take answers Done or CloseSocket, and the RecordingReporter's status lines start with
// this tag.
const char* const Tag = "<OVDsUtilDlg::OnUDPReceive()> ";

class ReplyDeskTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and desk_ is declared last, so replies_, queue_ and
    // reporter_ already exist when its constructor receives them.
    ReplyDeskTest() : desk_(replies_, queue_, reporter_)
    {
        device_.IPAddr = "198.18.1.1";
        device_.Encryption = "off";
    }

    // Passes the text as a successful receive, with error code 0, from port 59999 of the device's
    // address, so an empty text is an empty datagram from the device.
    ReplyDesk::Outcome Take(const std::string& text, const std::string& from = "198.18.1.1")
    {
        const std::vector<std::uint8_t> bytes = BytesOf(text);
        return desk_.Take(static_cast<int>(bytes.size()), 0, bytes.data(), from, 59999, device_);
    }

    // The head entry's stage is what decides which slot a reply lands in.
    void QueueAtStage(CommandStage stage)
    {
        queue_.QueueCommand(17);
        queue_.SetHeadStage(stage);
    }

    CommandReplies replies_;
    CommandQueue queue_;
    RecordingReporter reporter_;
    DeviceRecord device_;
    ReplyDesk desk_;
};

TEST_F(ReplyDeskTest, WouldBlockPassesSilently)
{
    // Code 10035 yields Done with no report at all.
    EXPECT_EQ(desk_.Take(-1, 10035, nullptr, "", 0, device_), ReplyDesk::Outcome::Done);
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ReplyDeskTest, OtherReceiveErrorsAreReportedAndKeepTheSocket)
{
    // Any other code is reported twice, as a status line and as a socket-error box, yet still
    // returns Done rather than CloseSocket.
    EXPECT_EQ(desk_.Take(-1, 10054, nullptr, "", 0, device_), ReplyDesk::Outcome::Done);
    EXPECT_EQ(reporter_.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status(Tag, "ReceiveFrom FAILED=0x10054!"),
                  ReportCall::SocketError(Tag, "ReceiveFrom() Failed! ", "RECIEVE FROM FAILED",
                                          10054)}));
}

TEST_F(ReplyDeskTest, EmptyDatagramClosesTheSocketWithoutAMessage)
{
    EXPECT_EQ(Take(""), ReplyDesk::Outcome::CloseSocket);
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ReplyDeskTest, AnEmptyDatagramFromAnyoneElseIsOnlyLogged)
{
    // Sets the nonce and the other-reply slot first, so the loop can show that empty datagrams
    // from other senders leave both untouched.
    Take("Lobby|open|111111|");
    QueueAtStage(CommandStage::AwaitStatus);
    Take("an acknowledgement");
    reporter_.Clear();

    const struct {
        const char* from;
        unsigned port;
    } senders[] = {{"198.18.1.2", 59999}, {"198.18.0.1", 40000}, {"198.18.1.10", 1}, {"", 0}};
    for (const auto& sender : senders) {
        SCOPED_TRACE(sender.from);
        reporter_.Clear();
        EXPECT_EQ(desk_.Take(0, 0, nullptr, sender.from, sender.port, device_),
                  ReplyDesk::Outcome::Done);
        EXPECT_EQ(reporter_.Calls(),
                  std::vector<ReportCall>{ReportCall::Status(
                      Tag, "Received From:" + std::string(sender.from) + ":"
                               + std::to_string(sender.port) + "=")});
        EXPECT_EQ(replies_.ResponseSender.Address, sender.from);
        EXPECT_EQ(replies_.ResponseSender.Port, sender.port);
    }
    EXPECT_STREQ(replies_.DeviceNonce.Text, "111111");
    // The status reply came before anything was queued, so it set the nonce but filled no slot.
    EXPECT_FALSE(replies_.StatusResponse.HasReply());
    EXPECT_EQ(replies_.OtherResponse.View(), "an acknowledgement");

    // The device's own, under another spelling of its port, still closes.
    EXPECT_EQ(desk_.Take(0, 0, nullptr, "198.18.1.1", 1234, device_),
              ReplyDesk::Outcome::CloseSocket);
}

// Failures that arrive while the first failure's box is open (its nested
// event loop runs the socket's notifications) reach the status line only.
TEST_F(ReplyDeskTest, FailuresWhileItsBoxIsOpenGoToTheStatusLineOnly)
{
    // The counter lives outside the handler, so a later run of the handler delivers nothing more;
    // its three failures all arrive while the first box is open.
    int delivered = 0;
    reporter_.WhileBoxOpen([&] {
        for (; delivered < 3; ++delivered) {
            EXPECT_EQ(desk_.Take(-1, 10040, nullptr, "", 0, device_), ReplyDesk::Outcome::Done);
            // Replies still come through meanwhile.
            Take("Lobby|ok|during the box");
        }
    });
    desk_.Take(-1, 10040, nullptr, "", 0, device_);

    EXPECT_EQ(reporter_.MostBoxesOpenAtOnce(), 1);
    EXPECT_EQ(reporter_.Calls(Kind::ShowSocketError),
              std::vector<ReportCall>{ReportCall::SocketError(Tag, "ReceiveFrom() Failed! ",
                                                              "RECIEVE FROM FAILED", 10040)});
    const std::vector<std::string> status = reporter_.StatusTexts();
    // Four lines in all: one for the outer failure and one for each of the three nested ones.
    EXPECT_EQ(std::count(status.begin(), status.end(), "ReceiveFrom FAILED=0x10040!"), 4);
    // Each failure without a box still shows the code's description, as the
    // box's status line would.
    EXPECT_EQ(std::count(status.begin(), status.end(), WinsockErrorDescription(10040)), 3);
    EXPECT_EQ(replies_.OtherResponse.View(), "Lobby|ok|during the box");

    // Once the box is answered, the next failure has its box again.
    reporter_.WhileBoxOpen({});
    // A different code from the earlier 10040, so checking back() shows the new box belongs to
    // this failure.
    desk_.Take(-1, 10054, nullptr, "", 0, device_);
    EXPECT_EQ(reporter_.Count(Kind::ShowSocketError), 2u);
    EXPECT_EQ(reporter_.Calls(Kind::ShowSocketError).back().code, 10054);
}

struct FilingCase {
    const char* name;
    bool queued;
    CommandStage stage;
    std::string text;
    // slot names the single slot that should hold the text afterwards; None means no slot.
    enum Slot { None, Status, Command, Unsolicited, Other } slot;
};

// Status-type replies go to the status slot while the head waits for status and to the command
// slot while it waits for a command. At any other stage they go to the unsolicited slot, and with
// an empty queue to no slot. Other replies go to the other slot whatever the queue holds.
const FilingCase FilingCases[] = {
    {"status reply, status awaited", true, CommandStage::AwaitStatus, "Lobby|open|5f3a|",
     FilingCase::Status},
    {"status reply, command awaited", true, CommandStage::AwaitCommand, "Lobby|closed|77|",
     FilingCase::Command},
    {"status reply at stage 1", true, CommandStage::New, "Lobby|energize|1|",
     FilingCase::Unsolicited},
    {"status reply at stage 3", true, CommandStage::ReadyToSend, "Lobby|open|2|",
     FilingCase::Unsolicited},
    {"status reply at stage 0", true, CommandStage::Done, "Lobby|open|2|", FilingCase::Unsolicited},
    {"status reply, empty queue", false, CommandStage::Done, "Lobby|open|3|", FilingCase::None},
    {"acknowledgement while waiting", true, CommandStage::AwaitStatus, "Lobby|ok|energize\n",
     FilingCase::Other},
    {"acknowledgement, empty queue", false, CommandStage::Done, "ok", FilingCase::Other},
};

TEST_F(ReplyDeskTest, RepliesLandInTheSlotTheHeadStageNames)
{
    for (const FilingCase& c : FilingCases) {
        SCOPED_TRACE(c.name);
        replies_ = CommandReplies{};
        queue_.ClearCommands();
        if (c.queued)
            QueueAtStage(c.stage);
        reporter_.Clear();

        Take(c.text);

        const std::string text = c.text;
        EXPECT_EQ(replies_.StatusResponse.View(), c.slot == FilingCase::Status ? text : "");
        // Filing into the status or command slot also sets its Ticks to 200; the other rows leave
        // it at 0.
        EXPECT_EQ(replies_.StatusResponse.Ticks, c.slot == FilingCase::Status ? 200 : 0);
        EXPECT_EQ(replies_.CommandResponse.View(), c.slot == FilingCase::Command ? text : "");
        EXPECT_EQ(replies_.CommandResponse.Ticks, c.slot == FilingCase::Command ? 200 : 0);
        EXPECT_EQ(replies_.UnsolicitedStatus.View(), c.slot == FilingCase::Unsolicited ? text : "");
        EXPECT_EQ(replies_.OtherResponse.View(), c.slot == FilingCase::Other ? text : "");
        // Each reply produces exactly one status line, with sender, port and the full text,
        // wherever it lands.
        EXPECT_EQ(reporter_.Calls(),
                  std::vector<ReportCall>{
                      ReportCall::Status(Tag, "Received From:198.18.1.1:59999=" + text)});
        EXPECT_EQ(replies_.ResponseSender.Address, "198.18.1.1");
        EXPECT_EQ(replies_.ResponseSender.Port, 59999u);
    }
}

TEST_F(ReplyDeskTest, EveryStatusTypeReplyReplacesTheNonce)
{
    const struct {
        const char* text;
        const char* nonce;
    } cases[] = {
        {"Lobby|open|5f3a|", "005f3a"},
        {"Lobby|energize|", "000000"},
        {"Lobby|closed|123456789|", "456789"},
        {"Lobby|open|ABCDEF|", "abcdef"},
    };
    for (const auto& c : cases) {
        Take(c.text);
        EXPECT_STREQ(replies_.DeviceNonce.Text, c.nonce) << c.text;
    }
    Take("not a status reply");
    // A reply that is not status-type leaves the previous nonce in place.
    EXPECT_STREQ(replies_.DeviceNonce.Text, "abcdef");
}

TEST_F(ReplyDeskTest, ReplyFromAnotherAddressIsLoggedOnly)
{
    Take("Lobby|open|111111|");
    QueueAtStage(CommandStage::AwaitStatus);
    reporter_.Clear();

    for (const char* from : {"198.18.1.2", "198.18.0.1", "not an address"}) {
        Take("Lobby|open|222222|", from);
        Take("an acknowledgement", from);
    }
    EXPECT_STREQ(replies_.DeviceNonce.Text, "111111");
    EXPECT_FALSE(replies_.StatusResponse.HasReply());
    EXPECT_FALSE(replies_.OtherResponse.HasReply());
    // Three senders with two replies each give six status lines; nothing else is stored, though
    // ResponseSender follows the last sender.
    EXPECT_EQ(reporter_.StatusTexts().size(), 6u);
    EXPECT_EQ(reporter_.StatusTexts().front(), "Received From:198.18.1.2:59999=Lobby|open|222222|");
    EXPECT_EQ(replies_.ResponseSender.Address, "not an address");
}

// The texts are compared as parsed IPv4 addresses, so an empty or unparsable text never matches,
// not even itself, and a trailing space makes a text unparsable.
TEST(SameIpv4Address, ComparesAddressesNotTexts)
{
    EXPECT_TRUE(SameIpv4Address("198.18.1.1", "198.18.1.1"));
    EXPECT_FALSE(SameIpv4Address("198.18.1.1", "198.18.1.10"));
    EXPECT_FALSE(SameIpv4Address("198.18.1.1", ""));
    EXPECT_FALSE(SameIpv4Address("", ""));
    EXPECT_FALSE(SameIpv4Address("Lobby", "Lobby"));
    EXPECT_FALSE(SameIpv4Address("198.18.1.1", "198.18.1.1 "));
}

TEST_F(ReplyDeskTest, EncryptedReplyIsDecryptedWithTheLastKeyAndEndsAtItsFirstZero)
{
    device_.Encryption = "256";
    std::array<std::uint8_t, 32> key{};
    key[0] = 0x42;
    // With Encryption "256" the desk decrypts; getting plain text back from data encrypted after
    // this AesInit shows the desk decrypts with the key most recently set.
    AesInit(key.data());

    const std::string text = "Lobby|closed|abc123|";
    std::vector<std::uint8_t> datagram = BytesOf(text);
    // The 20-byte text is padded with zeros to 32 bytes, two cipher blocks; the decrypted reply
    // ends at the first zero, so Length is 20, not 32.
    datagram.resize(32, 0);
    AesEncryptEcb(datagram.data(), datagram.size());
    QueueAtStage(CommandStage::AwaitStatus);

    desk_.Take(32, 0, datagram.data(), "198.18.1.1", 59999, device_);
    EXPECT_EQ(replies_.StatusResponse.View(), text);
    EXPECT_EQ(replies_.StatusResponse.Length, static_cast<int>(text.size()));
    EXPECT_STREQ(replies_.DeviceNonce.Text, "abc123");
    EXPECT_EQ(reporter_.LastStatusText(), "Received From:198.18.1.1:59999=" + text);
}

TEST_F(ReplyDeskTest, ReplyFillingTheWholeReceiveAreaIsUsedAndTerminated)
{
    for (CommandStage stage : {CommandStage::AwaitStatus, CommandStage::ReadyToSend}) {
        queue_.ClearCommands();
        QueueAtStage(stage);
        std::string text = "Lobby|open|00abcd|";
        // These 1024 bytes fill the receive area exactly; the slot keeps all of them plus a zero
        // at index 1024, so it holds 1025 characters.
        text.resize(1024, 'z');
        Take(text);
        const ReplyText& slot = stage == CommandStage::AwaitStatus ? replies_.StatusResponse
                                                                   : replies_.UnsolicitedStatus;
        EXPECT_EQ(slot.Length, 1024);
        EXPECT_EQ(slot.View(), text);
        EXPECT_EQ(slot.Text[1024], '\0');
    }

    // More than 1024 bytes handed over: only the first 1024 are read.
    std::string longer(2000, 'y');
    Take(longer);
    // A count of 2000 is cut to the first 1024 bytes, which, not being status-type, go to the
    // other slot.
    EXPECT_EQ(replies_.OtherResponse.Length, 1024);
    EXPECT_EQ(replies_.OtherResponse.View(), longer.substr(0, 1024));
}

}  // namespace
