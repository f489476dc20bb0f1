// The key prompt before the monitor, driven through its masked edit: which
// devices are asked, what the prompt shows, what is stored (in the selected
// device and in its record of the device record file, nothing else of the
// file changing) and when nothing is stored.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>

#include "core/MainState.h"
#include "support/ConfigFakes.h"
#include "config/KeyPrompt.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "discovery/DeviceFile.h"
#include "platform/gui/DialogWindow.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

namespace {

using KeyPromptIds::Key;
// Drives KeyPrompt::AskKey against a real device record file in a temporary directory, with a
// scripted operator answering the masked key dialog. Select writes two records, with the selected
// device's second, and snapshots the file. Each test can then check that only that record's key
// field and the selected device changed, or that nothing did. AskKey returns 0 when the monitor
// may open and 0xFFFF when it may not. Pressing OK on an empty box falls back to the default key
// file, and a missing or unprotected file stores nothing.
constexpr std::size_t RecordSize = 256;
constexpr std::size_t KeyOffset = 178;
constexpr std::size_t KeyWidth = 65;
const char* const DeviceFileName = "OVDsDev.OVDS";
const std::string StoredKey = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083";

QLineEdit* KeyEdit(Dialog& d)
{
    // The dialog names each control by its id written in decimal, so the key edit is found by that
    // text.
    return d.Window()->findChild<QLineEdit*>(QString::number(Key));
}

// Empties the key box as a person does: select all, then Backspace.
void EraseKey(Dialog& d)
{
    QLineEdit* edit = KeyEdit(d);
    edit->selectAll();
    // A real Backspace event passes through the edit's own input handling, as typing would,
    // instead of setting the text directly.
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &erase);
}

class KeyPromptTest : public ::testing::Test {
protected:
    // Members are built in declaration order. So the temporary directory exists before the device
    // file is opened by name, and the reporter, state, file and dialog all exist before prompt_
    // takes references to them.
    KeyPromptTest() : deviceFile_(reporter_, DeviceFileName), prompt_(reporter_, state_, deviceFile_, dialog_) {}

    // Records another device and then the selected one, whose record the
    // buffer then holds, as the selection leaves it.
    void Select(const std::string& encryption, const std::string& recordKey)
    {
        DeviceRecord other = SampleDevice();
        other.SerialNum = "RV2201009";
        other.MacAddr = "02:52:56:22:10:09";
        ASSERT_EQ(deviceFile_.DeviceFileLookup(other), 0);
        device_ = SampleDevice();
        device_.Encryption = encryption;
        device_.Key = recordKey;
        ASSERT_EQ(deviceFile_.DeviceFileLookup(device_), 0);
        state_.SelectedDevice = device_;
        fileBefore_ = ReadWholeFile(DeviceFileName);
        ASSERT_EQ(fileBefore_.size(), 2 * RecordSize);
        // Clearing drops anything the two lookups reported, so the reporter checks in the tests
        // cover the prompt alone.
        reporter_.Clear();
    }

    // The key field of the selected device's record, up to its terminator.
    std::string KeyInFile() const
    {
        const std::string file = ReadWholeFile(DeviceFileName);
        // The selected record is the second one, at 256 bytes each, so its key starts at 256 + 178
        // = 434. The string runs to the first NUL at or after that point.
        return std::string(file.c_str() + RecordSize + KeyOffset);
    }

    // Everything but the selected device's key field is as it was.
    void ExpectOnlyTheKeyFieldChanged() const
    {
        std::string after = ReadWholeFile(DeviceFileName);
        std::string before = fileBefore_;
        ASSERT_EQ(after.size(), before.size());
        // Both copies have the 65 bytes at offset 434 blanked to NULs before they are compared, so
        // a difference anywhere else fails.
        after.replace(RecordSize + KeyOffset, KeyWidth, KeyWidth, '\0');
        before.replace(RecordSize + KeyOffset, KeyWidth, KeyWidth, '\0');
        EXPECT_EQ(after, before);
    }

    void ExpectNothingStored() const
    {
        EXPECT_EQ(state_.SelectedDevice.Key, device_.Key);
        EXPECT_EQ(ReadWholeFile(DeviceFileName), fileBefore_);
    }

    std::uint16_t Ask(std::function<void(Dialog&)> person)
    {
        // The handler must be in place before AskKey, because the dialog runs modally inside that
        // call.
        op_.OnModal(KeyPromptIds::Resource, std::move(person));
        return prompt_.AskKey(device_);
    }

    TempWorkDir dir_;
    ScriptedOperator op_;
    RecordingReporter reporter_;
    MainState state_;
    DeviceFile deviceFile_;
    CSelectedDeviceKey dialog_;
    KeyPrompt prompt_;
    DeviceRecord device_;
    std::string fileBefore_;
};

TEST_F(KeyPromptTest, APlainDeviceOpensWithoutAPrompt)
{
    Select("off", "");
    // The lambda fails the test if the prompt opens, so a 0 with no handler run shows the
    // encryption text alone decided.
    EXPECT_EQ(Ask([](Dialog&) { ADD_FAILURE() << "no prompt expected"; }), 0);
    EXPECT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 0);
    EXPECT_TRUE(op_.ModalDialogs().empty());
    ExpectNothingStored();
}

TEST_F(KeyPromptTest, AnyOtherEncryptionTextAsksForTheKey)
{
    // Only the exact text "off" skips the prompt. "Off", an empty string and "Enabled" all ask,
    // and cancelling returns 0xFFFF.
    for (const char* encryption : {"256", "Off", "", "Enabled"}) {
        Select(encryption, StoredKey);
        op_.ClearRecords();
        EXPECT_EQ(Ask([](Dialog& d) { d.Click(Id::Cancel); }), 0xFFFF) << encryption;
        EXPECT_EQ(op_.ModalDialogs().size(), 1u) << encryption;
    }
}

TEST_F(KeyPromptTest, ThePromptShowsTheRecordsKeyMaskedAndStoresTheKeyGiven)
{
    Select("256", StoredKey);
    const std::uint16_t result = Ask([](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Selected Device Encryption Key");
        EXPECT_EQ(d.GetDlgItemText(Key), StoredKey);
        EXPECT_EQ(KeyEdit(d)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.EditLimit(Key), 64);
        d.TypeText(Key, "ABCD");  // not converted, not checked
        d.Click(Id::Ok);
    });
    EXPECT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 1);
    EXPECT_EQ(result, 0);
    // The typed text is stored exactly as given, upper case and four characters long, both in the
    // selected device and in the file.
    EXPECT_EQ(state_.SelectedDevice.Key, "ABCD");
    EXPECT_EQ(KeyInFile(), "ABCD");
    ExpectOnlyTheKeyFieldChanged();
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(KeyPromptTest, WithoutARecordedKeyThePromptShowsAnEmptyBoxAndOkTakesTheDefaultKey)
{
    WriteDefaultKeyFile(TestDefaultKey + "\n");
    Select("256", "");
    std::string shown = "not read";
    EXPECT_EQ(Ask([&shown](Dialog& d) {
                  shown = d.GetDlgItemText(Key);
                  d.Click(Id::Ok);
              }),
              0);
    EXPECT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 1);
    EXPECT_EQ(shown, "");
    // The key file's trailing newline is not part of the stored key.
    EXPECT_EQ(state_.SelectedDevice.Key, TestDefaultKey);
    EXPECT_EQ(KeyInFile(), TestDefaultKey);
    ExpectOnlyTheKeyFieldChanged();
}

TEST_F(KeyPromptTest, OkWithAnEmptyBoxStoresTheDefaultKey)
{
    WriteDefaultKeyFile(TestDefaultKey);
    Select("256", StoredKey);
    EXPECT_EQ(Ask([](Dialog& d) {
                  EraseKey(d);
                  ASSERT_EQ(d.GetDlgItemText(Key), "");
                  d.Click(Id::Ok);
              }),
              0);
    EXPECT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 1);
    EXPECT_EQ(state_.SelectedDevice.Key, TestDefaultKey);
    EXPECT_EQ(KeyInFile(), TestDefaultKey);
    ExpectOnlyTheKeyFieldChanged();
}

TEST_F(KeyPromptTest, CancelStoresNothing)
{
    WriteDefaultKeyFile(TestDefaultKey);
    Select("256", "");
    EXPECT_EQ(Ask([](Dialog& d) {
                  d.TypeText(Key, StoredKey);
                  d.Click(Id::Cancel);
              }),
              0xFFFF);
    // Text typed before Cancel is dropped: neither the state nor any byte of the file changes.
    ExpectNothingStored();
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(KeyPromptTest, WithoutAnyKeyFileTheOperatorMayStillTypeTheKey)
{
    Select("256", "");
    EXPECT_EQ(Ask([](Dialog& d) {
                  EXPECT_EQ(d.GetDlgItemText(Key), "");
                  d.TypeText(Key, StoredKey);
                  d.Click(Id::Ok);
              }),
              0);
    EXPECT_EQ(op_.HandlerRuns(KeyPromptIds::Resource), 1);
    EXPECT_EQ(state_.SelectedDevice.Key, StoredKey);
    // A typed key needs no default key, so the missing key file goes unreported.
    EXPECT_EQ(KeyInFile(), StoredKey);
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(KeyPromptTest, AnEmptyBoxWithoutAKeyFileTellsWhyAndKeepsTheMonitorShut)
{
    Select("256", "");
    // OK on an empty box falls back to the default key. With no file, one missing-key box is shown
    // and the monitor stays shut.
    EXPECT_EQ(Ask([](Dialog& d) { d.Click(Id::Ok); }), 0xFFFF);
    EXPECT_EQ(op_.ModalDialogs().size(), 1u);
    EXPECT_EQ(reporter_.Calls(ReportCall::Kind::ShowError),
              std::vector<ReportCall>{ReportCall::Error("<DefaultDeviceKey()> ",
                                                        "Default Device Key File OVDsDefault.Key Missing!",
                                                        "DEFAULT DEVICE KEY MISSING!")});
    ExpectNothingStored();
}

TEST_F(KeyPromptTest, AnEmptyAnswerWithoutAUsableDefaultKeyStoresNothing)
{
    WriteDefaultKeyFile(TestDefaultKey, 0644);
    Select("256", StoredKey);
    EXPECT_EQ(Ask([](Dialog& d) {
                  EraseKey(d);
                  d.Click(Id::Ok);
              }),
              0xFFFF);
    // A key file with mode 0644 exists but is refused as unprotected. This ends like a missing
    // file: one error box and nothing stored.
    EXPECT_EQ(reporter_.Count(ReportCall::Kind::ShowError), 1u);
    EXPECT_EQ(reporter_.Calls(ReportCall::Kind::ShowError).at(0).caption,
              "DEFAULT DEVICE KEY NOT PROTECTED!");
    ExpectNothingStored();
}

}  // namespace
