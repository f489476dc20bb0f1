// The fields of a full status reply as the manufacturing test reads them:
// separators, the field that has no separator after it, the 255-character
// cut and the 19-field limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manufacturing/StatusFields.h"

namespace {

struct SplitCase {
    const char* name;
    std::string reply;
    std::vector<std::string> fields;  // the fields found, in order
};

std::vector<std::string> Found(const StatusFields& split)
{
    return {split.Fields.begin(), split.Fields.begin() + static_cast<long>(split.Found)};
}

TEST(StatusFields, SplitsAtBarsLineFeedsAndZeroBytes)
{
    const std::vector<SplitCase> cases = {
        {"bars and a closing line feed", "Lobby|open|0a1b2c|inactive\n",
         {"Lobby", "open", "0a1b2c", "inactive"}},
        {"text after the last separator is not a field", "Lobby|open|0a1b2c", {"Lobby", "open"}},
        {"zero byte and line feed separate too", std::string("a\nb\0c|d", 7), {"a", "b", "c"}},
        {"empty fields count", "||x|", {"", "", "x"}},
        {"no separator at all", "Lobby", {}},
        {"empty reply", "", {}},
    };
    for (const SplitCase& c : cases) {
        const StatusFields split = SplitStatusFields(c.reply);
        EXPECT_EQ(Found(split), c.fields) << c.name;
        for (std::size_t i = split.Found; i < StatusField::Count; ++i)
            EXPECT_TRUE(split.Fields[i].empty()) << c.name << ", field " << i + 1;
    }
}

TEST(StatusFields, KeepsNineteenFieldsOfAtMost255Characters)
{
    std::string reply = std::string(300, 'x') + "|";
    for (int n = 2; n <= 25; ++n)
        reply += std::to_string(n) + "|";
    const StatusFields split = SplitStatusFields(reply);
    ASSERT_EQ(split.Found, StatusField::Count);
    EXPECT_EQ(split.Field(1), std::string(255, 'x'));
    EXPECT_EQ(split.Field(2), "2");
    EXPECT_EQ(split.Field(19), "19");
}

}  // namespace
