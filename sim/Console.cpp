// Console lines: "doorlock-sim: WHO: TEXT".

#include "Console.h"

#include <chrono>
#include <cstdio>

namespace sim {

void Console::activity(const std::string &who, const std::string &text)
{
    if (!m_quiet)
        write(who + ": " + text);
}

void Console::ignored(const std::string &who, const std::string &text)
{
    using namespace std::chrono;
    // Whole seconds of the steady clock, used only as a bucket that changes once a second.
    const std::int64_t second = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    // The suppressed count is printed only when an ignored input arrives in a later second, not
    // when the second ends.
    if (second != m_second) {
        if (m_suppressed > 0)
            write("(" + std::to_string(m_suppressed) + " more ignored inputs not shown)");
        m_second = second;
        m_ignoredThisSecond = 0;
        m_suppressed = 0;
    }
    // With 60 ignored inputs in one second, 50 are printed and 10 are counted.
    if (++m_ignoredThisSecond > MaxIgnoredPerSecond) {
        ++m_suppressed;
        return;
    }
    write(who + ": ignored: " + text);
}

void Console::problem(const std::string &who, const std::string &text)
{
    write(who + ": " + text);
}

void Console::write(const std::string &line)
{
    std::fprintf(stderr, "doorlock-sim: %s\n", line.c_str());
    // Flushed after each line so the console keeps up with the devices.
    std::fflush(stderr);
}

} // namespace sim
