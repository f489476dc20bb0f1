// Value checks shared by every way of configuring a simulated device.

#include "SettingValues.h"

#include "HexDigit.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

namespace sim {

// Each character must lie in the printable range 32 to 126; an empty text passes.
bool isPlainText(std::string_view text, std::size_t maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (char c : text) {
        if (c < 32 || c > 126 || c == '|' || c == '<' || c == '>')
            return false;
    }
    return true;
}

// 15 characters is the length of the longest dotted quad, 255.255.255.255.
bool isIPv4(std::string_view text)
{
    if (text.empty() || text.size() > 15)
        return false;
    in_addr address{};
    return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// Nine digits at most keep the value below 1,000,000,000, so it fits a long. Signs, spaces and
// empty input fail before the range check; for example "0080" with 1 to 65535 gives 80.
std::optional<long> parseNumber(std::string_view text, long low, long high)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    // The lower bound rejects port 0.
    const auto value = parseNumber(text, 1, 65535);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::string> normalizeMac(std::string_view text)
{
    std::string digits;
    // A separator is taken only after a whole pair, so "a-b..." fails at the dash with one digit
    // collected, while "aa-bb-cc-dd-ee-ff" and "aabbccddeeff" both give "AA:BB:CC:DD:EE:FF".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (hexValue(c) >= 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if ((c == ':' || c == '-') && digits.size() % 2 == 0 && !digits.empty()) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (digits.size() != 12)
        return std::nullopt;
    std::string mac;
    for (std::size_t i = 0; i < 12; i += 2) {
        if (!mac.empty())
            mac += ':';
        mac += digits.substr(i, 2);
    }
    return mac;
}

std::optional<Key256> parseKey(std::string_view text)
{
    if (text.size() != 64)
        return std::nullopt;
    Key256 key{};
    // Byte i comes from characters 2i and 2i+1, high nibble first; one non-hex character rejects
    // the whole key.
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

// Lowercase pairs, high nibble first, in the order that parseKey reads them.
std::string keyToHex(const Key256 &key)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : key) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string hex6(std::uint32_t value)
{
    char text[8];
    // The mask keeps the output to six digits, so the buffer always has room: 0x1abcdef gives
    // "abcdef" and 0x2a gives "00002a".
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(value & 0xffffff));
    return text;
}

// Matching is exact and case-sensitive; on an unknown word out keeps its value.
bool parseOnOff(std::string_view text, bool &out)
{
    if (text == "on" || text == "yes" || text == "true" || text == "1") {
        out = true;
        return true;
    }
    if (text == "off" || text == "no" || text == "false" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

} // namespace sim
