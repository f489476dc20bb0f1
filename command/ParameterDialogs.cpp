// The parameter dialogs of the monitor's commands.

#include "command/ParameterDialogs.h"

#include <cstdio>

#include "core/Reporter.h"
#include "core/TextRoutines.h"

namespace {

using namespace ParameterIds;

// Address, port, date and time edits show their text centred and scroll sideways when it is wider
// than the field; the energize-time edit is left-aligned instead.
constexpr unsigned CentredEdit = Style::Center | Style::AutoHScroll;

// Sets what the four templates share (resource id, caption, size and font); each caller then adds
// its own control list.
DialogTemplate SmallDialog(int resource, const char* caption, int cx, int cy)
{
    DialogTemplate t;
    t.resourceId = resource;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    t.fontName = "MS Shell Dlg";
    t.pointSize = 8;
    return t;
}

}  // namespace

DialogTemplate EnergizeTimeTemplate()
{
    DialogTemplate t = SmallDialog(EnergizeTimeResource, "Energize Time (Seconds)", 126, 45);
    // Each entry gives id, kind, text, x, y, width, height and, optionally, a style; -1 marks a
    // label that no code addresses.
    t.controls = {
        {-1, ControlKind::Static, "Energize Time (Seconds)", 7, 9, 83, 8},
        {EnergizeTime, ControlKind::Edit, "", 93, 7, 25, 14, Style::Left | Style::AutoHScroll},
        {Id::Ok, ControlKind::DefButton, "OK", 69, 24, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 7, 24, 50, 14},
    };
    return t;
}

DialogTemplate EventIpPortTemplate()
{
    DialogTemplate t = SmallDialog(EventIpPortResource, "Event IP & Port", 127, 68);
    t.controls = {
        {-1, ControlKind::Static, "Event IP: ", 11, 13, 40, 8, Style::Right},
        {EventIP, ControlKind::Edit, "", 55, 10, 65, 14, CentredEdit},
        {-1, ControlKind::Static, "Port: ", 11, 30, 40, 8, Style::Right},
        {EventPort, ControlKind::Edit, "", 55, 28, 30, 14, CentredEdit},
        {Id::Ok, ControlKind::DefButton, "OK", 7, 47, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 70, 47, 50, 14},
    };
    return t;
}

DialogTemplate GetLogPortTemplate()
{
    DialogTemplate t = SmallDialog(GetLogPortResource, "Get LOG Port", 99, 52);
    t.controls = {
        {-1, ControlKind::Static, "Port: ", 10, 12, 40, 8, Style::Right},
        {LogPort, ControlKind::Edit, "", 51, 10, 40, 14, CentredEdit},
        {Id::Ok, ControlKind::DefButton, "OK", 7, 31, 40, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 51, 31, 40, 14},
    };
    return t;
}

// The two header labels sit above the date column at x 70 and the time column at x 123, and both
// rows of edits line up under them.
DialogTemplate DayLightSavingsTemplate()
{
    DialogTemplate t = SmallDialog(DaylightSavingsResource, "Daylight Savings", 177, 81);
    t.controls = {
        {-1, ControlKind::Static, "MM/DD/YYYY", 71, 11, 44, 8, Style::Center},
        {-1, ControlKind::Static, "HH:MM:SS", 125, 11, 40, 8, Style::Center},
        {-1, ControlKind::Static, "DST Begin:", 12, 25, 54, 8, Style::Right},
        {DstBeginDate, ControlKind::Edit, "", 70, 22, 45, 14, CentredEdit},
        {DstBeginTime, ControlKind::Edit, "", 123, 22, 45, 14, CentredEdit},
        {-1, ControlKind::Static, "DST End:", 12, 43, 54, 8, Style::Right},
        {DstEndDate, ControlKind::Edit, "", 70, 40, 45, 14, CentredEdit},
        {DstEndTime, ControlKind::Edit, "", 123, 40, 45, 14, CentredEdit},
        {Id::Ok, ControlKind::DefButton, "OK", 7, 60, 50, 14},
        {Id::Cancel, ControlKind::Button, "Cancel", 117, 60, 52, 14},
    };
    return t;
}

// Energize time

CEnergizeTime::CEnergizeTime() : Dialog(EnergizeTimeTemplate()) {}

bool CEnergizeTime::OnInitDialog()
{
    SetEditLimit(ParameterIds::EnergizeTime, 3);
    // this->EnergizeTime is the text member, while ParameterIds::EnergizeTime is the control id of
    // the same name.
    SetDlgItemText(ParameterIds::EnergizeTime, this->EnergizeTime);
    return true;
}

void CEnergizeTime::OnOK()
{
    this->EnergizeTime = GetDlgItemText(ParameterIds::EnergizeTime);
    EndDialog(Id::Ok);
}

// Event address and port

CEventIPPort::CEventIPPort() : Dialog(EventIpPortTemplate()) {}

bool CEventIPPort::OnInitDialog()
{
    SetEditLimit(ParameterIds::EventIP, 16);
    SetEditLimit(ParameterIds::EventPort, 5);
    SetDlgItemText(ParameterIds::EventIP, EventIP);
    SetDlgItemText(ParameterIds::EventPort, EventPort);
    return true;
}

void CEventIPPort::OnOK()
{
    // The members are written only here, on OK, so the opener reads back its own texts when OK was
    // not pressed.
    EventIP = GetDlgItemText(ParameterIds::EventIP);
    EventPort = GetDlgItemText(ParameterIds::EventPort);
    EndDialog(Id::Ok);
}

// Log port

CGetLogPort::CGetLogPort() : Dialog(GetLogPortTemplate()) {}

bool CGetLogPort::OnInitDialog()
{
    SetEditLimit(ParameterIds::LogPort, 5);
    SetDlgItemText(ParameterIds::LogPort, LogPort);
    return true;
}

void CGetLogPort::OnOK()
{
    LogPort = GetDlgItemText(ParameterIds::LogPort);
    EndDialog(Id::Ok);
}

// The reporter is kept by reference and must outlive the dialog, since OnOK reports failures
// through it.
CDayLightSavings::CDayLightSavings(Reporter& reporter)
    : Dialog(DayLightSavingsTemplate()), reporter_(reporter)
{
}

bool CDayLightSavings::OnInitDialog()
{
    using namespace ParameterIds;
    // Ten and eight characters fit MM/DD/YYYY and HH:MM:SS exactly, so nothing longer can be
    // typed.
    SetEditLimit(DstBeginDate, 10);
    SetEditLimit(DstBeginTime, 8);
    SetEditLimit(DstEndDate, 10);
    SetEditLimit(DstEndTime, 8);
    // With an owner set, its texts replace whatever Texts held; without one, the texts the caller
    // put into Texts are shown.
    if (owner)
        Texts = *owner;
    SetDlgItemText(DstBeginDate, Texts.DstBeginDate);
    SetDlgItemText(DstBeginTime, Texts.DstBeginTime);
    SetDlgItemText(DstEndDate, Texts.DstEndDate);
    SetDlgItemText(DstEndTime, Texts.DstEndTime);
    return true;
}

void CDayLightSavings::OnOK()
{
    using namespace ParameterIds;
    // All four edits are read before the check, so the check sees what was typed rather than what
    // was last shown.
    Texts.DstBeginDate = GetDlgItemText(DstBeginDate);
    Texts.DstBeginTime = GetDlgItemText(DstBeginTime);
    Texts.DstEndDate = GetDlgItemText(DstEndDate);
    Texts.DstEndTime = GetDlgItemText(DstEndTime);

    // The check rewrites each text it reaches in normalised form. For example, a begin date typed
    // as 3/8/2020 keeps only its digits 382020 and becomes 00/38/2020. Once the begin time passes,
    // it fails as an invalid begin date.
    const DstCheck outcome = CheckDaylightSavings(Texts);
    // The edits are refreshed even on failure, so the normalised texts are what the user sees
    // behind the error box.
    SetDlgItemText(DstBeginDate, Texts.DstBeginDate);
    SetDlgItemText(DstBeginTime, Texts.DstBeginTime);
    SetDlgItemText(DstEndDate, Texts.DstEndDate);
    SetDlgItemText(DstEndTime, Texts.DstEndTime);
    if (owner)
        *owner = Texts;

    const char* text = nullptr;
    const char* caption = nullptr;
    switch (outcome) {
    // Only a passing check ends with OK, and it returns before any box is shown.
    case DstCheck::Ok: EndDialog(Id::Ok); return;
    case DstCheck::InvalidBeginTime: text = "Invalid Begin Time!"; caption = "INVALID BEGIN TIME!"; break;
    case DstCheck::InvalidBeginDate: text = "Invalid Begin Date!"; caption = "INVALID BEGIN DATE!"; break;
    case DstCheck::InvalidEndTime: text = "Invalid End Time!"; caption = "INVALID END TIME!"; break;
    case DstCheck::InvalidEndDate: text = "Invalid End Date!"; caption = "INVALID END DATE!"; break;
    }
    // Each failing case sets both strings, so the box has a text and a caption; the dialog then
    // closes rather than staying open for another try.
    reporter_.ShowDialogError(this, Tag, text, caption, Mb::IconError);
    EndDialog(Id::Cancel);
}
