#pragma once
// The open-file limit of the test process raised to its hard limit, which
// the programs and simulators it starts inherit: a thousand devices worked
// at once, and as many simulated, need more files than the stock soft
// limit of 1024.

#include <sys/resource.h>

inline bool RaiseOpenFilesToHardLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    files.rlim_cur = files.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &files) == 0;
}
