// The about box of Help, About: its version and build lines, the address
// of the time of opening, the picture's place and the web link.

#include "support/MainWindowFixture.h"

#include "app/AboutDlg.h"
#include "app/MainWindowTemplate.h"
#include "core/ProductInfo.h"
#include "platform/gui/WebAddress.h"

namespace {

TEST_F(MainWindowTest, AboutBoxShowsVersionAddressAndBuild)
{
    host.addresses = {NetworkOrder(127, 0, 0, 1)};
    Open();
    std::string version, build;
    PixelRect frame, picture;
    // The handler reads the controls while dialog 145 is open, then clicks OK so the modal loop
    // ends and OnCommand returns.
    op.OnModal(145, [&](Dialog& d) {
        version = d.GetDlgItemText(AboutIds::VersionLine);
        build = d.GetDlgItemText(AboutIds::BuildLine);
        frame = d.ControlRect(AboutIds::PictureFrame);
        picture = static_cast<CMyAboutDlg&>(d).PictureRect();
        d.Click(Id::Ok);
    });
    dlg->OnCommand(MainIds::MenuAbout);
    ASSERT_EQ(op.ModalDialogs().size(), 1u);
    ASSERT_EQ(op.HandlerRuns(145), 1);
    EXPECT_EQ(version, "Version 1.1.3.1  IP:0.0.0.0");
    EXPECT_EQ(build, std::string("Relvanta Utility ") + Product::BuildDate + " " +
                         Product::BuildTime + " ");
    EXPECT_GT(frame.width(), 0);
    // The picture is inset 4 pixels on each side, 10 at the top and 4 at the bottom: a 100x60
    // frame at (20,30) gives a 92x46 picture at (24,40).
    EXPECT_EQ(picture.left, frame.left + 4);
    EXPECT_EQ(picture.top, frame.top + 10);
    EXPECT_EQ(picture.width(), frame.width() - 8);
    EXPECT_EQ(picture.height(), frame.height() - 14);
}

TEST_F(MainWindowTest, AboutBoxReadsTheAddressEachTimeItOpens)
{
    // No host address is set here, so the expected address comes from the fixture's default host
    // addresses.
    Open();
    std::vector<std::string> versions;
    op.OnModal(145, [&](Dialog& d) {
        versions.push_back(d.GetDlgItemText(AboutIds::VersionLine));
        d.Click(Id::Ok);
    });
    dlg->OnCommand(MainIds::MenuAbout);
    // Opening twice runs the handler twice; both version lines must match.
    dlg->OnCommand(MainIds::MenuAbout);
    ASSERT_EQ(op.HandlerRuns(145), 2);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0], "Version 1.1.3.1  IP:192.168.1.20");
    EXPECT_EQ(versions[1], versions[0]);
}

TEST_F(MainWindowTest, AboutBoxLinkOpensTheWebSite)
{
    Open();
    std::vector<std::string> opened;
    SetWebAddressObserver([&](const std::string& url) { opened.push_back(url); });
    op.OnModal(145, [&](Dialog& d) {
        d.Click(AboutIds::WebLink);
        d.Click(Id::Ok);
    });
    dlg->OnCommand(MainIds::MenuAbout);
    // The observer is cleared before the assertions, so it does not outlive the opened vector it
    // captures.
    SetWebAddressObserver({});
    ASSERT_EQ(op.HandlerRuns(145), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.relvanta.example/");
}

}  // namespace
