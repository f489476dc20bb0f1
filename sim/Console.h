#pragma once
// The simulator's console on standard error: one line for each thing a
// device did (unless quiet) and for each input it ignored.  Reports of
// ignored input are limited per second, so a flood cannot stall the loop.

#include <cstdint>
#include <string>

namespace sim {

class Console {
public:
    static constexpr int MaxIgnoredPerSecond = 50;

    void setQuiet(bool quiet) { m_quiet = quiet; }

    void activity(const std::string &who, const std::string &text);   // dropped when quiet
    void ignored(const std::string &who, const std::string &text);    // rate-limited
    void problem(const std::string &who, const std::string &text);    // always shown

private:
    void write(const std::string &line);

    bool m_quiet = false;
    std::int64_t m_second = 0;
    int m_ignoredThisSecond = 0;
    int m_suppressed = 0;
};

} // namespace sim
