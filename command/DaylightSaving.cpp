// The daylight-saving texts' normalisation and check.

#include "command/DaylightSaving.h"

#include <cstdio>

#include "core/TextRoutines.h"

namespace {

// The last `width` decimal digits of the text, right-aligned and filled
// with '0', with a terminator.
struct Digits {
    char text[9] = {};
    Digits(const std::string& source, std::size_t width)
    {
        CopyDigitsRight(source.c_str(), source.size(), text, width);
        text[width] = '\0';
    }
};

}  // namespace

std::string NormalisedDate(const std::string& text, int& month, int& day, int& year)
{
    const Digits digits(text, 8);
    month = TwoDigitValue(digits.text);
    day = TwoDigitValue(digits.text + 2);
    year = FourDigitValue(digits.text + 4);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%02d/%02d/%04d", month, day, year);
    return shown;
}

std::string NormalisedTime(const std::string& text, int& hours, int& minutes, int& seconds)
{
    const Digits digits(text, 6);
    hours = TwoDigitValue(digits.text);
    minutes = TwoDigitValue(digits.text + 2);
    seconds = TwoDigitValue(digits.text + 4);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%02d:%02d:%02d", hours, minutes, seconds);
    return shown;
}

bool ValidDate(int month, int day, int year)
{
    // No daylight-saving rule uses the year 0000; it is refused.
    if (year < 1 || year > 9999)
        return false;
    CalendarDate date;
    date.Day = day;
    date.Month = month;
    date.Year = year;
    CalendarDate back;
    DayNumberToDate(back, DateToDayNumber(date));
    return back.Day == day && back.Month == month && back.Year == year;
}

namespace {

bool NormaliseTime(std::string& text)
{
    int hours, minutes, seconds;
    text = NormalisedTime(text, hours, minutes, seconds);
    return seconds <= 59 && minutes <= 59 && hours <= 23;
}

bool NormaliseDate(std::string& text)
{
    int month, day, year;
    text = NormalisedDate(text, month, day, year);
    return ValidDate(month, day, year);
}

}  // namespace

DstCheck CheckDaylightSavings(DaylightSavingTexts& texts)
{
    // Both dates are normalised before their times are checked, as the
    // dialog shows them: date, time, time check, date check.
    std::string beginDate = texts.DstBeginDate;
    const bool beginDateOk = NormaliseDate(beginDate);
    texts.DstBeginDate = beginDate;
    if (!NormaliseTime(texts.DstBeginTime))
        return DstCheck::InvalidBeginTime;
    if (!beginDateOk)
        return DstCheck::InvalidBeginDate;

    std::string endDate = texts.DstEndDate;
    const bool endDateOk = NormaliseDate(endDate);
    texts.DstEndDate = endDate;
    if (!NormaliseTime(texts.DstEndTime))
        return DstCheck::InvalidEndTime;
    if (!endDateOk)
        return DstCheck::InvalidEndDate;
    return DstCheck::Ok;
}
