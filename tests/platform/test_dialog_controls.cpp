// The controls of a dialog template on the offscreen platform: found by
// their ids, placed by dialog units, and behaving as their kinds do.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "platform/gui/DialogFont.h"
#include "platform/gui/DialogWindow.h"
#include "platform/gui/EditControl.h"
#include "platform/gui/IpAddressControl.h"
#include "platform/gui/ListControl.h"
#include "platform/UiThread.h"
#include "SampleDialog.h"
#include "support/ListClick.h"

using namespace sample;

namespace {

// Each test gets a fresh RecordingDialog. SetUp creates it, and a failed Create stops the test
// before its body runs.
class DialogControls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dialog.Create()); }

    // Searches every descendant of the client area for the object whose name is the decimal id. It
    // returns null when there is no such widget or when that widget is not a W.
    template <class W>
    W* Widget(int id)
    {
        return dialog.Window()->ClientArea()->findChild<W*>(QString::number(id));
    }

    // Sends a single key press synchronously, with no release. The text argument is the character
    // an edit would insert, so leave it empty for keys such as Backspace.
    void Key(QWidget* target, int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    }

    RecordingDialog dialog;
};

}  // namespace

// className() is the most derived class, so a control built as a subclass of the expected widget
// fails this check.
TEST_F(DialogControls, EveryControlIsAWidgetNamedByItsId)
{
    struct Expect {
        int id;
        const char* className;
    };
    const Expect expected[] = {
        {kList, "ListControl"},         {kScan, "QPushButton"},
        {Id::Ok, "QPushButton"},        {kStatus, "StaticControl"},
        {kDhcp, "QCheckBox"},           {kShortEdit, "EditControl"},
        {kAddress, "IpAddressControl"}, {kCombo, "QComboBox"},
        {kFrame, "QGroupBox"},
    };
    for (const auto& e : expected) {
        QWidget* widget = Widget<QWidget>(e.id);
        ASSERT_NE(widget, nullptr) << e.id;
        EXPECT_STREQ(widget->metaObject()->className(), e.className) << e.id;
        EXPECT_TRUE(dialog.HasControl(e.id));
    }
    EXPECT_FALSE(dialog.HasControl(-1));
    EXPECT_FALSE(dialog.HasControl(4711));

    // The two controls without an id have no name.
    int unnamed = 0;
    // Only direct children are counted, so the inner, usually unnamed widgets that composite
    // controls own do not add to the count.
    for (QWidget* child : dialog.Window()->ClientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        unnamed += child->objectName().isEmpty();
    EXPECT_EQ(unnamed, 2);
}

TEST_F(DialogControls, DialogUnitsFollowTheDialogFontMetrics)
{
    QFont font = dialog.Window()->font();
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));

    // DejaVu Sans at 11 pixels: an average character of the alphabet is 7
    // pixels wide and a line is 13 high.
    const int baseX = 7;
    const int baseY = 13;
    EXPECT_EQ(dialog.Window()->BaseUnits().x, baseX);
    EXPECT_EQ(dialog.Window()->BaseUnits().y, baseY);

    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY. For
    // example, 200 units give 200*7/4 = 350 pixels, and 150 units give 150*13/8 = 243.75, rounded
    // to 244.
    auto px = [&](int units) { return MulDiv(units, baseX, 4); };
    auto py = [&](int units) { return MulDiv(units, baseY, 8); };
    EXPECT_EQ(dialog.Window()->ClientArea()->size(), QSize(350, 244));  // 200 by 150 units
    for (const ControlTemplate& c : dialog.Template().controls) {
        // Controls with id -1 cannot be looked up by ControlRect. Combos are checked separately
        // below because their height is not the template's.
        if (c.id == -1 || c.kind == ControlKind::ComboBox)
            continue;
        PixelRect r = dialog.ControlRect(c.id);
        EXPECT_EQ(r.left, px(c.x)) << c.id;
        EXPECT_EQ(r.top, py(c.y)) << c.id;
        EXPECT_EQ(r.width(), px(c.cx)) << c.id;
        EXPECT_EQ(r.height(), py(c.cy)) << c.id;
    }
    // 397*7/4 = 694.75 rounds to 695, matching the MulDiv case below. 203*13/8 = 329.875 rounds to
    // 330.
    EXPECT_EQ(dialog.DialogUnitsToPixelsX(397), px(397));
    EXPECT_EQ(dialog.DialogUnitsToPixelsY(203), py(203));

    // The list is twice as wide as a button, as in the table.
    EXPECT_NEAR(dialog.ControlRect(kList).width(), 2 * dialog.ControlRect(kScan).width(), 1);
    // The combo keeps its place and width; its height is the closed box's.
    PixelRect combo = dialog.ControlRect(kCombo);
    EXPECT_EQ(combo.left, px(115));
    EXPECT_EQ(combo.width(), px(60));
    // py(50) is 50*13/8 = 81.25, rounded to 81 pixels, so the closed box must stay shorter than
    // the template height.
    EXPECT_LT(combo.height(), py(50));
}

TEST(DialogFontTest, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    };
    // Traced: 5*7/4 = 8.75 gives 9. 2*7/4 = 3.5 gives 4, and -3.5 gives -4, since halves round
    // away from zero. 1*13/8 = 1.625 gives 2, and 4*13/8 = 6.5 gives 7. A zero divisor answers -1.
    const Case cases[] = {
        {5, 7, 4, 9},   {2, 7, 4, 4},  {-2, 7, 4, -4}, {1, 13, 8, 2},
        {4, 13, 8, 7},  {0, 7, 4, 0},  {397, 7, 4, 695}, {3, 5, 0, -1},
    };
    for (const auto& t : cases)
        EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}

TEST(DialogFontTest, ShellFontsMapToDejaVuSansAtTheirPointSize)
{
    for (const char* name : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"}) {
        // At 96 dots per inch, 8 points is 8*96/72, about 10.67 pixels, which rounds to the 11
        // expected below.
        QFont font = DialogFont(name, 8);
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans")) << name;
        EXPECT_EQ(font.pixelSize(), 11) << name;  // 8 points at 96 dots per inch
    }
    // The ranges leave room for small differences between font versions, while still catching a
    // wrong size or family.
    DialogBaseUnits base = BaseUnitsOf(DialogFont("MS Sans Serif", 8));
    EXPECT_GE(base.x, 5);
    EXPECT_LE(base.x, 8);
    EXPECT_GE(base.y, 11);
    EXPECT_LE(base.y, 16);
}

TEST_F(DialogControls, StaticsShowPrefixesAsTheirStyleSays)
{
    // GetDlgItemText returns the text as it was set, with the doubled ampersand. The label, whose
    // style handles prefixes, shows "&&" as one "&". kPrefixShown's style leaves "&" as it stands.
    auto* status = Widget<QLabel>(kStatus);
    EXPECT_EQ(status->text(), QStringLiteral("Status & more"));
    EXPECT_EQ(dialog.GetDlgItemText(kStatus), "Status && more");
    EXPECT_EQ(Widget<QLabel>(kPrefixShown)->text(), QStringLiteral("&Prefix"));

    // The newline survives the round trip. Word wrap and the sunken frame come from the control's
    // template style, not from this call.
    dialog.SetDlgItemText(kStatus, "Scan Complete!\nline two");
    EXPECT_EQ(dialog.GetDlgItemText(kStatus), "Scan Complete!\nline two");
    EXPECT_TRUE(status->wordWrap());
    EXPECT_EQ(status->frameShadow(), QFrame::Sunken);

    auto* spinner = Widget<QLabel>(kSpinner);
    EXPECT_EQ(spinner->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    dialog.SetDlgItemText(kSpinner, "\\");
    EXPECT_EQ(dialog.GetDlgItemText(kSpinner), "\\");

    // Texts are 8-bit: every byte comes back as it went in.
    std::string bytes = "caf\xe9 \xff";
    dialog.SetDlgItemText(kStatus, bytes);
    EXPECT_EQ(dialog.GetDlgItemText(kStatus), bytes);
}

TEST_F(DialogControls, ClicksReachOnCommandOnlyFromEnabledClickableControls)
{
    // Only enabled controls that report clicks produce a "command" entry. This click gives 1001
    // and kLink's gives 1004. The status, the disabled label and the disabled button add nothing,
    // and "init" comes from dialog creation.
    dialog.Click(kScan);
    dialog.Click(kLink);
    dialog.Click(kStatus);          // reports no clicks
    dialog.Click(kDisabledLabel);   // disabled
    dialog.EnableDlgItem(kScan, false);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(kScan));
    dialog.Click(kScan);
    dialog.EnableDlgItem(kScan, true);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(kScan));

    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "command 1001", "command 1004"}));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(kDisabledLabel));
}

TEST_F(DialogControls, CheckBoxTogglesOnClickAndNotOnCheck)
{
    EXPECT_FALSE(dialog.IsDlgButtonChecked(kDhcp));
    // A click toggles the box and notifies once. CheckDlgButton changes the state without adding a
    // command, so the count stays at 1.
    dialog.Click(kDhcp);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(kDhcp));
    dialog.CheckDlgButton(kDhcp, false);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(kDhcp));
    EXPECT_EQ(dialog.Count("command 1020"), 1);
}

TEST_F(DialogControls, EditLimitsStopTypingButNotTheProgram)
{
    EXPECT_EQ(dialog.EditLimit(kShortEdit), EditControl::kDefaultLimit);
    dialog.SetEditLimit(kShortEdit, 3);
    EXPECT_EQ(dialog.EditLimit(kShortEdit), 3);

    // Typing stops at the limit of 3, so only "abc" goes in.
    dialog.TypeText(kShortEdit, "abcdef");
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "abc");

    // Set by the program: kept whole.  Typing cannot lengthen it; deleting
    // shortens it; typing over all of it starts again within the limit.
    dialog.SetDlgItemText(kShortEdit, "longer text");
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "longer text");
    auto* edit = Widget<QLineEdit>(kShortEdit);
    // end(false) puts the cursor after the last character without selecting anything. The x is
    // therefore rejected as an append, and Backspace removes the final "t".
    edit->end(false);
    Key(edit, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "longer text");
    Key(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "longer tex");
    // TypeText replaces the whole text, so the new value is held to the limit: "12345" becomes
    // "123".
    dialog.TypeText(kShortEdit, "12345");
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "123");

    // A limit of 0 means as large as allowed. A control that is not an edit reports 0.
    dialog.SetEditLimit(kShortEdit, 0);
    EXPECT_EQ(dialog.EditLimit(kShortEdit), EditControl::kLargestLimit);
    EXPECT_EQ(dialog.EditLimit(kStatus), 0);  // not an edit
}

TEST_F(DialogControls, MaskedEditShowsMasksAndReadsTheText)
{
    // The limit is raised so the ten characters fit whatever the default limit is.
    dialog.SetEditLimit(kKeyEdit, 64);
    dialog.TypeText(kKeyEdit, "secret key");
    auto* edit = Widget<QLineEdit>(kKeyEdit);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Password echo masks what is shown, yet GetDlgItemText still returns the real characters.
    EXPECT_NE(edit->displayText(), QStringLiteral("secret key"));
    EXPECT_EQ(dialog.GetDlgItemText(kKeyEdit), "secret key");
}

TEST_F(DialogControls, ReadOnlyAndDisabledEditsTakeNoTyping)
{
    dialog.TypeText(kReadOnlyEdit, "typed");
    EXPECT_EQ(dialog.GetDlgItemText(kReadOnlyEdit), "fixed");
    // Only the horizontal bits are compared, so any vertical alignment flags do not matter.
    EXPECT_EQ(Widget<QLineEdit>(kReadOnlyEdit)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    dialog.SetDlgItemText(kShortEdit, "was");
    // The text set while enabled stays, and typing into the disabled edit changes nothing.
    dialog.EnableDlgItem(kShortEdit, false);
    dialog.TypeText(kShortEdit, "now");
    EXPECT_EQ(dialog.GetDlgItemText(kShortEdit), "was");
}

TEST_F(DialogControls, AddressFieldReadsDottedTextAndPackedValue)
{
    struct Case {
        const char* how;  // "set" or "type"
        const char* input;
        const char* text;
        uint32_t value;
        bool blank;
    };
    const Case cases[] = {
        {"set", "192.168.1.20", "192.168.1.20", 0xC0A80114u, false},
        {"set", "", "0.0.0.0", 0u, true},
        {"set", "10.1", "10.1.0.0", 0x0A010000u, false},
        {"set", "300.1.2.999", "255.1.2.255", 0xFF0102FFu, false},
        {"set", "0.0.0.0", "0.0.0.0", 0u, false},
        {"type", "10.0.0.5", "10.0.0.5", 0x0A000005u, false},
        {"type", "1921681", "192.168.1.0", 0xC0A80100u, false},
        {"type", "999.1.1.1", "255.1.1.1", 0xFF010101u, false},
        {"type", "", "0.0.0.0", 0u, true},
    };
    for (const auto& c : cases) {
        if (std::string(c.how) == "set")
            dialog.SetDlgItemText(kAddress, c.input);
        else
            dialog.TypeText(kAddress, c.input);
        EXPECT_EQ(dialog.GetDlgItemText(kAddress), c.text) << c.how << " " << c.input;
        EXPECT_EQ(dialog.GetIpAddress(kAddress), c.value) << c.how << " " << c.input;
        EXPECT_EQ(dialog.IsIpAddressBlank(kAddress), c.blank) << c.how << " " << c.input;
    }

    // 0xFFFFFF00 unpacks high byte first into 255.255.255.0.
    dialog.SetIpAddress(kAddress, 0xFFFFFF00u);
    EXPECT_EQ(dialog.GetDlgItemText(kAddress), "255.255.255.0");
    EXPECT_FALSE(dialog.IsIpAddressBlank(kAddress));

    // While disabled, the field ignores typing and keeps the last value.
    dialog.EnableDlgItem(kAddress, false);
    dialog.TypeText(kAddress, "1.2.3.4");
    EXPECT_EQ(dialog.GetDlgItemText(kAddress), "255.255.255.0");
}

TEST_F(DialogControls, ComboFindsExactItemsAndNotifiesOnlyThePersonsChoice)
{
    EXPECT_EQ(dialog.ComboGetCount(kCombo), 0);
    // ComboAddString returns the new item's index. The count functions answer -1 for a control of
    // another kind.
    EXPECT_EQ(dialog.ComboAddString(kCombo, "off"), 0);
    EXPECT_EQ(dialog.ComboAddString(kCombo, "256"), 1);
    EXPECT_EQ(dialog.ComboGetCount(kCombo), 2);
    EXPECT_EQ(dialog.ComboGetCount(kList), -1);  // not a combo

    struct Find {
        const char* text;
        int index;
    };
    // Matching is whole-string and case-sensitive, with no prefix or trailing-space tolerance. An
    // empty text matches no item.
    for (const auto& f : {Find{"off", 0}, Find{"256", 1}, Find{"OFF", -1}, Find{"25", -1},
                          Find{"256 ", -1}, Find{"", -1}})
        EXPECT_EQ(dialog.ComboFindStringExact(kCombo, f.text), f.index) << f.text;

    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
    // A selection made by the program updates the text but sends no selchange. SelectItem, acting
    // as the person, sends exactly one.
    EXPECT_TRUE(dialog.ComboSetCurSel(kCombo, 1));
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), 1);
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "256");
    EXPECT_EQ(dialog.Count("selchange 1082"), 0);

    dialog.SelectItem(kCombo, 0);
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "off");
    EXPECT_EQ(dialog.Count("selchange 1082"), 1);

    // The text part takes free text without adding an item.
    dialog.TypeText(kCombo, "free text");
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "free text");
    EXPECT_EQ(dialog.ComboGetCount(kCombo), 2);
    dialog.SetDlgItemText(kCombo, "set text");
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "set text");

    // An out-of-range index returns false, and still clears the selection and the text. An item
    // index past the end reads as empty.
    EXPECT_FALSE(dialog.ComboSetCurSel(kCombo, 5));
    EXPECT_EQ(dialog.ComboGetCurSel(kCombo), -1);
    EXPECT_EQ(dialog.GetDlgItemText(kCombo), "");
    EXPECT_EQ(dialog.ComboGetItemText(kCombo, 1), "256");
    EXPECT_EQ(dialog.ComboGetItemText(kCombo, 2), "");
}

TEST_F(DialogControls, ListNotifiesThePersonsSelectionsOnly)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.ListAddString(kList, "row " + std::to_string(i)), i);
    EXPECT_EQ(dialog.ListGetCount(kList), 3);
    EXPECT_EQ(dialog.ListGetText(kList, 2), "row 2");
    EXPECT_EQ(dialog.ListGetText(kList, 3), "");
    EXPECT_EQ(dialog.ListGetCurSel(kList), -1);

    // ListSetCurSel from the program does not notify. SelectRow and a change made in the widget
    // itself each notify once.
    dialog.ListSetCurSel(kList, 2);
    EXPECT_EQ(dialog.ListGetCurSel(kList), 2);
    EXPECT_EQ(dialog.Count("selchange 1000"), 0);

    dialog.SelectRow(kList, 1);
    EXPECT_EQ(dialog.ListGetCurSel(kList), 1);
    EXPECT_EQ(dialog.Count("selchange 1000"), 1);

    // A selection made in the widget itself, as the mouse or keyboard does.
    Widget<QListWidget>(kList)->setCurrentRow(0);
    EXPECT_EQ(dialog.ListGetCurSel(kList), 0);
    EXPECT_EQ(dialog.Count("selchange 1000"), 2);

    // Clearing the selection and emptying the list add no notification either.
    dialog.ListSetCurSel(kList, -1);
    EXPECT_EQ(dialog.ListGetCurSel(kList), -1);
    dialog.ListResetContent(kList);
    EXPECT_EQ(dialog.ListGetCount(kList), 0);
    EXPECT_EQ(dialog.Count("selchange 1000"), 2);
    EXPECT_EQ(dialog.ListGetCount(kCombo), -1);  // not a list
}

TEST_F(DialogControls, AClickOnARowIsNotifiedWhetherOrNotTheRowWasSelected)
{
    for (int i = 0; i < 3; ++i)
        dialog.ListAddString(kList, "row " + std::to_string(i));
    auto* list = Widget<QListWidget>(kList);
    // The list is shown and events are processed so that rows have on-screen places to click.
    dialog.Show();
    ProcessPendingEvents();
    // The program selects the last row, as the scan does: no notification.
    dialog.ListSetCurSel(kList, 2);
    ASSERT_EQ(dialog.Count("selchange 1000"), 0);

    struct Case {
        const char* what;
        int row;            // -1: below the last row
        int selectedAfter;
        int notifications;  // in all, after the click
    };
    // Each click on a row notifies, even when that row is already selected. A click below the last
    // row leaves the selection as it was and adds nothing.
    const Case cases[] = {
        {"the row already selected", 2, 2, 1},
        {"the same row again", 2, 2, 2},
        {"another row, notified once", 0, 0, 3},
        {"below the last row", -1, 0, 3},
    };
    for (const Case& c : cases) {
        if (c.row < 0)
            ClickListBelowRows(*list);
        else
            ClickListRow(*list, c.row);
        EXPECT_EQ(dialog.ListGetCurSel(kList), c.selectedAfter) << c.what;
        EXPECT_EQ(dialog.Count("selchange 1000"), c.notifications) << c.what;
    }
}

namespace {

// Left edges of the runs of dark pixels along one row band of an image.
std::vector<int> InkRunStarts(const QImage& image, int top, int bottom)
{
    // A column counts as ink when any pixel of the band is darker than mid-gray. A run ends only
    // after more than 6 light columns, so the narrow gaps between the letters of one field do not
    // start new runs. For example, ink at 3 to 5, light at 6 to 10 and ink at 11 stay one run,
    // starting at 3.
    std::vector<int> starts;
    bool inInk = false;
    int gap = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink) {
            if (!inInk)
                starts.push_back(x);
            inInk = true;
            gap = 0;
        } else if (inInk && ++gap > 6) {
            inInk = false;
        }
    }
    return starts;
}

}  // namespace

TEST(DialogListNameTest, AListBoxIsNamedByItsTemplateTextAndShowsNoneOfIt)
{
    DialogTemplate tpl;
    tpl.resourceId = 902;
    tpl.caption = "Two Lists";
    tpl.cx = 200;
    tpl.cy = 80;
    // Both lists share size and style and differ only in template text, so any visible difference
    // would come from the name.
    tpl.controls = {
        {1000, ControlKind::ListBox, "Devices", 4, 4, 90, 60, Style::VScroll | Style::Border},
        {1001, ControlKind::ListBox, "", 100, 4, 90, 60, Style::VScroll | Style::Border},
    };
    RecordingDialog dialog(tpl);
    ASSERT_TRUE(dialog.Create());
    dialog.Show();
    ProcessPendingEvents();

    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{1000, "Devices"}, {1001, ""}};
    std::vector<QImage> looks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* list = dialog.Window()->ClientArea()->findChild<ListControl*>(QString::number(c.id));
        ASSERT_NE(list, nullptr);
        // The template text becomes the accessible name, but it is never added as a row.
        EXPECT_EQ(list->accessibleName().toStdString(), c.name);
        // What the accessibility bus reads.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::List);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
        // The name is no row, and the list keeps its template's place.
        EXPECT_EQ(dialog.ListGetCount(c.id), 0);
        EXPECT_EQ(accessible->childCount(), 0);
        const PixelRect rect = dialog.ControlRect(c.id);
        EXPECT_EQ(rect.width(), dialog.DialogUnitsToPixelsX(90));
        EXPECT_EQ(rect.height(), dialog.DialogUnitsToPixelsY(60));
        looks.push_back(list->grab().toImage());
    }
    // The named list looks just as the unnamed one.
    ASSERT_EQ(looks.size(), 2u);
    // Identical images show that the name draws nothing.
    EXPECT_EQ(looks[0], looks[1]);
}

TEST_F(DialogControls, RowsWithTabsLineUpAtTheTabStops)
{
    // Tab stops are given in dialog units. With base 7 they fall at kTextIndent plus 53 and
    // kTextIndent plus 123 pixels, since 30*7/4 = 52.5 and 70*7/4 = 122.5 both round up.
    dialog.ListSetTabStops(kList, {30, 70});
    dialog.ListAddString(kList, "I\tI\tI");
    dialog.ListAddString(kList, "IIIIII\tI\tI");
    dialog.ListAddString(kList, "WW\tWWWWW\tI");

    // A list view draws its rows once shown (offscreen: nobody sees it).
    auto* list = Widget<QListWidget>(kList);
    // Widening the list keeps the later fields from being clipped, so every row shows all three
    // runs.
    list->resize(800, list->height());
    dialog.Show();
    ProcessPendingEvents();
    QImage image = list->viewport()->grab().toImage();
    const int base = dialog.Window()->BaseUnits().x;
    const int stop1 = ListControl::kTextIndent + MulDiv(30, base, 4);
    const int stop2 = ListControl::kTextIndent + MulDiv(70, base, 4);

    std::vector<std::vector<int>> rows;
    for (int row = 0; row < 3; ++row) {
        QRect band = list->visualItemRect(list->item(row));
        rows.push_back(InkRunStarts(image, band.top(), band.bottom()));
        // Three runs per row means each tab-separated field was drawn as its own run.
        ASSERT_EQ(rows.back().size(), 3u) << "row " << row;
    }
    // "I" glyphs start a pixel or two right of the stop.
    for (int row = 0; row < 2; ++row) {
        EXPECT_NEAR(rows[row][1], stop1, 2) << row;
        EXPECT_NEAR(rows[row][2], stop2, 2) << row;
    }
    // Rows 0 and 1 align at both stops despite first fields of different widths. Row 2's second
    // field begins with W, whose ink need not start where an I's does, so only its third field is
    // compared.
    EXPECT_EQ(rows[0][1], rows[1][1]);
    EXPECT_EQ(rows[0][2], rows[1][2]);
    EXPECT_EQ(rows[0][2], rows[2][2]);
}

TEST_F(DialogControls, HorizontalExtentWiderThanTheListScrollsIt)
{
    auto* list = Widget<QListWidget>(kList);
    dialog.ListAddString(kList, "row");
    // No extent is set by default, so there is nothing to scroll.
    EXPECT_EQ(dialog.ListHorizontalExtent(kList), 0);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

    dialog.ListSetHorizontalExtent(kList, 2000);
    EXPECT_EQ(dialog.ListHorizontalExtent(kList), 2000);
    // The scroll range is the extent minus the viewport width. An extent narrower than the
    // viewport gives a range of 0.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 2000 - list->viewport()->width());

    dialog.ListSetHorizontalExtent(kList, 10);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

    // Emptying the list keeps the extent; the list's owner tracks its own.
    dialog.ListSetHorizontalExtent(kList, 1500);
    dialog.ListResetContent(kList);
    EXPECT_EQ(dialog.ListHorizontalExtent(kList), 1500);
}

TEST_F(DialogControls, TextWidthIsMeasuredWithTheListFontWithoutExpandingTabs)
{
    QFontMetrics metrics(Widget<QWidget>(kList)->font());
    // The tab is measured as a single space would be, not expanded to a tab stop.
    EXPECT_EQ(dialog.ListTextWidth(kList, "DoorLock\t10.0.0.1"),
              metrics.horizontalAdvance(QStringLiteral("DoorLock 10.0.0.1")));
    EXPECT_EQ(dialog.ListTextWidth(kList, ""), 0);
    EXPECT_EQ(Dialog::SystemBorderWidth(), 1);
}
