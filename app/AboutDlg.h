#pragma once
// The two about boxes and the web-site command.  CAboutDlg (dialog 100,
// from the system menu) shows its template texts as they stand; CMyAboutDlg
// (dialog 145, from Help, About) shows the version, the workstation's
// address, the build time and the picture, and links to the maker's site.

#include <memory>
#include <string>

#include "platform/gui/Dialog.h"

class Bitmap;

namespace AboutIds {
constexpr int WebLink = 1065;
constexpr int PictureFrame = 1066;
constexpr int BuildLine = 1097;
constexpr int VersionLine = 1098;
constexpr int MakerLine = 1099;
constexpr int MakerLine2 = 1100;
constexpr int Picture = 143;
}  // namespace AboutIds

// Opens the maker's web site without waiting or checking the result.
void OpenMakerWebSite();

class CAboutDlg : public Dialog {
public:
    CAboutDlg();
};

class CMyAboutDlg : public Dialog {
public:
    // `localAddressText` is read each time the box opens.
    explicit CMyAboutDlg(const std::string* localAddressText);
    ~CMyAboutDlg() override;

    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnPaint(Painter& painter) override;

    // Where the picture goes: the group box less 4 pixels at the sides,
    // 10 at the top and 4 at the bottom.
    PixelRect PictureRect() const;

private:
    const std::string* localAddressText_;
    std::unique_ptr<Bitmap> picture_;
};
