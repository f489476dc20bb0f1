#pragma once
// Runs a program of the project as a child process and keeps what it wrote
// on standard output and standard error, how it ended, how long it ran and
// its peak memory.  The child runs
// in the calling process's network namespace and working folder (or the
// folder given); an optional signal goes to it once a condition holds
// (looked at every 20 ms), as a person's Ctrl-C would.  Given a count of
// lines, standard output is read that far and then closed, as a reader
// such as `head -n N` does; the child starts with SIGPIPE's default action,
// as from a shell.  A sanitizer report
// on its standard error fails the running test (GoogleTest), whatever exit
// status the test expects of it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/SanitizerReport.h"

struct ProgramResult {
    int exitStatus = -1;  // the exit status, or -1 when it ended by a signal
    int signal = 0;       // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
    long maxRssKb = 0;    // the child's peak resident memory
    double seconds = 0;   // from start to end
};

inline ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder = "",
                                const std::function<bool()>& signalWhen = {},
                                int signalNumber = SIGINT, std::size_t outputLines = 0)
{
    ProgramResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    const auto start = std::chrono::steady_clock::now();
    bool signalled = !signalWhen;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        poll(fds, 2, signalled ? -1 : 20);
        if (!signalled && signalWhen()) {
            kill(child, signalNumber);
            signalled = true;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                const bool enough =
                    i == 0 && outputLines > 0 &&
                    static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')) >=
                        outputLines;
                if (enough) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.maxRssKb = usage.ru_maxrss;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    const std::string report = probe::sanitizerReport(result.err);
    if (!report.empty()) {
        std::string command;
        for (const std::string& a : argv)
            command += (command.empty() ? "" : " ") + a;
        ADD_FAILURE() << command << " ended with "
                      << (result.signal ? "signal " + std::to_string(result.signal)
                                        : "exit status " + std::to_string(result.exitStatus))
                      << "; a sanitizer report on its standard error:\n"
                      << report;
    }
    return result;
}
