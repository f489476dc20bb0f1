// The clocks: milliseconds since start-up from the steady clock, and the
// local calendar time; tests may put sources of their own in their place.

#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/System.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Start-up: the first use, at the latest when static objects are made.
SteadyClock::time_point StartTime()
{
    static const SteadyClock::time_point start = SteadyClock::now();
    return start;
}
[[maybe_unused]] const SteadyClock::time_point kStartedAt = StartTime();

std::mutex sourceMutex;
std::function<uint32_t()> tickSource;
std::function<LocalTime()> localTimeSource;

uint32_t RealTickCount()
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - StartTime());
    return uint32_t(uint64_t(elapsed.count()));
}

LocalTime RealLocalTime()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    LocalTime local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    local.weekday = parts.tm_wday;
    local.epochSeconds = int64_t(now);
    return local;
}

}  // namespace

uint32_t GetTickCount()
{
    std::function<uint32_t()> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = tickSource;
    }
    return source ? source() : RealTickCount();
}

LocalTime GetLocalTime()
{
    std::function<LocalTime()> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = localTimeSource;
    }
    return source ? source() : RealLocalTime();
}

void SetTickCountSource(std::function<uint32_t()> source)
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    tickSource = std::move(source);
}

void SetLocalTimeSource(std::function<LocalTime()> source)
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    localTimeSource = std::move(source);
}
