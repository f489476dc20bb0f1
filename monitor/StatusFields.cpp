// The all-status reply split into fields.

#include "monitor/StatusFields.h"

namespace {

// Treats "|", a line feed and a zero byte alike as the end of a field.
bool IsSeparator(char c)
{
    return c == '|' || c == '\n' || c == '\0';
}

}  // namespace

std::optional<FieldSpan> FindField(std::string_view reply, unsigned n)
{
    if (n == 0)
        return std::nullopt;
    std::size_t start = 0;
    unsigned field = 1;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (!IsSeparator(reply[i]))
            continue;
        // For "a|bc|d" and n 2, the separators at 1 and 4 give start 2 and length 2 ("bc"); n 3
        // finds no separator after "d" and returns nothing.
        if (field == n)
            return FieldSpan{start, i - start};
        ++field;
        start = i + 1;
    }
    return std::nullopt;
}

std::size_t ParseStatusFields(std::string_view reply, StatusFieldValues& values,
                              std::string& energizeTime)
{
    std::size_t taken = 0;
    for (unsigned n = 1; n <= StatusFieldCount; ++n) {
        const std::optional<FieldSpan> span = FindField(reply, n);
        // Stops at the first missing field, so taken counts only the fields before it.
        if (!span)
            break;
        // A 300-character field keeps its first 255 characters.
        const std::size_t length = span->length < StatusFieldLimit ? span->length : StatusFieldLimit;
        values[n - 1] = std::string(reply.substr(span->start, length));
        if (n == StatusFieldCount)
            energizeTime = values[n - 1];
        ++taken;
    }
    return taken;
}
