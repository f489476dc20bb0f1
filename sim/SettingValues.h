#pragma once
// Checks and conversions of the values a door-lock controller accepts for
// its settings: names, serial numbers, MAC addresses, addresses, ports and
// keys, whether they come from the network, a file or the control interface.

#include "Cipher.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Printable ASCII without the characters that would break a reply or a
// discovery element ("|", "<", ">"), at most maxLength characters.
bool isPlainText(std::string_view text, std::size_t maxLength);

bool isIPv4(std::string_view text);
std::optional<std::uint16_t> parsePort(std::string_view text);              // 1 to 65535
std::optional<long> parseNumber(std::string_view text, long low, long high); // decimal only

// Six hexadecimal pairs, separated by ":" or "-" or not at all; written
// back as upper-case pairs joined by ":".
std::optional<std::string> normalizeMac(std::string_view text);

// Exactly 64 hexadecimal digits.
std::optional<Key256> parseKey(std::string_view text);
std::string keyToHex(const Key256 &key);

std::string hex6(std::uint32_t value); // six lowercase digits of the low 24 bits
bool parseOnOff(std::string_view text, bool &out); // on/off, yes/no, true/false, 1/0

} // namespace sim
