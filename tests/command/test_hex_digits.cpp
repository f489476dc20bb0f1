// Hexadecimal character conversions.

#include "command/HexDigits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks both hex conversions from the outside: HexDigitValue against all 256 char values and
// HexPairToByte against a table of pairs. Success returns 0 and writes the value, and either
// letter case is accepted. Failure returns 0xffff and must leave the output byte as the caller
// preset it, even when one of the pair's two characters is valid.
TEST(HexDigits, EveryCharacter)
{
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int c = -128; c < 128; ++c) {
        const char character = static_cast<char>(c);
        // 0x77 is above 15, so no digit can write it; finding it afterwards proves the call wrote
        // nothing.
        std::uint8_t value = 0x77;
        const std::uint16_t result = HexDigitValue(character, value);
        const auto inLower = lower.find(character);
        const auto inUpper = upper.find(character);
        if (character != '\0' && (inLower != std::string::npos || inUpper != std::string::npos)) {
            EXPECT_EQ(result, 0) << c;
            EXPECT_EQ(value, inLower != std::string::npos ? inLower : inUpper) << c;
        } else {
            EXPECT_EQ(result, 0xffff) << c;
            EXPECT_EQ(value, 0x77) << "written on failure for " << c;
        }
    }
}

struct PairCase {
    char high;
    char low;
    std::uint16_t result;
    std::uint8_t value;
};

TEST(HexDigits, Pairs)
{
    const PairCase cases[] = {
        {'0', '0', 0, 0x00}, {'f', 'F', 0, 0xff}, {'A', '5', 0, 0xa5}, {'7', 'c', 0, 0x7c},
        {'g', '0', 0xffff, 0x5a}, {'0', 'g', 0xffff, 0x5a}, {'\0', '1', 0xffff, 0x5a},
        {'1', '\0', 0xffff, 0x5a}, {' ', 'a', 0xffff, 0x5a},
    };
    for (const PairCase& c : cases) {
        std::uint8_t value = 0x5a;
        EXPECT_EQ(HexPairToByte(c.high, c.low, value), c.result) << c.high << c.low;
        EXPECT_EQ(value, c.value) << c.high << c.low;
    }
}

}  // namespace
