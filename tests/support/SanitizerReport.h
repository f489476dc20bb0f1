#pragma once
// Finds the report of a sanitizer (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer, ThreadSanitizer) in what a program of the
// project wrote on its console, for the launchers that judge how a child
// process ended (SimProbe.h, ProgramRun.h).

#include <algorithm>
#include <string>

namespace probe {

// The sanitizer report in a console's text: from the line before its first
// report line to the end; "" when it holds none.
inline std::string sanitizerReport(const std::string &console)
{
    static const char *const markers[] = {
        "ERROR: AddressSanitizer",    "ERROR: LeakSanitizer",           "WARNING: ThreadSanitizer",
        "ERROR: ThreadSanitizer",     "SUMMARY: UndefinedBehaviorSanitizer", ": runtime error: ",
    };
    std::size_t first = std::string::npos;
    for (const char *marker : markers)
        first = std::min(first, console.find(marker));
    if (first == std::string::npos)
        return {};
    // From the start of the line before the first report line: the
    // sanitizers open a report with a line of "=" signs.
    std::size_t from = console.rfind('\n', first);
    if (from != std::string::npos && from > 0)
        from = console.rfind('\n', from - 1);
    return console.substr(from == std::string::npos ? 0 : from + 1);
}

} // namespace probe
