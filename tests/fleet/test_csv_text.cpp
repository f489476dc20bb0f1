// CSV fields and records as the fleet program writes them and reads them
// back: quoting, the guard that keeps a spreadsheet from running a cell as
// a formula, and the line ends and separators spreadsheets write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/CsvText.h"

namespace {

// Each case pairs a text with the field CsvField must write for it: quotes appear only when the
// text holds a comma, semicolon, double quote, CR or LF, or has a blank at either end, and quotes
// inside are doubled, so `say "hi"` becomes `"say ""hi"""`; an empty text stays empty.
TEST(CsvText, FieldsAreQuotedExactlyWhenTheyNeedIt)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"Lobby", "Lobby"},
        {"", ""},
        {"Door, east", "\"Door, east\""},
        {"Door; east", "\"Door; east\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded ", "\" padded \""},
        {"inner blank", "inner blank"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// A text starting with =, +, -, @, tab or CR gains a leading apostrophe, and so does one whose
// apostrophes run up to such a character, as in `'=1` becoming `''=1`. A lone apostrophe or
// `'plain` stays as it is, and the apostrophe comes before any quoting, as in `"'=A1,B1"`.
TEST(CsvText, AFieldThatWouldBeAFormulaIsGuardedAndReadsBackExactly)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-Door", "'-Door"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tDoor", "'\tDoor"},
        {"\rDoor", "\"'\rDoor\""},
        {"=A1,B1", "\"'=A1,B1\""},
        // An apostrophe of the name's own stays through the round trip.
        {"'=1", "''=1"},
        {"''-x", "'''-x"},
        {"'plain", "'plain"},
        {"Door-1", "Door-1"},
        {"a=b", "a=b"},
        {"'", "'"},
    };
    // Each text also goes through CsvRecord and SplitCsv as the first of two cells, and
    // CsvUnguarded must give it back unchanged, so the guard is always undone on reading.
    for (const Case& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
        std::vector<CsvLine> lines;
        std::string why;
        ASSERT_TRUE(SplitCsv(CsvRecord({c.text, "end"}), ',', lines, why)) << why;
        ASSERT_EQ(lines.size(), 1u) << c.text;
        ASSERT_EQ(lines[0].cells.size(), 2u) << c.text;
        EXPECT_EQ(CsvUnguarded(lines[0].cells[0]), c.text);
    }
}

TEST(CsvText, RecordsSplitOnAnyLineEndWithTheirFileLines)
{
    struct Case {
        std::string text;
        char separator;
        std::vector<std::vector<std::string>> cells;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\rc,d", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a;b\r\n\r\n\"c;\r\nx\";d\r\ne;f", ';', {{"a", "b"}, {"c;\r\nx", "d"}, {"e", "f"}}, {1, 3, 5}},
        {"a,b;c\n", ',', {{"a", "b;c"}}, {1}},
    };
    for (const Case& c : cases) {
        std::vector<CsvLine> lines;
        std::string why;
        ASSERT_TRUE(SplitCsv(c.text, c.separator, lines, why)) << why;
        ASSERT_EQ(lines.size(), c.cells.size()) << c.text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].cells, c.cells[i]) << c.text;
            EXPECT_EQ(lines[i].line, c.lines[i]) << c.text;
        }
    }
}

}  // namespace
