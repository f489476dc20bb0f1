// The network configuration dialog driven as a person drives it: the
// scripted operator fills the real dialog's widgets (found by control id)
// and presses its buttons.  What the dialog shows when it opens, every
// refusal with its box, the key cases, what goes into the new settings and
// the Change packet byte for byte, and the socket failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "core/MainState.h"
#include "core/MessageMode.h"
#include "config/ConfigDlg.h"
#include "support/ConfigFakes.h"
#include "platform/gui/DialogWindow.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

namespace {

using namespace ConfigIds;
// Tag that the dialog's OK handler puts before each refusal text; ExpectRefused matches it
// exactly, so a refusal raised from another place fails the comparison.
const char* const OkTag = "<CConfigDlg::OnOK> ";
// Flags of the stop boxes checked here: an OK button with the error icon.
constexpr unsigned StopBox = Mb::Ok | Mb::IconError;
// A value ConfigApplyPending never takes, to see that it was left alone.
constexpr std::int32_t Untouched = 7;

// The Change packet of the sample device after the given edits, element by
// element as the device reads it.
struct ChangeText {
    // The defaults are the sample device as the dialog first shows it (see the opening test), so a
    // test sets only the fields its edits change.
    std::string devName = "Lobby";
    std::string serial = "RV2201001";
    std::string mac = "02:52:56:22:10:01";
    bool dhcp = false;
    std::string port = "59999";
    std::string encryption = "off";
    std::string key;

    // Builds the expected packet: a fixed element order, one element per line, and a newline after
    // the closing tag.
    std::string Text() const
    {
        std::string t = "<XML><PacketType>Change</PacketType>\n"
                        "<ProductName>VODevUdadud</ProductName>\n"
                        "<DevName>" + devName + "</DevName>\n"
                        "<ProductType>DoorLock</ProductType>\n"
                        "<SerialNum>" + serial + "</SerialNum>\n"
                        "<MacAddr>" + mac + "</MacAddr>\n";
        // The static addresses are written only when DHCP is off; with DHCP on the three elements
        // are absent rather than empty.
        if (!dhcp)
            t += "<IPAddr>198.18.1.1</IPAddr>\n"
                 "<SubnetMask>255.255.0.0</SubnetMask>\n"
                 "<Gateway>198.18.0.254</Gateway>\n";
        // The packet spells the flag Enable or Disable, while NewSettings.DHCP holds "Enabled" in
        // the DHCP test.
        t += std::string("<DHCP>") + (dhcp ? "Enable" : "Disable") + "</DHCP>\n";
        // An empty port drops the CMDPort element entirely, which
        // AnEmptyCommandPortIsLeftOutButCountsAsAChange relies on.
        if (!port.empty())
            t += "<CMDPort>" + port + "</CMDPort>\n";
        // Encryption and Key travel together, so with the default "off" the Key element is still
        // written, empty.
        if (!encryption.empty())
            t += "<Encryption>" + encryption + "</Encryption>\n<Key>" + key + "</Key>\n";
        return t + "</XML>\n";
    }
};

// Erases an edit's text as a person does: select all, then Backspace.
void EraseText(Dialog& d, int id)
{
    // Controls are found by object name, which holds the control id as decimal text; if none
    // matches, the assertion stops this helper before anything is touched.
    auto* edit = d.Window()->findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // sendEvent delivers at once, so the Backspace passes through the edit's own key handling
    // before the helper returns, as a person's keystroke would, rather than the text being set
    // directly.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

// Concatenates the text the given number of times; zero or fewer gives an empty string. Example:
// ("5a", 3) gives "5a5a5a".
std::string Repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

class ConfigDlgTest : public ::testing::Test {
protected:
    // dialog_ is declared last, so reporter_, state_, log_ and mode_ are built before the dialog
    // takes them. The mode is read through the lambda each time it is asked for, so a test may
    // change mode_ before Run. The socket factory records opens, adapters and packets into log_.
    ConfigDlgTest()
        : dialog_(reporter_, state_, [this] { return mode_; }, FakeChangeSocket::Factory(log_))
    {
        // Each test starts from the sample device, with ConfigApplyPending set to a value the
        // dialog does not write, so any write shows.
        state_.SelectedDevice = SampleDevice();
        state_.ConfigApplyPending = Untouched;
    }

    // Runs the dialog; `person` fills it and presses a button.  The checks
    // inside `person` count only if the dialog really reached the person.
    int Run(std::function<void(Dialog&)> person)
    {
        // Counting handler runs before and after catches a dialog that returned without ever
        // reaching the operator; the person's EXPECTs would otherwise pass without running.
        const int runs = op_.HandlerRuns(Resource);
        op_.OnModal(Resource, std::move(person));
        const int result = dialog_.DoModal();
        EXPECT_EQ(op_.HandlerRuns(Resource), runs + 1)
            << "the configuration dialog never reached the operator";
        return result;
    }

    // Runs the dialog with the edits, then OK.
    int RunOk(std::function<void(Dialog&)> edits)
    {
        // The edits run first and OK is pressed last, so validation sees every edit.
        return Run([edits](Dialog& d) {
            edits(d);
            d.Click(Id::Ok);
        });
    }

    // A refusal must end with Cancel, exactly one error box owned by the dialog, and nothing sent
    // or stored; a second box of any kind fails the vector comparison.
    void ExpectRefused(int result, const std::string& text, const std::string& caption)
    {
        EXPECT_EQ(result, Id::Cancel);
        EXPECT_EQ(reporter_.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                         &dialog_, OkTag, text, caption, StopBox)});
        ExpectNothingSentOrRecorded();
    }

    void ExpectNothingSentOrRecorded()
    {
        EXPECT_TRUE(log_.steps.empty());
        // NewSettings must still equal a default-constructed record, so a refusal may not fill it
        // even in part.
        EXPECT_EQ(state_.NewSettings, DeviceRecord());
        EXPECT_EQ(state_.ConfigApplyPending, Untouched);
    }

    void ExpectSent(int result, const ChangeText& change)
    {
        EXPECT_EQ(result, Id::Ok);
        // The ASSERT stops the check at a wrong count, so the index below stays in range; tests
        // that send twice clear the packets in between.
        ASSERT_EQ(log_.packets.size(), 1u);
        EXPECT_EQ(log_.packets[0], change.Text());
        // Out of the selected device's own adapter alone.
        ASSERT_FALSE(log_.adapters.empty());
        EXPECT_EQ(log_.adapters.back(), state_.SelectedDevice.Adapter);
        // ConfigApplyPending reads 1 after a packet has gone out.
        EXPECT_EQ(state_.ConfigApplyPending, 1);
    }

    // Declared first, so the working directory is destroyed after every other member.
    TempWorkDir dir_;
    ScriptedOperator op_;
    RecordingReporter reporter_;
    MainState state_;
    BroadcastLog log_;
    // Friendly is the default; tests that need the identity or key controls switch to Verbose.
    int mode_ = Friendly;
    CConfigDlg dialog_;
};

// The dialog is opened and then cancelled. Besides the device's values, this checks that the combo
// holds exactly "off" and "256", and it checks the edit length limits that
// TheEditsStopAtTheirLimits depends on.
TEST_F(ConfigDlgTest, OpensWithTheSelectedDeviceAndItsLimits)
{
    state_.SelectedDevice.Encryption = "256";
    state_.SelectedDevice.Key = TestDefaultKey;
    Run([](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Network Configuration");
        EXPECT_EQ(d.GetDlgItemText(DevName), "Lobby");
        EXPECT_EQ(d.GetDlgItemText(SerialNum), "RV2201001");
        EXPECT_EQ(d.GetDlgItemText(MacAddr), "02:52:56:22:10:01");
        EXPECT_EQ(d.GetDlgItemText(IpAddress), "198.18.1.1");
        EXPECT_EQ(d.GetDlgItemText(CmdPort), "59999");
        EXPECT_EQ(d.GetDlgItemText(SubnetMask), "255.255.0.0");
        EXPECT_EQ(d.GetDlgItemText(Gateway), "198.18.0.254");
        EXPECT_FALSE(d.IsDlgButtonChecked(UseDhcp));
        EXPECT_EQ(d.GetDlgItemText(Encryption), "256");
        EXPECT_EQ(d.ComboGetCount(Encryption), 2);
        EXPECT_EQ(d.ComboGetItemText(Encryption, 0), "off");
        EXPECT_EQ(d.ComboGetItemText(Encryption, 1), "256");
        EXPECT_EQ(d.ComboGetCurSel(Encryption), 1);
        EXPECT_EQ(d.GetDlgItemText(Key), TestDefaultKey);
        EXPECT_EQ(d.EditLimit(DevName), 32);
        EXPECT_EQ(d.EditLimit(SerialNum), 9);
        EXPECT_EQ(d.EditLimit(MacAddr), 17);
        EXPECT_EQ(d.EditLimit(CmdPort), 5);
        EXPECT_EQ(d.EditLimit(Key), 64);
        d.Click(Id::Cancel);
    });
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ConfigDlgTest, EnabledControlsFollowTheModeTheDhcpAndTheEncryption)
{
    // identity covers serial and MAC; addresses covers the three static address edits plus an
    // unticked DHCP box; combo is the encryption list; key is the key edit.
    struct Case {
        const char* what;
        int mode;
        const char* dhcp;
        const char* encryption;
        bool identity, addresses, combo, key;
    };
    // The key edit is enabled only in Verbose mode with an encryption other than "off". Friendly
    // mode disables identity, combo and key. Both "Enable" and "DHCP Enabled" tick the DHCP box
    // and disable the addresses.
    const Case cases[] = {
        {"friendly", Friendly, "Disable", "256", false, true, false, false},
        {"verbose, encrypting", Verbose, "Disable", "256", true, true, true, true},
        {"verbose, plain", Verbose, "Disable", "off", true, true, true, false},
        {"verbose, DHCP", Verbose, "Enable", "off", true, false, true, false},
        {"friendly, DHCP", Friendly, "DHCP Enabled", "off", false, false, false, false},
    };
    for (const Case& c : cases) {
        // The fixture is reused across iterations; each Run reads the mode and the device afresh.
        mode_ = c.mode;
        state_.SelectedDevice.DHCP = c.dhcp;
        state_.SelectedDevice.Encryption = c.encryption;
        Run([&c](Dialog& d) {
            EXPECT_EQ(d.IsDlgItemEnabled(DevName), true) << c.what;
            EXPECT_EQ(d.IsDlgItemEnabled(CmdPort), true) << c.what;
            EXPECT_EQ(d.IsDlgItemEnabled(SerialNum), c.identity) << c.what;
            EXPECT_EQ(d.IsDlgItemEnabled(MacAddr), c.identity) << c.what;
            EXPECT_EQ(d.IsDlgButtonChecked(UseDhcp), !c.addresses) << c.what;
            for (int id : {IpAddress, SubnetMask, Gateway})
                EXPECT_EQ(d.IsDlgItemEnabled(id), c.addresses) << c.what << " " << id;
            EXPECT_EQ(d.IsDlgItemEnabled(Encryption), c.combo) << c.what;
            EXPECT_EQ(d.IsDlgItemEnabled(Key), c.key) << c.what;
        });
    }
}

// An encryption that is not in the list is reported once. It leaves the combo with no selection
// (-1) and empty text, and the dialog stays open.
TEST_F(ConfigDlgTest, AnEncryptionOutsideTheListIsReportedAndLeftEmpty)
{
    mode_ = Verbose;
    state_.SelectedDevice.Encryption = "Enabled";
    Run([](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(Encryption), "");
        EXPECT_EQ(d.ComboGetCurSel(Encryption), -1);
        EXPECT_TRUE(d.IsDlgItemEnabled(Key));  // the mode is not "off"
        EXPECT_FALSE(d.HasEnded());
    });
    EXPECT_EQ(reporter_.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                     &dialog_, "<CConfigDlg::GetSecurityDescribe()> ",
                                     "Invalid Security List!", "INVALID SECURITY LIST!", StopBox)});
}

TEST_F(ConfigDlgTest, BadAddressesAreRefusedFirstFailureOnly)
{
    struct Case {
        int control;
        std::string typed;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {IpAddress, "127.0.0.1", "Enter a valid IP Address!", "INVALID IP ADDRESS!"},
        {IpAddress, "224.0.0.1", "Enter a valid IP Address!", "INVALID IP ADDRESS!"},
        {IpAddress, "10.0.0.0", "Enter a valid IP Address!", "INVALID IP ADDRESS!"},
        {IpAddress, "10.0.0.255", "Enter a valid IP Address!", "INVALID IP ADDRESS!"},
        {IpAddress, "", "Enter a valid IP Address!", "INVALID IP ADDRESS!"},
        {SubnetMask, "10.0.0.255", "Enter a valid SubNet Mask!", "INVALID SUBNET MASK!"},
        {SubnetMask, "255.255.255.255", "Enter a valid SubNet Mask!", "INVALID SUBNET MASK!"},
        {Gateway, "127.0.0.1", "Enter a valid GateWay!", "INVALID GATEWAY!"},
        {Gateway, "10.0.0.255", "Enter a valid GateWay!", "INVALID GATEWAY!"},
    };
    for (const Case& c : cases) {
        // ExpectRefused counts every box, so each iteration starts from an empty reporter.
        reporter_.Clear();
        const int result = RunOk([&c](Dialog& d) {
            d.TypeText(c.control, c.typed);
            // A later bad field is not looked at.
            if (c.control == IpAddress)
                d.TypeText(Gateway, "224.0.0.1");
        });
        ExpectRefused(result, c.text, c.caption);
    }
}

TEST_F(ConfigDlgTest, AcceptedAddressesGoIntoTheChange)
{
    const int result = RunOk([](Dialog& d) {
        d.TypeText(IpAddress, "0.1.2.3");
        d.TypeText(SubnetMask, "255.255.255.0");
        d.TypeText(Gateway, "10.0.0.1");
    });
    EXPECT_EQ(result, Id::Ok);
    ASSERT_EQ(log_.packets.size(), 1u);
    const std::string& packet = log_.packets[0];
    EXPECT_NE(packet.find("<IPAddr>0.1.2.3</IPAddr>\n<SubnetMask>255.255.255.0</SubnetMask>\n"
                          "<Gateway>10.0.0.1</Gateway>\n"),
              std::string::npos)
        << packet;
    EXPECT_EQ(state_.NewSettings.IPAddr, "0.1.2.3");
    EXPECT_EQ(state_.NewSettings.SubnetMask, "255.255.255.0");
    EXPECT_EQ(state_.NewSettings.Gateway, "10.0.0.1");
}

TEST_F(ConfigDlgTest, WithDhcpTheAddressesAreNotExaminedNorSent)
{
    const int result = RunOk([](Dialog& d) {
        d.TypeText(IpAddress, "0.0.0.0");
        d.Click(UseDhcp);
        for (int id : {IpAddress, SubnetMask, Gateway})
            EXPECT_FALSE(d.IsDlgItemEnabled(id));
    });
    ChangeText change;
    change.dhcp = true;
    ExpectSent(result, change);
    EXPECT_EQ(state_.NewSettings.DHCP, "Enabled");
    EXPECT_EQ(state_.NewSettings.IPAddr, "0.0.0.0");
    EXPECT_EQ(reporter_.Count(), 0u);
}

// The device opens with DHCP ticked, and each click on the box toggles the three address edits.
TEST_F(ConfigDlgTest, UnTickingDhcpEnablesTheAddressesAgain)
{
    state_.SelectedDevice.DHCP = "Enable";
    Run([](Dialog& d) {
        d.Click(UseDhcp);
        for (int id : {IpAddress, SubnetMask, Gateway})
            EXPECT_TRUE(d.IsDlgItemEnabled(id));
        d.Click(UseDhcp);
        for (int id : {IpAddress, SubnetMask, Gateway})
            EXPECT_FALSE(d.IsDlgItemEnabled(id));
    });
}

// Changing the serial and the MAC together is refused, while either one alone is sent.
TEST_F(ConfigDlgTest, OneIdentityMayChangeNotBoth)
{
    mode_ = Verbose;
    ExpectRefused(RunOk([](Dialog& d) {
                      d.TypeText(SerialNum, "RV2209999");
                      d.TypeText(MacAddr, "02:52:56:22:99:99");
                  }),
                  "Change Either Serial Number or MAC Address, NOT BOTH!", "INVALID CHANGE!");

    reporter_.Clear();
    ChangeText serialOnly;
    serialOnly.serial = "RV2209999";
    ExpectSent(RunOk([](Dialog& d) { d.TypeText(SerialNum, "RV2209999"); }), serialOnly);

    // ExpectSent asserts exactly one packet, so the first send is cleared here; the adapters are
    // not cleared, and ExpectSent looks only at the last one.
    log_.packets.clear();
    ChangeText macOnly;
    macOnly.mac = "02:52:56:22:99:99";
    ExpectSent(RunOk([](Dialog& d) { d.TypeText(MacAddr, "02:52:56:22:99:99"); }), macOnly);
}

TEST_F(ConfigDlgTest, CommandPortOutsideTheRangeIsRefused)
{
    // 1999 and 65001 lie just outside 2000-65000; "abc" and "0" are refused with the same box.
    for (const char* port : {"1999", "65001", "abc", "0"}) {
        reporter_.Clear();
        ExpectRefused(RunOk([port](Dialog& d) { d.TypeText(CmdPort, port); }),
                      "Valid Command Port Value is 2000-65000!", "INVALID COMMAND PORT!");
    }
}

// The erased port is dropped from the packet but still differs from the device's 59999, so OK
// sends rather than cancelling as in OkWithNothingChangedIsACancelWithoutAWord.
TEST_F(ConfigDlgTest, AnEmptyCommandPortIsLeftOutButCountsAsAChange)
{
    ChangeText change;
    change.port = "";
    ExpectSent(RunOk([](Dialog& d) {
        EraseText(d, CmdPort);
        EXPECT_EQ(d.GetDlgItemText(CmdPort), "");
    }), change);
    EXPECT_EQ(state_.NewSettings.CMDPort, "");
}

// Typing stops at each edit's limit: 40 characters of name keep 32, the thirteen-character serial
// keeps nine, and "5000099" keeps "50000", which lies inside the port range. Because the serial
// comes out unchanged, only the name and the port differ from the device.
TEST_F(ConfigDlgTest, TheEditsStopAtTheirLimits)
{
    mode_ = Verbose;
    const int result = RunOk([](Dialog& d) {
        d.TypeText(DevName, std::string(40, 'n'));
        d.TypeText(SerialNum, "RV22010019999");
        d.TypeText(CmdPort, "5000099");
    });
    ChangeText change;
    change.devName = std::string(32, 'n');
    change.serial = "RV2201001";  // the first nine characters are the old serial
    change.port = "50000";
    ExpectSent(result, change);
}

TEST_F(ConfigDlgTest, EncryptionWithAnEmptyKeyTakesTheDefaultKey)
{
    mode_ = Verbose;
    // With "256" chosen and the key left empty, OK takes the key from the default key file; both
    // the packet and NewSettings then carry TestDefaultKey.
    WriteDefaultKeyFile("0F1E2D3C4B5A69788796A5B4C3D2E1F000112233445566778899AABBCCDDEEFF\n");
    std::string keyShownAfterOk;
    const int result = Run([&keyShownAfterOk](Dialog& d) {
        d.SelectItem(Encryption, 1);
        EXPECT_TRUE(d.IsDlgItemEnabled(Key));
        d.Click(Id::Ok);
        // This is read after OK, so it sees what the dialog wrote into the key edit while
        // validating.
        keyShownAfterOk = d.GetDlgItemText(Key);
    });
    ChangeText change;
    change.encryption = "256";
    change.key = TestDefaultKey;
    ExpectSent(result, change);
    EXPECT_EQ(keyShownAfterOk, TestDefaultKey);
    EXPECT_EQ(state_.NewSettings.Encryption, "256");
    EXPECT_EQ(state_.NewSettings.Key, TestDefaultKey);
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ConfigDlgTest, TypedKeysTravelInTheirCanonicalForm)
{
    struct Case {
        std::string typed;
        std::string sent;
    };
    // Hex text is lowercased and padded with zeros to 64 digits, so "ABCD" becomes "abcd" and 60
    // zeros. Text that is not hex is sent as its character codes, "door" as 64 6f 6f 72, padded
    // the same way. 32 characters already make 64 digits.
    const Case cases[] = {
        {"door", "646f6f72" + std::string(56, '0')},
        {"ABCD", "abcd" + std::string(60, '0')},
        {std::string(32, 'Z'), Repeated("5a", 32)},  // 'Z' is 0x5a
    };
    mode_ = Verbose;
    for (const Case& c : cases) {
        log_.packets.clear();
        const int result = RunOk([&c](Dialog& d) {
            d.SelectItem(Encryption, 1);
            d.TypeText(Key, c.typed);
        });
        ChangeText change;
        change.encryption = "256";
        change.key = c.sent;
        ExpectSent(result, change);
        EXPECT_EQ(state_.NewSettings.Key, c.sent);
    }
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ConfigDlgTest, AKeyTheKeyCheckRefusesEndsTheDialog)
{
    mode_ = Verbose;
    // Three digits fail the key check, which ends the dialog with Cancel; only ShowError calls are
    // compared, because this box comes through the plain error call rather than the dialog's.
    const int result = RunOk([](Dialog& d) {
        d.SelectItem(Encryption, 1);
        d.TypeText(Key, "abc");  // three hexadecimal digits
    });
    EXPECT_EQ(result, Id::Cancel);
    EXPECT_EQ(reporter_.Calls(ReportCall::Kind::ShowError),
              std::vector<ReportCall>{ReportCall::Error("<DeviceKeyValidate()> ",
                                                        "Odd HEX Key Length!",
                                                        "INVALID HEX KEY LENGTH!")});
    ExpectNothingSentOrRecorded();
}

TEST_F(ConfigDlgTest, WithoutADefaultKeyNothingIsSent)
{
    mode_ = Verbose;
    // Mode 0 writes no file and gives the missing-key box; 0644 writes a key file that group and
    // others can read and gives the not-protected box. Either way the dialog ends with Cancel and
    // nothing is stored.
    for (mode_t mode : {mode_t(0), mode_t(0644)}) {
        if (mode != 0)
            WriteDefaultKeyFile(TestDefaultKey, mode);
        reporter_.Clear();
        const int result = RunOk([](Dialog& d) {
            d.SelectItem(Encryption, 1);
            d.TypeText(DevName, "Front Door");
        });
        EXPECT_EQ(result, Id::Cancel);
        const std::vector<ReportCall> boxes = reporter_.Calls(ReportCall::Kind::ShowDialogError);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, &dialog_);
        EXPECT_EQ(boxes[0].tag, "<DefaultDeviceKey()> ");
        EXPECT_EQ(boxes[0].caption,
                  mode == 0 ? "DEFAULT DEVICE KEY MISSING!" : "DEFAULT DEVICE KEY NOT PROTECTED!");
        ExpectNothingSentOrRecorded();
    }
}

// Serial, MAC, encryption and key are all disabled, and typing into the serial is ignored, yet the
// device's serial, encryption and key still travel in the packet.
TEST_F(ConfigDlgTest, FriendlyModeDisablesIdentityAndKeyButTheirValuesTravel)
{
    mode_ = Friendly;
    state_.SelectedDevice.Encryption = "256";
    state_.SelectedDevice.Key = TestDefaultKey;
    const int result = RunOk([](Dialog& d) {
        for (int id : {SerialNum, MacAddr, Encryption, Key})
            EXPECT_FALSE(d.IsDlgItemEnabled(id)) << id;
        d.TypeText(SerialNum, "RV2209999");  // a disabled edit takes no typing
        d.TypeText(DevName, "Front Door");
    });
    ChangeText change;
    change.devName = "Front Door";
    change.encryption = "256";
    change.key = TestDefaultKey;
    ExpectSent(result, change);
    EXPECT_EQ(state_.NewSettings.SerialNum, "RV2201001");
    EXPECT_EQ(state_.NewSettings.Key, TestDefaultKey);
}

// OK with no edits ends as Cancel, with no box and no socket step.
TEST_F(ConfigDlgTest, OkWithNothingChangedIsACancelWithoutAWord)
{
    const int result = Run([](Dialog& d) { d.Click(Id::Ok); });
    EXPECT_EQ(result, Id::Cancel);
    EXPECT_EQ(reporter_.Count(), 0u);
    EXPECT_TRUE(log_.steps.empty());
    EXPECT_EQ(state_.ConfigApplyPending, Untouched);
    // The new settings were compared, and hold the device's values.
    EXPECT_EQ(state_.NewSettings.DevName, "Lobby");
}

TEST_F(ConfigDlgTest, CancelLeavesEverythingAlone)
{
    const int result = Run([](Dialog& d) {
        d.TypeText(DevName, "Front Door");
        d.Click(Id::Cancel);
    });
    EXPECT_EQ(result, Id::Cancel);
    EXPECT_EQ(reporter_.Count(), 0u);
    ExpectNothingSentOrRecorded();
}

// Choosing "256" enables the key edit and choosing "off" disables it again, without closing the
// dialog.
TEST_F(ConfigDlgTest, ChangingTheSelectionEnablesTheKeyUnlessOff)
{
    mode_ = Verbose;
    Run([](Dialog& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(Key));
        d.SelectItem(Encryption, 1);
        EXPECT_TRUE(d.IsDlgItemEnabled(Key));
        EXPECT_EQ(d.GetDlgItemText(Encryption), "256");
        d.SelectItem(Encryption, 0);
        EXPECT_FALSE(d.IsDlgItemEnabled(Key));
        EXPECT_FALSE(d.HasEnded());
    });
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ConfigDlgTest, ASelectionChangeToNothingEndsTheDialog)
{
    mode_ = Verbose;
    const int result = Run([](Dialog& d) {
        // A person cannot select nothing, so the selection is cleared and the handler is called
        // directly; the dialog then reports and ends with Cancel.
        d.ComboSetCurSel(Encryption, -1);
        static_cast<CConfigDlg&>(d).OnSelchangeSecurity();
    });
    EXPECT_EQ(result, Id::Cancel);
    EXPECT_EQ(reporter_.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                     &dialog_, "<CConfigDlg::OnSelchangeSecurity()> ",
                                     "Make A Selection!", "MAKE A SELECTION!", StopBox)});
}

TEST_F(ConfigDlgTest, ASocketThatCannotBeMadeReadyEndsWithCancelAfterTheSettings)
{
    using FailAt = BroadcastLog::FailAt;
    // The socket fails while opening, broadcasting or setting the receive timeout. The result is
    // Cancel with no packet, yet ConfigApplyPending and NewSettings are already written, so the
    // settings are recorded before the socket is made ready.
    for (FailAt failAt : {FailAt::Open, FailAt::Broadcast, FailAt::ReceiveTimeout}) {
        // log_ and the state are reset on each pass, so an earlier iteration cannot satisfy the
        // checks.
        log_ = BroadcastLog();
        log_.failAt = failAt;
        state_.ConfigApplyPending = Untouched;
        state_.NewSettings = DeviceRecord();
        const int result = RunOk([](Dialog& d) { d.TypeText(DevName, "Front Door"); });
        EXPECT_EQ(result, Id::Cancel);
        EXPECT_TRUE(log_.packets.empty());
        EXPECT_EQ(state_.ConfigApplyPending, 1);
        EXPECT_EQ(state_.NewSettings.DevName, "Front Door");
    }
}

TEST_F(ConfigDlgTest, AShortSendStillEndsWithOk)
{
    // A failing send is reported in a box, but the dialog still ends with OK and
    // ConfigApplyPending at 1.
    log_.failAt = BroadcastLog::FailAt::Send;
    const int result = RunOk([](Dialog& d) { d.TypeText(DevName, "Front Door"); });
    EXPECT_EQ(result, Id::Ok);
    EXPECT_EQ(state_.ConfigApplyPending, 1);
    EXPECT_EQ(reporter_.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                     &dialog_, "<CConfigDlg::OnOK()> ",
                                     "DOVurazorad Change send() FAILED!", "SOCKET SEND ERROR!",
                                     StopBox)});
}

TEST_F(ConfigDlgTest, EachShowingStartsAfreshFromTheSelectedDevice)
{
    // The first run sends its rename; the second showing reads the changed selected device, not
    // the first run's edits.
    RunOk([](Dialog& d) { d.TypeText(DevName, "Front Door"); });
    state_.SelectedDevice.DevName = "Loading Dock";
    Run([](Dialog& d) { EXPECT_EQ(d.GetDlgItemText(DevName), "Loading Dock"); });
}

}  // namespace
