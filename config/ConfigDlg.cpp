// The network configuration dialog.

#include "config/ConfigDlg.h"

#include "core/MainState.h"
#include "core/MessageMode.h"
#include "core/Reporter.h"
#include "core/DefaultDeviceKey.h"
#include "config/DeviceKeyValidate.h"

namespace {

// Prefixes that mark which handler raised a report.
constexpr const char* OkTag = "<CConfigDlg::OnOK> ";
constexpr const char* SelchangeTag = "<CConfigDlg::OnSelchangeSecurity()> ";
constexpr const char* DescribeTag = "<CConfigDlg::GetSecurityDescribe()> ";

// Character limits for the edits, applied by ShowFields each time the fields are shown; the key's
// 64 matches the digit count the key check produces.
constexpr int DevNameLimit = 32;
constexpr int SerialNumLimit = 9;
constexpr int MacAddrLimit = 17;
constexpr int CmdPortLimit = 5;
constexpr int KeyLimit = 64;

// The key check's output: 64 digits and the caller's terminator.
constexpr std::size_t KeyDigits = 64;

}  // namespace

// Controls with id -1 are labels the code never addresses; the others use the ids the handlers
// below read and write.
DialogTemplate ConfigDialogTemplate()
{
    using namespace ConfigIds;
    // Two columns of labelled fields, the buttons below them on the right.
    constexpr int LeftLabel = 8, LeftField = 66, RightLabel = 172, RightField = 232;
    constexpr int Row1 = 8, Row2 = 26, Row3 = 44, Row4 = 62, Row5 = 80;
    DialogTemplate t;
    t.resourceId = Resource;
    t.caption = "Network Configuration";
    t.cx = 332;
    t.cy = 124;
    t.controls = {
        {-1, ControlKind::Static, "Device Name", LeftLabel, Row1 + 2, 56, 8},
        {DevName, ControlKind::Edit, "", LeftField, Row1, 98, 12, Style::AutoHScroll},
        {UseDhcp, ControlKind::CheckBox, "Use DHCP", RightField, Row1 + 1, 60, 10},
        {-1, ControlKind::Static, "Serial Number:", LeftLabel, Row2 + 2, 56, 8},
        {SerialNum, ControlKind::Edit, "", LeftField, Row2, 98, 12, Style::AutoHScroll},
        {-1, ControlKind::Static, "MAC Address", RightLabel, Row2 + 2, 58, 8},
        {MacAddr, ControlKind::Edit, "", RightField, Row2, 92, 12, Style::AutoHScroll},
        {-1, ControlKind::Static, "IP Address:", LeftLabel, Row3 + 2, 56, 8},
        {IpAddress, ControlKind::IpAddress, "", LeftField, Row3, 98, 13},
        {-1, ControlKind::Static, "Command Port:", RightLabel, Row3 + 2, 58, 8},
        {CmdPort, ControlKind::Edit, "", RightField, Row3, 40, 12, Style::AutoHScroll},
        {-1, ControlKind::Static, "Subnet Mask:", LeftLabel, Row4 + 2, 56, 8},
        {SubnetMask, ControlKind::IpAddress, "", LeftField, Row4, 98, 13},
        {-1, ControlKind::Static, "Default Gateway", RightLabel, Row4 + 2, 58, 8},
        {Gateway, ControlKind::IpAddress, "", RightField, Row4, 92, 13},
        {-1, ControlKind::Static, "Encryption: ", LeftLabel, Row5 + 2, 56, 8},
        {Encryption, ControlKind::ComboBox, "", LeftField, Row5, 50, 40},
        {-1, ControlKind::Static, "Encryption Key:", RightLabel, Row5 + 2, 58, 8},
        {Key, ControlKind::Edit, "", RightField, Row5, 92, 12,
         Style::Password | Style::AutoHScroll},
        {Id::Ok, ControlKind::DefButton, "OK", 220, 103, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 274, 103, 50, 14},
    };
    return t;
}

// The socket factory is only kept here; an accepted OK hands it to a new ChangeBroadcast.
CConfigDlg::CConfigDlg(Reporter& reporter, MainState& state, std::function<int()> messageMode,
                       ChangeBroadcast::SocketFactory makeSocket)
    : Dialog(ConfigDialogTemplate()),
      reporter_(reporter),
      state_(state),
      messageMode_(std::move(messageMode)),
      makeSocket_(std::move(makeSocket))
{
}

CConfigDlg::CConfigDlg(Reporter& reporter, MainState& state, std::function<int()> messageMode)
    : CConfigDlg(reporter, state, std::move(messageMode), ChangeBroadcast::PlatformSockets())
{
}

bool CConfigDlg::OnInitDialog()
{
    using namespace ConfigIds;
    // The list is filled only while it is empty, so opening the dialog again does not add "off"
    // and "256" a second time.
    if (ComboGetCount(Encryption) == 0) {
        ComboAddString(Encryption, "off");
        ComboAddString(Encryption, "256");
    }
    const DeviceRecord& device = state_.SelectedDevice;
    const int mode = messageMode_();

    // fields_ starts empty on each opening, so nothing from an earlier opening survives; the three
    // addresses go straight into their controls and stay empty in fields_ until CollectFields
    // runs.
    fields_ = ConfigValues();
    fields_.DevName = device.DevName;
    fields_.SerialNum = device.SerialNum;
    fields_.MacAddr = device.MacAddr;
    // Serial number and MAC address can be edited only in Verbose mode.
    EnableDlgItem(SerialNum, mode == Verbose);
    EnableDlgItem(MacAddr, mode == Verbose);

    SetDlgItemText(IpAddress, device.IPAddr);
    fields_.CMDPort = device.CMDPort;
    EnableDlgItem(CmdPort, true);
    SetDlgItemText(SubnetMask, device.SubnetMask);
    SetDlgItemText(Gateway, device.Gateway);

    // A DHCP text that contains "Enable" ticks the box, and EnableAddresses then disables the
    // address controls.
    fields_.UseDhcp = DhcpEnabled(device.DHCP);
    EnableAddresses();

    fields_.Encryption.clear();
    // With no encryption text, or a text that is not in the list (reported by
    // GetSecurityDescribe), the mode stays empty; empty is not "off", so the key edit is then
    // enabled.
    if (!device.Encryption.empty())
        SelectSecurity(device.Encryption);
    fields_.Key = device.Key;

    EnableDlgItem(Key, fields_.Encryption != "off");
    // Friendly mode locks both the key and the encryption, whatever the device's mode.
    if (mode == Friendly) {
        EnableDlgItem(Key, false);
        EnableDlgItem(Encryption, false);
    }
    ShowFields();
    return true;
}

void CConfigDlg::OnCommand(int id)
{
    // Only the DHCP box is handled here; every other command goes to the base dialog.
    if (id == ConfigIds::UseDhcp)
        OnClickedUseDhcp();
    else
        Dialog::OnCommand(id);
}

void CConfigDlg::OnSelChange(int id)
{
    if (id == ConfigIds::Encryption)
        OnSelchangeSecurity();
}

void CConfigDlg::OnClickedUseDhcp()
{
    // Collecting first makes fields_.UseDhcp match the box just clicked before the addresses are
    // enabled or disabled.
    CollectFields();
    EnableAddresses();
}

void CConfigDlg::OnSelchangeSecurity()
{
    const int index = ComboGetCurSel(ConfigIds::Encryption);
    // A negative index means no item is selected; Refuse reports it and closes the dialog with
    // Cancel.
    if (index < 0) {
        Refuse(SelchangeTag, "Make A Selection!", "MAKE A SELECTION!");
        return;
    }
    SelectSecurity(ComboGetItemText(ConfigIds::Encryption, index));
    // CollectFields rereads every control, so the key edit follows the mode text the combo now
    // holds.
    CollectFields();
    EnableDlgItem(ConfigIds::Key, fields_.Encryption != "off");
}

// A success returns the item's index: "256" is found at 1 in the list OnInitDialog fills. Each
// failure shows an error box owned by this dialog and returns 0xFFFF.
std::uint16_t CConfigDlg::GetSecurityDescribe(const std::string& text)
{
    using ConfigIds::Encryption;
    if (ComboGetCount(Encryption) <= 0) {
        reporter_.ShowDialogError(this, DescribeTag, "Empty Security List!", "EMPTY SECURITY LIST!",
                                  Mb::Ok | Mb::IconError);
        return 0xFFFF;
    }
    const int index = ComboFindStringExact(Encryption, text);
    if (index < 0 || !ComboSetCurSel(Encryption, index)) {
        reporter_.ShowDialogError(this, DescribeTag, "Invalid Security List!",
                                  "INVALID SECURITY LIST!", Mb::Ok | Mb::IconError);
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(index);
}

std::uint16_t CConfigDlg::SelectSecurity(const std::string& text)
{
    // On failure fields_.Encryption keeps its previous value.
    if (GetSecurityDescribe(text) == 0xFFFF)
        return 0xFFFF;
    fields_.Encryption = text;
    return 0;
}

std::uint16_t CConfigDlg::AddressValidate(int control, AddressMode mode)
{
    // The control's address is read as 32 bits and judged by AddressRefused.
    return AddressRefused(GetIpAddress(control), mode);
}

void CConfigDlg::OnOK()
{
    using namespace ConfigIds;
    // The checks run in a fixed order, and the first refusal ends the dialog with Cancel, so
    // nothing after it is written or sent; the operator has to reopen the dialog to try again.
    CollectFields();

    // With DHCP on, the address controls are disabled and their contents are not checked.
    if (!fields_.UseDhcp) {
        if (AddressValidate(IpAddress, AddressMode::Host) != 0)
            return Refuse(OkTag, "Enter a valid IP Address!", "INVALID IP ADDRESS!");
        if (AddressValidate(SubnetMask, AddressMode::Mask) != 0)
            return Refuse(OkTag, "Enter a valid SubNet Mask!", "INVALID SUBNET MASK!");
        if (AddressValidate(Gateway, AddressMode::Host) != 0)
            return Refuse(OkTag, "Enter a valid GateWay!", "INVALID GATEWAY!");
    }

    const DeviceRecord& device = state_.SelectedDevice;
    if (BothIdentitiesChanged(device, fields_))
        return Refuse(OkTag, "Change Either Serial Number or MAC Address, NOT BOTH!",
                      "INVALID CHANGE!");

    // Every mode other than "off" needs a key, an empty mode included.
    if (fields_.Encryption != "off") {
        // The default key and the key check report their own refusals.
        if (fields_.Key.empty() && DefaultDeviceKey(reporter_, this, fields_.Key) != 0)
            return EndDialog(Id::Cancel);
        // The buffer holds one character more than the 64 digits and starts zeroed, because the
        // key check does not write a terminator. After a typed "ab" the key becomes "ab" followed
        // by 62 zeros, and ShowFields puts that into the edit.
        char converted[KeyDigits + 1] = {};
        if (DeviceKeyValidate(reporter_, fields_.Key.data(), fields_.Key.size(), converted,
                              KeyDigits) != 0)
            return EndDialog(Id::Cancel);
        fields_.Key = converted;
        ShowFields();
    }

    // An empty port text passes; "1999" and "65001" are refused.
    if (!CommandPortAccepted(fields_.CMDPort))
        return Refuse(OkTag, "Valid Command Port Value is 2000-65000!", "INVALID COMMAND PORT!");

    // No difference from the selected device means there is nothing to send: the dialog ends with
    // Cancel and the pending flag stays 0.
    if (AssignNewSettings(device, fields_, state_.NewSettings) == 0)
        return EndDialog(Id::Cancel);

    // The flag is set before the broadcast. Only a socket that could not be made ready ends the
    // dialog with Cancel, after which ConfigApply clears the flag again. A short send still ends
    // with OK, so the set-commands are queued. The new settings remain written in both cases.
    state_.ConfigApplyPending = 1;
    const ChangeBroadcast::Outcome outcome =
        ChangeBroadcast(reporter_, this, makeSocket_)
            .SendConfiguration(fields_, state_.SelectedDevice.Adapter);
    EndDialog(outcome == ChangeBroadcast::Outcome::SocketFailed ? Id::Cancel : Id::Ok);
}

// The limits are set again on every call, before the texts are written.
void CConfigDlg::ShowFields()
{
    using namespace ConfigIds;
    SetEditLimit(DevName, DevNameLimit);
    SetEditLimit(SerialNum, SerialNumLimit);
    SetEditLimit(MacAddr, MacAddrLimit);
    SetEditLimit(CmdPort, CmdPortLimit);
    SetEditLimit(Key, KeyLimit);
    SetDlgItemText(DevName, fields_.DevName);
    CheckDlgButton(UseDhcp, fields_.UseDhcp);
    SetDlgItemText(SerialNum, fields_.SerialNum);
    SetDlgItemText(MacAddr, fields_.MacAddr);
    SetDlgItemText(CmdPort, fields_.CMDPort);
    SetDlgItemText(Encryption, fields_.Encryption);
    SetDlgItemText(Key, fields_.Key);
}

// Reads all ten values back from the controls; the addresses arrive as the text their controls
// show.
void CConfigDlg::CollectFields()
{
    using namespace ConfigIds;
    fields_.DevName = GetDlgItemText(DevName);
    fields_.UseDhcp = IsDlgButtonChecked(UseDhcp);
    fields_.SerialNum = GetDlgItemText(SerialNum);
    fields_.MacAddr = GetDlgItemText(MacAddr);
    fields_.IPAddr = GetDlgItemText(IpAddress);
    fields_.CMDPort = GetDlgItemText(CmdPort);
    fields_.SubnetMask = GetDlgItemText(SubnetMask);
    fields_.Gateway = GetDlgItemText(Gateway);
    fields_.Encryption = GetDlgItemText(Encryption);
    fields_.Key = GetDlgItemText(Key);
}

// The three address controls can be edited only while DHCP is off.
void CConfigDlg::EnableAddresses()
{
    using namespace ConfigIds;
    for (int id : {IpAddress, SubnetMask, Gateway})
        EnableDlgItem(id, !fields_.UseDhcp);
}

void CConfigDlg::Refuse(const char* tag, const char* text, const char* caption)
{
    // Every refusal shows a box owned by this dialog and then closes the dialog with Cancel.
    reporter_.ShowDialogError(this, tag, text, caption, Mb::Ok | Mb::IconError);
    EndDialog(Id::Cancel);
}

bool CConfigDlg::EditConfiguration()
{
    // Only OK counts as accepted; any other way the dialog ends returns false.
    return DoModal() == Id::Ok;
}
