/*
 * Defines the program's two about boxes and the command that opens the maker's web site. CAboutDlg
 * is built from a fixed template and shows its placeholder texts unchanged. CMyAboutDlg fills its
 * version and build lines in OnInitDialog, reading the address text through a pointer it was given
 * at construction. It loads its picture at that point, and each paint stretches the picture into
 * the inner part of the group box.
 */
#include "app/AboutDlg.h"

#include <algorithm>
#include <cstdio>

#include "core/ProductInfo.h"
#include "platform/gui/Resources.h"
#include "platform/gui/WebAddress.h"
#include "platform/System.h"

void OpenMakerWebSite()
{
    OpenWebAddress(Product::WebAddress);
}

// Layout of dialog 100; the texts of the build and version lines stay as written here, because
// CAboutDlg never replaces them.
static DialogTemplate AboutTemplate()
{
    DialogTemplate t;
    t.resourceId = 100;
    t.caption = "About Relvanta Utility";
    t.cx = 322;
    t.cy = 57;
    t.controls = {
        {-1, ControlKind::Icon, "128", 11, 17, 20, 20},
        {AboutIds::BuildLine, ControlKind::Static, "Relvanta Utility Created mmm dd yyyy", 40, 10,
         213, 8, Style::NoPrefix},
        {AboutIds::VersionLine, ControlKind::Static,
         "Version x.x.x.x MAC:xx:xx:xx:xx:xx:xx  IP:xxx.xxx.xxx.xxx", 40, 24, 213, 8,
         Style::NoPrefix},
        {AboutIds::MakerLine, ControlKind::Static, Product::MakerLine, 40, 37, 150, 10},
        {Id::Ok, ControlKind::DefButton, "OK", 265, 7, 50, 14},
    };
    return t;
}

// Layout of dialog 145; the version and build placeholders are overwritten by OnInitDialog, and
// the web-link line sends its click to OnCommand.
static DialogTemplate MyAboutTemplate()
{
    DialogTemplate t;
    t.resourceId = 145;
    t.caption = "About Relvanta Utility";
    t.cx = 262;
    t.cy = 261;
    t.controls = {
        {Id::Ok, ControlKind::DefButton, "OK", 205, 7, 50, 14},
        {AboutIds::WebLink, ControlKind::Static, Product::WebAddress, 11, 11, 104, 8, Style::Notify},
        {AboutIds::MakerLine2, ControlKind::Static, Product::MakerLine, 11, 22, 140, 8},
        {AboutIds::VersionLine, ControlKind::Static,
         "Version x.x.x.x  IP:xxx.xxx.xxx.xxx  MAC:xx:xx:xx:xx:xx:xx", 11, 33, 213, 8,
         Style::NoPrefix},
        {AboutIds::BuildLine, ControlKind::Static, "Relvanta Utility  mmm dd yyyy hh:mm:ss", 11, 44,
         218, 8, Style::NoPrefix},
        {AboutIds::PictureFrame, ControlKind::GroupBox, "", 7, 60, 248, 194},
    };
    return t;
}

CAboutDlg::CAboutDlg() : Dialog(AboutTemplate()) {}

CMyAboutDlg::CMyAboutDlg(const std::string* localAddressText)
    : Dialog(MyAboutTemplate()), localAddressText_(localAddressText)
{
}

CMyAboutDlg::~CMyAboutDlg() = default;

bool CMyAboutDlg::OnInitDialog()
{
    char line[256];
    std::snprintf(line, sizeof line, "Version %s ", Product::Version);
    std::string version = line;
    version += " IP:";
    // A null pointer leaves the address part empty; the text is read at every showing, so an
    // address set after construction still appears.
    version += localAddressText_ ? *localAddressText_ : std::string();
    SetDlgItemText(AboutIds::VersionLine, version.substr(0, sizeof line - 1));

    std::snprintf(line, sizeof line, "%s %s %s ", Product::Title, Product::BuildDate,
                  Product::BuildTime);
    SetDlgItemText(AboutIds::BuildLine, line);

    // The picture is loaded once per showing and drawn at every paint.
    picture_ = Bitmap::Load(AboutIds::Picture);
    // Forces a paint, so the picture just loaded is drawn at once.
    Invalidate();
    return true;
}

void CMyAboutDlg::OnCommand(int id)
{
    // The web-link static sends its id here on a click; every other command goes to the base
    // dialog.
    if (id == AboutIds::WebLink)
        OpenMakerWebSite();
    else
        Dialog::OnCommand(id);
}

PixelRect CMyAboutDlg::PictureRect() const
{
    // The corners are put in order first, so the insets always shrink the rectangle; for example,
    // a frame of (10,90)-(380,400) gives (14,100)-(376,396).
    PixelRect frame = ControlRect(AboutIds::PictureFrame);
    if (frame.left > frame.right)
        std::swap(frame.left, frame.right);
    if (frame.top > frame.bottom)
        std::swap(frame.top, frame.bottom);
    return {frame.left + 4, frame.top + 10, frame.right - 4, frame.bottom - 4};
}

void CMyAboutDlg::OnPaint(Painter& painter)
{
    // If the picture failed to load, the frame is left empty.
    if (!picture_)
        return;
    painter.StretchBitmap(*picture_, PictureRect());
}
