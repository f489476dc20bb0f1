#pragma once
// CSV as spreadsheets and scripts exchange it (RFC 4180): fields quoted when
// they hold the separator, a quote, a line end or blanks at either end,
// records ended by CR LF.  A field a spreadsheet would take for a formula
// (one that begins with =, +, -, @, a tab or a carriage return, after any
// apostrophes) is written with a leading apostrophe, the spreadsheets' own
// mark of a text; a reader takes that mark off again, so that every text
// comes back exactly as it was written.

#include <string>
#include <vector>

// One field as written: guarded and quoted as needed.
std::string CsvField(const std::string& text);
// One record: the fields, separated by commas, and CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);

// A field as read, with the apostrophe that guards it from formulas taken off.
std::string CsvUnguarded(const std::string& field);

// The records of a CSV text, each with the number of the file line it
// starts on (from 1), blank lines left out.  Line ends are LF, CR LF or a
// lone CR; a quoted field may hold separators, doubled quotes and line
// ends.  False, with why, when a quoted field is not closed.
struct CsvLine {
    int line = 0;
    std::vector<std::string> cells;
};
bool SplitCsv(const std::string& text, char separator, std::vector<CsvLine>& lines,
              std::string& why);
