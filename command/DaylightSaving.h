#pragma once
// The daylight-saving begin and end as the monitor keeps and sends them,
// and the check that normalises them before they are sent.

#include <string>

// The daylight-saving begin and end as the monitor keeps them:
// MM/DD/YYYY and HH:MM:SS.
struct DaylightSavingTexts {
    std::string DstBeginDate;
    std::string DstEndDate;
    std::string DstBeginTime;
    std::string DstEndTime;
};

// The outcome of the daylight-saving check, the first failure found.
enum class DstCheck { Ok, InvalidBeginTime, InvalidBeginDate, InvalidEndTime, InvalidEndDate };

// Normalises and checks the four texts in the order begin time, begin date,
// end time, end date (each date and time is normalised just before it is
// checked); stops at the first failure, leaving the texts after it as they
// were.  A date is valid when its month is 1 to 12, its day exists in that
// month of the Gregorian calendar and its year is 0001 to 9999.
DstCheck CheckDaylightSavings(DaylightSavingTexts& texts);

// The last 8 decimal digits of the text as "MM/DD/YYYY", and the last 6 as
// "HH:MM:SS" (missing digits count as 0, other characters are skipped).
std::string NormalisedDate(const std::string& text, int& month, int& day, int& year);
std::string NormalisedTime(const std::string& text, int& hours, int& minutes, int& seconds);
bool ValidDate(int month, int day, int year);
