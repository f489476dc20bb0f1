// Hexadecimal character conversions.

#include "command/HexDigits.h"

// The three ranges are tested separately because '0' to '9', 'a' to 'f' and 'A' to 'F' are not
// contiguous; for example 'c' gives 'c' - 'a' + 10 = 12.
std::uint16_t HexDigitValue(char character, std::uint8_t& out)
{
    if (character >= '0' && character <= '9') {
        out = static_cast<std::uint8_t>(character - '0');
        return 0;
    }
    if (character >= 'a' && character <= 'f') {
        out = static_cast<std::uint8_t>(character - 'a' + 10);
        return 0;
    }
    if (character >= 'A' && character <= 'F') {
        out = static_cast<std::uint8_t>(character - 'A' + 10);
        return 0;
    }
    return 0xffff;
}

// For example "7F" gives 16 * 7 + 15 = 127; the result always fits a byte, since each digit is at
// most 15.
std::uint16_t HexPairToByte(char high, char low, std::uint8_t& out)
{
    std::uint8_t highValue = 0;
    std::uint8_t lowValue = 0;
    if (HexDigitValue(high, highValue) != 0 || HexDigitValue(low, lowValue) != 0)
        return 0xffff;
    out = static_cast<std::uint8_t>(16 * highValue + lowValue);
    return 0;
}
