#pragma once
// Texts the simulator's tests build and take apart: status fields and
// Intel HEX record lines.

#include <cstdio>
#include <string>
#include <vector>

namespace simtest {

// The fields of a reply, each ended by "|" or "\n"; text after the last
// separator is no field.
inline std::vector<std::string> splitFields(const std::string &text)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == '|' || c == '\n') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

// One HEX record line with its checksum, without a line end.
inline std::string hexRecord(int type, int address, const std::vector<int> &data)
{
    std::vector<int> bytes{static_cast<int>(data.size()), address >> 8, address & 0xff, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (int b : bytes)
        sum += b;
    bytes.push_back((256 - (sum & 0xff)) & 0xff);
    std::string text = ":";
    char pair[3];
    for (int b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

} // namespace simtest
