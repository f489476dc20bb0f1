// The key the command transport encrypts under: the device record's key when
// it holds one, else the deployment's default device key from its file, read
// at each send; with no usable default key nothing is sent and the operator
// is told why.  The transport here has no socket, so a frame that was built
// ends in the "not a socket" send failure; the frame's key shows the choice.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command/CommandFrame.h"
#include "command/CommandQueue.h"
#include "command/CommandReplies.h"
#include "support/CommandFakes.h"
#include "command/CommandTransport.h"
#include "core/MainState.h"
#include "platform/WsaErrors.h"
#include "support/KeyFileWriter.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Kind = ReportCall::Kind;
// Reports tagged like this come from the default-key lookup; KeyReports picks them out from all
// calls.
const char* const KeyTag = "<DefaultDeviceKey()> ";
// The line is 27 characters, so an encrypted frame of it pads to 32 bytes.
const std::string StatusLine = "Server Room|00c0ff|status|\n";

std::array<std::uint8_t, 32> KeyOf(const std::string& text)
{
    std::array<std::uint8_t, 32> key{};
    KeyBytesFromText(text, key.data());
    return key;
}

// FrameKey copies the 32 key bytes the frame was built with, so they can be compared with KeyOf of
// the expected text.
std::array<std::uint8_t, 32> FrameKey(const CommandFrame& frame)
{
    std::array<std::uint8_t, 32> key{};
    std::copy(frame.Key(), frame.Key() + 32, key.begin());
    return key;
}

// dir_ is declared first, so it is constructed before, and destroyed after, every other member.
class CommandKeyTest : public ::testing::Test {
protected:
    // The device is set to encryption "256", so each send needs a key unless a test turns
    // encryption off.
    CommandKeyTest() : transport_(state_, queue_, replies_, reporter_)
    {
        DeviceRecord& device = state_.SelectedDevice;
        device.IPAddr = "198.18.1.2";
        device.DevName = "Server Room";
        device.Encryption = "256";
        state_.SelectedCmdPort = 59999;
    }

    // Send issues the status line with the same tag, failure text and caption that a status
    // request uses.
    void Send()
    {
        transport_.SendCommand(StatusLine, "<OVDsUtilDlg::SendStatusRequest()> ",
                               "Status Request SendCommand() ", "STATUS REQUEST FAILED");
    }

    // The reports of the default key, whatever else was reported.
    std::vector<ReportCall> KeyReports() const
    {
        std::vector<ReportCall> calls;
        for (const ReportCall& call : reporter_.Calls())
            if (call.tag == KeyTag)
                calls.push_back(call);
        return calls;
    }

    // Whether the transport went on to send (and failed for want of a socket).
    bool TriedToSend() const
    {
        // The transport has no socket, so a built frame ends in ShowSocketError with ENOTSOCK_.
        // That code shows that the key step passed and a send was attempted.
        for (const ReportCall& call : reporter_.Calls(Kind::ShowSocketError))
            if (call.code == Wsa::ENOTSOCK_)
                return true;
        return false;
    }

    TempWorkDir dir_;
    RecordingReporter reporter_;
    MainState state_;
    CommandQueue queue_;
    CommandReplies replies_;
    CommandTransport transport_;
};

// A record key is used whether the default file is present, missing or mode 0644. An empty record
// key takes the default key, even when the file's key has a trailing newline or is in upper case,
// and for any Encryption value other than "off", such as "Enabled".
TEST_F(CommandKeyTest, TheRecordsKeyWinsAndAnEmptyRecordTakesTheDefaultKey)
{
    struct Case {
        const char* what;
        std::string encryption;
        std::string recordKey;
        std::function<void()> prepare;
        std::string expectedKey;
    };
    const std::string recordKey = KeyText(3);
    const Case cases[] = {
        {"record key, default key file present", "256", recordKey,
         [] { WriteDefaultKeyFile(TestDefaultKey); }, recordKey},
        {"record key, no default key file", "256", recordKey, [] {}, recordKey},
        {"record key, default key file too open", "256", recordKey,
         [] { WriteDefaultKeyFile(TestDefaultKey, 0644); }, recordKey},
        {"no record key", "256", "", [] { WriteDefaultKeyFile(TestDefaultKey + "\n"); },
         TestDefaultKey},
        {"no record key, any mode but off encrypts", "Enabled", "",
         [] { WriteDefaultKeyFile(TestDefaultKey); }, TestDefaultKey},
        {"no record key, default key in upper case", "256", "",
         [] {
             std::string upper = TestDefaultKey;
             for (char& c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             WriteDefaultKeyFile(upper);
         },
         TestDefaultKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any key file left by the previous case is removed, so each case's prepare starts from no
        // file.
        std::remove("OVDsDefault.Key");
        c.prepare();
        reporter_.Clear();
        state_.SelectedDevice.Encryption = c.encryption;
        state_.SelectedDevice.Key = c.recordKey;

        Send();
        EXPECT_TRUE(TriedToSend());
        // The 27-byte status line, encrypted, is padded to 32 bytes.
        EXPECT_EQ(transport_.LastFrame().Length(), 32);
        EXPECT_EQ(FrameKey(transport_.LastFrame()), KeyOf(c.expectedKey));
        // No case reports on the default key. With a record key, a missing or too-open default
        // file causes no complaint.
        EXPECT_TRUE(KeyReports().empty());
        // The choice writes nothing into the record.
        EXPECT_EQ(state_.SelectedDevice.Key, c.recordKey);
        // Neither key text may appear in any report text.
        for (const ReportCall& call : reporter_.Calls()) {
            EXPECT_EQ(call.text.find(TestDefaultKey), std::string::npos) << call;
            EXPECT_EQ(call.text.find(recordKey), std::string::npos) << call;
        }
    }
}

// With encryption "off", the frame is the plain 27-byte line, and no default key is needed even
// though this test writes no key file.
TEST_F(CommandKeyTest, APlainDeviceNeedsNoKeyAndTheFileIsNotLookedAt)
{
    state_.SelectedDevice.Encryption = "off";
    Send();
    EXPECT_TRUE(TriedToSend());
    EXPECT_EQ(transport_.LastFrame().Length(), static_cast<int>(StatusLine.size()));
    EXPECT_TRUE(KeyReports().empty());
}

// A missing file, mode 0640, or only 62 digits each produce a status line and then an error box
// with the same tag and text, plus a caption that names the fault. No send is attempted and no
// frame is built.
TEST_F(CommandKeyTest, WithoutAUsableDefaultKeyTheOperatorIsToldAndNothingIsSent)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"missing", [] {}, "Default Device Key File OVDsDefault.Key Missing!",
         "DEFAULT DEVICE KEY MISSING!"},
        {"too open", [] { WriteDefaultKeyFile(TestDefaultKey, 0640); },
         "Default Device Key File OVDsDefault.Key Must Be Readable By Its Owner Only (Mode 0600)!",
         "DEFAULT DEVICE KEY NOT PROTECTED!"},
        {"malformed", [] { WriteDefaultKeyFile(TestDefaultKey.substr(0, 62)); },
         "Default Device Key Must Be 64 Hexadecimal Digits!", "DEFAULT DEVICE KEY INVALID!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("OVDsDefault.Key");
        c.prepare();
        reporter_.Clear();
        // The record key is cleared, so the default key is the only candidate.
        state_.SelectedDevice.Key.clear();

        Send();
        EXPECT_EQ(reporter_.Calls(), (std::vector<ReportCall>{
                                         ReportCall::Status(KeyTag, c.text),
                                         ReportCall::Error(KeyTag, c.text, c.caption)}));
        EXPECT_FALSE(TriedToSend());
        // LastFrame stays at length 0, because the send stops before any frame is built.
        EXPECT_EQ(transport_.LastFrame().Length(), 0) << "no frame was built";
        EXPECT_TRUE(state_.SelectedDevice.Key.empty());
    }
}

// The file is read at each send. Replacing it changes the next frame's key, and removing it makes
// the third send fail with a status report and an error report.
TEST_F(CommandKeyTest, TheDefaultKeyFileIsReadAtEachSend)
{
    const std::string other = KeyText(11);
    WriteDefaultKeyFile(TestDefaultKey);
    Send();
    EXPECT_EQ(FrameKey(transport_.LastFrame()), KeyOf(TestDefaultKey));

    WriteDefaultKeyFile(other);
    Send();
    EXPECT_EQ(FrameKey(transport_.LastFrame()), KeyOf(other));

    std::remove("OVDsDefault.Key");
    reporter_.Clear();
    Send();
    ASSERT_EQ(KeyReports().size(), 2u);
    EXPECT_EQ(KeyReports()[1].caption, "DEFAULT DEVICE KEY MISSING!");
    EXPECT_FALSE(TriedToSend());
}

}  // namespace
