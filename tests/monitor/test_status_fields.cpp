// The all-status reply split into the status panel's fields: where fields
// end, which count, how long a value may be, and what a short reply leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/StatusFields.h"

namespace {

std::string Fields(int count, const std::string& separator = "|")
{
    std::string text;
    for (int n = 1; n <= count; ++n)
        text += "f" + std::to_string(n) + separator;
    return text;
}

TEST(StatusFields, FindFieldTable)
{
    struct Case {
        std::string reply;
        unsigned n;
        bool found;
        std::size_t start, length;
    };
    const std::vector<Case> cases = {
        {"a|bc|d\n", 1, true, 0, 1},
        {"a|bc|d\n", 2, true, 2, 2},
        {"a|bc|d\n", 3, true, 5, 1},
        {"a|bc|d\n", 4, false, 0, 0},
        {"a|bc|d", 3, false, 0, 0},          // a last field without separator
        {"a|bc|d", 0, false, 0, 0},
        {"||", 2, true, 1, 0},               // empty fields count
        {"a\nb|", 2, true, 2, 1},            // a line feed separates
        {std::string("a\0b|", 4), 2, true, 2, 1},  // so does a zero byte
        {"", 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto span = FindField(c.reply, c.n);
        ASSERT_EQ(span.has_value(), c.found) << c.reply << " field " << c.n;
        if (span) {
            EXPECT_EQ(span->start, c.start) << c.reply << " field " << c.n;
            EXPECT_EQ(span->length, c.length) << c.reply << " field " << c.n;
        }
    }
}

TEST(StatusFields, ParseKeepsWhatAShortReplyDoesNotReach)
{
    StatusFieldValues values;
    values.fill("old");
    std::string energize = "5";

    EXPECT_EQ(ParseStatusFields(Fields(5), values, energize), 5u);
    EXPECT_EQ(values[4], "f5");
    EXPECT_EQ(values[5], "old");
    EXPECT_EQ(energize, "5");

    // The 19th field without its separator is not taken.
    std::string reply = Fields(18) + "f19";
    EXPECT_EQ(ParseStatusFields(reply, values, energize), 18u);
    EXPECT_EQ(values[17], "f18");
    EXPECT_EQ(values[18], "old");
    EXPECT_EQ(energize, "5");

    // Fields after the 19th are ignored; field 19 is also the energize time.
    EXPECT_EQ(ParseStatusFields(Fields(25, "\n"), values, energize), 19u);
    EXPECT_EQ(values[18], "f19");
    EXPECT_EQ(energize, "f19");
}

TEST(StatusFields, AValueIsCutTo255Characters)
{
    StatusFieldValues values;
    std::string energize;
    const std::string reply = std::string(300, 'x') + "|b|";
    EXPECT_EQ(ParseStatusFields(reply, values, energize), 2u);
    EXPECT_EQ(values[0], std::string(255, 'x'));
    EXPECT_EQ(values[1], "b");
}

}  // namespace
