// The device list's classes: rows split at line breaks, the horizontal
// extent, the level threshold and the 256-byte entry.

#include <gtest/gtest.h>

#include "core/HListBox.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogListBox.h"

namespace {

// The one control of the template and every dialog.List* query in these tests find the list box by
// this id, so the three must agree.
constexpr int ListId = 1000;

DialogTemplate ListTemplate()
{
    DialogTemplate t;
    t.resourceId = 900;
    t.caption = "list";
    t.cx = 200;
    t.cy = 100;
    t.controls = {{ListId, ControlKind::ListBox, "", 4, 4, 150, 80,
                   Style::VScroll | Style::Border | Style::TabStops | Style::NotifySel}};
    return t;
}

// Members are built in declaration order, so the dialog exists before listControl takes its
// address; SetUp then creates the window before the Log is attached to the control.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test here, so no list call runs against a window that was never
        // created.
        ASSERT_TRUE(dialog.Create());
        list.Attach(&listControl);
    }
    void TearDown() override { dialog.DestroyWindow(); }

    // Reads the rows back through the dialog rather than through the Log, so each test checks what
    // the control really holds.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < dialog.ListGetCount(ListId); ++i)
            rows.push_back(dialog.ListGetText(ListId, i));
        return rows;
    }

    Dialog dialog{ListTemplate()};
    DialogListBox listControl{&dialog, ListId};
    Log list;
};

TEST_F(ListBoxTest, AddStringSplitsAtLineBreaks)
{
    struct Case {
        std::string text;
        std::vector<std::string> rows;
    };
    // A "\r\n" pair or a "\n\n" pair counts as one break, and a break at the end adds no empty
    // row; only a third break in a row yields an empty row.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb", {"a", "b"}},
        {"a\n\n\nb", {"a", "", "b"}},
        {"single", {"single"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.ResetContent();
        std::string text = c.text;
        // AddString takes a modifiable string, so each case passes a copy; it returns the index of
        // the last row added: 1 for two rows, 0 for one.
        const int last = list.AddString(text);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(last, static_cast<int>(c.rows.size()) - 1);
    }
}

TEST_F(ListBoxTest, ExtentGrowsWithTheWidestRowAndResets)
{
    std::string narrow = "ab";
    list.AddString(narrow);
    const int first = list.HorizontalExtent();
    // The extent is the row's text width plus three system border widths.
    EXPECT_EQ(first, dialog.ListTextWidth(ListId, "ab") + 3 * Dialog::SystemBorderWidth());

    std::string wide = "a much wider row of the device list";
    list.AddString(wide);
    const int second = list.HorizontalExtent();
    EXPECT_GT(second, first);
    EXPECT_EQ(dialog.ListHorizontalExtent(ListId), second);

    std::string again = "ab";
    list.AddString(again);
    // A narrower row leaves the extent alone: it only grows until ResetContent sets it back to
    // zero.
    EXPECT_EQ(list.HorizontalExtent(), second);

    list.ResetContent();
    EXPECT_EQ(list.HorizontalExtent(), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListBoxTest, WriteBelowTheThresholdAddsNothing)
{
    // Write returns the length of the row it adds, 5 for "row|5", or 0 when its level is below the
    // threshold, as level 0 is here.
    list.SetLevel(1, true);
    EXPECT_EQ(list.Write(0, "%s", "quiet"), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Write(1, "%s|%d", "row", 5), 5);
    EXPECT_EQ(Rows(), std::vector<std::string>{"row|5"});
}

TEST_F(ListBoxTest, LevelIsCappedAtTen)
{
    // 25 is stored as 10, so a write of level 9 is dropped and one of level 10 is added.
    list.SetLevel(25, false);
    EXPECT_EQ(list.Level(), 10u);
    EXPECT_EQ(list.Write(9, "x"), 0);
    EXPECT_EQ(list.Write(10, "x"), 1);
}

TEST_F(ListBoxTest, SelectLastSelectsEachRowAdded)
{
    list.SetLevel(1, true);
    list.Write(1, "one");
    list.Write(1, "two");
    EXPECT_EQ(list.GetCurSel(), 1);

    list.SetLevel(1, false);
    list.Write(1, "three");
    // With select-last turned off, adding "three" leaves the selection on row 1.
    EXPECT_EQ(list.GetCurSel(), 1);
}

TEST_F(ListBoxTest, LongEntryIsCutTo255Characters)
{
    list.SetLevel(1, true);
    const std::string field(200, 'f');
    // 200 + tab + 200 is 401 characters; the entry keeps 255 of them, 200 + tab + 54, and returns
    // that count.
    EXPECT_EQ(list.Write(1, "%s\t%s", field.c_str(), field.c_str()), 255);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], field + "\t" + field.substr(0, 54));
}

}  // namespace
