#pragma once
// A result of the fleet program as named columns and rows of text, and the
// ways it is written: an aligned table or label-and-value blocks for a
// person at a terminal, CSV (CsvText: RFC 4180 quoting, formulas guarded)
// and JSON (an array of objects keyed by the column names) for other
// programs.  A person sees every text with its control characters escaped
// (TerminalText); JSON keeps the exact text, and so does CSV once read
// back.

#include <string>
#include <vector>

class QJsonArray;

struct FleetSheet {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // The columns whose cells JSON writes as numbers.
    std::vector<std::string> numbers;
};

enum class SheetFormat { Table, Blocks, Csv, Json };

std::string WriteSheet(const FleetSheet& sheet, SheetFormat format);

std::string SheetTable(const FleetSheet& sheet);
std::string SheetBlocks(const FleetSheet& sheet);
std::string SheetCsv(const FleetSheet& sheet);
std::string SheetJson(const FleetSheet& sheet);
// The rows as JSON objects.  A text is carried as UTF-8 when its bytes are
// valid UTF-8; otherwise each of its bytes is the character of that code
// (ISO 8859-1), so that nothing is lost.
QJsonArray SheetJsonRows(const FleetSheet& sheet);
