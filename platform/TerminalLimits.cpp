/*
 * Asks the system for the size of a terminal and raises the soft open-file limit to the hard one.
 */
#include "platform/TerminalLimits.h"

#include <sys/ioctl.h>
#include <sys/resource.h>

std::optional<TerminalSize> TerminalSizeOf(int descriptor)
{
    winsize size{};
    // A zero column or row count is treated like a failed query.
    if (ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

std::optional<long> RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    // If the raise fails, the old soft limit is returned. An unlimited limit is reported as 1 <<
    // 30 (1073741824), so it fits a long.
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return 1L << 30;
    return static_cast<long>(limit.rlim_cur);
}
