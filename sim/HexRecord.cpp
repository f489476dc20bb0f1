// Checking one Intel HEX record line, checksum included.

#include "HexRecord.h"

#include "HexDigit.h"

#include <vector>

namespace sim {

namespace {

// The digits of a record on the wire: "0" to "9" and "A" to "F" only.
int upperHexValue(char c)
{
    // Lower-case "a" to "f" give -1 here although hexValue accepts them, so a record must use
    // upper-case digits only; any other character, such as a carriage return, also gives -1.
    return c >= 'a' && c <= 'f' ? -1 : hexValue(c);
}

} // namespace

// The checks run in a fixed order (length, record mark, digit count, digit pairs, byte count,
// checksum, type), and the first one that fails sets why and returns nothing.
std::optional<HexRecord> HexRecord::read(std::string_view line, std::string &why)
{
    if (line.size() > MaxHexLine) {
        why = "HEX line longer than " + std::to_string(MaxHexLine) + " characters";
        return std::nullopt;
    }
    if (line.empty() || line.front() != ':') {
        why = "HEX line without the record mark \":\"";
        return std::nullopt;
    }
    const std::string_view digits = line.substr(1);
    // Ten digits are the five bytes every record has: count, two address bytes, type and checksum.
    // For example, ":00000001FF" has exactly 10.
    if (digits.size() % 2 != 0 || digits.size() < 10) {
        why = "HEX record with an odd or too small number of digits";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = upperHexValue(digits[i]);
        const int low = upperHexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            why = "HEX record with a character that is not an upper-case hexadecimal digit";
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // The count byte counts only the data bytes, so a count of 0x10 needs 16 + 5 = 21 bytes, which
    // is 42 digits.
    if (bytes[0] + 5u != bytes.size()) {
        why = "HEX record whose byte count does not match its length";
        return std::nullopt;
    }
    unsigned sum = 0;
    for (std::uint8_t byte : bytes)
        sum += byte;
    // All bytes, the checksum included, must add up to 0 modulo 256; for ":00000001FF", 0x01 +
    // 0xFF = 0x100, whose low byte is 0.
    if ((sum & 0xff) != 0) {
        why = "HEX record with a wrong checksum";
        return std::nullopt;
    }
    HexRecord record;
    record.dataLength = bytes[0];
    // The address is sent high byte first.
    record.address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    // Start addresses (03, 05) are never sent; other types do not exist.
    if (record.type != 0 && record.type != 1 && record.type != 2 && record.type != 4) {
        why = "HEX record of a type that is not sent: " + std::to_string(record.type);
        return std::nullopt;
    }
    return record;
}

void HexStream::feed(const char *data, std::size_t length)
{
    // The current line lives in m_line between calls, so a line may arrive across several feeds.
    // Once m_overlong is set, every later byte, in this call and in later calls, is ignored.
    for (std::size_t i = 0; i < length && !m_overlong; ++i) {
        if (m_endSeen) {
            trailing(data[i]);
        } else if (data[i] == '\n') {
            // A line is read only when its line feed arrives, so a last line without one is never
            // read.
            line(m_line);
            m_line.clear();
        } else if (m_line.size() > MaxHexLine) {
            m_overlong = true;
            if (m_firstProblem.empty())
                m_firstProblem = "HEX line longer than " + std::to_string(MaxHexLine) + " characters";
        } else {
            m_line += data[i];
        }
    }
}

void HexStream::line(std::string_view text)
{
    std::string why;
    const auto record = HexRecord::read(text, why);
    // The record is counted before the result is checked, so bad() names it by its number counted
    // from 1.
    ++m_records;
    if (!record) {
        bad(why);
        return;
    }
    // Only data records (type 0) add to the data byte count.
    if (record->type == 0)
        m_dataBytes += record->dataLength;
    if (record->isEndOfFile())
        m_endSeen = true;
}

void HexStream::trailing(char c)
{
    // Each line that follows the end-of-file record is a bad record.
    if (!m_inTrailingLine) {
        m_inTrailingLine = true;
        // Each trailing line counts as one record, counted at its first byte.
        ++m_records;
        bad("bytes after the end-of-file record");
    }
    if (c == '\n')
        m_inTrailingLine = false;
}

void HexStream::bad(const std::string &why)
{
    ++m_badRecords;
    if (m_firstProblem.empty())
        m_firstProblem = "record " + std::to_string(m_records) + ": " + why;
}

} // namespace sim
