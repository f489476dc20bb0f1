// The Windows Sockets error table and its look-up.

#include "core/WinsockErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The codes of the table, from its groups of single codes and ranges.
std::vector<std::int32_t> ExpectedCodes()
{
    std::vector<std::int32_t> codes = {10004, 10009, 10013, 10014, 10022, 10024};
    // The ranges include both ends: 37 + 3 + 12 + 4 + 27 codes plus the 6 single ones makes 89.
    const std::int32_t ranges[][2] = {
        {10035, 10071}, {10091, 10093}, {10101, 10112}, {11001, 11004}, {11005, 11031}};
    for (const auto& range : ranges)
        for (std::int32_t code = range[0]; code <= range[1]; ++code)
            codes.push_back(code);
    // The catch-all record comes last and brings the count to 90.
    codes.push_back(-1);
    return codes;
}

TEST(WinsockErrors, NinetyRecordsInAscendingOrder)
{
    const auto table = WinsockErrorTable();
    ASSERT_EQ(table.size(), 90u);

    std::vector<std::int32_t> codes;
    for (const WinsockErrorRecord& record : table) {
        codes.push_back(record.Code);
        // strnlen stops at the field's size, so each text must be non-empty and end with a NUL
        // inside its field.
        const std::size_t length = strnlen(record.Text, sizeof record.Text);
        EXPECT_GT(length, 0u) << record.Code;
        EXPECT_LT(length, sizeof record.Text) << record.Code;
    }
    EXPECT_EQ(codes, ExpectedCodes());
    // i + 1 < size leaves the last record out of the ascending check, since its -1 is below every
    // other code.
    for (std::size_t i = 1; i + 1 < table.size(); ++i)
        EXPECT_LT(table[i - 1].Code, table[i].Code) << i;

    EXPECT_EQ(table.back().Code, -1);
    EXPECT_STREQ(table.back().Text, "Unknown Windows Socket Error.");
}

struct QuotedRow {
    int code;
    const char* text;
};

TEST(WinsockErrors, QuotedDescriptions)
{
    // Codes that have no record of their own (0, 10000, 12345) share the catch-all text with -1.
    const QuotedRow rows[] = {
        {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
        {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
        {10061, "No connection could be made because the target machine actively refused it."},
        {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
        {11001, "No such host is known."},
        {0, "Unknown Windows Socket Error."},
        {12345, "Unknown Windows Socket Error."},
        {10000, "Unknown Windows Socket Error."},
        {-1, "Unknown Windows Socket Error."},
    };
    for (const QuotedRow& row : rows)
        EXPECT_STREQ(WinsockErrorDescription(row.code), row.text) << row.code;
}

TEST(WinsockErrors, LookUpFindsEveryRecord)
{
    // EXPECT_EQ on two char pointers compares addresses, so the look-up must return the record's
    // own Text, not a copy of it.
    for (const WinsockErrorRecord& record : WinsockErrorTable())
        EXPECT_EQ(WinsockErrorDescription(record.Code), record.Text) << record.Code;
}

TEST(WinsockErrors, RepeatedDescriptions)
{
    // STREQ compares contents: these pairs of codes have the same description text.
    EXPECT_STREQ(WinsockErrorDescription(10110), WinsockErrorDescription(10102));
    EXPECT_STREQ(WinsockErrorDescription(10111), WinsockErrorDescription(10103));
}

}  // namespace
