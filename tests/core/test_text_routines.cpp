// The shared text and number routines.

#include "core/TextRoutines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

TEST(TextRoutines, BlankControlCharsUpToTheNul)
{
    // These 13 bytes include the final NUL: control bytes before the first NUL become spaces,
    // while 0x7f, 0xe9 and everything after the NUL stay as they are.
    char text[] = "a\tb\r\n\x1f c\x7f\xe9\0\x01";
    BlankControlChars(text);
    EXPECT_EQ(std::string(text, sizeof text), std::string("a b    c\x7f\xe9\0\x01", 13));

    // The std::string overload blanks the whole string: "\n" and "\x01" each become a space.
    std::string owned("x\ny\x01");
    BlankControlChars(owned);
    EXPECT_EQ(owned, "x y ");
}

TEST(TextRoutines, HexDigitUsesTheLowFourBits)
{
    const char* digits = "0123456789abcdef";
    // Only value % 16 counts, so 16 gives '0' and 63 gives 'f'.
    for (unsigned value = 0; value < 64; ++value)
        EXPECT_EQ(HexDigit(value), digits[value % 16]) << value;
}

struct HexCase {
    std::uint16_t value;
    const char* byteText;  // of the low byte
    const char* wordText;
};

TEST(TextRoutines, ByteAndWordToHex)
{
    const HexCase cases[] = {
        {0x0000, "00", "0000"}, {0x000f, "0f", "000f"}, {0x12ab, "ab", "12ab"},
        {0xbeef, "ef", "beef"}, {0xf00d, "0d", "f00d"}, {0xffff, "ff", "ffff"},
    };
    for (const HexCase& c : cases) {
        char out[8];
        std::memset(out, '#', sizeof out);
        // ByteToHex writes two digits without a NUL and returns the position after them; the '#'
        // after them shows that nothing more was written.
        EXPECT_EQ(ByteToHex(out, static_cast<std::uint8_t>(c.value)), out + 2);
        EXPECT_EQ(std::string(out, 3), std::string(c.byteText) + "#");

        std::memset(out, '#', sizeof out);
        EXPECT_EQ(WordToHex(out, c.value), out + 4);
        EXPECT_EQ(std::string(out, 5), std::string(c.wordText) + "#");

        std::memset(out, '#', sizeof out);
        // WordToHexText writes four digits and a NUL and returns the position past the NUL, out +
        // 5, leaving out[5] untouched.
        EXPECT_EQ(WordToHexText(out, c.value), out + 5);
        EXPECT_STREQ(out, c.wordText);
        EXPECT_EQ(out[5], '#');
    }
}

TEST(TextRoutines, ChainedHexGivesSixDigitNonce)
{
    const std::uint32_t ticks = 0x12345678;
    char nonce[7];
    // For 0x12345678 the low byte of ticks >> 16 gives "34" and the low 16 bits give "5678" with a
    // NUL, 7 bytes in all.
    char* position = ByteToHex(nonce, static_cast<std::uint8_t>(ticks >> 16));
    WordToHexText(position, static_cast<std::uint16_t>(ticks));
    EXPECT_STREQ(nonce, "345678");
}

struct DigitsCase {
    std::string source;
    std::size_t width;
    const char* result;
};

TEST(TextRoutines, CopyDigitsRight)
{
    // Only digits are kept, right-aligned: the rightmost `width` are used and the rest is padded
    // with '0' on the left, so "3/8/2015" gives 382015 and then "00382015"; no NUL is written
    // after them.
    const DigitsCase cases[] = {
        {"123456", 4, "3456"},     {"5/3", 4, "0053"},         {"03/08/2015", 8, "03082015"},
        {"3/8/2015", 8, "00382015"}, {"02:00:00", 6, "020000"}, {"", 3, "000"},
        {"abc", 2, "00"},          {"9", 1, "9"},              {"12", 0, ""},
    };
    for (const DigitsCase& c : cases) {
        char destination[16];
        std::memset(destination, '#', sizeof destination);
        CopyDigitsRight(c.source.data(), c.source.size(), destination, c.width);
        EXPECT_EQ(std::string(destination, c.width + 1), std::string(c.result) + "#")
            << c.source << " width " << c.width;
    }
}

TEST(TextRoutines, CopyDigitsRightReadsOnlyTheGivenLength)
{
    const char source[] = "12345";
    char destination[4];
    // Only "12" is read, so the two digits are padded to "0012".
    CopyDigitsRight(source, 2, destination, 4);
    EXPECT_EQ(std::string(destination, 4), "0012");
}

struct DecimalCase {
    const char* text;
    std::uint32_t value;
};

TEST(TextRoutines, DecimalToInt)
{
    // Reading stops at the first non-digit, so a leading space gives 0, while the largest 32-bit
    // value, 4294967295, is read exactly.
    const DecimalCase cases[] = {
        {"59999x", 59999}, {"", 0}, {"x1", 0}, {"0042", 42}, {"49999", 49999},
        {"4294967295", 4294967295u}, {" 1", 0},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(DecimalToInt(c.text), c.value) << c.text;
        EXPECT_EQ(DecimalToInt(std::string(c.text)), c.value) << c.text;
    }
}

TEST(TextRoutines, DigitValues)
{
    EXPECT_EQ(DigitValue("7"), 7);
    EXPECT_EQ(DigitValue("a"), 0);
    EXPECT_EQ(DigitValue(""), 0);
    EXPECT_EQ(TwoDigitValue("09"), 9);
    // A non-digit counts as 0 in its place, so "1a" is 10 and "x5" is 5.
    EXPECT_EQ(TwoDigitValue("1a"), 10);
    EXPECT_EQ(TwoDigitValue("x5"), 5);
    EXPECT_EQ(FourDigitValue("2015"), 2015);
    // FourDigitValue reads only the first four characters: "0308" gives 308 and "1:05" gives 1005.
    EXPECT_EQ(FourDigitValue("03082015"), 308);
    EXPECT_EQ(FourDigitValue("03082015" + 4), 2015);
    EXPECT_EQ(FourDigitValue("1:05"), 1005);

    // A terminating NUL ends the digits: nothing after it is read.
    const char shortText[] = "20";
    // A NUL ends the digits and each missing place counts as 0: "20" reads as 2000 and "7" as 70
    // or 7000.
    EXPECT_EQ(FourDigitValue(shortText), 2000);
    const char oneDigit[] = "7";
    EXPECT_EQ(TwoDigitValue(oneDigit), 70);
    EXPECT_EQ(FourDigitValue(oneDigit), 7000);
}

struct DateCase {
    CalendarDate date;
    std::int32_t dayNumber;
};

TEST(TextRoutines, KnownDayNumbers)
{
    // These day numbers are Julian Day Numbers; 15 October 1582, the first day of the Gregorian
    // calendar, is 2299161.
    const DateCase cases[] = {
        {{1, 1, 2000}, 2451545},
        {{1, 1, 1970}, 2440588},
        {{29, 2, 2016}, 2457448},
        {{31, 12, 1999}, 2451544},
        {{15, 10, 1582}, 2299161},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(DateToDayNumber(c.date), c.dayNumber) << c.date.Year;
        CalendarDate back;
        DayNumberToDate(back, c.dayNumber);
        EXPECT_EQ(back.Day, c.date.Day);
        EXPECT_EQ(back.Month, c.date.Month);
        EXPECT_EQ(back.Year, c.date.Year);
    }
}

TEST(TextRoutines, DayNumbersAgreeWithTheStandardCalendar)
{
    using namespace std::chrono;
    // The standard library's day count starts at 1970-01-01.
    const std::int32_t epochDayNumber = DateToDayNumber({1, 1, 1970});
    // Checks each of the about 109,500 days from 1900 through 2199; ASSERT ends the test at the
    // first mismatch instead of reporting every later day.
    for (sys_days day = sys_days{year{1900} / January / 1}; day <= sys_days{year{2199} / December / 31};
         day += days{1}) {
        const year_month_day ymd{day};
        const CalendarDate date{static_cast<int>(static_cast<unsigned>(ymd.day())),
                                static_cast<int>(static_cast<unsigned>(ymd.month())),
                                static_cast<int>(ymd.year())};
        // The standard count of days since 1970-01-01 plus that day's number, 2440588.
        const std::int32_t dayNumber =
            epochDayNumber + static_cast<std::int32_t>(day.time_since_epoch().count());
        ASSERT_EQ(DateToDayNumber(date), dayNumber) << date.Year << "-" << date.Month << "-" << date.Day;

        CalendarDate back;
        DayNumberToDate(back, dayNumber);
        ASSERT_EQ(back.Day, date.Day) << dayNumber;
        ASSERT_EQ(back.Month, date.Month) << dayNumber;
        ASSERT_EQ(back.Year, date.Year) << dayNumber;
        // c_encoding counts from 0 for Sunday: for 2000-01-01, (2451545 + 1) % 7 is 6, a Saturday.
        ASSERT_EQ((dayNumber + 1) % 7, static_cast<std::int32_t>(weekday{day}.c_encoding()));
    }
}

}  // namespace
