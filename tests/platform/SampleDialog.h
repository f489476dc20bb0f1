/*
 * Builds a sample dialog template with one control of each kind and a two-menu bar, and a Dialog
 * subclass that logs each handler call as a line of text. Tests construct RecordingDialog, by
 * default from EveryControl(), drive the platform, then read calls or use Count to check how often
 * a given line arrived. The id constants tie the template's controls and menu items to the numbers
 * that appear in those lines.
 */
#pragma once
// A dialog with one control of every kind, and a dialog class that writes
// down every handler call, for the tests of the dialog platform.

#include <string>
#include <vector>

#include "platform/gui/Dialog.h"

namespace sample {

// Control ids, each used by exactly one template entry below; tests match them against the numbers
// in "command" and "selchange" lines.
constexpr int kList = 1000;
constexpr int kScan = 1001;
constexpr int kStatus = 1002;
constexpr int kPrefixShown = 1003;
constexpr int kLink = 1004;
constexpr int kSpinner = 1058;
constexpr int kDhcp = 1020;
constexpr int kShortEdit = 1093;
constexpr int kKeyEdit = 1081;
constexpr int kReadOnlyEdit = 1092;
constexpr int kAddress = 1013;
constexpr int kCombo = 1082;
constexpr int kFrame = 1066;
constexpr int kDisabledLabel = 1100;

// Menu item ids, used in tpl.menu and kept apart from the control ids above.
constexpr int kMenuScan = 32774;
constexpr int kMenuExit = 32773;
constexpr int kMenuAbout = 32776;

inline DialogTemplate EveryControl()
{
    DialogTemplate tpl;
    tpl.resourceId = 900;
    tpl.caption = "Every Control";
    tpl.cx = 200;
    tpl.cy = 150;
    tpl.menu = {
        {"&File", {{kMenuScan, "&Scan"}, {0, ""}, {kMenuExit, "E&xit"}}},
        {"&Help", {{kMenuAbout, "&About"}}},
    };
    // The two -1 entries share an id, so tests cannot tell those controls apart by id; every other
    // entry uses a named constant.
    tpl.controls = {
        {kList, ControlKind::ListBox, "", 4, 4, 120, 60,
         Style::VScroll | Style::Border | Style::TabStops | Style::NotifySel},
        {kScan, ControlKind::Button, "&Scan", 134, 4, 60, 14},
        {Id::Ok, ControlKind::DefButton, "OK", 134, 20, 60, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 134, 36, 60, 14},
        {kStatus, ControlKind::Static, "Status && more", 4, 70, 120, 20, Style::Left | Style::Framed},
        {kPrefixShown, ControlKind::Static, "&Prefix", 4, 92, 60, 8, Style::NoPrefix},
        {kLink, ControlKind::Static, "link", 70, 92, 50, 8, Style::Notify},
        {kSpinner, ControlKind::Static, "/", 134, 52, 14, 14, Style::Center | Style::CenterV},
        {kDhcp, ControlKind::CheckBox, "Use DHCP", 134, 70, 60, 10},
        {kShortEdit, ControlKind::Edit, "", 4, 104, 40, 14, Style::AutoHScroll},
        {kKeyEdit, ControlKind::Edit, "", 50, 104, 60, 14, Style::Password},
        {kReadOnlyEdit, ControlKind::Edit, "fixed", 4, 120, 40, 14, Style::Center | Style::ReadOnly},
        {kAddress, ControlKind::IpAddress, "", 115, 104, 80, 14},
        {kCombo, ControlKind::ComboBox, "", 115, 120, 60, 50},
        {kFrame, ControlKind::GroupBox, "Frame", 128, 0, 70, 100},
        {-1, ControlKind::Static, "Label", 4, 136, 30, 8},
        {-1, ControlKind::Icon, "139", 160, 128, 20, 20},
        {kDisabledLabel, ControlKind::Static, "off", 50, 136, 30, 8, Style::Disabled | Style::Notify},
    };
    return tpl;
}

// Writes down every handler call as a line of text.
class RecordingDialog : public Dialog {
public:
    // The template is taken by value and moved into the base, so each dialog gets its own copy.
    explicit RecordingDialog(DialogTemplate tpl = EveryControl(), Dialog* parent = nullptr)
        : Dialog(std::move(tpl), parent)
    {
    }

    std::vector<std::string> calls;

    bool OnInitDialog() override
    {
        calls.push_back("init");
        return true;
    }
    void OnCommand(int id) override
    {
        calls.push_back("command " + std::to_string(id));
        // Records first, then lets the base class handle the command so its default handling still
        // runs; the other handlers only record.
        Dialog::OnCommand(id);
    }
    void OnSelChange(int id) override { calls.push_back("selchange " + std::to_string(id)); }
    void OnSysCommand(unsigned id) override { calls.push_back("syscommand " + std::to_string(id)); }
    void OnTimer(unsigned id) override { calls.push_back("timer " + std::to_string(id)); }
    void OnDestroy() override { calls.push_back("destroy"); }

    // Counts exact matches: with calls {"init", "command 1001", "command 1001"}, Count("command
    // 1001") is 2 and Count("command") is 0.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
};

}  // namespace sample
