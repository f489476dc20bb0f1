// The main window: start-up, its failures, the timer tick, the message
// modes, the buttons and the reporting routines as the operator sees them.

#include "support/MainWindowFixture.h"

#include <sys/stat.h>

#include <regex>
#include <thread>

#include <QAction>
#include <QMenu>

#include "app/MainWindowTemplate.h"
#include "core/ProductInfo.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/WebAddress.h"

namespace {

using namespace MainIds;

TEST_F(MainWindowTest, StartUpSetsTitleStatusLogAndTimer)
{
    Open();
    // The expected title is the product name and version, two spaces, the build date, two spaces,
    // the build time and one trailing space.
    const std::string expected = std::string("Relvanta Utility  V1.1.3.1  ") + Product::BuildDate + "  " +
                                 Product::BuildTime + " ";
    EXPECT_EQ(dlg->GetWindowText(), expected);
    EXPECT_EQ(Text(StatusArea), "Initialized Ok!");
    EXPECT_EQ(ReadWholeFile("OVDs.Log"), "2026/12/16 10:37:56 Initialized Ok!\n");
    // The count is the log file's length in bytes: a 20-character timestamp prefix, the 15
    // characters of "Initialized Ok!" and a newline make 36.
    EXPECT_EQ(Text(LogSize), "Log:36 ");
    EXPECT_TRUE(dlg->IsTimerRunning(OVDsUtilDlg::MainTimer));
    EXPECT_EQ(dlg->LocalAddressText(), "192.168.1.20");
    // The fake host counts one startup call and one cleanup call by the time Open returns.
    EXPECT_EQ(host.startups, 1);
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_TRUE(op.MessageBoxes().empty());
}

TEST_F(MainWindowTest, StartUpLeavesConfigureMonitorAndManufacturingDisabled)
{
    Open();
    EXPECT_TRUE(dlg->IsDlgItemEnabled(Scan));
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Configure));
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Monitor));
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Manufacturing));
    // After start-up the device list is at level 1 and selects its last row.
    EXPECT_EQ(dlg->DeviceListBox().Level(), 1u);
    EXPECT_TRUE(dlg->DeviceListBox().SelectsLast());
}

TEST_F(MainWindowTest, TheDeviceListIsNamedForScreenReadersInItsOwnPlace)
{
    Open();
    QWidget* list = dlg->Window()->Control(DeviceList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->accessibleName().toStdString(), "Devices");
    const PixelRect rect = dlg->ControlRect(DeviceList);
    // The list's place and size are fixed in dialog units: (4, 25) with a size of 397 by 203.
    // Comparing through DialogUnitsToPixels keeps the check independent of the screen's scale.
    EXPECT_EQ(rect.left, dlg->DialogUnitsToPixelsX(4));
    EXPECT_EQ(rect.top, dlg->DialogUnitsToPixelsY(25));
    EXPECT_EQ(rect.width(), dlg->DialogUnitsToPixelsX(397));
    EXPECT_EQ(rect.height(), dlg->DialogUnitsToPixelsY(203));
    EXPECT_EQ(dlg->ListGetCount(DeviceList), 0);
}

TEST_F(MainWindowTest, StartUpFailuresAskTheOperatorAndStopThere)
{
    struct Case {
        const char* name;
        bool startup, hostName, addresses;
        const char* text;
        const char* caption;
    };
    // Each case fails exactly one of the three host calls. The window then shows one error box and
    // stops, so the title stays bare, the status stays empty, no timer starts and no log file is
    // created.
    const Case cases[] = {
        {"startup", false, true, true, "WSAStartup Failed!", "WSA STARTUP FAILED"},
        {"host name", true, false, true, "gethostname() Failed!", "GET HOST NAME FAILED"},
        {"addresses", true, true, false, "gethostbyname()> Failed!", "GET HOST BY NAME FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the fake host keeps an earlier case's failure from carrying into this one.
        host = FakeHost();
        host.startupOk = c.startup;
        host.nameOk = c.hostName;
        host.addressesOk = c.addresses;
        op.ClearRecords();
        Open();

        const auto boxes = op.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        // Masking with 0xF0 compares only the icon part of the box flags and ignores the other
        // bits.
        EXPECT_EQ(boxes[0].flags & 0xF0u, Mb::IconError);
        EXPECT_EQ(dlg->GetWindowText(), "Relvanta Utility");
        EXPECT_EQ(Text(StatusArea), "");
        EXPECT_FALSE(dlg->IsTimerRunning(OVDsUtilDlg::MainTimer));
        // The log file is created only by the first logged line, and start-up never reaches
        // "Initialized Ok!" here.
        EXPECT_FALSE(std::filesystem::exists("OVDs.Log"));

        // The indicator does not move without the timer.
        ProcessEventsFor(100);
        EXPECT_EQ(Text(Spinner), "/");
        // The window is destroyed and dropped so that the next case's Open builds a fresh one.
        dlg->DestroyWindow();
        dlg.reset();
    }
}

TEST(LocalAddressTest, LastAddressOutsideLoopbackWins)
{
    struct Case {
        std::vector<uint32_t> addresses;
        uint32_t chosen;
    };
    const Case cases[] = {
        {{NetworkOrder(127, 0, 0, 1), NetworkOrder(192, 168, 1, 20)}, NetworkOrder(192, 168, 1, 20)},
        {{NetworkOrder(10, 0, 0, 5), NetworkOrder(192, 168, 1, 20)}, NetworkOrder(192, 168, 1, 20)},
        {{NetworkOrder(192, 168, 1, 20), NetworkOrder(127, 0, 1, 1)}, NetworkOrder(192, 168, 1, 20)},
        {{NetworkOrder(127, 0, 0, 1)}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLocalAddress(c.addresses), c.chosen);
}

TEST_F(MainWindowTest, OnlyLoopbackAddressesGiveZeroes)
{
    host.addresses = {NetworkOrder(127, 0, 0, 1)};
    Open();
    EXPECT_EQ(dlg->LocalAddress(), 0u);
    // A zero address is shown as dotted zeroes.
    EXPECT_EQ(dlg->LocalAddressText(), "0.0.0.0");
}

TEST_F(MainWindowTest, SpinnerStepsEverySeventhTick)
{
    Open();
    // Stopping the timer lets the test drive each tick by calling OnTimer directly.
    dlg->KillTimer(OVDsUtilDlg::MainTimer);
    std::string shown;
    for (int tick = 1; tick <= 35; ++tick) {
        dlg->OnTimer(OVDsUtilDlg::MainTimer);
        // Only every seventh tick moves the spinner, so 35 ticks give five steps. The sequence
        // runs "-", "\", "|", "/" and wraps back to "-". Between steps the text stays the last
        // character shown, or "/" before the first step.
        if (tick % 7 == 0)
            shown += Text(Spinner);
        else
            EXPECT_EQ(Text(Spinner), shown.empty() ? "/" : shown.substr(shown.size() - 1));
    }
    EXPECT_EQ(shown, "-\\|/-");
    // The tick restarts the timer it stopped.
    EXPECT_TRUE(dlg->IsTimerRunning(OVDsUtilDlg::MainTimer));
}

TEST_F(MainWindowTest, OnlyTheLastIdleTickStopsTheScan)
{
    Open();
    dlg->KillTimer(OVDsUtilDlg::MainTimer);
    dlg->ScanStop = false;
    // Each main-timer tick counts ScanIdleTicks down. Starting from 2, the first tick leaves 1
    // without stopping; the second reaches 0 and sets ScanStop.
    dlg->ScanIdleTicks = 2;
    dlg->OnTimer(OVDsUtilDlg::MainTimer);
    EXPECT_FALSE(dlg->ScanStop);
    dlg->OnTimer(OVDsUtilDlg::MainTimer);
    EXPECT_TRUE(dlg->ScanStop);
    EXPECT_EQ(dlg->ScanIdleTicks, 0u);

    dlg->ScanStop = false;
    // With the count already at 0, a tick does not set ScanStop again.
    dlg->OnTimer(OVDsUtilDlg::MainTimer);
    EXPECT_FALSE(dlg->ScanStop);
    // Other timers are not the main timer's business.
    dlg->ScanIdleTicks = 1;
    // A tick from timer id 7 leaves the idle count untouched.
    dlg->OnTimer(7);
    EXPECT_EQ(dlg->ScanIdleTicks, 1u);
}

TEST_F(MainWindowTest, MessageModeDecidesWhetherTheTagIsShownAndLogged)
{
    Open();
    // In the start-up (Friendly) mode, the tag is dropped from both the status area and the log
    // line. Verbose keeps it in both.
    dlg->SetStatusText("<OVDsUtilDlg::Locate_Thread()> ", "Scan Complete!");
    EXPECT_EQ(Text(StatusArea), "Scan Complete!");

    dlg->OnCommand(MenuVerbose);
    dlg->SetStatusText("<OVDsUtilDlg::Locate_Thread()> ", "Scan Complete!");
    EXPECT_EQ(Text(StatusArea), "<OVDsUtilDlg::Locate_Thread()> Scan Complete!");
    // SetResultText writes only the result area; the status area keeps its earlier text.
    dlg->SetResultText("<Tag> ", "Result");
    EXPECT_EQ(Text(ResultArea), "<Tag> Result");
    EXPECT_EQ(Text(StatusArea), "<OVDsUtilDlg::Locate_Thread()> Scan Complete!");

    EXPECT_EQ(ReadWholeFile("OVDs.Log"),
              "2026/12/16 10:37:56 Initialized Ok!\n"
              "2026/12/16 10:37:56 Scan Complete!\n"
              "2026/12/16 10:37:56 <OVDsUtilDlg::Locate_Thread()> Scan Complete!\n"
              "2026/12/16 10:37:56 <Tag> Result\n");
}

TEST_F(MainWindowTest, LongReportIsShownWholeAndLoggedCut)
{
    Open();
    const std::string report(1500, 'z');
    dlg->SetStatusText("<T> ", report);
    EXPECT_EQ(Text(StatusArea), report);
    const std::string log = ReadWholeFile("OVDs.Log");
    // Skipping 36 bytes skips the start-up line and leaves only the report's line. That line is
    // cut to 1001 characters, while the status area shows all 1500.
    const std::string last = log.substr(36);
    EXPECT_EQ(last, "2026/12/16 10:37:56 " + std::string(1001, 'z') + "\n");
}

TEST_F(MainWindowTest, LogSizeLabelFollowsEveryLine)
{
    Open();
    dlg->SetResultText("", "abc");
    // The count is 36 from start-up plus 24 for "abc" (20-character stamp, 3 characters, newline),
    // giving 60. StLoLog("x") then adds 22 more, giving 82.
    EXPECT_EQ(Text(LogSize), "Log:60 ");
    dlg->StLoLog("x");
    EXPECT_EQ(Text(LogSize), "Log:82 ");
}

TEST_F(MainWindowTest, UnwritableLogIsReportedInTheStatusAreaOnly)
{
    Open();
    // Replace the log by a folder: the next restart cannot create it.
    std::filesystem::remove("OVDs.Log");
    const std::string big(979, 'b');
    // Each line is 1000 bytes (20-character stamp, 979 characters, newline), so the loop grows the
    // fresh log to one million bytes. The test relies on the next write restarting the file, which
    // fails because a folder now stands at that path. The failure shows only in the status area,
    // in place of the report.
    for (int i = 0; i < 1000; ++i)
        dlg->StLoLog(big);
    std::filesystem::remove("OVDs.Log");
    mkdir("OVDs.Log", 0700);
    dlg->SetStatusText("<T> ", "lost");
    EXPECT_EQ(Text(StatusArea), "Error Creating Status.Locate Log File!");
    rmdir("OVDs.Log");
    // Once the folder is gone, the next write creates a new log that holds only this line.
    dlg->SetStatusText("<T> ", "kept");
    EXPECT_EQ(ReadWholeFile("OVDs.Log"), "2026/12/16 10:37:56 kept\n");
}

TEST_F(MainWindowTest, SocketErrorShowsTheDescription)
{
    struct Case {
        int code;
        const char* description;
    };
    // A known code shows its own description. Code 0 and an unlisted code both fall back to the
    // generic text.
    const Case cases[] = {
        {10048, "Only one usage of each socket address (protocol/network address/port) is "
                "normally permitted."},
        {0, "Unknown Windows Socket Error."},
        {12345, "Unknown Windows Socket Error."},
    };
    Open();
    for (const Case& c : cases) {
        op.ClearRecords();
        dlg->ShowSocketError("<T> ", "Command UDP Socket Create() Failed! ", "CAPTION", c.code);
        EXPECT_EQ(Text(StatusArea), c.description);
        const auto boxes = op.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The box text is the given prefix followed by the description, while the status area
        // shows the description alone.
        EXPECT_EQ(boxes[0].text, std::string("Command UDP Socket Create() Failed! ") + c.description);
        EXPECT_EQ(boxes[0].caption, "CAPTION");
        EXPECT_EQ(boxes[0].flags & 0xF0u, Mb::IconError);
    }
}

TEST_F(MainWindowTest, BoxesAreNotLogged)
{
    Open();
    // AskOperator passes its flags to the box unchanged. Neither box writes to the log.
    dlg->AskOperator("<T> ", "Question", "CAPTION", Mb::IconInformation);
    dlg->ShowError("<T> ", "Failure", "ERROR");
    EXPECT_EQ(ReadWholeFile("OVDs.Log"), "2026/12/16 10:37:56 Initialized Ok!\n");
    const auto boxes = op.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].flags, Mb::IconInformation);
    EXPECT_EQ(boxes[1].flags & 0xF0u, Mb::IconError);
    EXPECT_EQ(boxes[1].text, "Failure");
}

TEST_F(MainWindowTest, ReportsFromAnotherThreadReachTheWindowWithoutWaiting)
{
    Open();
    // Reports from another thread write the log at once. The status text and the box reach the
    // window only when its thread processes events, so the worker never blocks on the window.
    std::thread worker([this] {
        dlg->SetStatusText("<T> ", "from the scan");
        dlg->AskOperator("<T> ", "scan box", "CAPTION", Mb::IconError);
    });
    worker.join();
    // The log line is written at once; the window catches up when the
    // window's thread runs its events.
    EXPECT_NE(ReadWholeFile("OVDs.Log").find("from the scan\n"), std::string::npos);
    // ProcessEventsUntil keeps running events until the condition holds or 5000 ms pass.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Text(StatusArea) == "from the scan"; }, 5000));
    ASSERT_TRUE(ProcessEventsUntil([this] { return op.MessageBoxes().size() == 1; }, 5000));
    EXPECT_EQ(op.MessageBoxes()[0].text, "scan box");
}

TEST_F(MainWindowTest, ButtonsFollowTheMessageMode)
{
    Open();
    // EnableButtons turns on Configure and Monitor. Manufacturing follows only in Verbose mode.
    dlg->EnableButtons();
    EXPECT_TRUE(dlg->IsDlgItemEnabled(Configure));
    EXPECT_TRUE(dlg->IsDlgItemEnabled(Monitor));
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Manufacturing));

    dlg->OnCommand(MenuVerbose);
    dlg->EnableButtons();
    EXPECT_TRUE(dlg->IsDlgItemEnabled(Manufacturing));

    // Friendly disables Manufacturing at once.
    dlg->OnCommand(MenuFriendly);
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Manufacturing));

    // DisableButtons turns off all four buttons, Scan included.
    dlg->DisableButtons();
    for (int id : {Scan, Configure, Monitor, Manufacturing})
        EXPECT_FALSE(dlg->IsDlgItemEnabled(id));
}

TEST_F(MainWindowTest, VerboseWithoutASelectedDoorLockLeavesManufacturingDisabled)
{
    Open();
    // Right after Open no device is selected, so switching to Verbose changes the mode without
    // enabling Manufacturing.
    dlg->OnCommand(MenuVerbose);
    EXPECT_EQ(dlg->MessageMode(), Verbose);
    EXPECT_FALSE(dlg->IsDlgItemEnabled(Manufacturing));
}

TEST_F(MainWindowTest, WebSiteMenuOpensTheMakersAddress)
{
    Open();
    std::vector<std::string> opened;
    // The observer records the address instead of opening it. Clearing it afterwards keeps later
    // tests from reporting to this vector.
    SetWebAddressObserver([&](const std::string& url) { opened.push_back(url); });
    dlg->OnCommand(MenuWebSite);
    SetWebAddressObserver({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.relvanta.example/");
    EXPECT_NE(opened[0].find(".example"), std::string::npos);
}

TEST_F(MainWindowTest, SystemMenuAboutShowsThePlainAboutBox)
{
    Open();
    std::string build, version;
    // The handler for dialog 100 reads its two text items and then closes the dialog with OK.
    op.OnModal(100, [&](Dialog& d) {
        build = d.GetDlgItemText(1097);
        version = d.GetDlgItemText(1098);
        d.Click(Id::Ok);
    });
    dlg->OnSysCommand(MainIds::SysAbout | 0x3);  // the low four bits do not count
    dlg->OnSysCommand(0xF060);                   // another system command shows nothing
    ASSERT_EQ(op.ModalDialogs().size(), 1u);
    ASSERT_EQ(op.HandlerRuns(100), 1);
    EXPECT_EQ(op.ModalDialogs()[0].result, Id::Ok);
    // The about box shows its template texts unfilled.
    EXPECT_EQ(build, "Relvanta Utility Created mmm dd yyyy");
    EXPECT_EQ(version, "Version x.x.x.x MAC:xx:xx:xx:xx:xx:xx  IP:xxx.xxx.xxx.xxx");
}

TEST_F(MainWindowTest, SystemMenuGetsTheAboutItemOnlyWhenItsTextIsSet)
{
    Open();
    QAction* about = dlg->Window()->SystemMenuAction(MainIds::SysAbout);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text().toStdString(), "&About Kestrow Util...");
    // The first window is destroyed before a second one replaces it in dlg.
    dlg->DestroyWindow();

    dlg = std::make_unique<OVDsUtilDlg>(host.Services());
    // Clearing the text before Create means no About action is added, which leaves the system menu
    // with no actions at all.
    dlg->systemMenuAboutText.clear();
    ASSERT_TRUE(dlg->Create());
    EXPECT_EQ(dlg->Window()->SystemMenuAction(MainIds::SysAbout), nullptr);
    EXPECT_TRUE(dlg->Window()->SystemMenu()->actions().isEmpty());
}

}  // namespace
