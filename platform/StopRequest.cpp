/*
 * Records SIGINT, SIGTERM or SIGHUP in a flag that only the handler sets, for the program's loop
 * to poll.
 */
#include "platform/StopRequest.h"

#include <csignal>

namespace {

// volatile sig_atomic_t lets the handler's store reach the polling loop without locks.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int)
{
    stopRequested = 1;
}

}  // namespace

void CatchStopRequests()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool StopRequested()
{
    return stopRequested != 0;
}
