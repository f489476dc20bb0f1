#pragma once
// A dialog template's controls as rows of id, kind, text, position, size and
// style, to hold a template against a table written out in a test.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/gui/DialogTemplate.h"

struct TemplateRow {
    int id;
    ControlKind kind;
    std::string text;
    int x, y, cx, cy;
    unsigned style = Style::None;

    bool operator==(const TemplateRow&) const = default;
};

inline const char* KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Static: return "static";
    case ControlKind::Button: return "button";
    case ControlKind::DefButton: return "default button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::Edit: return "edit";
    case ControlKind::ListBox: return "list box";
    case ControlKind::ComboBox: return "combo box";
    case ControlKind::GroupBox: return "group box";
    case ControlKind::Icon: return "icon";
    case ControlKind::IpAddress: return "ip address";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, const TemplateRow& row)
{
    return out << "{" << row.id << ", " << KindName(row.kind) << ", \"" << row.text << "\", "
               << row.x << "," << row.y << " " << row.cx << "x" << row.cy << ", style 0x"
               << std::hex << row.style << std::dec << "}";
}

inline TemplateRow RowOf(const ControlTemplate& c)
{
    return {c.id, c.kind, c.text, c.x, c.y, c.cx, c.cy, c.style};
}

// Every control of the template, in order, against the table.
inline void ExpectControls(const std::vector<ControlTemplate>& controls,
                           const std::vector<TemplateRow>& table)
{
    ASSERT_EQ(controls.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(RowOf(controls[i]), table[i]) << "control " << i;
}
