// The deployment's default device key: what the key file may hold, which
// files are refused, and how a missing or refused key is told to the
// operator without the key ever appearing in a report.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/DefaultDeviceKey.h"
#include "core/DefaultKeyFile.h"
#include "platform/gui/Dialog.h"
#include "support/KeyFileWriter.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Fault = DefaultKeyFile::Fault;
// Tests the default device key in three layers. Parse judges text alone, Read judges the file
// OVDsDefault.Key in a temporary working directory, and DefaultDeviceKey reports any refusal to
// the operator. Read and DefaultDeviceKey write the key only on success, so the tests preset it to
// "untouched" and check it after each refusal. UpperKey is the upper-case spelling of
// TestDefaultKey, and accepted keys come back lower-cased, which is why every accepted case
// compares equal to TestDefaultKey.
const std::string UpperKey =
    "0F1E2D3C4B5A69788796A5B4C3D2E1F000112233445566778899AABBCCDDEEFF";

TEST(DefaultKeyFileText, SixtyFourHexDigitsWithWhiteSpaceAroundThem)
{
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {TestDefaultKey, true},
        {TestDefaultKey + "\n", true},
        {"  \t" + TestDefaultKey + "\r\n\n", true},
        {UpperKey + "\n", true},
        {TestDefaultKey.substr(1), false},                 // 63 digits
        {TestDefaultKey + "0", false},                     // 65 digits
        {TestDefaultKey.substr(0, 32) + " " + TestDefaultKey.substr(32), false},
        {TestDefaultKey.substr(0, 63) + "g", false},
        {"", false},
        {"\n", false},
        {std::string(64, ' '), false},
        {TestDefaultKey + "\n" + TestDefaultKey, false},
        {std::string("\0", 1) + TestDefaultKey, false},
    };
    for (const Case& c : cases) {
        // Only white space around the digits is allowed. A space inside, a 'g', a second key after
        // a newline, a leading NUL, or white space alone is refused.
        const std::optional<std::string> key = DefaultKeyFile::Parse(c.text);
        ASSERT_EQ(key.has_value(), c.accepted) << c.text;
        if (key) {
            EXPECT_EQ(*key, TestDefaultKey);
        }
    }
}

class DefaultKeyFileTest : public ::testing::Test {
protected:
    Fault Read()
    {
        key_ = "untouched";
        return DefaultKeyFile::Read(key_);
    }

    TempWorkDir dir_;
    std::string key_;
};

TEST_F(DefaultKeyFileTest, AProtectedFileGivesItsKeyInLowerCase)
{
    // Only owner read and write bits may be set for the file to be taken.
    for (mode_t mode : {0600, 0400, 0200 | 0400}) {
        WriteDefaultKeyFile(UpperKey + "\n", mode);
        EXPECT_EQ(Read(), Fault::None) << std::oct << mode;
        EXPECT_EQ(key_, TestDefaultKey);
    }
}

TEST_F(DefaultKeyFileTest, RefusedFilesLeaveTheKeyAlone)
{
    struct Case {
        const char* what;
        void (*prepare)();
        Fault fault;
    };
    // Any group or other bit, or owner execute, gives TooOpen. A folder or a pipe gives NotRegular
    // whatever it holds. 5000 spaces before a valid key give Malformed, although short leading
    // white space is accepted.
    const Case cases[] = {
        {"missing", [] {}, Fault::Missing},
        {"readable by the group", [] { WriteDefaultKeyFile(TestDefaultKey, 0640); }, Fault::TooOpen},
        {"readable by others", [] { WriteDefaultKeyFile(TestDefaultKey, 0604); }, Fault::TooOpen},
        {"writable by the group", [] { WriteDefaultKeyFile(TestDefaultKey, 0620); }, Fault::TooOpen},
        {"executable by its owner", [] { WriteDefaultKeyFile(TestDefaultKey, 0700); },
         Fault::TooOpen},
        {"a folder", [] { ::mkdir("OVDsDefault.Key", 0700); }, Fault::NotRegular},
        {"a pipe", [] { ::mkfifo("OVDsDefault.Key", 0600); }, Fault::NotRegular},
        {"not a key", [] { WriteDefaultKeyFile("secret\n"); }, Fault::Malformed},
        {"too long", [] { WriteDefaultKeyFile(std::string(5000, ' ') + TestDefaultKey); },
         Fault::Malformed},
    };
    for (const Case& c : cases) {
        // Each case gets its own working directory, so a folder or pipe left by one case does not
        // meet the next.
        TempWorkDir fresh;
        c.prepare();
        EXPECT_EQ(Read(), c.fault) << c.what;
        EXPECT_EQ(key_, "untouched") << c.what;
    }
}

TEST_F(DefaultKeyFileTest, ALinkIsJudgedByTheFileItLeadsTo)
{
    WriteDefaultKeyFile(TestDefaultKey, 0600);
    ::rename("OVDsDefault.Key", "deployed.key");
    // Read follows the link, so the mode checked is that of deployed.key. Loosening the target to
    // 0644 turns the same link into TooOpen.
    ASSERT_EQ(::symlink("deployed.key", "OVDsDefault.Key"), 0);
    EXPECT_EQ(Read(), Fault::None);
    ::chmod("deployed.key", 0644);
    EXPECT_EQ(Read(), Fault::TooOpen);
}

TEST_F(DefaultKeyFileTest, TheFileIsReadAfreshEachTime)
{
    WriteDefaultKeyFile(TestDefaultKey);
    ASSERT_EQ(Read(), Fault::None);
    EXPECT_EQ(key_, TestDefaultKey);
    // The second read sees the rewritten file, so no key is kept from the earlier read.
    const std::string other(64, 'a');
    WriteDefaultKeyFile(other);
    ASSERT_EQ(Read(), Fault::None);
    EXPECT_EQ(key_, other);
}

TEST(DefaultDeviceKey, EachRefusalIsReportedOnceInTheStatusAreaAndInABox)
{
    struct Case {
        const char* what;
        void (*prepare)();
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"missing", [] {}, "Default Device Key File OVDsDefault.Key Missing!",
         "DEFAULT DEVICE KEY MISSING!"},
        {"too open", [] { WriteDefaultKeyFile(TestDefaultKey, 0644); },
         "Default Device Key File OVDsDefault.Key Must Be Readable By Its Owner Only (Mode 0600)!",
         "DEFAULT DEVICE KEY NOT PROTECTED!"},
        {"a folder", [] { ::mkdir("OVDsDefault.Key", 0700); },
         "Default Device Key File OVDsDefault.Key Is Not A Regular File!",
         "DEFAULT DEVICE KEY INVALID!"},
        {"short", [] { WriteDefaultKeyFile(TestDefaultKey.substr(2)); },
         "Default Device Key Must Be 64 Hexadecimal Digits!", "DEFAULT DEVICE KEY INVALID!"},
    };
    const char* tag = "<DefaultDeviceKey()> ";
    for (const Case& c : cases) {
        TempWorkDir dir;
        c.prepare();
        RecordingReporter reporter;
        std::string key = "untouched";
        // Each refusal returns 0xFFFF and reports the same text twice, first as a status line and
        // then in an error box, both tagged with the function name. The key itself never appears.
        EXPECT_EQ(DefaultDeviceKey(reporter, nullptr, key), 0xFFFF) << c.what;
        EXPECT_EQ(key, "untouched");
        EXPECT_EQ(reporter.Calls(), (std::vector<ReportCall>{ReportCall::Status(tag, c.text),
                                                             ReportCall::Error(tag, c.text, c.caption)}))
            << c.what;
    }
}

TEST(DefaultDeviceKey, InADialogTheBoxBelongsToTheDialog)
{
    TempWorkDir dir;
    RecordingReporter reporter;
    std::string key;
    Dialog dialog{DialogTemplate{}};  // never shown: the reporter records its owner
    Dialog* owner = &dialog;
    // With an owner given, the box goes through ShowDialogError on that dialog with an OK button
    // and an error icon, and no ShowError box is made.
    EXPECT_EQ(DefaultDeviceKey(reporter, owner, key), 0xFFFF);
    const std::vector<ReportCall> boxes = reporter.Calls(ReportCall::Kind::ShowDialogError);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].flags, Mb::Ok | Mb::IconError);
    EXPECT_EQ(boxes[0].caption, "DEFAULT DEVICE KEY MISSING!");
    EXPECT_EQ(reporter.Count(ReportCall::Kind::ShowError), 0u);
}

TEST(DefaultDeviceKey, AGoodKeyIsGivenAndNeverReported)
{
    TempWorkDir dir;
    WriteDefaultKeyFile(UpperKey + "\n");
    RecordingReporter reporter;
    std::string key;
    // An upper-case key with a trailing newline is given back trimmed and lower-cased, with
    // nothing reported.
    EXPECT_EQ(DefaultDeviceKey(reporter, nullptr, key), 0);
    EXPECT_EQ(key, TestDefaultKey);
    EXPECT_EQ(reporter.Count(), 0u);
}

}  // namespace
