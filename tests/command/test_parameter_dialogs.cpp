// The parameter dialogs of the monitor's commands: the daylight-saving
// check as one table of cases, and the four dialogs driven through their
// widgets on the offscreen platform (limits, what OK and Cancel leave, what
// the daylight-saving dialog writes back to its owner and shows).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/ParameterDialogs.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/TemplateRows.h"

namespace {

using namespace ParameterIds;

// Checks the daylight-saving rules and the four parameter dialogs of the monitor's commands.
// CheckDaylightSavings edits its four texts in place. It reduces each text to its digits and lays
// them out as MM/DD/YYYY or HH:MM:SS, then stops at the first field that fails, so each table row
// records the outcome and every text afterwards. The layout table compares each dialog template
// with literal control rows. The dialog tests register a scripted handler per resource with
// OnModal, then check edit limits, what OK and Cancel leave in the dialog's members, and what the
// daylight-saving dialog writes to its owner and reports.
struct DstCase {
    const char* name;
    DaylightSavingTexts typed;   // begin date, end date, begin time, end time
    DstCheck outcome;
    DaylightSavingTexts after;
};

// The rows pin the order of the checks. The begin date is normalised first, then the begin time is
// normalised and checked, then the begin date is judged; only then come the end texts, end time
// before end date. Example: "3-8-2015" keeps the digits 382015, is filled from the left to
// 00382015 and shows as 00/38/2015. "2:00" becomes 000200, so it shows as 00:02:00.
const std::vector<DstCase> DstCases = {
    {"spring and autumn pass",
     {"03/08/2015", "11/01/2015", "02:00:00", "02:00:00"}, DstCheck::Ok,
     {"03/08/2015", "11/01/2015", "02:00:00", "02:00:00"}},
    {"dashes lose their digits' places",
     {"3-8-2015", "11/01/2015", "02:00:00", "02:00:00"}, DstCheck::InvalidBeginDate,
     {"00/38/2015", "11/01/2015", "02:00:00", "02:00:00"}},
    {"a short time is filled from the left",
     {"03/08/2015", "11/01/2015", "2:00", "02:00:00"}, DstCheck::Ok,
     {"03/08/2015", "11/01/2015", "00:02:00", "02:00:00"}},
    {"hour 24 fails before the begin date and the end texts",
     {"13/45/2015", "junk", "24:00:00", "99"}, DstCheck::InvalidBeginTime,
     {"13/45/2015", "junk", "24:00:00", "99"}},
    {"the begin date is normalised before the begin time fails",
     {"3-8-2015", "junk", "240000", "99"}, DstCheck::InvalidBeginTime,
     {"00/38/2015", "junk", "24:00:00", "99"}},
    {"minute 60", {"03/08/2015", "11/01/2015", "02:60:00", "02:00:00"},
     DstCheck::InvalidBeginTime, {"03/08/2015", "11/01/2015", "02:60:00", "02:00:00"}},
    {"second 60", {"03/08/2015", "11/01/2015", "02:00:60", "02:00:00"},
     DstCheck::InvalidBeginTime, {"03/08/2015", "11/01/2015", "02:00:60", "02:00:00"}},
    {"23:59:59 is the last time", {"03/08/2015", "11/01/2015", "23:59:59", "00:00:00"},
     DstCheck::Ok, {"03/08/2015", "11/01/2015", "23:59:59", "00:00:00"}},
    {"29 February of a leap year", {"02/29/2016", "02/29/2000", "1", "2"}, DstCheck::Ok,
     {"02/29/2016", "02/29/2000", "00:00:01", "00:00:02"}},
    {"29 February 2015", {"02/29/2015", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"02/29/2015", "11/01/2015", "00:00:00", "0"}},
    {"29 February 2100", {"02/29/2100", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"02/29/2100", "11/01/2015", "00:00:00", "0"}},
    {"month 13", {"13/01/2015", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"13/01/2015", "11/01/2015", "00:00:00", "0"}},
    {"month 0", {"00/10/2015", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"00/10/2015", "11/01/2015", "00:00:00", "0"}},
    {"31 April", {"04/31/2015", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"04/31/2015", "11/01/2015", "00:00:00", "0"}},
    {"an empty begin date", {"", "11/01/2015", "0", "0"}, DstCheck::InvalidBeginDate,
     {"00/00/0000", "11/01/2015", "00:00:00", "0"}},
    {"the year 0000 is refused", {"03/08/0000", "11/01/2015", "0", "0"},
     DstCheck::InvalidBeginDate, {"03/08/0000", "11/01/2015", "00:00:00", "0"}},
    {"years 0001 and 9999 pass", {"01/01/0001", "12/31/9999", "0", "0"}, DstCheck::Ok,
     {"01/01/0001", "12/31/9999", "00:00:00", "00:00:00"}},
    {"only the last eight digits count", {"x1203/08/2015", "11/01/2015", "0", "0"},
     DstCheck::Ok, {"03/08/2015", "11/01/2015", "00:00:00", "00:00:00"}},
    {"end time checked after the begin", {"03/08/2015", "11/01/2015", "0", "25:00:00"},
     DstCheck::InvalidEndTime, {"03/08/2015", "11/01/2015", "00:00:00", "25:00:00"}},
    {"end date", {"03/08/2015", "11/31/2015", "0", "0"}, DstCheck::InvalidEndDate,
     {"03/08/2015", "11/31/2015", "00:00:00", "00:00:00"}},
};

// Longer texts keep only their last eight digits: "x1203/08/2015" yields 1203082015, of which
// 03082015 is kept.
TEST(DaylightSavingCheck, TableOfDatesAndTimes)
{
    for (const DstCase& c : DstCases) {
        // The check rewrites its argument, so each case works on a copy. A failing field is left
        // normalised, and the fields after it are left as typed, as the "29 February 2015" row
        // shows with its end time "0".
        DaylightSavingTexts texts = c.typed;
        EXPECT_EQ(CheckDaylightSavings(texts), c.outcome) << c.name;
        EXPECT_EQ(texts.DstBeginDate, c.after.DstBeginDate) << c.name;
        EXPECT_EQ(texts.DstBeginTime, c.after.DstBeginTime) << c.name;
        EXPECT_EQ(texts.DstEndDate, c.after.DstEndDate) << c.name;
        EXPECT_EQ(texts.DstEndTime, c.after.DstEndTime) << c.name;
    }
}

// Compares ValidDate with the leap rule below for every month from 0 to 13 and every day from 0 to
// 32, so the values just outside each range are covered too.
TEST(DaylightSavingCheck, EveryDayOfAYearAgainstTheCalendarRule)
{
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year : {1, 4, 100, 400, 1900, 2000, 2015, 2016, 2100, 9999}) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day) {
                // Months 0 and 13 get a last day of 0, so every day must be refused for them.
                int last = month >= 1 && month <= 12 ? monthDays[month - 1] : 0;
                if (month == 2 && leap)
                    last = 29;
                EXPECT_EQ(ValidDate(month, day, year), day >= 1 && day <= last)
                    << month << "/" << day << "/" << year;
            }
    }
}

// --- Layouts: each template against its table, with literal values ---

struct ParameterLayout {
    const char* name;
    // make builds the template under test; the fields after it are compared with it literally.
    DialogTemplate (*make)();
    int resource;
    const char* caption;
    int cx, cy;
    std::vector<TemplateRow> controls;
};

// The edits of three of the four dialogs use this style; the energize-time edit is left-aligned
// instead.
constexpr unsigned CentredScrolling = Style::Center | Style::AutoHScroll;

// Every static label here has id -1, and ids 1 and 2 are the OK and Cancel buttons.
const std::vector<ParameterLayout> ParameterLayouts = {
    {"energize time", EnergizeTimeTemplate, 153, "Energize Time (Seconds)", 126, 45,
     {
         {-1, ControlKind::Static, "Energize Time (Seconds)", 7, 9, 83, 8},
         {1093, ControlKind::Edit, "", 93, 7, 25, 14, Style::Left | Style::AutoHScroll},
         {1, ControlKind::DefButton, "OK", 69, 24, 50, 14},
         {2, ControlKind::Button, "Cancel", 7, 24, 50, 14},
     }},
    {"event address and port", EventIpPortTemplate, 157, "Event IP & Port", 127, 68,
     {
         {-1, ControlKind::Static, "Event IP: ", 11, 13, 40, 8, Style::Right},
         {1092, ControlKind::Edit, "", 55, 10, 65, 14, CentredScrolling},
         {-1, ControlKind::Static, "Port: ", 11, 30, 40, 8, Style::Right},
         {1093, ControlKind::Edit, "", 55, 28, 30, 14, CentredScrolling},
         {1, ControlKind::DefButton, "OK", 7, 47, 50, 14},
         {2, ControlKind::Button, "Cancel", 70, 47, 50, 14},
     }},
    {"log port", GetLogPortTemplate, 159, "Get LOG Port", 99, 52,
     {
         {-1, ControlKind::Static, "Port: ", 10, 12, 40, 8, Style::Right},
         {1092, ControlKind::Edit, "", 51, 10, 40, 14, CentredScrolling},
         {1, ControlKind::DefButton, "OK", 7, 31, 40, 14},
         {2, ControlKind::Button, "Cancel", 51, 31, 40, 14},
     }},
    {"daylight savings", DayLightSavingsTemplate, 154, "Daylight Savings", 177, 81,
     {
         {-1, ControlKind::Static, "MM/DD/YYYY", 71, 11, 44, 8, Style::Center},
         {-1, ControlKind::Static, "HH:MM:SS", 125, 11, 40, 8, Style::Center},
         {-1, ControlKind::Static, "DST Begin:", 12, 25, 54, 8, Style::Right},
         {1092, ControlKind::Edit, "", 70, 22, 45, 14, CentredScrolling},
         {1095, ControlKind::Edit, "", 123, 22, 45, 14, CentredScrolling},
         {-1, ControlKind::Static, "DST End:", 12, 43, 54, 8, Style::Right},
         {1094, ControlKind::Edit, "", 70, 40, 45, 14, CentredScrolling},
         {1096, ControlKind::Edit, "", 123, 40, 45, 14, CentredScrolling},
         {1, ControlKind::DefButton, "OK", 7, 60, 50, 14},
         {2, ControlKind::Button, "Cancel", 117, 60, 52, 14},
     }},
};

TEST(ParameterDialogLayout, EachTemplateHoldsItsTable)
{
    for (const ParameterLayout& layout : ParameterLayouts) {
        SCOPED_TRACE(layout.name);
        const DialogTemplate t = layout.make();
        EXPECT_EQ(t.resourceId, layout.resource);
        EXPECT_EQ(t.caption, layout.caption);
        EXPECT_EQ(t.cx, layout.cx);
        EXPECT_EQ(t.cy, layout.cy);
        // Font, point size, system menu and the empty menu are the same for every template, so
        // they are checked here rather than in the table.
        EXPECT_EQ(t.fontName, "MS Shell Dlg");
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_TRUE(t.systemMenu);
        EXPECT_TRUE(t.menu.empty());
        ExpectControls(t.controls, layout.controls);
    }
}

// op_ runs the handler registered for a resource when its dialog goes modal and counts those runs;
// reporter_ records the reports a dialog makes.
class ParameterDialogTest : public ::testing::Test {
protected:
    ScriptedOperator op_;
    RecordingReporter reporter_;
};

TEST_F(ParameterDialogTest, EnergizeTimeTakesThreeCharactersAsTyped)
{
    CEnergizeTime dialog;
    dialog.EnergizeTime = "5";
    op_.OnModal(EnergizeTimeResource, [](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Energize Time (Seconds)");
        EXPECT_EQ(d.GetDlgItemText(EnergizeTime), "5");
        EXPECT_EQ(d.EditLimit(EnergizeTime), 3);
        d.SetDlgItemText(EnergizeTime, "");
        // The edit takes only three characters, so of "abcd" just "abc" arrives; letters are not
        // refused.
        d.TypeText(EnergizeTime, "abcd");
        d.Click(Id::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), Id::Ok);
    EXPECT_EQ(op_.HandlerRuns(EnergizeTimeResource), 1);
    // OK copies the edit text into EnergizeTime.
    EXPECT_EQ(dialog.EnergizeTime, "abc");
}

TEST_F(ParameterDialogTest, CancelLeavesTheTextsAsTheyWereSet)
{
    CEventIPPort event;
    event.EventIP = "198.18.0.1";
    event.EventPort = "4000";
    op_.OnModal(EventIpPortResource, [](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(EventIP), "198.18.0.1");
        EXPECT_EQ(d.EditLimit(EventIP), 16);
        EXPECT_EQ(d.EditLimit(EventPort), 5);
        d.TypeText(EventPort, "9");
        d.Click(Id::Cancel);
    });
    EXPECT_EQ(event.DoModal(), Id::Cancel);
    EXPECT_EQ(op_.HandlerRuns(EventIpPortResource), 1);
    // Cancel discards the typed "9": EventPort keeps the value set before DoModal.
    EXPECT_EQ(event.EventPort, "4000");

    CGetLogPort port;
    port.LogPort = "49999";
    op_.OnModal(GetLogPortResource, [](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Get LOG Port");
        EXPECT_EQ(d.EditLimit(LogPort), 5);
        d.SetDlgItemText(LogPort, "");
        // The five-character limit keeps "41000" of the seven typed, and OK copies that into
        // LogPort.
        d.TypeText(LogPort, "4100012");
        d.Click(Id::Ok);
    });
    EXPECT_EQ(port.DoModal(), Id::Ok);
    EXPECT_EQ(op_.HandlerRuns(GetLogPortResource), 1);
    EXPECT_EQ(port.LogPort, "41000");
}

TEST_F(ParameterDialogTest, DaylightSavingsWritesNormalisedTextsBackToItsOwner)
{
    DaylightSavingTexts owner{"03/08/2015", "11/01/2015", "02:00:00", "02:00:00"};
    CDayLightSavings dialog(reporter_);
    dialog.owner = &owner;
    op_.OnModal(DaylightSavingsResource, [](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Daylight Savings");
        EXPECT_EQ(d.GetDlgItemText(DstBeginDate), "03/08/2015");
        EXPECT_EQ(d.GetDlgItemText(DstEndTime), "02:00:00");
        EXPECT_EQ(d.EditLimit(DstBeginDate), 10);
        EXPECT_EQ(d.EditLimit(DstBeginTime), 8);
        d.SetDlgItemText(DstBeginTime, "");
        d.TypeText(DstBeginTime, "3:30");
        d.Click(Id::Ok);
        // OK rewrites the edit itself: "3:30" has the digits 330, is filled to 000330 and shows as
        // 00:03:30.
        EXPECT_EQ(d.GetDlgItemText(DstBeginTime), "00:03:30");
    });
    EXPECT_EQ(dialog.DoModal(), Id::Ok);
    EXPECT_EQ(op_.HandlerRuns(DaylightSavingsResource), 1);
    // The owner receives the same normalised text, and a passing check reports nothing.
    EXPECT_EQ(owner.DstBeginTime, "00:03:30");
    EXPECT_EQ(reporter_.Count(), 0u);
}

TEST_F(ParameterDialogTest, AFailedCheckIsBoxedWritesBackAndEndsWithCancel)
{
    DaylightSavingTexts owner{"3-8-2015", "11/01/2015", "02:00:00", "02:00:00"};
    CDayLightSavings dialog(reporter_);
    dialog.owner = &owner;
    op_.OnModal(DaylightSavingsResource, [](Dialog& d) { d.Click(Id::Ok); });
    // Clicking OK on a failing check ends the dialog with Cancel, after exactly one error report
    // naming the failed field.
    EXPECT_EQ(dialog.DoModal(), Id::Cancel);
    // The owner still receives the normalised begin date, although the check failed.
    EXPECT_EQ(owner.DstBeginDate, "00/38/2015");
    EXPECT_EQ(reporter_.Calls(),
              std::vector<ReportCall>{ReportCall::DialogError(
                  &dialog, "<CDayLightSavings::OnOK()> ", "Invalid Begin Date!",
                  "INVALID BEGIN DATE!", Mb::IconError)});

    // The next opening shows what was written back; Cancel writes nothing.
    owner.DstEndDate = "kept";
    // The reopened dialog loads its edits from the owner, so it shows the rewritten date.
    op_.OnModal(DaylightSavingsResource, [](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(DstBeginDate), "00/38/2015");
        d.TypeText(DstEndDate, "1");
        d.Click(Id::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), Id::Cancel);
    // HandlerRuns counts across both openings of the same resource.
    EXPECT_EQ(op_.HandlerRuns(DaylightSavingsResource), 2);
    // Cancel copies nothing back, so the typed "1" never reaches the owner.
    EXPECT_EQ(owner.DstEndDate, "kept");
}

}  // namespace
