/*
 * Turns a FleetSheet into text in one of four forms. Table and Blocks are for a terminal and
 * escape every cell; CSV goes through CsvRecord; JSON builds objects keyed by column name. Every
 * writer reads exactly the sheet's columns: a short row gets empty cells and extra cells are
 * ignored. JSON turns cells into numbers only in the columns listed in numbers, and carries other
 * text through JsonText.
 */
#include "fleet/FleetSheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>

#include "fleet/CsvText.h"
#include "fleet/TerminalText.h"

namespace {

// A cell as it fits one terminal line: control characters escaped.
std::string OneLine(const std::string& text)
{
    return Printable(text);
}

std::string Padded(const std::string& text, std::size_t width)
{
    // A width at or below the text's length adds no spaces, so the text is never cut.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string CellOf(const std::vector<std::string>& row, std::size_t column)
{
    return column < row.size() ? row[column] : std::string();
}

// The bytes of a text as JSON carries them: UTF-8 when they are, otherwise
// each byte as the character of that code (Latin-1), so nothing is lost.
QString JsonText(const std::string& text)
{
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(bytes);
    // The bytes are valid UTF-8 exactly when decoding and encoding again gives them back. A lone
    // byte 0xE9 fails this test and comes out as the Latin-1 character é.
    if (decoded.toUtf8() == bytes)
        return decoded;
    return QString::fromLatin1(bytes);
}

}  // namespace

std::string WriteSheet(const FleetSheet& sheet, SheetFormat format)
{
    switch (format) {
    case SheetFormat::Table: return SheetTable(sheet);
    case SheetFormat::Blocks: return SheetBlocks(sheet);
    case SheetFormat::Csv: return SheetCsv(sheet);
    case SheetFormat::Json: return SheetJson(sheet);
    }
    // Only a value outside the enum reaches this line; it gives an empty text.
    return {};
}

std::string SheetTable(const FleetSheet& sheet)
{
    std::vector<std::size_t> widths;
    for (const std::string& column : sheet.columns)
        widths.push_back(column.size());
    for (const std::vector<std::string>& row : sheet.rows)
        for (std::size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max(widths[c], OneLine(CellOf(row, c)).size());

    auto line = [&](auto cell) {
        std::string text;
        for (std::size_t c = 0; c < widths.size(); ++c)
            text += c + 1 < widths.size() ? Padded(cell(c), widths[c]) + "  " : cell(c);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + "\n";
    };
    // The headers are written as they are, without OneLine, matching how their widths were
    // measured.
    std::string text = line([&](std::size_t c) { return sheet.columns[c]; });
    for (const std::vector<std::string>& row : sheet.rows)
        text += line([&](std::size_t c) { return OneLine(CellOf(row, c)); });
    return text;
}

std::string SheetBlocks(const FleetSheet& sheet)
{
    // Every label is padded to the longest header plus two, leaving room for the colon and a
    // space, so the values line up.
    std::size_t width = 0;
    for (const std::string& column : sheet.columns)
        width = std::max(width, column.size());
    std::string text;
    for (const std::vector<std::string>& row : sheet.rows) {
        // Rows are separated by a blank line, with none before the first or after the last.
        if (!text.empty())
            text += "\n";
        for (std::size_t c = 0; c < sheet.columns.size(); ++c)
            text += Padded(sheet.columns[c] + ":", width + 2) + OneLine(CellOf(row, c)) + "\n";
    }
    return text;
}

std::string SheetCsv(const FleetSheet& sheet)
{
    std::string text = CsvRecord(sheet.columns);
    for (const std::vector<std::string>& row : sheet.rows) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < sheet.columns.size(); ++c)
            cells.push_back(CellOf(row, c));
        text += CsvRecord(cells);
    }
    return text;
}

QJsonArray SheetJsonRows(const FleetSheet& sheet)
{
    // A column counts as a number when its name appears anywhere in numbers.
    std::vector<bool> number;
    for (const std::string& column : sheet.columns)
        number.push_back(std::find(sheet.numbers.begin(), sheet.numbers.end(), column) !=
                         sheet.numbers.end());
    QJsonArray array;
    for (const std::vector<std::string>& row : sheet.rows) {
        QJsonObject object;
        for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
            const std::string cell = CellOf(row, c);
            if (number[c])
                object.insert(JsonText(sheet.columns[c]), QByteArray::fromStdString(cell).toDouble());
            else
                object.insert(JsonText(sheet.columns[c]), JsonText(cell));
        }
        array.append(object);
    }
    return array;
}

std::string SheetJson(const FleetSheet& sheet)
{
    return QJsonDocument(SheetJsonRows(sheet)).toJson(QJsonDocument::Indented).toStdString();
}
