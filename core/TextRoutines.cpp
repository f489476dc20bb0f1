// Shared text and number routines.

#include "core/TextRoutines.h"

// Stops at the first NUL.
void BlankControlChars(char* text)
{
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) < 32)
            *text = ' ';
    }
}

void BlankControlChars(std::string& text)
{
    // The string form also stops at an embedded NUL, matching the pointer form.
    for (char& character : text) {
        if (character == '\0')
            break;
        if (static_cast<unsigned char>(character) < 32)
            character = ' ';
    }
}

char HexDigit(unsigned value)
{
    const unsigned n = value & 0x0f;
    // 11 gives 'b'; bits above the low four are ignored.
    return static_cast<char>(n < 10 ? '0' + n : 'a' + (n - 10));
}

char* ByteToHex(char* out, std::uint8_t byte)
{
    *out++ = HexDigit(byte >> 4);
    *out++ = HexDigit(byte);
    return out;
}

char* WordToHex(char* out, std::uint16_t value)
{
    // 0x1A2B gives "1a2b".
    out = ByteToHex(out, static_cast<std::uint8_t>(value >> 8));
    return ByteToHex(out, static_cast<std::uint8_t>(value));
}

char* WordToHexText(char* out, std::uint16_t value)
{
    out = WordToHex(out, value);
    *out++ = '\0';
    return out;
}

void CopyDigitsRight(const char* source, std::size_t sourceLength, char* destination,
                     std::size_t width)
{
    // The zero fill means short sources are padded on the left.
    for (std::size_t i = 0; i < width; ++i)
        destination[i] = '0';

    std::size_t free = width;
    // Walks from the source's end, so "12:3" into width 4 gives "0123".
    for (std::size_t i = sourceLength; i > 0 && free > 0; --i) {
        const char character = source[i - 1];
        if (character >= '0' && character <= '9')
            destination[--free] = character;
    }
}

std::uint32_t DecimalToInt(const char* text)
{
    std::uint32_t value = 0;
    // Stops at the first non-digit: "42ab" gives 42.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = 10 * value + static_cast<std::uint32_t>(*text - '0');
    return value;
}

std::uint32_t DecimalToInt(const std::string& text)
{
    return DecimalToInt(text.c_str());
}

int DigitValue(const char* position)
{
    const char character = *position;
    return character >= '0' && character <= '9' ? character - '0' : 0;
}

int TwoDigitValue(const char* position)
{
    const int tens = DigitValue(position);
    // Position[1] is read only when position[0] is not NUL; "1x" gives 10.
    const int ones = position[0] != '\0' ? DigitValue(position + 1) : 0;
    return 10 * tens + ones;
}

int FourDigitValue(const char* position)
{
    const int high = TwoDigitValue(position);
    // "2014" gives 100 * 20 + 14 = 2014.
    const bool ended = position[0] == '\0' || position[1] == '\0';
    const int low = ended ? 0 : TwoDigitValue(position + 2);
    return 100 * high + low;
}

std::int32_t DateToDayNumber(const CalendarDate& date)
{
    const std::int32_t d = date.Day;
    const std::int32_t m = date.Month;
    const std::int32_t y = date.Year;
    // Integer division truncates toward zero, so a is -1 for January and February and 0 otherwise.
    // Those two months are counted as months 11 and 12 of the previous year.
    const std::int32_t a = (m - 14) / 12;
    return d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - a * 12) / 12
           - 3 * ((y + 4900 + a) / 100) / 4;
}

void DayNumberToDate(CalendarDate& date, std::int32_t dayNumber)
{
    // Inverse of DateToDayNumber: 2451545 gives n 68, i 99, j 11, hence day 1, month 1, year 100 *
    // 19 + 99 + 1 = 2000.
    std::int32_t l = dayNumber + 68569;
    const std::int32_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const std::int32_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int32_t j = 80 * l / 2447;
    date.Day = l - 2447 * j / 80;
    l = j / 11;
    date.Month = j + 2 - 12 * l;
    date.Year = 100 * (n - 49) + i + l;
}
