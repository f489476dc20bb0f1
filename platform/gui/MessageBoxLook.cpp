// The icon and buttons of a message box's flags, with the platform's values.

#include "platform/gui/MessageBoxLook.h"

namespace {

constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kDefaultButtonMask = 0xF00;

std::vector<BoxButton> ButtonsOf(unsigned flags)
{
    switch (flags & kButtonMask) {
    case 1: return {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    case 2: return {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}};
    case 3: return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    case 4: return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    case 5: return {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
    default: return {{QMessageBox::Ok, IdOk}};
    }
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & kIconMask) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

std::vector<BoxButton> SetUpMessageBox(QMessageBox& box, unsigned flags)
{
    box.setIcon(IconOf(flags));
    const std::vector<BoxButton> buttons = ButtonsOf(flags);
    for (const BoxButton& entry : buttons)
        box.addButton(entry.button);
    const unsigned defaultIndex = (flags & kDefaultButtonMask) >> 8;
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
    // Escape and the close box answer Cancel where there is one, and OK on
    // a box that has nothing but OK.
    for (const BoxButton& entry : buttons)
        if (entry.result == IdCancel || buttons.size() == 1)
            box.setEscapeButton(entry.button);
    return buttons;
}
