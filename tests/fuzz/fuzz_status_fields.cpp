// Fuzz target for the all-status reply split into the monitor's status
// panel: arbitrary reply bytes.  Each input starts from the same panel
// values; the fields found must lie inside the reply and end at a
// separator, and no value may be longer than the panel keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/StatusFields.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool IsSeparator(char c)
{
    return c == '|' || c == '\n' || c == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    std::size_t found = 0;
    for (unsigned n = 0; n <= StatusFieldCount + 2; ++n) {
        const auto span = FindField(reply, n);
        if (n == 0) {
            Check(!span);
            continue;
        }
        if (!span)
            continue;
        Check(span->start + span->length < reply.size());
        Check(IsSeparator(reply[span->start + span->length]));
        for (std::size_t i = span->start; i < span->start + span->length; ++i)
            Check(!IsSeparator(reply[i]));
        Check(span->start == 0 || IsSeparator(reply[span->start - 1]));
        if (n <= StatusFieldCount && found + 1 == n)
            found = n;
    }

    StatusFieldValues values;
    values.fill("old");
    std::string energize = "5";
    const std::size_t taken = ParseStatusFields(reply, values, energize);
    Check(taken == found);
    for (std::size_t i = 0; i < StatusFieldCount; ++i) {
        Check(values[i].size() <= StatusFieldLimit);
        if (i >= taken)
            Check(values[i] == "old");
    }
    Check(energize == (taken == StatusFieldCount ? values[StatusFieldCount - 1] : "5"));
    return 0;
}
