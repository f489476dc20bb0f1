// The command transport on a real socket in the network lab, against a
// device the test plays itself from the device namespace: what goes on the
// wire plain and encrypted, the log lines, replies from the device and from
// another address, an empty datagram, a reply that fills the whole receive
// area, and the failures of opening, sending and queueing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MainState.h"
#include "command/Aes.h"
#include "command/CommandChannel.h"
#include "command/CommandFrame.h"
#include "command/CommandKinds.h"
#include "support/CommandFakes.h"
#include "discovery/DeviceFile.h"
#include "platform/UiThread.h"
#include "support/AesEcb.h"
#include "support/RecordingReporter.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;
// Serves both as the workstation's command port and as the port the played device listens on, so
// replies come back to the same number.
constexpr std::uint16_t Port = 59999;
// Tag of the transport's own status lines; the caller's tag appears only on its socket-error
// report.
const char* const SendTag = "<OVDsUtilDlg::SendCommand()> ";

// Turns the key text into 32 key bytes with KeyBytesFromText, then encrypts or decrypts in ECB
// mode with the test support helpers, so expected bytes do not come from the channel's own cipher
// path.
std::vector<std::uint8_t> OpensslEcb(const std::vector<std::uint8_t>& data, const std::string& keyText,
                                     bool encrypt)
{
    std::uint8_t key[32];
    KeyBytesFromText(keyText, key);
    return encrypt ? testaes::EcbEncrypt(key, data) : testaes::EcbDecrypt(key, data);
}

// One datagram the device received within two seconds, with its sender.
bool Receive(probe::UdpProbe& device, std::vector<std::uint8_t>& data, std::string* from = nullptr,
             std::uint16_t* fromPort = nullptr)
{
    const std::optional<probe::Datagram> datagram = device.receive(2000);
    // On timeout, data and the optional outputs are left as they were; each output is written only
    // when a pointer is given.
    if (!datagram)
        return false;
    data = datagram->bytes;
    if (from)
        *from = datagram->from;
    if (fromPort)
        *fromPort = datagram->port;
    return true;
}

// Opens the channel's command socket on Port before each test and plays the device with a UdpProbe
// on a lab address, recording every report in reporter_.
class TransportLabTest : public ::testing::Test {
protected:
    // deviceFile_ and channel_ are built from members declared before them; the tick source
    // returns a constant, so anything derived from it stays the same between runs.
    TransportLabTest()
        : deviceFile_(reporter_, workDir_.File("OVDsDev.OVDS")),
          channel_(state_, deviceFile_, reporter_, window_, [] { return 0x00c0ffeeu; })
    {
        addresses_ = probe::labAddresses();
        DeviceRecord& device = state_.SelectedDevice;
        // The selected device sits at the first lab address; the stranger test sends from the
        // second.
        device.IPAddr = addresses_.at(0);
        device.DevName = "Lobby";
        // With "off" sends go out plain; the encryption test switches it to "256".
        device.Encryption = "off";
        state_.SelectedCmdPort = Port;
    }

    void SetUp() override
    {
        ASSERT_GE(addresses_.size(), 2u) << "runs in the lab";
        int error = -1;
        // error is preset to -1 so the check below shows that the call wrote it.
        ASSERT_TRUE(channel_.OpenCommandSocket(Port, error));
        EXPECT_EQ(error, 0);
        // Lets the notifications that follow opening run, among them an OnUDPSend status line,
        // then clears the log so each test starts with no recorded calls.
        ProcessEventsFor(20);
        reporter_.Clear();
    }

    // Waits for the condition while socket notifications run.
    bool Await(const std::function<bool()>& condition)
    {
        // Gives up after 3000 ms, so a reply that never arrives fails the test instead of hanging
        // it.
        return ProcessEventsUntil(condition, 3000);
    }

    // The lab's address of the workstation: the destination of device replies and the expected
    // sender of commands.
    std::string WorkstationAddress() const { return probe::labVariable("LAB_WS_ADDR"); }

    // Declared before deviceFile_ and channel_ so the work directory and reporter exist when those
    // are constructed.
    TempWorkDir workDir_;
    RecordingReporter reporter_;
    FakeMainWindow window_;
    MainState state_;
    DeviceFile deviceFile_;
    CommandChannel channel_;
    std::vector<std::string> addresses_;
};

TEST_F(TransportLabTest, PlainCommandGoesOutAsExactlyItsText)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    ASSERT_TRUE(device.valid());
    const std::string line = "Lobby|0a1b2c|energize|\n";
    // With Encryption "off" the line goes out unchanged; its 23 bytes are 22 characters plus the
    // newline, with no padding.
    channel_.Transport().SendCommand(line, "<OVDsUtilDlg::SendEnergize()> ",
                                     "Energize SendCommand() ", "ENERGIZE FAILED");

    std::vector<std::uint8_t> received;
    std::string from;
    std::uint16_t fromPort = 0;
    ASSERT_TRUE(Receive(device, received, &from, &fromPort));
    EXPECT_EQ(received, BytesOf(line));
    EXPECT_EQ(received.size(), 23u);
    EXPECT_EQ(from, WorkstationAddress());
    // The channel sends from its command socket bound to Port, so the source port is 59999 as
    // well.
    EXPECT_EQ(fromPort, Port);
    // Exactly one status line: SentTo, the device address and port, then the whole line.
    EXPECT_EQ(reporter_.Calls(Kind::StatusText),
              std::vector<ReportCall>{ReportCall::Status(
                  SendTag, "SentTo:" + addresses_[0] + ":59999=" + line)});
}

TEST_F(TransportLabTest, EncryptedCommandIsPaddedEncryptedAndLoggedWithTheKeyMasked)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    const std::string key = KeyText(7);
    // The selected device's key, not the new key inside the line, encrypts the datagram.
    state_.SelectedDevice.Encryption = "256";
    state_.SelectedDevice.Key = key;

    const std::string newKey = KeyText(8);
    const std::string line = "Lobby|0a1b2c|encryption|256|key|" + newKey + "\n";
    channel_.Transport().SendCommand(line, "<OVDsUtilDlg::SendsetEncrypt_Key()> ",
                                     "Set Encryption SendCommand() ", "SET ENCRYPTION FAILED");
    std::vector<std::uint8_t> received;
    ASSERT_TRUE(Receive(device, received));
    ASSERT_EQ(received.size(), 112u);  // 97 characters padded to 7 blocks
    std::vector<std::uint8_t> expected = BytesOf(line);
    // The padding is zero bytes: decrypting with KeyText(7) must give the 97 characters followed
    // by 15 zeros.
    expected.resize(112, 0);
    EXPECT_EQ(OpensslEcb(received, key, false), expected);
    // The log shows the plain line with the new key's 64 characters replaced by asterisks.
    EXPECT_EQ(reporter_.LastStatusText(), "SentTo:" + addresses_[0] + ":59999=Lobby|0a1b2c|encryption|256|key|"
                                              + std::string(64, '*') + "\n");

    // The device's encrypted reply is decrypted with the key of that send.
    channel_.QueueCommand(CommandKind::Energize);
    // A queued entry gives the reply a head stage to be filed by; AwaitCommand files it under
    // CommandResponse.
    channel_.Queue().SetHeadStage(CommandStage::AwaitCommand);
    std::vector<std::uint8_t> reply = BytesOf("Lobby|closed|123abc|ok");
    // 22 text bytes padded with zeros to two 16-byte blocks; View returns only the 22 characters.
    reply.resize(32, 0);
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, OpensslEcb(reply, key, true)));
    ASSERT_TRUE(Await([&] { return channel_.Replies().CommandResponse.HasReply(); }));
    EXPECT_EQ(channel_.Replies().CommandResponse.View(), "Lobby|closed|123abc|ok");
    // The nonce is taken from the third field of the decrypted reply.
    EXPECT_STREQ(channel_.Replies().DeviceNonce.Text, "123abc");
}

TEST_F(TransportLabTest, ReplyFromTheDeviceIsFiledAndLogged)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    channel_.QueueCommand(CommandKind::Energize);
    // With the head entry at AwaitStatus the reply is filed under StatusResponse.
    channel_.Queue().SetHeadStage(CommandStage::AwaitStatus);
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, BytesOf("Lobby|open|5f3a|")));
    ASSERT_TRUE(Await([&] { return channel_.Replies().StatusResponse.HasReply(); }));

    EXPECT_EQ(channel_.Replies().StatusResponse.View(), "Lobby|open|5f3a|");
    EXPECT_EQ(channel_.Replies().StatusResponse.Ticks, 200);
    // A shorter nonce is left-padded with zeros to six characters: 5f3a becomes 005f3a.
    EXPECT_STREQ(channel_.Replies().DeviceNonce.Text, "005f3a");
    EXPECT_EQ(channel_.Replies().ResponseSender.Address, addresses_[0]);
    EXPECT_EQ(channel_.Replies().ResponseSender.Port, Port);
    EXPECT_EQ(reporter_.LastStatusText(),
              "Received From:" + addresses_[0] + ":59999=Lobby|open|5f3a|");

    // Several replies in a row are all taken in (each receive re-arms the
    // read notification).
    for (const char* text : {"ack one", "ack two", "ack three"})
        ASSERT_TRUE(device.send(WorkstationAddress(), Port, BytesOf(text)));
    // Waiting for the third text shows that reading went on past the first reply.
    ASSERT_TRUE(Await([&] { return channel_.Replies().OtherResponse.View() == "ack three"; }));
}

TEST_F(TransportLabTest, ReplyFromAnotherAddressIsLoggedButNotFiled)
{
    // The stranger sends from the second lab address, not the selected device's IPAddr.
    probe::UdpProbe stranger(addresses_[1], Port, false, probe::Side::Device);
    channel_.QueueCommand(CommandKind::Energize);
    channel_.Queue().SetHeadStage(CommandStage::AwaitStatus);
    ASSERT_TRUE(stranger.send(WorkstationAddress(), Port, BytesOf("Lobby|open|777777|")));
    const std::string logged = "Received From:" + addresses_[1] + ":59999=Lobby|open|777777|";
    // The log line is awaited because nothing is filed that could be awaited instead.
    ASSERT_TRUE(Await([&] { return reporter_.LastStatusText() == logged; }));
    EXPECT_FALSE(channel_.Replies().StatusResponse.HasReply());
    EXPECT_STREQ(channel_.Replies().DeviceNonce.Text, "");
    // The sender is recorded even for a reply that is not filed.
    EXPECT_EQ(channel_.Replies().ResponseSender.Address, addresses_[1]);
}

TEST_F(TransportLabTest, ReplyFillingAllOfTheReceiveAreaIsTakenWhole)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    channel_.QueueCommand(CommandKind::Energize);
    // With ReadyToSend at the head the reply is filed under UnsolicitedStatus.
    channel_.Queue().SetHeadStage(CommandStage::ReadyToSend);
    std::string text = "Lobby|open|abcdef|";
    // Exactly 1024 bytes, the whole receive area; the next test shows 1500 bytes fail.
    text.resize(1024, 'x');
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, BytesOf(text)));
    ASSERT_TRUE(Await([&] { return channel_.Replies().UnsolicitedStatus.HasReply(); }));
    // All 1024 bytes are kept; none is given up for a terminator.
    EXPECT_EQ(channel_.Replies().UnsolicitedStatus.Length, 1024);
    EXPECT_EQ(channel_.Replies().UnsolicitedStatus.View(), text);
    EXPECT_STREQ(channel_.Replies().DeviceNonce.Text, "abcdef");
    EXPECT_EQ(reporter_.LastStatusText(), "Received From:" + addresses_[0] + ":59999=" + text);
}

TEST_F(TransportLabTest, LongerDatagramIsAReceiveFailureAndTheSocketStays)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    // 1500 bytes exceed the 1024-byte receive area.
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, BytesOf(std::string(1500, 'y'))));
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, BytesOf("after")));
    // The short datagram sent after it still arriving shows reading continues after the failure.
    ASSERT_TRUE(Await([&] { return channel_.Replies().OtherResponse.View() == "after"; }));
    // As on Windows, a datagram larger than the receive area fails with
    // 10040 (message too long): reported, nothing of it used.
    const char* const tag = "<OVDsUtilDlg::OnUDPReceive()> ";
    EXPECT_EQ(reporter_.Calls(Kind::ShowSocketError),
              std::vector<ReportCall>{ReportCall::SocketError(tag, "ReceiveFrom() Failed! ",
                                                              "RECIEVE FROM FAILED", 10040)});
    // The code appears as its decimal digits behind the 0x prefix, as 0x10040.
    EXPECT_EQ(reporter_.StatusTexts().front(), "ReceiveFrom FAILED=0x10040!");
    EXPECT_TRUE(channel_.Transport().IsCommandSocketOpen());
}

TEST_F(TransportLabTest, EmptyDatagramClosesTheSocketSilently)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    ASSERT_TRUE(device.send(WorkstationAddress(), Port, {}));
    // A zero-length receive is handled as closing: the socket closes with no operator question and
    // no socket-error report.
    ASSERT_TRUE(Await([&] { return !channel_.Transport().IsCommandSocketOpen(); }));
    EXPECT_EQ(reporter_.Count(Kind::AskOperator) + reporter_.Count(Kind::ShowSocketError), 0u);
    EXPECT_FALSE(channel_.Transport().Socket().IsOpen());

    // Nothing is received any more; a send is reported as failed.
    reporter_.Clear();
    // On the closed socket a send gives two reports in order: a status line under SendTag, then a
    // socket error under the caller's tag, both with the second text plus FAILED=0x10038!, the
    // third text as caption.
    channel_.Transport().SendCommand("Lobby|000000|open|\n", "<OVDsUtilDlg::SendOpenDoor()> ",
                                     "Open Door SendCommand() ", "OPEN DOOR FAILED");
    EXPECT_EQ(reporter_.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status(SendTag, "Open Door SendCommand() FAILED=0x10038!\n"),
                  ReportCall::SocketError("<OVDsUtilDlg::SendOpenDoor()> ",
                                          "Open Door SendCommand() FAILED=0x10038!\n",
                                          "OPEN DOOR FAILED", 10038)}));
}

TEST_F(TransportLabTest, CommandTooLongForTheBufferIsRefusedWithAReport)
{
    probe::UdpProbe device(addresses_[0], Port, false, probe::Side::Device);
    // 1025 bytes is one more than the 1024-byte buffer, so nothing goes out and code 10040 is
    // reported.
    channel_.Transport().SendCommand(std::string(1025, 'q'), "<OVDsUtilDlg::SendsetUnit_Name()> ",
                                     "Set Unit Name SendCommand() ", "SET UNIT NAME FAILED");
    EXPECT_EQ(reporter_.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status(SendTag, "Set Unit Name SendCommand() FAILED=0x10040!\n"),
                  ReportCall::SocketError("<OVDsUtilDlg::SendsetUnit_Name()> ",
                                          "Set Unit Name SendCommand() FAILED=0x10040!\n",
                                          "SET UNIT NAME FAILED", 10040)}));
    std::vector<std::uint8_t> received;
    // 1024 bytes, the buffer's full size, is accepted.
    channel_.Transport().SendCommand(std::string(1024, 'q'), "t", "f", "c");
    ASSERT_TRUE(Receive(device, received));
    EXPECT_EQ(received.size(), 1024u);  // the refused one never went out
}

TEST_F(TransportLabTest, SocketThatCannotBeCreatedCountsAsOpenAndSendsFail)
{
    DeviceFile otherFile(reporter_, workDir_.File("other.OVDS"));
    // Built without a tick source, on the Port the fixture's channel already holds.
    CommandChannel other(state_, otherFile, reporter_, window_);
    int error = 0;
    EXPECT_FALSE(other.OpenCommandSocket(Port, error));  // the port is taken
    EXPECT_EQ(error, 10048);
    // Even after the failed open IsCommandSocketOpen reports true, and a send then fails.
    EXPECT_TRUE(other.Transport().IsCommandSocketOpen());
    other.Transport().SendCommand("x", "<T> ", "Status Request SendCommand()", "CAP");
    // No space before FAILED, since this second text has none at its end.
    EXPECT_EQ(reporter_.LastStatusText(), "Status Request SendCommand()FAILED=0x10038!\n");
    // Closing clears the open flag.
    other.CloseCommandSocket();
    EXPECT_FALSE(other.Transport().IsCommandSocketOpen());
    other.CloseCommandSocket();  // twice is harmless
}

TEST_F(TransportLabTest, WriteAndCloseNotificationsAreReported)
{
    // A separate channel on port 50001, so it does not clash with the fixture's socket on Port.
    CommandChannel channel(state_, deviceFile_, reporter_, window_);
    int error = 0;
    ASSERT_TRUE(channel.OpenCommandSocket(50001, error));
    // The OnUDPSend notification arrives after opening and is logged with empty text.
    ASSERT_TRUE(Await([&] { return reporter_.Count(Kind::StatusText) > 0; }));
    EXPECT_EQ(reporter_.Calls(Kind::StatusText).front(),
              ReportCall::Status("<OVDsUtilDlg::OnUDPSend()> ", ""));

    // Called directly, not by a notification; it logs and marks the socket closed.
    channel.Transport().OnUDPClose();
    EXPECT_EQ(reporter_.Calls(Kind::StatusText).back(),
              ReportCall::Status("<OVDsUtilDlg::OnUDPClose()> ", ""));
    EXPECT_FALSE(channel.Transport().IsCommandSocketOpen());
}

TEST_F(TransportLabTest, OneHundredTwentyNinthEntryIsRefusedWithAReport)
{
    // The queue takes 128 entries, each returning 0 and reporting nothing.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(channel_.QueueCommand(CommandKind::Energize), 0) << i;
    EXPECT_EQ(reporter_.Count(), 0u);
    // 0xFFFF signals the refusal, reported by a single status line.
    EXPECT_EQ(channel_.QueueCommand(CommandKind::OpenDoor), 0xFFFF);
    EXPECT_EQ(reporter_.Calls(), std::vector<ReportCall>{ReportCall::Status(
                                     "<OVDsUtilDlg::QueueCommand()> ",
                                     "Command Queue Full, Command Not Queued!")});
    EXPECT_EQ(channel_.Queue().Count(), 128u);
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    ASSERT_TRUE(channel_.Queue().PeekCommand(kind, stage));
    EXPECT_EQ(kind, CommandKind::Energize);  // the head entry was not overwritten

    // Reset empties the queue, so the next entry is accepted again with 0.
    channel_.Reset();
    EXPECT_FALSE(channel_.Queue().HasCommand());
    EXPECT_EQ(channel_.QueueCommand(CommandKind::OpenDoor), 0);
}

}  // namespace
