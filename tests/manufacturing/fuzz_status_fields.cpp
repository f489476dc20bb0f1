// Fuzz target for the fields of a full status reply as the manufacturing
// test splits them: any bytes as the reply text.

#include "manufacturing/StatusFields.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    const StatusFields split = SplitStatusFields(reply);
    Check(split.Found <= StatusField::Count);

    // Each field found is the start of its stretch of the reply, which a
    // separator ends; the fields not found are empty.
    std::size_t position = 0;
    for (std::size_t i = 0; i < StatusField::Count; ++i) {
        const std::string& field = split.Fields[i];
        Check(field.size() <= StatusField::MaxLength);
        if (i >= split.Found) {
            Check(field.empty());
            continue;
        }
        Check(reply.substr(position, field.size()) == field);
        std::size_t end = position;
        while (end < reply.size() && !IsSeparator(reply[end]))
            ++end;
        Check(end < reply.size());
        Check(field.size() == end - position || field.size() == StatusField::MaxLength);
        position = end + 1;
    }
    return 0;
}
