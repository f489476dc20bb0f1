// The monitor dialog driven tick by tick: its layout, the automatic
// all-status request, the replies it shows and the panel it fills, the
// reply time-out that closes it, every button with its command kind and
// text, the parameter buttons with their dialogs, the clock snapshot, the
// ReBoot broadcast and its failures, the firmware phases it keeps for the
// firmware load, and the main window's Monitor button.

#include <QLineEdit>

#include <cstdio>
#include <algorithm>
#include <functional>

#include "command/CommandKinds.h"
#include "command/CommandReplies.h"
#include "command/CommandSet.h"
#include "command/ParameterDialogs.h"
#include "config/KeyPrompt.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "discovery/Packets.h"
#include "monitor/MonitorButton.h"
#include "support/CommandFakes.h"
#include "support/MonitorFixture.h"
#include "support/TemplateRows.h"
#include "platform/gui/DialogWindow.h"
#include "platform/System.h"

namespace {

using namespace MonitorIds;
using Kind = ReportCall::Kind;

// Checks the template header and the nineteen read-only panel edits. Their ids run from 1094 to
// 1112, but the template puts 1112 before 1111, so field 18 is the date and field 19 the energize
// time.
TEST(MonitorLayout, CaptionSizeAndPanelOrderFollowTheTable)
{
    const DialogTemplate t = MonitorTemplate();
    EXPECT_EQ(t.resourceId, 136);
    EXPECT_EQ(t.caption, "Davu Dedidu Voviz ");
    EXPECT_EQ(t.cx, 353);
    EXPECT_EQ(t.cy, 316);
    EXPECT_EQ(t.fontName, "MS Sans Serif");

    // Panel ids are collected in template order, so swapping any two edits fails the comparison
    // below.
    std::vector<int> panel;
    for (const ControlTemplate& c : t.controls)
        if (c.id >= 1094 && c.id <= 1112) {
            panel.push_back(c.id);
            EXPECT_EQ(c.cx, 60);
            EXPECT_EQ(c.cy, 12);
            EXPECT_TRUE(c.style & Style::ReadOnly);
        }
    std::vector<int> expected;
    for (int id = 1094; id <= 1110; ++id)
        expected.push_back(id);
    expected.push_back(1112);  // the date, field 18
    expected.push_back(1111);  // the energize time, field 19
    EXPECT_EQ(panel, expected);
    EXPECT_EQ(t.controls.back().id, StatusArea);
}

// Dialog 136 against its table, with literal ids: a button with another's
// id would send that other command to the door.
TEST(MonitorLayout, EveryControlHoldsItsIdKindTextPlaceAndStyle)
{
    const DialogTemplate t = MonitorTemplate();
    EXPECT_TRUE(t.systemMenu);
    EXPECT_EQ(t.pointSize, 8);
    // Rows in template order: id, kind, text, x, y, cx, cy and style, with -1 marking a control no
    // code addresses. A doubled ampersand shows as a single one on screen.
    const std::vector<TemplateRow> commands = {
        {1092, ControlKind::Edit, "", 17, 11, 70, 14, Style::ReadOnly | Style::Center},
        {1045, ControlKind::Button, "Firmware Load", 101, 11, 70, 14},
        {1046, ControlKind::Button, "ReBoot", 185, 11, 70, 14},
        {-1, ControlKind::GroupBox, "  Commands  ", 7, 31, 340, 101},
        {-1, ControlKind::GroupBox, "  Relay  ", 12, 43, 80, 84},
        {1019, ControlKind::Button, "Energize Relay", 17, 53, 70, 14},
        {1084, ControlKind::Button, "Energize Time", 17, 71, 70, 14},
        {1088, ControlKind::Button, "Set Open Door", 17, 90, 70, 14},
        {1089, ControlKind::Button, "Set Close Door", 17, 109, 70, 14},
        {-1, ControlKind::GroupBox, "  Status  ", 96, 43, 81, 66},
        {1016, ControlKind::Button, "Get Status", 101, 53, 70, 14},
        {1091, ControlKind::Button, "Event Off", 101, 71, 70, 14},
        {1090, ControlKind::Button, "Event On", 101, 89, 70, 14},
        {-1, ControlKind::GroupBox, "  Date && Time  ", 180, 43, 80, 66},
        {1020, ControlKind::Button, "Set Date && Time", 185, 53, 70, 14},
        {1011, ControlKind::Button, "DST Off", 185, 71, 70, 14},
        {1085, ControlKind::Button, "DST On", 185, 89, 70, 14},
        {-1, ControlKind::GroupBox, "  Log  ", 263, 43, 80, 48},
        {1017, ControlKind::Button, "Get Log", 268, 53, 70, 14},
        {1018, ControlKind::Button, "Clear Log", 268, 71, 70, 14},
        {-1, ControlKind::GroupBox, "  Status  ", 7, 132, 339, 136},
    };
    const TemplateRow statusArea = {1002, ControlKind::Static, "Status:", 7, 269, 339, 40};

    // One panel field: its label text, the edit's id and place, and the x of its label column.
    struct PanelRow {
        const char* label;
        int id;
        int x, y;      // the edit's place
        int labelX;    // the column of labels
    };
    const std::vector<PanelRow> panel = {
        {"Name: ", 1094, 38, 144, 11},          {"Door: ", 1095, 38, 159, 11},
        {"Nonce: ", 1096, 38, 174, 11},         {"Relay: ", 1097, 38, 189, 11},
        {"LED: ", 1098, 38, 203, 11},           {"Button: ", 1099, 38, 218, 11},
        {"DST: ", 1100, 156, 144, 105},         {"DST Start: ", 1101, 156, 158, 105},
        {"DST End: ", 1102, 156, 173, 105},     {"Encryption: ", 1103, 156, 189, 105},
        {"Command Port: ", 1104, 156, 203, 105}, {"Send Event: ", 1105, 156, 218, 105},
        {"Event IP: ", 1106, 156, 233, 105},    {"Event Port: ", 1107, 156, 248, 105},
        {"Intrusion Alarm: ", 1108, 279, 144, 228}, {"JP4, 6, 9, 10: ", 1109, 279, 158, 228},
        {"Time: ", 1110, 279, 173, 228},        {"Date: ", 1112, 279, 189, 228},
        {"Energize Time: ", 1111, 279, 203, 228},
    };

    // 21 command rows, a label and an edit for each of the 19 fields, and the status area make 21
    // + 38 + 1 = 60 controls.
    ASSERT_EQ(t.controls.size(), commands.size() + 2 * panel.size() + 1);
    ExpectControls({t.controls.begin(), t.controls.begin() + commands.size()}, commands);
    EXPECT_EQ(RowOf(t.controls.back()), statusArea);

    // Each panel edit with the label on its row, in field order.
    for (std::size_t n = 0; n < panel.size(); ++n) {
        const PanelRow& row = panel[n];
        SCOPED_TRACE(row.label);
        // After the command rows, labels and edits alternate with the label first. Field n has its
        // label at 21 + 2n and its edit at 22 + 2n, so the first field takes indexes 21 and 22.
        const ControlTemplate& label = t.controls[commands.size() + 2 * n];
        const ControlTemplate& edit = t.controls[commands.size() + 2 * n + 1];
        EXPECT_EQ(edit.id, row.id);
        EXPECT_EQ(edit.kind, ControlKind::Edit);
        EXPECT_EQ(edit.text, "");
        EXPECT_EQ(edit.x, row.x);
        EXPECT_EQ(edit.y, row.y);
        EXPECT_EQ(edit.cx, 60);
        EXPECT_EQ(edit.cy, 12);
        EXPECT_TRUE(edit.style & Style::ReadOnly);
        // Read-only is the only style an edit may carry from this set.
        EXPECT_FALSE(edit.style & (Style::Center | Style::Right | Style::Password | Style::Disabled));

        EXPECT_EQ(label.id, -1);
        EXPECT_EQ(label.kind, ControlKind::Static);
        EXPECT_EQ(label.text, row.label);
        EXPECT_EQ(label.x, row.labelX);
        EXPECT_EQ(label.cy, 8);
        EXPECT_GE(label.y, edit.y) << "the label stands on its edit's row";
        EXPECT_LE(label.y + label.cy, edit.y + edit.cy) << "the label stands on its edit's row";
        EXPECT_LE(label.x + label.cx, edit.x) << "the label ends before its edit";
    }
}

using MonitorDialogTest = MonitorFixture;

// Opening shows Ready and the device name at once. The request is queued on the tenth tick, not
// the ninth, and the panel stays empty until a reply fills it.
TEST_F(MonitorDialogTest, TenTicksAfterOpeningTheAllStatusRequestGoesOutByItself)
{
    Open();
    EXPECT_EQ(Status(), "Ready!");
    EXPECT_EQ(monitor_.GetDlgItemText(DeviceName), "Lobby");
    Tick(9);
    EXPECT_TRUE(Queued().empty());
    Tick();
    EXPECT_EQ(Queued(), std::vector<int>{CommandKind::GetAllStatus});
    EXPECT_EQ(Status(), "All Status Request!");
    EXPECT_EQ(monitor_.WaitState, CMonitorDlg::AwaitingReply);
    for (int n = 1; n <= 19; ++n)
        EXPECT_EQ(monitor_.GetDlgItemText(PanelEdit(n)), "") << n;
}

// A status response is shown but does not end the wait. Only the command response ends it, and its
// nineteen fields fill the edits in order.
TEST_F(MonitorDialogTest, TheAllStatusReplyFillsThePanelAndALaterOneChangesNothing)
{
    OpenPastStartup();
    FileReply(Replies().StatusResponse, "Lobby|open|0a1b2c|");
    Tick();
    EXPECT_EQ(Status(), "Status Response From:198.18.1.1:59999=Lobby|open|0a1b2c|");
    EXPECT_EQ(monitor_.WaitState, CMonitorDlg::AwaitingReply);

    FileReply(Replies().CommandResponse, AllStatusReply());
    Tick();
    EXPECT_EQ(Status(), "Command Response From:198.18.1.1:59999=" + AllStatusReply());
    EXPECT_EQ(monitor_.WaitState, CMonitorDlg::NoWait);
    const std::vector<std::string> fields = {
        "Lobby", "open", "0a1b2c", "inactive", "off", "inactive", "on", "M3.2.0/02:00:00",
        "M11.1.0/02:00:00", "off", "59999", "on", "198.18.0.1", "4000", "no", "0000",
        "09:07:03", "03/05/2015", "7"};
    for (int n = 1; n <= 19; ++n)
        EXPECT_EQ(monitor_.GetDlgItemText(PanelEdit(n)), fields[n - 1]) << n;
    EXPECT_EQ(monitor_.GetDlgItemText(1112), "03/05/2015");
    EXPECT_EQ(monitor_.GetDlgItemText(1111), "7");

    // An unrequested second reply is neither shown nor split.
    FileReply(Replies().CommandResponse, AllStatusReply("10.0.0.9", "9"));
    // With no wait pending, three ticks leave the panel and the status as the first reply set
    // them.
    Tick(3);
    EXPECT_EQ(monitor_.GetDlgItemText(PanelEdit(13)), "198.18.0.1");
    EXPECT_EQ(Status(), "Command Response From:198.18.1.1:59999=" + AllStatusReply());

    // Field 19 is what the Energize Time dialog offers next.
    std::string offered;
    // OnModal runs the lambda inside the Energize Time dialog, so it reads the value the dialog
    // was given.
    op_.OnModal(ParameterIds::EnergizeTimeResource, [&](Dialog& d) {
        offered = d.GetDlgItemText(ParameterIds::EnergizeTime);
    });
    monitor_.Click(EnergizeTime);
    ASSERT_EQ(op_.HandlerRuns(ParameterIds::EnergizeTimeResource), 1);
    EXPECT_EQ(offered, "7");
}

// OpenPastStartup leaves the all-status request waiting. 50 + 149 = 199 ticks keep the dialog
// open, and the two hundredth reports the timeout in a box and ends the dialog with Ok.
TEST_F(MonitorDialogTest, NoReplyWithinTwoHundredTicksTimesOutAndCloses)
{
    OpenPastStartup();
    Tick(50);
    FileReply(Replies().StatusResponse, "Lobby|open|0a1b2c|");  // shown, not an answer
    Tick(149);
    EXPECT_FALSE(monitor_.HasEnded());
    EXPECT_TRUE(op_.MessageBoxes().empty());
    Tick();
    EXPECT_EQ(Status(), "Timeout Waiting Command Response!");
    EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError),
              std::vector<ReportCall>{ReportCall::DialogError(
                  &monitor_, "<CMonitorDlg::OnTimer()> ", "Timeout Waiting Command Response!",
                  "COMMAND RESPONSE TIMEOUT!", Mb::IconError)});
    EXPECT_TRUE(monitor_.HasEnded());
    EXPECT_EQ(monitor_.Result(), Id::Ok);
}

// The reply filed after 199 ticks is taken on the two hundredth before the count runs out, so the
// wait clears to zero and no timeout box appears.
TEST_F(MonitorDialogTest, AReplyTakenOnTheLastTickStillCounts)
{
    OpenPastStartup();
    Tick(199);
    FileReply(Replies().CommandResponse, AllStatusReply());
    Tick();
    EXPECT_EQ(monitor_.WaitTicks, 0);
    EXPECT_FALSE(monitor_.HasEnded());
    EXPECT_EQ(reporter_.Count(Kind::ShowDialogError), 0u);
}

TEST_F(MonitorDialogTest, InVerboseModeReportsCarryTheirTagsAndEveryReportIsLogged)
{
    // In verbose mode each status text starts with the tag of the method reporting it, and both
    // the opening and the request are logged.
    mode_ = Verbose;
    OpenPastStartup();
    EXPECT_EQ(Status(), "<CMonitorDlg::DoButtonStatus()> All Status Request!");
    EXPECT_EQ(reporter_.Texts(Kind::StLoLog),
              (std::vector<std::string>{"<CMonitorDlg::OnInitDialog()> Ready!",
                                        "<CMonitorDlg::DoButtonStatus()> All Status Request!"}));
}

// One plain button: its control id, the command kind it must queue and the status text it shows.
struct ButtonCase {
    int id;
    int kind;
    const char* text;
};

TEST_F(MonitorDialogTest, EachPlainButtonQueuesItsKindWithItsText)
{
    // These buttons queue their command at once, with no parameter dialog.
    const std::vector<ButtonCase> cases = {
        {GetStatus, CommandKind::GetAllStatus, "All Status Request!"},
        {EnergizeRelay, CommandKind::Energize, "Energize Relay!"},
        {OpenDoor, CommandKind::OpenDoor, "Open Door!"},
        {CloseDoor, CommandKind::CloseDoor, "Close Door!"},
        {EventOff, CommandKind::EventReportingOff, "Event Off!"},
        {SetDateTime, CommandKind::SetDateTime, "Date & Time!"},
        {DstOff, CommandKind::DaylightSavingOff, "DST Off!"},
        {ClearLog, CommandKind::WipeLog, "Clear Log!"},
    };
    OpenPastStartup();
    for (const ButtonCase& c : cases) {
        // Each case starts from an empty queue with a reply already in the command-response slot.
        // The checks show that the press empties that slot, so a stale reply cannot answer the new
        // command, and arms a 200-tick wait.
        channel_.ClearCommands();
        FileReply(Replies().CommandResponse, "earlier");
        monitor_.Click(c.id);
        EXPECT_EQ(Queued(), std::vector<int>{c.kind}) << c.text;
        EXPECT_EQ(Status(), c.text);
        EXPECT_EQ(monitor_.PendingKind, c.kind);
        EXPECT_EQ(monitor_.WaitTicks, 200);
        EXPECT_FALSE(Replies().CommandResponse.HasReply()) << "the slot is emptied";
    }
    EXPECT_TRUE(op_.MessageBoxes().empty());
}

TEST_F(MonitorDialogTest, CancelInAParameterDialogQueuesNothingAndReportsNothing)
{
    OpenPastStartup();
    channel_.ClearCommands();
    const std::string before = Status();
    const std::size_t reports = reporter_.Count();
    for (int id : {EnergizeTime, EventOn, DstOn})
        monitor_.Click(id);  // the operator ends each dialog with Cancel
    EXPECT_EQ(op_.ModalDialogs().size(), 3u);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Status(), before);
    EXPECT_EQ(reporter_.Count(), reports);
}

TEST_F(MonitorDialogTest, ConfirmedParametersReachTheMainStateBeforeTheCommand)
{
    OpenPastStartup();
    FileReply(Replies().CommandResponse, AllStatusReply("198.18.0.77"));
    Tick();
    channel_.ClearCommands();

    // Typing 12 and pressing Ok stores the value in the main state's parameters before the
    // command's status is shown.
    op_.OnModal(ParameterIds::EnergizeTimeResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::EnergizeTime, "12");
        d.Click(Id::Ok);
    });
    monitor_.Click(EnergizeTime);
    EXPECT_EQ(state_.Parameters.EnergizeTime, "12");
    EXPECT_EQ(Status(), "Energize Time!");

    // The panel's event address is offered while none was confirmed.
    std::string offered;
    op_.OnModal(ParameterIds::EventIpPortResource, [&](Dialog& d) {
        offered = d.GetDlgItemText(ParameterIds::EventIP) + ":"
                  + d.GetDlgItemText(ParameterIds::EventPort);
        d.SetDlgItemText(ParameterIds::EventIP, "198.18.0.5");
        d.Click(Id::Ok);
    });
    monitor_.Click(EventOn);
    EXPECT_EQ(offered, "198.18.0.77:4000");
    EXPECT_EQ(state_.Parameters.EventIP, "198.18.0.5");
    EXPECT_EQ(state_.Parameters.EventPort, "4000");
    monitor_.Click(EventOn);
    EXPECT_EQ(offered, "198.18.0.5:4000") << "a confirmed address is kept";

    // The begin date 3/8/2015 fails the dialog's check, which reports in a box and leaves the main
    // state untouched. The monitor's own Dst copy keeps the text as the check rewrote it.
    op_.OnModal(ParameterIds::DaylightSavingsResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::DstBeginDate, "3/8/2015");
        d.SetDlgItemText(ParameterIds::DstBeginTime, "020000");
        d.SetDlgItemText(ParameterIds::DstEndDate, "11012015");
        d.SetDlgItemText(ParameterIds::DstEndTime, "2:00:00");
        d.Click(Id::Ok);
    });
    monitor_.Click(DstOn);
    EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError).back().text, "Invalid Begin Date!");
    EXPECT_EQ(state_.Parameters.DstBeginDate, "") << "a failed check queues nothing";
    EXPECT_EQ(monitor_.Dst.DstBeginDate, "00/38/2015");

    // Only the begin date is retyped; the other three fields come back from the kept copy.
    // Confirming shows them normalized: 020000 and 2:00:00 both become 02:00:00, and 11012015
    // becomes 11/01/2015.
    op_.OnModal(ParameterIds::DaylightSavingsResource, [](Dialog& d) {
        d.SetDlgItemText(ParameterIds::DstBeginDate, "03/08/2015");
        d.Click(Id::Ok);
    });
    monitor_.Click(DstOn);
    EXPECT_EQ(state_.Parameters.DstBeginDate, "03/08/2015");
    EXPECT_EQ(state_.Parameters.DstBeginTime, "02:00:00");
    EXPECT_EQ(state_.Parameters.DstEndDate, "11/01/2015");
    EXPECT_EQ(state_.Parameters.DstEndTime, "02:00:00");
    // Four commands in press order: EventOn queued twice and the failed DST attempt added none.
    EXPECT_EQ(Queued(), (std::vector<int>{CommandKind::EnergizeTime, CommandKind::EventReportingOn,
                                          CommandKind::EventReportingOn,
                                          CommandKind::DaylightSavingOn}));
}

TEST_F(MonitorDialogTest, SetDateAndTimeKeepsTheClockOfThePress)
{
    // The clock as it reads at the press: 2015-03-05 09:07:03.
    LocalTime pressed;
    pressed.year = 2015; pressed.month = 3; pressed.day = 5;
    pressed.hour = 9; pressed.minute = 7; pressed.second = 3; pressed.weekday = 4;
    SetLocalTimeSource([pressed] { return pressed; });
    OpenPastStartup();
    monitor_.Click(SetDateTime);

    // The clock moves on before the sequencer sends the command.
    LocalTime later;
    later.year = 2016; later.month = 12; later.day = 31;
    later.hour = 23; later.minute = 59; later.second = 58; later.weekday = 6;
    SetLocalTimeSource([later] { return later; });
    EXPECT_EQ(state_.ClockSnapshot.year, 2015);
    EXPECT_EQ(state_.ClockSnapshot.month, 3);
    EXPECT_EQ(state_.ClockSnapshot.day, 5);
    EXPECT_EQ(state_.ClockSnapshot.hour, 9);
    EXPECT_EQ(state_.ClockSnapshot.second, 3);

    // A CommandSet builds the command later from the main state, with a fixed nonce and a
    // recording sender, so its text shows which clock it used.
    RecordingSender sender;
    NonceText nonce;
    std::snprintf(nonce.Text, sizeof nonce.Text, "0a1b2c");
    CommandSet commands(state_, nonce, sender, [] { return 0u; });
    ASSERT_TRUE(commands.SendForKind(CommandKind::SetDateTime));
    // Puts the default clock source back for later tests.
    SetLocalTimeSource({});
    ASSERT_EQ(sender.sent.size(), 1u);
    // 09:07:03 and 03052015 come from the snapshot taken at the press, month before day, not from
    // the later 2016 clock.
    EXPECT_EQ(sender.sent[0].text, "Lobby|0a1b2c|timeset|09:07:03|03052015\n");
}

TEST_F(MonitorDialogTest, RebootBroadcastsOnePacketAndCloses)
{
    // Adapter 4 is chosen so the send step shows which adapter was used.
    state_.SelectedDevice.Adapter = 4;
    OpenPastStartup();
    monitor_.Click(ReBoot);
    EXPECT_EQ(reboots_.packets, std::vector<std::string>{BuildReBoot(state_.SelectedDevice)});
    // Out of the device's own adapter alone.
    EXPECT_EQ(reboots_.steps,
              (std::vector<std::string>{"open", "broadcast on", "timeout 1000",
                                        "send to 255.255.255.255:10004 via adapter 4", "close"}));
    EXPECT_EQ(reporter_.Texts(Kind::StLoLog).back(), "ReBoot Command Successful!");
    EXPECT_TRUE(monitor_.HasEnded());
    EXPECT_EQ(monitor_.Result(), Id::Ok);
}

TEST_F(MonitorDialogTest, EachRebootSocketFailureIsBoxedAndTheMonitorStillCloses)
{
    // One failure point, the box text it gives, and whether the socket reaches its close step.
    struct FailureCase {
        BroadcastLog::FailAt at;
        const char* text;
        bool closed;
    };
    const std::vector<FailureCase> cases = {
        {BroadcastLog::FailAt::Open, "Create Socket Failed!", false},
        {BroadcastLog::FailAt::Broadcast, "setsockopt() Failed!", true},
        {BroadcastLog::FailAt::ReceiveTimeout, "setsockopt() Failed!", true},
        {BroadcastLog::FailAt::Send, "send() Failed!", true},
        // A device no scan has heard on any adapter gets no ReBoot at all.
        {BroadcastLog::FailAt::Nothing, "send() Failed!", true},
    };
    for (const FailureCase& c : cases) {
        // Each case starts with a fresh log, an empty report list and a newly opened dialog,
        // opened without passing startup.
        reboots_ = BroadcastLog();
        reboots_.failAt = c.at;
        // Adapter 0 goes with the case that scripts no failure.
        state_.SelectedDevice.Adapter = c.at == BroadcastLog::FailAt::Nothing ? 0 : 2;
        reporter_.Clear();
        monitor_.DestroyWindow();
        Open();
        monitor_.Click(ReBoot);
        EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError),
                  std::vector<ReportCall>{ReportCall::DialogError(
                      &monitor_, "<CMonitorDlg::DoReBoot()> ", c.text, "SOCKET ERROR!",
                      Mb::IconError)})
            << c.text;
        EXPECT_EQ(!reboots_.steps.empty() && reboots_.steps.back() == "close", c.closed) << c.text;
        if (c.at == BroadcastLog::FailAt::Nothing) {
            EXPECT_EQ(reboots_.steps, (std::vector<std::string>{"open", "broadcast on",
                                                                "timeout 1000", "close"}));
        }
        // No case sends a packet, and each still ends the monitor.
        EXPECT_TRUE(reboots_.packets.empty()) << c.text;
        EXPECT_TRUE(monitor_.HasEnded()) << c.text;
    }
}

// A text repeated in the same slot is not reported again. A reply in the other-response slot is
// shown with its own prefix.
TEST_F(MonitorDialogTest, UnsolicitedAndOtherTextsAreShownOnceEach)
{
    OpenPastStartup();
    FileReply(Replies().UnsolicitedStatus, "Lobby|event|03/05/2015 09:07:03 Door Open\n");
    Tick();
    EXPECT_EQ(Status(), "Unsolicited Status From:198.18.1.1:59999="
                        "Lobby|event|03/05/2015 09:07:03 Door Open\n");
    reporter_.Clear();
    Tick(3);
    FileReply(Replies().UnsolicitedStatus, "Lobby|event|03/05/2015 09:07:03 Door Open\n");
    Tick();
    EXPECT_TRUE(reporter_.Calls(Kind::StLoLog).empty());
    FileReply(Replies().OtherResponse, "Lobby|error|nonce");
    Tick();
    EXPECT_EQ(Status(), "Other Rx From:198.18.1.1:59999=Lobby|error|nonce");

    // Remembered across openings.
    monitor_.DestroyWindow();
    reporter_.Clear();
    // After reopening, two ticks pass without the old texts reappearing, so the status still shows
    // the startup request.
    OpenPastStartup();
    Tick(2);
    EXPECT_EQ(Status(), "All Status Request!");
}

TEST_F(MonitorDialogTest, GetLogStopsBeforeListeningWhenNoFileIsToBeHad)
{
    OpenPastStartup();
    channel_.ClearCommands();
    // The first save box is cancelled. The second names a file in a folder that does not exist.
    op_.AnswerFileBoxes({std::nullopt, dir_.File("no/such/folder/log.Log")});
    monitor_.Click(GetLog);
    EXPECT_EQ(Status(), "Get Log Cancelled!");
    EXPECT_TRUE(reporter_.Calls(Kind::ShowDialogError).empty());
    // The save box proposes this file name.
    EXPECT_EQ(op_.FileBoxes().at(0).initialName, "RUViRiduz.Log");

    // The second press fails to create the file, and nothing past file creation runs: no port
    // dialog, no listener and no command.
    monitor_.Click(GetLog);
    EXPECT_EQ(Status(), "Error Creating Log File!");
    EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError),
              std::vector<ReportCall>{ReportCall::DialogError(
                  &monitor_, "<CMonitorDlg::OnButtonGetLog()> ", "Error Creating Log File",
                  "LOG FILE CREATE ERROR!", Mb::IconError)});
    EXPECT_TRUE(op_.ModalDialogs().empty()) << "no port dialog";
    EXPECT_EQ(monitor_.TcpPhase, 0);
    EXPECT_FALSE(monitor_.Listener().IsOpen());
    EXPECT_TRUE(Queued().empty());
}

// With TcpPhase 0, an accept on the listener is reported in a box, and both the phase and the
// dialog stay as they were.
TEST_F(MonitorDialogTest, AConnectionWhileNoRetrievalRunsIsUnexpected)
{
    OpenPastStartup();
    monitor_.OnLAccept();
    EXPECT_EQ(Status(), "Unexpected Connection!");
    EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError),
              std::vector<ReportCall>{ReportCall::DialogError(
                  &monitor_, "<CMonitorDlg::OnLAccept()> ", "Unexpected Connection!",
                  "UNEXPECTED CONNECTION!", Mb::IconError)});
    EXPECT_EQ(monitor_.TcpPhase, 0);
    EXPECT_FALSE(monitor_.HasEnded());
}

// A box runs a nested event loop, so a stream socket that keeps failing
// delivers its next failures while its box is open: they reach the status
// area only.  A failure of the other socket still has its own box.
TEST_F(MonitorDialogTest, WhileASocketsFailureBoxIsOpenItsFurtherFailuresOnlyReport)
{
    OpenPastStartup();
    // The data connection is not open, so every receive on it fails.
    auto receiveFailure = [&] {
        monitor_.TcpPhase = TcpPhases::LogRetrieval;
        monitor_.OnReceive();
    };
    auto unexpectedConnection = [&] { monitor_.OnLAccept(); };
    const struct {
        const char* name;
        std::function<void()> same;
        std::function<void()> other;
        std::vector<std::string> captions;
    } sockets[] = {
        {"data connection", receiveFailure, unexpectedConnection,
         {"LOG RECIEVE ERROR", "UNEXPECTED CONNECTION!"}},
        {"listener", unexpectedConnection, receiveFailure,
         {"UNEXPECTED CONNECTION!", "LOG RECIEVE ERROR"}},
    };
    for (const auto& socket : sockets) {
        SCOPED_TRACE(socket.name);
        reporter_.Clear();
        // The callback runs while a box is open. It acts only for the outermost box, so the box it
        // opens for the other socket does not run it again.
        reporter_.WhileBoxOpen([&] {
            if (reporter_.BoxesOpen() > 1)
                return;
            // Five more failures of the same socket arrive while its box is open, then one failure
            // of the other socket.
            for (int i = 0; i < 5; ++i)
                socket.same();
            socket.other();
        });
        // Opens the first box, inside which the callback runs.
        socket.same();
        // Clears the callback so later boxes run nothing inside.
        reporter_.WhileBoxOpen({});

        std::vector<std::string> captions;
        for (const ReportCall& box : reporter_.Calls(Kind::ShowDialogError))
            captions.push_back(box.caption);
        EXPECT_EQ(captions, socket.captions);
        const std::vector<std::string> status = reporter_.Texts(Kind::StLoLog);
        const std::string text = socket.captions.front() == "LOG RECIEVE ERROR"
                                     ? "Error Receiving Log!"
                                     : "Unexpected Connection!";
        // One failure opened the box and five more arrived inside it. All six reach the status
        // area, but only two boxes exist, one per socket.
        EXPECT_EQ(std::count(status.begin(), status.end(), text), 6) << "every one told";
        EXPECT_EQ(monitor_.TcpPhase, 0);
        EXPECT_FALSE(monitor_.HasEnded());

        // Once the first box has been answered, the same socket boxes again, which makes three.
        socket.same();
        EXPECT_EQ(reporter_.Count(Kind::ShowDialogError), 3u) << "a box again once answered";
    }
}

// The firmware load as the monitor's phases see it: each step answers
// from a script.
class StubFirmware : public MonitorFirmware {
public:
    using Results = std::vector<ChunkResult>;

    // Each override records its call name, so tests can check the order in which the phases drive
    // them.
    void OnFirmwareLoad() override { calls.push_back("button"); }
    std::uint16_t FirmwareLoadSock() override
    {
        calls.push_back("connect");
        return connectResult;
    }
    ChunkResult DoFirmwareLoad() override
    {
        calls.push_back("chunk");
        return Next(chunks);
    }
    ChunkResult OnSendReady() override
    {
        calls.push_back("send");
        return Next(rests);
    }
    void CloseHexFile() override { calls.push_back("close hex"); }

    std::uint16_t connectResult = 0;
    Results chunks;
    Results rests;
    std::vector<std::string> calls;

private:
    // Takes the next scripted result. An empty script answers Failed, so a phase that calls more
    // often than scripted sees a failure.
    static ChunkResult Next(Results& script)
    {
        if (script.empty())
            return ChunkResult::Failed;
        const ChunkResult r = script.front();
        script.erase(script.begin());
        return r;
    }
};

class MonitorFirmwarePhases : public MonitorFixture {
protected:
    // The monitor lives in the base fixture and outlives firmware_, which is destroyed first. The
    // dialog is closed and its pointer to the stub cleared here for that reason.
    ~MonitorFirmwarePhases() override
    {
        monitor_.DestroyWindow();
        monitor_.SetFirmware(nullptr);
    }
    // Opens the monitor, presses Firmware Load and files the device's answer
    // to the firmware command: the connection starts on the next tick.
    void AnswerFirmwareCommand()
    {
        // The stub is attached before opening so the phases call it.
        monitor_.SetFirmware(&firmware_);
        OpenPastStartup();
        monitor_.Click(MonitorIds::FirmwareLoad);
        // The stub's OnFirmwareLoad only records the press, so the firmware command is issued here
        // with the tag and text the monitor uses.
        monitor_.IssueCommand(CommandKind::UpdateFirmware, "<CMonitorDlg::OnFirmwareLoad()> ",
                              "Firmware Load!");
        FileReply(Replies().CommandResponse, "Lobby|open|123456|firmware ok\n");
        Tick();
    }
    StubFirmware firmware_;
};

using R = MonitorFirmware::ChunkResult;

TEST_F(MonitorFirmwarePhases, FirmwarePhasesRunThroughTheFirmwareLoadAndCloseAtPhaseSeven)
{
    // After the answering tick the phase is 2, with 299 ticks left to connect.
    AnswerFirmwareCommand();
    EXPECT_EQ(monitor_.TcpPhase, 2);
    EXPECT_EQ(monitor_.TcpTicks, 299);

    monitor_.OnConnect();  // write-ready expected within 5 ticks
    EXPECT_EQ(monitor_.TcpPhase, 3);
    EXPECT_EQ(monitor_.TcpTicks, 5);
    firmware_.rests = {R::SentWhole};  // nothing to send yet: on to pacing
    monitor_.OnSend();
    EXPECT_EQ(monitor_.TcpPhase, 5);
    EXPECT_EQ(monitor_.TcpTicks, 15);
    firmware_.chunks = {R::SentWhole, R::SentPart};
    // 14 ticks leave 1 of the 15. The fifteenth runs the first chunk, which is sent whole, so
    // phase 5 restarts at 15.
    Tick(14);
    EXPECT_EQ(firmware_.calls.back(), "send") << "the first chunk waits for its 15 ticks";
    Tick();
    EXPECT_EQ(monitor_.TcpPhase, 5);
    EXPECT_EQ(monitor_.TcpTicks, 15);
    // The next chunk is sent only in part, so phase 3 waits up to 15 ticks for room to send the
    // rest.
    Tick(15);
    EXPECT_EQ(monitor_.TcpPhase, 3);
    EXPECT_EQ(monitor_.TcpTicks, 15);
    firmware_.rests = {R::SentWhole};
    monitor_.OnSend();
    EXPECT_EQ(monitor_.TcpPhase, 5);
    // Finished moves to phase 6, which ends the monitor after 15 ticks: 14 keep it open and the
    // fifteenth closes it with Ok.
    firmware_.chunks = {R::Finished};
    Tick(15);
    EXPECT_EQ(monitor_.TcpPhase, 6);
    Tick(14);
    EXPECT_FALSE(monitor_.HasEnded());
    Tick();
    EXPECT_TRUE(monitor_.HasEnded());
    EXPECT_EQ(monitor_.Result(), Id::Ok);
    // The call log starts with a CloseHexFile made while the monitor opened, before the press, and
    // ends with the one made when it closed.
    EXPECT_EQ(firmware_.calls,
              (std::vector<std::string>{"close hex", "button", "connect", "send", "chunk", "chunk",
                                        "send", "chunk", "close hex"}));
}

TEST_F(MonitorFirmwarePhases, WhatTheRestOfAChunkCameToDecidesTheNextPhase)
{
    struct RestCase {
        R result;
        int phase;
        int ticks;
    };
    const std::vector<RestCase> cases = {
        {R::SentWhole, 5, 15},  // the next chunk after the pause
        {R::SentPart, 3, 100},  // bytes left: up to 100 ticks for room
        {R::Finished, 6, 15},   // the monitor closes 15 ticks later
        {R::Failed, 0, 7},      // reported; the connection ends, the monitor stays open
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        monitor_.DestroyWindow();
        AnswerFirmwareCommand();
        // Each case starts in phase 3 with 7 ticks left, so a case expecting 7 shows that OnSend
        // left the count as it was.
        monitor_.TcpPhase = 3;
        monitor_.TcpTicks = 7;
        firmware_.rests = {c.result};
        monitor_.OnSend();
        EXPECT_EQ(monitor_.TcpPhase, c.phase);
        EXPECT_EQ(monitor_.TcpTicks, c.ticks);
        // One more tick ends the monitor in no case, including phase 6 with its 15 ticks.
        Tick();
        EXPECT_FALSE(monitor_.HasEnded());
    }
}

TEST_F(MonitorFirmwarePhases, AConnectionThatCannotStartClosesTheMonitorOnTheSameTick)
{
    // A connect answer of 0xFFFF counts as a failed start. The answering tick moves straight to
    // phase 7, and the monitor ends on that tick.
    firmware_.connectResult = 0xFFFF;
    AnswerFirmwareCommand();
    EXPECT_EQ(monitor_.TcpPhase, 7);
    EXPECT_TRUE(monitor_.HasEnded());
}

TEST_F(MonitorFirmwarePhases, AFailedChunkClosesTheMonitorOnItsTick)
{
    AnswerFirmwareCommand();
    // With 2 ticks left in phase 5, the first tick only counts down to 1. The second runs the
    // chunk, and its failure moves to phase 7 and ends the monitor on that tick.
    monitor_.TcpPhase = 5;
    monitor_.TcpTicks = 2;
    firmware_.chunks = {R::Failed};
    Tick();
    EXPECT_FALSE(monitor_.HasEnded());
    Tick();
    EXPECT_EQ(monitor_.TcpPhase, 7);
    EXPECT_TRUE(monitor_.HasEnded());
}

TEST_F(MonitorDialogTest, FirmwareTimeoutsAreBoxedAndCloseTheMonitor)
{
    struct PhaseCase {
        int phase;
        const char* text;
        const char* caption;
    };
    const std::vector<PhaseCase> cases = {
        {2, "Firmware Update Connect Timeout!", "FIRMWARE UPDATE CONNECT TIMEOUT!"},
        {3, "Firmware Update Send Timeout!", "FIRMWARE UPDATE SEND TIMEOUT!"},
    };
    for (const PhaseCase& c : cases) {
        monitor_.DestroyWindow();
        reporter_.Clear();
        OpenPastStartup();
        // The all-status reply ends the command wait first, so the command's own 200-tick timeout
        // cannot be the one that fires.
        FileReply(Replies().CommandResponse, AllStatusReply());
        Tick();
        monitor_.TcpPhase = c.phase;
        // With 3 ticks left, two ticks pass and the third times out with a status text, a box and
        // the end of the dialog.
        monitor_.TcpTicks = 3;
        Tick(2);
        EXPECT_FALSE(monitor_.HasEnded());
        Tick();
        EXPECT_EQ(Status(), c.text);
        EXPECT_EQ(reporter_.Calls(Kind::ShowDialogError).at(0).caption, c.caption);
        EXPECT_TRUE(monitor_.HasEnded());
    }
}

TEST_F(MonitorDialogTest, UnexpectedNotificationsOnlyReport)
{
    OpenPastStartup();
    // No firmware load is running, so a send notification is only reported.
    monitor_.OnSend();
    EXPECT_EQ(Status(), "Unexpected Send Notification!");
    monitor_.OnConnect();
    EXPECT_EQ(Status(), "Unexpected Connect Notification!");
    // OnConnect reports the connection before calling it unexpected, so the second-last log entry
    // holds the address.
    EXPECT_EQ(reporter_.Texts(Kind::StLoLog).at(reporter_.Count(Kind::StLoLog) - 2),
              "Connected To 198.18.1.1:59999!");
    // In normal mode an accept notification leaves an empty status text.
    monitor_.OnAccept();
    EXPECT_EQ(Status(), "");
    mode_ = Verbose;
    // In verbose mode a listener receive shows only its tag and leaves the phase at 0.
    monitor_.OnLReceive();
    EXPECT_EQ(Status(), "<CMonitorDlg::OnLReceive()>!");
    EXPECT_EQ(monitor_.TcpPhase, 0);
}

// The Monitor button of the main window.
class MonitorButtonTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        // Both dialogs run without a parent window.
        keyDialog_.SetParent(nullptr);
        monitor_.SetParent(nullptr);
    }
    void Press()
    {
        // Each press builds its own key prompt and button handler from the fixture's shared state,
        // so state set between presses carries over.
        KeyPrompt prompt(reporter_, state_, deviceFile_, keyDialog_);
        MonitorButton(window_, reporter_, state_, prompt, monitor_, firmware_).OnButtonMonitor();
    }
    std::vector<int> ModalRuns() const
    {
        // Resource ids of the modal dialogs run so far, in order.
        std::vector<int> ids;
        for (const auto& r : op_.ModalDialogs())
            ids.push_back(r.resourceId);
        return ids;
    }
    CSelectedDeviceKey keyDialog_;
};

TEST_F(MonitorButtonTest, WithoutAUsableDeviceTheListEmptiesAndAScanStarts)
{
    // This selection gives no usable device. The handler selects, resets the list and starts a
    // scan, then reports in the status and asks the operator, opening no dialog.
    window_.selection = 0xFFFF;
    Press();
    EXPECT_EQ(window_.events, (std::vector<std::string>{"select", "reset list", "scan"}));
    EXPECT_EQ(reporter_.Calls(),
              (std::vector<ReportCall>{
                  ReportCall::Status("<OVDsUtilDlg::OnButtonMonitor()> ", "NO Device Selected!"),
                  ReportCall::Ask("<OVDsUtilDlg::OnButtonMonitor()> ", "NO Device Selected!",
                                  "SELECT A DEVICE!", Mb::IconInformation)}));
    EXPECT_TRUE(op_.ModalDialogs().empty());
}

TEST_F(MonitorButtonTest, APlainDeviceOpensAtOnceAnEncryptingOneAfterTheKeyPrompt)
{
    // A device without encryption opens the monitor dialog directly.
    Press();
    EXPECT_EQ(ModalRuns(), std::vector<int>{Resource});

    op_.ClearRecords();
    // With encryption set and the lookup returning 0, the press reaches the key prompt. The
    // default handler cancels there, so the monitor does not open.
    state_.SelectedDevice.Encryption = "256";
    ASSERT_EQ(deviceFile_.DeviceFileLookup(state_.SelectedDevice), 0);
    Press();  // Cancel at the prompt
    EXPECT_EQ(ModalRuns(), std::vector<int>{KeyPromptIds::Resource});

    op_.ClearRecords();
    // Typing the key and confirming stores it in the selected device, and then the monitor opens.
    op_.OnModal(KeyPromptIds::Resource, [](Dialog& d) {
        d.TypeText(KeyPromptIds::Key, TestDefaultKey);
        d.Click(Id::Ok);
    });
    Press();
    EXPECT_EQ(ModalRuns(), (std::vector<int>{KeyPromptIds::Resource, Resource}));
    EXPECT_EQ(state_.SelectedDevice.Key, TestDefaultKey);
    // None of these presses resets the list or starts a scan.
    EXPECT_EQ(window_.events, (std::vector<std::string>{"select", "select", "select"}));
}

TEST_F(MonitorButtonTest, AFinishedFirmwareLoadIsReportedAndTheDevicesScannedAgain)
{
    // A flag already set before the press is cleared before the monitor opens, so nothing is
    // reported for it.
    firmware_.FirmwareUpdated = 1;
    Press();
    EXPECT_TRUE(reporter_.Calls(Kind::AskOperator).empty()) << "cleared before the monitor opens";

    // The flag and report set during the monitor's run are what the handler reports after the
    // monitor closes.
    op_.OnModal(Resource, [this](Dialog&) {
        firmware_.FirmwareUpdated = 1;
        firmware_.FirmwareLoadReport = {0x1ff0, 40960, (std::int64_t(1) << 32) + 12};
    });
    reporter_.Clear();
    window_.events.clear();
    Press();
    // The time shows 12 from (1 << 32) + 12, so only its low 32 bits reach the text. The offset is
    // shown in hex and the total in decimal.
    EXPECT_EQ(reporter_.StatusTexts(),
              (std::vector<std::string>{"Load Offset=0x1ff0, Total=40960, Time=12 Seconds!",
                                        "Device ReBoot, allow several seconds for connection!"}));
    EXPECT_EQ(reporter_.Calls(Kind::AskOperator),
              std::vector<ReportCall>{ReportCall::Ask(
                  "<OVDsUtilDlg::OnButtonMonitor()> ",
                  "Device ReBoot,\n allow several seconds for connection!", "FIRMWARE UPDATED!",
                  Mb::IconInformation)});
    EXPECT_EQ(window_.events, (std::vector<std::string>{"select", "reset list", "scan"}));
}

}  // namespace
