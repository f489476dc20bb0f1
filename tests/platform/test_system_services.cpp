// Clock, tones, web addresses and file-box filters.

#include <gtest/gtest.h>

#include <ctime>

#include "platform/gui/FileFilter.h"
#include "platform/Sound.h"
#include "platform/System.h"
#include "platform/gui/WebAddress.h"

TEST(FileFilterTest, WindowsFiltersBecomeQtFilters)
{
    struct Case {
        const char* windows;
        const char* qt;
    };
    // The Windows form is description|pattern pairs ended by "||". The Qt form is description
    // (patterns) joined by ";;". "*.*" becomes "*". ";" between patterns becomes a space, and the
    // parentheses are added only when the description lacks them. A single trailing "|" is
    // accepted, text with no "|" passes unchanged, and an entry with an empty description is
    // dropped.
    const Case cases[] = {
        {"Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||", "Hex Files (*.hex);;All Files (*)"},
        {"Log Files|*.log;*.txt||", "Log Files (*.log *.txt)"},
        {"Hex Files (*.hex)|*.hex|", "Hex Files (*.hex)"},
        {"Images (*.png *.xpm)", "Images (*.png *.xpm)"},  // already Qt's form
        {"", ""},
        {"|*.hex||", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToQtFileFilter(c.windows), c.qt) << c.windows;
}

TEST(ClockTest, TickCountComesFromTheSourceAndWraps)
{
    // No source is set yet, so these reads come from the real clock, which must not go backward.
    uint32_t first = GetTickCount();
    uint32_t second = GetTickCount();
    EXPECT_GE(second, first);

    uint32_t fake = 0xFFFFFFFEu;
    // The lambda returns fake and then increments it, so three calls give 0xFFFFFFFE, 0xFFFFFFFF,
    // then 0 as the 32-bit value wraps.
    SetTickCountSource([&] { return fake++; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(uint32_t(0u - 0xFFFFFFFEu), 2u);  // differences survive the wrap
    // An empty function restores the real clock, which must be at least the earlier real reading.
    SetTickCountSource({});
    EXPECT_GE(GetTickCount(), second);
}

TEST(ClockTest, LocalTimeHasTheCalendarAndWeekdayOfItsInstant)
{
    // Every field is checked against localtime_r of the instant the struct itself reports, so the
    // fields and epochSeconds must describe one moment in the local zone. tm_year counts from
    // 1900, tm_mon from 0, and tm_wday from Sunday as 0.
    LocalTime now = GetLocalTime();
    std::time_t instant = std::time_t(now.epochSeconds);
    std::tm parts{};
    localtime_r(&instant, &parts);
    EXPECT_EQ(now.year, parts.tm_year + 1900);
    EXPECT_EQ(now.month, parts.tm_mon + 1);
    EXPECT_EQ(now.day, parts.tm_mday);
    EXPECT_EQ(now.hour, parts.tm_hour);
    EXPECT_EQ(now.minute, parts.tm_min);
    EXPECT_EQ(now.second, parts.tm_sec);
    EXPECT_EQ(now.weekday, parts.tm_wday);
    EXPECT_GE(now.year, 2020);

    LocalTime fixed;
    fixed.year = 2014;
    fixed.month = 10;
    fixed.day = 29;
    fixed.weekday = 3;
    // The source's value comes back as given, with no check that weekday fits the date.
    SetLocalTimeSource([&] { return fixed; });
    EXPECT_EQ(GetLocalTime().day, 29);
    EXPECT_EQ(GetLocalTime().weekday, 3);
    SetLocalTimeSource({});
    EXPECT_GE(GetLocalTime().year, 2020);
}

TEST(SoundAndWebTest, ThePlatformPlayerPlaysThroughBeepAndIsNeverBusyWhileObserved)
{
    // Observed tones do not sound, so nothing may wait for them to end.
    std::vector<std::pair<unsigned, unsigned>> tones;
    SetBeepObserver([&](unsigned f, unsigned d) { tones.emplace_back(f, d); });
    // With an observer set, tones are only reported, so Playing must be false after ten Play
    // calls. Otherwise a caller waiting for the end would wait on tones that never sound.
    ToneSink& player = PlatformToneSink();
    for (int i = 0; i < 10; ++i)
        player.Play(320, 200);
    EXPECT_FALSE(player.Playing());
    SetBeepObserver({});
    EXPECT_EQ(tones, (std::vector<std::pair<unsigned, unsigned>>(10, {320, 200})));
}

TEST(SoundAndWebTest, ObserversSeeTonesAndAddresses)
{
    std::vector<std::pair<unsigned, unsigned>> tones;
    SetBeepObserver([&](unsigned f, unsigned d) { tones.emplace_back(f, d); });
    Beep(200, 200);
    Beep(320, 200);
    Beep(2000, 200);
    SetBeepObserver({});
    EXPECT_EQ(tones, (std::vector<std::pair<unsigned, unsigned>>{{200, 200}, {320, 200}, {2000, 200}}));

    std::vector<std::string> opened;
    // While set, the observer receives the address instead of having it opened. The empty function
    // removes it.
    SetWebAddressObserver([&](const std::string& url) { opened.push_back(url); });
    OpenWebAddress("http://www.example.com");
    SetWebAddressObserver({});
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.example.com"}));
}
