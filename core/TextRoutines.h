#pragma once
// Small text and number routines shared across the program: hexadecimal
// output, decimal digits and Julian Day Number conversions.  The output
// routines write into a caller's buffer and return the position after what
// they wrote, so that calls can be chained.

#include <cstddef>
#include <cstdint>
#include <string>

// Every byte below 32 becomes a blank, up to the terminating NUL.
void BlankControlChars(char* text);
void BlankControlChars(std::string& text);

// Lower-case hexadecimal character of the value's low four bits.
char HexDigit(unsigned value);

// Two digits, high four bits first; returns the position after them.
char* ByteToHex(char* out, std::uint8_t byte);

// Four digits, high byte first; returns the position after them.
char* WordToHex(char* out, std::uint16_t value);

// Four digits and a NUL; returns the position after the NUL.
char* WordToHexText(char* out, std::uint16_t value);

// Fills width characters of destination with '0', then places the decimal
// digits of source, last first, from the right, skipping other characters,
// until the destination is full or the source is used up.  No NUL is added.
void CopyDigitsRight(const char* source, std::size_t sourceLength, char* destination,
                     std::size_t width);

// Value of the decimal digits at the start of the text, 0 for none; digits
// beyond the range of 32 bits wrap.
std::uint32_t DecimalToInt(const char* text);
std::uint32_t DecimalToInt(const std::string& text);

// Value of the decimal digit at the position, 0 for any other character.
int DigitValue(const char* position);
// Two and four decimal digits from the position on.  A terminating NUL
// counts as a non-digit, and nothing after it is read.
int TwoDigitValue(const char* position);
int FourDigitValue(const char* position);

// A Gregorian calendar date.
struct CalendarDate {
    int Day = 0;    // 1 to 31
    int Month = 0;  // 1 to 12
    int Year = 0;   // four digits
};

// Julian Day Number of a date (Fliegel and Van Flandern); 2000-01-01 gives
// 2451545.
std::int32_t DateToDayNumber(const CalendarDate& date);

// The date of a Julian Day Number (Fliegel and Van Flandern).
void DayNumberToDate(CalendarDate& date, std::int32_t dayNumber);
