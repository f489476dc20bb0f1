#pragma once
// The all-status reply split into the nineteen values of the monitor's
// status panel.  Fields end at "|", at a line feed or at a zero byte; a
// field counts only when its separator lies inside the reply, so a last
// field without a separator is never taken.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t StatusFieldCount = 19;
// The longest value the panel keeps of one field.
constexpr std::size_t StatusFieldLimit = 255;

using StatusFieldValues = std::array<std::string, StatusFieldCount>;

struct FieldSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Start and length of field n (from 1) of the reply; nothing for n 0 or when
// the reply ends before that field's separator.
std::optional<FieldSpan> FindField(std::string_view reply, unsigned n);

// Fields 1 to 19 of the reply into values, each cut to 255 characters,
// stopping at the first field not found; field 19 also into energizeTime.
// Values after the first missing one keep what they held.  Returns the
// number of fields taken.
std::size_t ParseStatusFields(std::string_view reply, StatusFieldValues& values,
                              std::string& energizeTime);
