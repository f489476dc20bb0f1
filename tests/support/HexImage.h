#pragma once
// Intel HEX files for the firmware tests and benchmarks: realistic images
// (extended-address records, 16-byte data records, a start-address record
// and the end-of-file record), their variants (carriage returns, lower-case
// digits), and what a device must receive of them.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/SimTestText.h"

namespace heximage {

// An image of dataBytes bytes of data in 16-byte records from linear
// address base on, with an extended linear address record at the start and
// at every 64 KiB boundary, a start linear address record (type 05) before
// the end-of-file record, and line feeds at the line ends.
inline std::string Realistic(std::size_t dataBytes, std::uint32_t base = 0x08000000)
{
    std::string text;
    std::uint32_t seed = 0x2545F491u;
    std::uint32_t upper = 0xFFFFFFFFu;
    for (std::size_t done = 0; done < dataBytes;) {
        const std::uint32_t address = base + static_cast<std::uint32_t>(done);
        if (address >> 16 != upper) {
            upper = address >> 16;
            text += simtest::hexRecord(4, 0, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)}) + "\n";
        }
        const std::size_t count = dataBytes - done < 16 ? dataBytes - done : 16;
        std::vector<int> data;
        for (std::size_t i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            data.push_back(static_cast<int>(seed >> 24));
        }
        text += simtest::hexRecord(0, static_cast<int>(address & 0xFFFF), data) + "\n";
        done += count;
    }
    text += simtest::hexRecord(5, 0, {static_cast<int>(base >> 24), static_cast<int>((base >> 16) & 0xFF),
                                      static_cast<int>((base >> 8) & 0xFF), static_cast<int>(base & 0xFF)}) +
            "\n";
    return text + ":00000001FF\n";
}

// count 16-byte data records at 0x0000, 0x0010, ... and the end-of-file
// record.
inline std::string DataRecords(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += simtest::hexRecord(0, i * 16, std::vector<int>(16, i & 0xFF)) + "\n";
    return text + ":00000001FF\n";
}

inline std::string WithCarriageReturns(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

inline std::string LowerCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What the device receives of a file whose records are well formed: each
// record from ":" to its checksum in upper case with a line feed, types 03,
// 05 and above left out, nothing after the end-of-file record.
inline std::string SentStream(const std::string& file)
{
    std::string stream;
    std::size_t at = 0;
    while ((at = file.find(':', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < file.size() && std::isxdigit(static_cast<unsigned char>(file[end])))
            ++end;
        std::string record = file.substr(at, end - at);
        for (char& c : record)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int type = std::stoi(record.substr(7, 2), nullptr, 16);
        if (type == 0 || type == 1 || type == 2 || type == 4)
            stream += record + "\n";
        if (type == 1)
            break;
        at = end;
    }
    return stream;
}

}  // namespace heximage

#include <gtest/gtest.h>

namespace heximage {

// Whether a device received exactly the expected stream; on a difference,
// the sizes and the first differing line instead of two long texts.
inline testing::AssertionResult SameStream(const std::string& received, const std::string& expected)
{
    if (received == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < received.size() && at < expected.size() && received[at] == expected[at])
        ++at;
    const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
    return testing::AssertionFailure() << "received " << received.size() << " bytes, expected " << expected.size()
                                       << "; first difference at byte " << at << ", in the line expected as \""
                                       << expected.substr(from, expected.find('\n', from) - from) << "\", received \""
                                       << received.substr(from, received.find('\n', from) - from) << "\"";
}

}  // namespace heximage
