#pragma once
// Conversions of hexadecimal characters to values, used for key texts and
// for the nonce in device replies.

#include <cstdint>

// 0 with the digit's value (0-9, a-f and A-F give 0 to 15) in out, or 0xffff
// when the character is not a hexadecimal digit; out is then left alone.
std::uint16_t HexDigitValue(char character, std::uint8_t& out);

// 0 with out = 16 * value(high) + value(low), or 0xffff when either
// character is not a hexadecimal digit; out is then left alone.
std::uint16_t HexPairToByte(char high, char low, std::uint8_t& out);
