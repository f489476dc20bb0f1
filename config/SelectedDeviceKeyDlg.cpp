// The key prompt dialog.

#include "config/SelectedDeviceKeyDlg.h"

// The layout holds one label, the masked key edit, and the OK and Cancel buttons.
DialogTemplate SelectedDeviceKeyTemplate()
{
    DialogTemplate t;
    t.resourceId = KeyPromptIds::Resource;
    t.caption = "Selected Device Encryption Key";
    t.cx = 246;
    t.cy = 50;
    t.controls = {
        {-1, ControlKind::Static, "Enter Key: ", 8, 11, 38, 8},
        {KeyPromptIds::Key, ControlKind::Edit, "", 48, 9, 190, 12,
         Style::Password | Style::AutoHScroll},
        {Id::Ok, ControlKind::DefButton, "OK", 134, 29, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 188, 29, 50, 14},
    };
    return t;
}

CSelectedDeviceKey::CSelectedDeviceKey() : Dialog(SelectedDeviceKeyTemplate()) {}

bool CSelectedDeviceKey::OnInitDialog()
{
    // Shows the text EnterKey put into Key, limited to 64 characters.
    SetEditLimit(KeyPromptIds::Key, KeyLimit);
    SetDlgItemText(KeyPromptIds::Key, Key);
    return true;
}

void CSelectedDeviceKey::OnOK()
{
    // The text is taken exactly as typed; it is neither converted nor checked here.
    Key = GetDlgItemText(KeyPromptIds::Key);
    EndDialog(Id::Ok);
}

std::optional<std::string> CSelectedDeviceKey::EnterKey(const std::string& shown)
{
    // Key is set before DoModal so that OnInitDialog can show it; after Cancel nothing is returned
    // and Key still holds the shown text.
    Key = shown;
    if (DoModal() != Id::Ok)
        return std::nullopt;
    return Key;
}
