/*
 * Writes and reads CSV text: CsvField guards a text that looks like a formula with an apostrophe
 * and quotes it when needed, and CsvRecord joins fields into one CR LF record. SplitCsv breaks a
 * text into records with a small quoted/unquoted state machine, keeping the file line each record
 * starts on; CsvUnguarded then takes the guard off a cell.
 */
#include "fleet/CsvText.h"

namespace {

// True when a spreadsheet would read the text as a formula: it begins with
// one of the characters that start one, after any apostrophes (so that a
// text that begins with an apostrophe keeps it through a round trip).
bool LooksLikeFormula(const std::string& text)
{
    // Apostrophes are skipped, so "'=x", already guarded, still counts as a formula and gets a
    // second apostrophe; an empty text, or one of apostrophes only, never does.
    const std::size_t first = text.find_first_not_of('\'');
    return first != std::string::npos && std::string("=+-@\t\r").find(text[first]) != std::string::npos;
}

}  // namespace

std::string CsvField(const std::string& text)
{
    const std::string guarded = LooksLikeFormula(text) ? "'" + text : text;
    // A semicolon forces quoting too, so the field stays whole for a reader that splits on ';',
    // which SplitCsv allows.
    const bool plain = guarded.find_first_of(",;\"\r\n") == std::string::npos &&
                       (guarded.empty() || (guarded.front() != ' ' && guarded.back() != ' '));
    if (plain)
        return guarded;
    std::string quoted = "\"";
    for (char c : guarded) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRecord(const std::vector<std::string>& fields)
{
    std::string text;
    for (std::size_t c = 0; c < fields.size(); ++c)
        text += (c ? "," : "") + CsvField(fields[c]);
    return text + "\r\n";
}

std::string CsvUnguarded(const std::string& field)
{
    // Only one apostrophe comes off, and only when the rest still looks like a formula: "''=1",
    // written from "'=1", reads back as "'=1", while "'abc" was never guarded and stays as it is.
    if (!field.empty() && field.front() == '\'' && LooksLikeFormula(field))
        return field.substr(1);
    return field;
}

bool SplitCsv(const std::string& text, char separator, std::vector<CsvLine>& lines,
              std::string& why)
{
    CsvLine current;
    current.line = 1;
    std::string cell;
    int line = 1;
    bool quoted = false;
    bool any = false;
    // Closes the record: the last cell is added, a record of one empty cell is left out as a blank
    // line, and the next record starts on the line just counted.
    auto endLine = [&] {
        current.cells.push_back(cell);
        cell.clear();
        const bool blank = current.cells.size() == 1 && current.cells.front().empty();
        if (!blank)
            lines.push_back(current);
        current = CsvLine();
        current.line = line;
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // A line end inside a quoted field counts as a file line,
                // CR LF once.
                if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                    ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the start of a cell; anywhere else it is kept as
        // text, and text after a closing quote joins the same cell.
        if (c == '"' && cell.empty()) {
            quoted = true;
            any = true;
        } else if (c == separator) {
            current.cells.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n' || c == '\r') {
            ++line;
            endLine();
        } else {
            cell += c;
            any = true;
        }
    }
    if (quoted) {
        why = "row " + std::to_string(current.line) + ": a quoted cell is not closed";
        return false;
    }
    // A last record with no line end is still kept, even one that ends in a separator, which sets
    // any.
    if (any || !cell.empty())
        endLine();
    return true;
}
