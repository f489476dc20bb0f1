#include "manufacturing/StatusFields.h"

namespace {

bool IsSeparator(char c)
{
    return c == '|' || c == '\n' || c == '\0';
}

}  // namespace

StatusFields SplitStatusFields(std::string_view reply)
{
    StatusFields result;
    std::size_t start = 0;
    while (result.Found < StatusField::Count) {
        std::size_t end = start;
        while (end < reply.size() && !IsSeparator(reply[end]))
            ++end;
        if (end >= reply.size())
            break;  // no separator: the rest is not a field
        std::string_view field = reply.substr(start, end - start);
        result.Fields[result.Found++] = std::string(field.substr(0, StatusField::MaxLength));
        start = end + 1;
    }
    return result;
}
