/*
 * Describes the main window as data: its caption, size and icon, the three menus, and every
 * control with its id, kind, text, position and style. The window class builds itself from this,
 * and OnInitDialog then sets the list's tab stops and the initial button states.
 */
#include "app/MainWindowTemplate.h"

#include "core/ProductInfo.h"

DialogTemplate MainWindowTemplate()
{
    using namespace MainIds;
    DialogTemplate t;
    t.resourceId = 102;
    t.caption = "Relvanta Utility";
    t.cx = 484;
    t.cy = 330;
    t.iconResource = Icon;
    // An entry with id 0 and empty text sits between item groups; the web-site item shows the bare
    // domain as its label.
    t.menu = {
        {"&File", {{MenuScan, "&Scan"}, {0, ""}, {MenuExit, "E&xit"}}},
        {"&Message", {{MenuFriendly, "Friendly"}, {MenuVerbose, "Verbose"}}},
        {"&Help", {{MenuWebSite, Product::WebDomain}, {0, ""}, {MenuAbout, "&About"}}},
    };
    // The list's tab stops, set in OnInitDialog, line up with the column headings placed along the
    // top.
    t.controls = {
        {DeviceList, ControlKind::ListBox, "Devices", 4, 25, 397, 203,
         Style::VScroll | Style::Border | Style::TabStops | Style::NotifySel},
        {Scan, ControlKind::Button, "Scan", 410, 87, 65, 14},
        {StatusArea, ControlKind::Static, "", 4, 234, 472, 60, Style::Left | Style::Framed},
        {Configure, ControlKind::Button, "Configure", 410, 36, 65, 14, Style::Disabled},
        {Monitor, ControlKind::Button, "Monitor", 410, 53, 65, 14, Style::Disabled},
        {Manufacturing, ControlKind::Button, "Manufacturing", 410, 70, 65, 14, Style::Disabled},
        {ResultArea, ControlKind::Static, "", 4, 298, 472, 25, Style::Left | Style::Framed},
        {Spinner, ControlKind::Static, "/", 453, 8, 14, 14, Style::Center | Style::CenterV},
        {LogSize, ControlKind::Static, "Log:", 399, 10, 52, 8},
        {-1, ControlKind::Static, "Product Type", 5, 10, 44, 8},
        {-1, ControlKind::Static, "IP Address", 69, 10, 35, 8},
        {-1, ControlKind::Static, "MAC Address", 148, 10, 44, 8},
        {-1, ControlKind::Static, "Serial Number", 223, 10, 45, 8},
        {-1, ControlKind::Static, "Device Name", 276, 10, 44, 8},
        {-1, ControlKind::Static, "Firmware", 345, 10, 29, 8},
        {-1, ControlKind::GroupBox, "", 4, 0, 476, 26},
        {-1, ControlKind::GroupBox, "", 405, 26, 75, 81},
    };
    return t;
}
