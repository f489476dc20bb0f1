#pragma once
// The main window as a subsystem sees it (its narrow actions), recording each
// action asked of it in order; CurSelDev answers with `selection`.

#include <algorithm>
#include <string>
#include <vector>

#include "core/MainWindowActions.h"

class FakeMainWindow : public MainWindowActions {
public:
    void OnButtonScan() override { events.push_back("scan"); }
    void ResetDeviceList() override { events.push_back("reset list"); }
    void DisableButtons() override { events.push_back("disable"); }
    void EnableButtons() override { events.push_back("enable"); }
    unsigned CurSelDev() override
    {
        events.push_back("select");
        return selection;
    }

    // How often the action was asked for ("scan", "reset list", ...).
    int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    unsigned selection = 0;  // 0xFFFF: no row selected
    std::vector<std::string> events;
};
