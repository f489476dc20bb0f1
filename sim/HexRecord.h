#pragma once
// One Intel HEX record as a firmware stream carries it: a text line of ":"
// and hexadecimal pairs (byte count, address, type, data, checksum).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

constexpr std::size_t MaxHexLine = 600; // ":" + 2 * (5 + 255) characters fit

struct HexRecord {
    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::uint8_t dataLength = 0;

    // The record of one line (without its line feed); nothing, with the
    // reason in why, when the line is not a record as the workstation
    // sends it: ":" and upper-case hexadecimal pairs, nothing else (no
    // carriage return), a checksum that adds up, and a type that is sent
    // (00 data, 01 end of file, 02 and 04 extended addresses).
    static std::optional<HexRecord> read(std::string_view line, std::string &why);

    bool isEndOfFile() const { return type == 1; }
};

// Checks a firmware stream as it arrives: cuts it into lines at line feeds,
// reads each line as a record until the end-of-file record, and counts what
// it saw.  A blank line is a bad record, and so is every line that follows
// the end-of-file record.
class HexStream {
public:
    void feed(const char *data, std::size_t length);

    bool endSeen() const { return m_endSeen; }
    bool overlong() const { return m_overlong; }
    int records() const { return m_records; }
    long dataBytes() const { return m_dataBytes; }
    int badRecords() const { return m_badRecords; }
    const std::string &firstProblem() const { return m_firstProblem; }

private:
    void line(std::string_view text);
    void trailing(char c);
    void bad(const std::string &why);

    std::string m_line;
    bool m_endSeen = false;
    bool m_inTrailingLine = false;
    bool m_overlong = false;
    int m_records = 0;
    long m_dataBytes = 0;
    int m_badRecords = 0;
    std::string m_firstProblem;
};

} // namespace sim
