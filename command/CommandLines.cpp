// Building of the command texts.

#include "command/CommandLines.h"

#include <cstdio>

#include "core/TextRoutines.h"

namespace CommandLines {

std::string TickNonce(std::uint32_t tickCount)
{
    // Six digits and the terminator: the byte in bits 16 to 23 as two digits, then the low 16 bits
    // as four, so a tick of 0x12345678 gives 345678.
    char digits[7];
    char* position = ByteToHex(digits, static_cast<std::uint8_t>(tickCount >> 16));
    WordToHexText(position, static_cast<std::uint16_t>(tickCount));
    return digits;
}

std::string Line(const std::string& devName, const std::string& nonce, const std::string& rest)
{
    return devName + "|" + nonce + "|" + rest;
}

std::string DhcpRest(const std::string& dhcp, const std::string& ipAddr, const std::string& cmdPort,
                     const std::string& subnetMask, const std::string& gateway)
{
    if (dhcp == "Enabled")
        return "on|CP|" + cmdPort + "\n";
    return "off|IP|" + ipAddr + "|CP|" + cmdPort + "|SM|" + subnetMask + "|GA|" + gateway + "\n";
}

std::string EncryptionRest(const std::string& encryption, const std::string& key)
{
    if (encryption == "off")
        return "off\n";
    return "256|key|" + key + "\n";
}

std::string DateTimeRest(int hours, int minutes, int seconds, int month, int day, int year)
{
    char text[64];
    // Every field is zero-padded to its width, so hours 9 and month 3 become 09 and 03, and the
    // year always takes four digits.
    std::snprintf(text, sizeof text, "timeset|%02d:%02d:%02d|%02d%02d%04d\n", hours, minutes,
                  seconds, month, day, year);
    return text;
}

std::string DaylightRule(const std::string& dateText, const std::string& timeText)
{
    // Eight digits and a terminator; once separators are skipped, the date's digits read MMDDYYYY.
    char date[9] = {};
    CopyDigitsRight(dateText.c_str(), dateText.size(), date, 8);
    const int month = TwoDigitValue(date);
    const int day = TwoDigitValue(date + 2);
    const int year = FourDigitValue(date + 4);

    // Julian Day Numbers count weekdays from Monday; the rule counts from Sunday.
    const int weekday = static_cast<int>((DateToDayNumber(CalendarDate{day, month, year}) + 1) % 7);
    // Which occurrence of its weekday the day is within the month: days 1 to 7 give 1 and days 8
    // to 14 give 2, so day 10 is the second.
    const int week = (day - 1) / 7 + 1;

    // Six time digits as HHMMSS, read two at a time into the rule.
    char time[7] = {};
    CopyDigitsRight(timeText.c_str(), timeText.size(), time, 6);

    char rule[64];
    std::snprintf(rule, sizeof rule, "M%d.%d.%d/%02d:%02d:%02d", month, week, weekday,
                  TwoDigitValue(time), TwoDigitValue(time + 2), TwoDigitValue(time + 4));
    return rule;
}

}  // namespace CommandLines
