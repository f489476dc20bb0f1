// The window around the controls: menus, the system menu, Enter, Escape and
// the close box, painting and pictures, and the life of the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "platform/gui/DialogWindow.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/Resources.h"
#include "platform/UiThread.h"
#include "SampleDialog.h"

using namespace sample;

namespace {

// Sends only a key press, with no release, straight to the target through sendEvent, so the
// handlers run before SendKey returns and the test can check the outcome on the next line.
void SendKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Counts the application's top-level widgets that are DialogWindow instances; the lifetime tests
// compare this count before and after their runs, and they process pending events before the last
// comparison.
int TopLevelDialogWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<DialogWindow*>(widget) != nullptr;
    return count;
}

// Builds a template whose only control is one edit, so it has no push button and so no default
// button; the Enter and system-menu tests rely on that, and PictureDialog clears even the edit.
DialogTemplate WithoutDefaultButton()
{
    DialogTemplate tpl;
    tpl.resourceId = 901;
    tpl.caption = "Plain";
    tpl.cx = 100;
    tpl.cy = 50;
    tpl.controls = {{1093, ControlKind::Edit, "", 4, 4, 40, 14}};
    return tpl;
}

}  // namespace

TEST(DialogWindowTest, MenuItemsRunOnCommand)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QMenuBar* bar = dialog.Window()->MenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    EXPECT_EQ(file->actions()[2]->text(), QStringLiteral("E&xit"));

    // Each triggered action adds one command entry after the init entry that Create recorded, in
    // trigger order; MenuAction returns null for an id that no menu item has, and that adds
    // nothing.
    dialog.Window()->MenuAction(kMenuScan)->trigger();
    dialog.Window()->MenuAction(kMenuAbout)->trigger();
    EXPECT_EQ(dialog.Window()->MenuAction(4711), nullptr);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "command 32774", "command 32776"}));

    // The client area lies below the menu bar.
    EXPECT_GE(dialog.Window()->ClientArea()->y(), bar->height());
}

// System menu items are appended after Create; the item appended with id 0 and empty text shows up
// as a separator, so the menu holds two entries.
TEST(DialogWindowTest, SystemMenuItemsRunOnSysCommand)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.AppendSystemMenu(0, "");
    dialog.AppendSystemMenu(16, "&About Kestrow Util...");
    QMenu* menu = dialog.Window()->SystemMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isSeparator());
    QAction* about = dialog.Window()->SystemMenuAction(16);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("&About Kestrow Util..."));
    about->trigger();
    EXPECT_EQ(dialog.Count("syscommand 16"), 1);

    // With systemMenu turned off the window has no system menu, so the later AppendSystemMenu
    // leaves nothing to look up.
    DialogTemplate tpl = WithoutDefaultButton();
    tpl.systemMenu = false;
    RecordingDialog noSystemMenu(tpl);
    ASSERT_TRUE(noSystemMenu.Create());
    noSystemMenu.AppendSystemMenu(16, "About");
    EXPECT_EQ(noSystemMenu.Window()->SystemMenuAction(16), nullptr);
}

TEST(DialogWindowTest, EscapeAndTheCloseBoxCancel)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // Escape on the window records command 2, ends the dialog and leaves Cancel as its result.
    SendKey(dialog.Window(), Qt::Key_Escape);
    EXPECT_EQ(dialog.Count("command 2"), 1);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.Result(), Id::Cancel);
    // The window is destroyed before each new Create while calls keeps growing, so the counts of
    // command 2 below go on from the earlier sections.
    dialog.DestroyWindow();

    ASSERT_TRUE(dialog.Create());
    EXPECT_FALSE(dialog.HasEnded());
    dialog.Window()->close();
    EXPECT_EQ(dialog.Count("command 2"), 2);
    EXPECT_EQ(dialog.Result(), Id::Cancel);
    EXPECT_TRUE(dialog.IsCreated());  // ending hides the window; destroying is separate
    dialog.DestroyWindow();

    // With its Cancel button disabled the close box does nothing.
    ASSERT_TRUE(dialog.Create());
    // Disabling Cancel on the fresh window makes close record nothing, so the count stays at the 2
    // from the first two sections and the dialog keeps running.
    dialog.EnableDlgItem(Id::Cancel, false);
    dialog.Window()->close();
    EXPECT_EQ(dialog.Count("command 2"), 2);
    EXPECT_FALSE(dialog.HasEnded());
}

TEST(DialogWindowTest, EnterPressesTheDefaultButtonOrOk)
{
    {
        // Focus in an edit: Enter reaches the dialog and presses OK, the
        // default button.
        RecordingDialog dialog;
        ASSERT_TRUE(dialog.Create());
        auto* edit = dialog.Window()->ClientArea()->findChild<QLineEdit*>(QString::number(kShortEdit));
        SendKey(edit, Qt::Key_Return);
        EXPECT_EQ(dialog.Count("command 1"), 1);
        EXPECT_EQ(dialog.Result(), Id::Ok);
    }
    {
        // A disabled default button takes no Enter.
        RecordingDialog dialog;
        ASSERT_TRUE(dialog.Create());
        dialog.EnableDlgItem(Id::Ok, false);
        // The keypad Enter goes to the window itself; with OK disabled, no command 1 is recorded
        // and the dialog does not end.
        SendKey(dialog.Window(), Qt::Key_Enter);
        EXPECT_EQ(dialog.Count("command 1"), 0);
        EXPECT_FALSE(dialog.HasEnded());
    }
    {
        // A focused push button takes Enter itself.
        RecordingDialog dialog;
        ASSERT_TRUE(dialog.Create());
        // Controls are found under their object name, which is the decimal string of their id.
        auto* scan = dialog.Window()->ClientArea()->findChild<QPushButton*>(QString::number(kScan));
        SendKey(scan, Qt::Key_Return);
        EXPECT_EQ(dialog.Count("command 1001"), 1);
        EXPECT_EQ(dialog.Count("command 1"), 0);
    }
    {
        // No default button: Enter is OK all the same.
        RecordingDialog dialog(WithoutDefaultButton());
        ASSERT_TRUE(dialog.Create());
        SendKey(dialog.Window(), Qt::Key_Return);
        EXPECT_EQ(dialog.Count("command 1"), 1);
        EXPECT_EQ(dialog.Result(), Id::Ok);
    }
}

// The caption is empty before Create and comes from the template afterwards; SetWindowText keeps
// the text exactly, trailing spaces included.
TEST(DialogWindowTest, CaptionIconAndFocus)
{
    RecordingDialog dialog;
    EXPECT_EQ(dialog.GetWindowText(), "");
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetWindowText(), "Every Control");
    dialog.SetWindowText("Relvanta Utility  V1.1.3.1  Oct 29 2014  10:37:56 ");
    EXPECT_EQ(dialog.GetWindowText(), "Relvanta Utility  V1.1.3.1  Oct 29 2014  10:37:56 ");

    EXPECT_TRUE(dialog.Window()->windowIcon().isNull());
    dialog.SetIcon(139);
    EXPECT_FALSE(dialog.Window()->windowIcon().isNull());

    // The first control that takes the focus has it.
    EXPECT_EQ(dialog.Window()->focusWidget(),
              dialog.Window()->ClientArea()->findChild<QWidget*>(QString::number(kList)));
}

TEST(DialogWindowTest, PicturesExistForTheirResourceNumbersOnly)
{
    auto picture = Bitmap::Load(143);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->Width(), 100);
    EXPECT_GT(picture->Height(), 100);
    EXPECT_EQ(Bitmap::Load(128), nullptr);
    EXPECT_EQ(Bitmap::Load(139), nullptr);

    EXPECT_FALSE(IconResource(139).isNull());
    EXPECT_TRUE(IconResource(128).isNull());
    EXPECT_TRUE(IconResource(143).isNull());

    // The picture is not blank: it has many colours.
    QImage image = picture->Image();
    // Only every seventh pixel in each direction is sampled, so a 140 by 140 picture gives 400
    // samples; at least 21 distinct colours must appear among them.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

// At each size the fleet icon must be the requested square, and more than half of its pixels must
// be opaque and differ from the padlock of the same size; at size 16 that means over 128 of the
// 256 pixels.
TEST(DialogWindowTest, TheFleetIconIsItsOwnAtEverySize)
{
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage fleet = DrawFleetIcon(size);
        const QImage padlock = DrawPadlock(size);
        ASSERT_EQ(fleet.size(), QSize(size, size));
        int opaque = 0;
        int different = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                opaque += qAlpha(fleet.pixel(x, y)) == 255;
                different += fleet.pixel(x, y) != padlock.pixel(x, y);
            }
        }
        // A filled sheet, not an outline, and most of it unlike the padlock.
        EXPECT_GT(opaque, size * size / 2);
        EXPECT_GT(different, size * size / 2);
    }
}

namespace {

// Stretches the about picture into a fixed rectangle on every paint.
class PictureDialog : public Dialog {
public:
    // Loads the picture once at construction; Empty keeps the edit-only template but removes that
    // edit too, so nothing covers the painted area.
    PictureDialog() : Dialog(Empty()), bitmap(Bitmap::Load(143)) {}
    static DialogTemplate Empty()
    {
        DialogTemplate tpl = WithoutDefaultButton();
        tpl.controls.clear();
        return tpl;
    }
    // Counts the paints so the test can confirm that OnPaint ran during the grab.
    void OnPaint(Painter& painter) override
    {
        ++paints;
        painter.StretchBitmap(*bitmap, target);
    }
    std::unique_ptr<Bitmap> bitmap;
    // The rectangle runs from 10,12 to 110,62, and the test treats column 110 and row 62 as
    // outside it.
    PixelRect target{10, 12, 110, 62};  // 100 x 50, another aspect than the picture's
    int paints = 0;
};

}  // namespace

// Grabbing the client area renders it through OnPaint; the pixels inside the target are then
// compared with Qt's own stretch of the same picture to 100 by 50.
TEST(DialogWindowTest, PaintStretchesTheBitmapIntoTheTarget)
{
    PictureDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QImage shown = dialog.Window()->ClientArea()->grab().toImage();
    EXPECT_GE(dialog.paints, 1);

    QImage expected = dialog.bitmap->Image().scaled(100, 50, Qt::IgnoreAspectRatio);

    long difference = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            QRgb a = shown.pixel(10 + x, 12 + y), b = expected.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b));
        }
    // The red, green and blue differences are summed and averaged over the 5000 pixels, and the
    // average must stay below 30 out of a possible 765.
    EXPECT_LT(difference / (100 * 50), 30);

    // Outside the target the dialog's own background shows.
    QRgb background = dialog.Window()->palette().color(QPalette::Window).rgb();
    // These points lie just left of, just right of and just below the target.
    EXPECT_EQ(shown.pixel(9, 30), background);
    EXPECT_EQ(shown.pixel(110, 30), background);
    EXPECT_EQ(shown.pixel(50, 62), background);
}

// Thirty create and destroy cycles, each with a running timer and a list row, must record one init
// and one destroy apiece and leave the count of dialog windows where it started.
TEST(DialogWindowTest, DestroyWindowRunsOnDestroyAndRepeatedRunsLeaveNoWindows)
{
    const int before = TopLevelDialogWindows();
    RecordingDialog dialog;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(dialog.Create());
        dialog.SetTimer(1, 10);
        dialog.ListAddString(kList, "row");
        dialog.DestroyWindow();
        EXPECT_FALSE(dialog.IsCreated());
    }
    ProcessPendingEvents();
    EXPECT_EQ(dialog.Count("init"), 30);
    EXPECT_EQ(dialog.Count("destroy"), 30);
    EXPECT_EQ(TopLevelDialogWindows(), before);
    dialog.DestroyWindow();  // not created: nothing
    EXPECT_EQ(dialog.Count("destroy"), 30);
}

// Resetting the dialog while its window is open and a 1 ms timer runs must remove the window as
// well; events are processed before the count so that anything waiting on the event loop has run.
TEST(DialogWindowTest, ADialogDestroyedWithItsWindowOpenTakesTheWindowAlong)
{
    const int before = TopLevelDialogWindows();
    auto dialog = std::make_unique<RecordingDialog>();
    ASSERT_TRUE(dialog->Create());
    dialog->SetTimer(1, 1);
    EXPECT_EQ(TopLevelDialogWindows(), before + 1);
    dialog.reset();
    ProcessEventsFor(20);
    EXPECT_EQ(TopLevelDialogWindows(), before);
}

namespace {

// Destroys its own window from the handler of one of its buttons.
class SelfClosingDialog : public RecordingDialog {
public:
    // Records the command first and only then destroys the window, so the destruction happens
    // inside the window's own button handler.
    void OnCommand(int id) override
    {
        RecordingDialog::OnCommand(id);
        if (id == kScan)
            DestroyWindow();
    }
};

}  // namespace

// IsCreated turns false and destroy is recorded as soon as Click returns, but the window is
// counted gone only after the pending events are processed.
TEST(DialogWindowTest, AWindowDestroyedFromItsOwnHandlerGoesOnceTheHandlerReturns)
{
    const int before = TopLevelDialogWindows();
    SelfClosingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Click(kScan);
    EXPECT_FALSE(dialog.IsCreated());
    EXPECT_EQ(dialog.Count("destroy"), 1);
    ProcessPendingEvents();
    EXPECT_EQ(TopLevelDialogWindows(), before);
}

namespace {

class EndsAtOnce : public RecordingDialog {
public:
    // Ends the dialog with 42 from inside initialisation and still returns true, so Create
    // succeeds with the dialog already ended.
    bool OnInitDialog() override
    {
        RecordingDialog::OnInitDialog();
        EndDialog(42);
        return true;
    }
};

}  // namespace

TEST(DialogWindowTest, EndDialogDuringInitialisationIsKept)
{
    EndsAtOnce dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.Result(), 42);
    dialog.DestroyWindow();
    // A new window starts a new run.
    dialog.calls.clear();
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.Result(), 42);
}
