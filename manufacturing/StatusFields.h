#pragma once
// The fields of a full status reply as the manufacturing test reads them,
// split the way the monitor's status panel splits them: a field ends at "|",
// a line feed or a zero byte; text after the last separator is not a field;
// each field is cut to 255 characters.  The reply has 19 fields, numbered
// from 1.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace StatusField {
constexpr std::size_t Count = 19;
constexpr std::size_t MaxLength = 255;
// Field numbers, as the monitor labels them.
constexpr std::size_t Name = 1;
constexpr std::size_t Door = 2;
constexpr std::size_t Nonce = 3;
constexpr std::size_t Relay = 4;
constexpr std::size_t Led = 5;
constexpr std::size_t Button = 6;
constexpr std::size_t Dst = 7;
constexpr std::size_t Encryption = 10;
constexpr std::size_t CommandPort = 11;
constexpr std::size_t SendEvent = 12;
constexpr std::size_t EnergizeTime = 19;
}  // namespace StatusField

struct StatusFields {
    // Field n at index n - 1; fields the reply does not have are empty.
    std::array<std::string, StatusField::Count> Fields;
    // How many fields the reply had (0 to 19).
    std::size_t Found = 0;

    const std::string& Field(std::size_t number) const { return Fields[number - 1]; }
};

StatusFields SplitStatusFields(std::string_view reply);
