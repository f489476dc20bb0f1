#pragma once
// A dialog described as data, the way a resource file describes it: caption,
// size and font, and a list of controls with their ids, kinds, texts,
// positions and sizes in dialog units, and styles.

#include <string>
#include <vector>

enum class ControlKind {
    Static,       // static text
    Button,       // push button
    DefButton,    // default push button
    CheckBox,     // auto check box
    Edit,         // edit field
    ListBox,      // list box; text is its accessible name, as it shows none
    ComboBox,     // drop-down combo box with an editable text part
    GroupBox,     // group box (frame with an optional title)
    Icon,         // static icon; text holds the icon resource number
    IpAddress,    // IPv4 address field: four octets, dotted text, 32-bit value
};

// Style bits; each applies to the kinds named beside it.
namespace Style {
constexpr unsigned None = 0;
constexpr unsigned Left = 1u << 0;         // static, edit: left aligned (default)
constexpr unsigned Center = 1u << 1;       // static, edit: centred horizontally
constexpr unsigned Right = 1u << 2;        // static, edit: right aligned
constexpr unsigned CenterV = 1u << 3;      // static: centred vertically too
constexpr unsigned Framed = 1u << 4;       // static: sunken frame
constexpr unsigned NoPrefix = 1u << 5;     // static: '&' is shown as it stands
constexpr unsigned Notify = 1u << 6;       // static: reports clicks (OnCommand)
constexpr unsigned ReadOnly = 1u << 7;     // edit
constexpr unsigned Password = 1u << 8;     // edit: characters shown masked
constexpr unsigned AutoHScroll = 1u << 9;  // edit: scrolls horizontally
constexpr unsigned VScroll = 1u << 10;     // list box: vertical scroll bar
constexpr unsigned Border = 1u << 11;      // list box: border
constexpr unsigned TabStops = 1u << 12;    // list box: expands tabs in rows
constexpr unsigned NotifySel = 1u << 13;   // list box, combo: reports selection changes
constexpr unsigned Disabled = 1u << 14;    // any: starts disabled
}  // namespace Style

struct ControlTemplate {
    int id = -1;  // -1 for controls the program never addresses
    ControlKind kind = ControlKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = Style::None;
};

struct MenuItemTemplate {
    int id = 0;           // command id; 0 for a separator
    std::string text;     // '&' marks the mnemonic
};

struct MenuPopupTemplate {
    std::string text;
    std::vector<MenuItemTemplate> items;
};

struct DialogTemplate {
    int resourceId = 0;
    std::string caption;
    int cx = 0, cy = 0;                 // dialog units
    std::string fontName = "MS Sans Serif";
    int pointSize = 8;
    bool systemMenu = true;             // caption with system menu and close box
    bool centered = true;               // centred on the screen
    int iconResource = 0;               // window icon, 0 for none
    std::vector<MenuPopupTemplate> menu;  // main menu; empty for none
    std::vector<ControlTemplate> controls;
};
