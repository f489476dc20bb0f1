#pragma once
// The main window's layout (dialog 102 with menu 144) as data, and the ids
// of its controls and commands.

#include "platform/gui/DialogTemplate.h"

namespace MainIds {
constexpr int DeviceList = 1000;
constexpr int Scan = 1001;
constexpr int StatusArea = 1002;
constexpr int Configure = 1003;
constexpr int Monitor = 1005;
constexpr int ResultArea = 1006;
constexpr int Manufacturing = 1057;
constexpr int Spinner = 1058;
constexpr int LogSize = 1063;

constexpr int MenuExit = 32773;
constexpr int MenuScan = 32774;
constexpr int MenuWebSite = 32775;
constexpr int MenuAbout = 32776;
constexpr int MenuVerbose = 32779;
constexpr int MenuFriendly = 32780;

constexpr unsigned SysAbout = 16;  // the About item of the system menu
constexpr int Icon = 139;
}  // namespace MainIds

DialogTemplate MainWindowTemplate();
