#pragma once
// A main window made for a test: in its own working directory, with the
// scripted operator, a fixed clock and a host that resolves to a chosen list
// of addresses (its network adapters are the system's, the lab's in a lab
// test).  The window is created (not run modally); tests call its handlers
// and timer directly.

#include <gtest/gtest.h>

#include <memory>

#include "app/OVDsUtilDlg.h"
#include "platform/NetworkAdapters.h"
#include "platform/System.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"

inline LocalTime TestClock()
{
    LocalTime t;
    t.year = 2026; t.month = 12; t.day = 16;
    t.hour = 10; t.minute = 37; t.second = 56; t.weekday = 3;
    return t;
}

inline uint32_t NetworkOrder(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

struct FakeHost {
    bool startupOk = true;
    bool nameOk = true;
    bool addressesOk = true;
    std::vector<uint32_t> addresses{NetworkOrder(192, 168, 1, 20)};
    int startups = 0;
    int cleanups = 0;

    HostServices Services()
    {
        return {[this] { ++startups; return startupOk; },
                [this] { ++cleanups; },
                [this](std::string& name) { name = "bench"; return nameOk; },
                [this](const std::string&, std::vector<uint32_t>& out) {
                    out = addresses;
                    return addressesOk;
                },
                SystemAdapterAddresses};
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { SetLocalTimeSource(TestClock); }
    void TearDown() override
    {
        if (dlg)
            dlg->DestroyWindow();
        dlg.reset();
        ProcessPendingEvents();
        SetLocalTimeSource({});
    }

    // onlyAdapter: as --interface gives it.
    OVDsUtilDlg& Open(const std::string& onlyAdapter = "")
    {
        dlg = std::make_unique<OVDsUtilDlg>(host.Services(), onlyAdapter);
        EXPECT_TRUE(dlg->Create());
        return *dlg;
    }

    std::string Text(int id) { return dlg->GetDlgItemText(id); }

    TempWorkDir dir;
    ScriptedOperator op;
    FakeHost host;
    std::unique_ptr<OVDsUtilDlg> dlg;
};
