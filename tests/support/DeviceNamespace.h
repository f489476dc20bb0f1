#pragma once
// Runs a piece of a test in the lab's device namespace ($LAB_DEV_NS): a
// thread enters the namespace, runs the function and ends; sockets made
// there stay in that namespace.  Used to hear what the devices hear and to
// connect from a device address.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

template <class Function>
auto InDeviceNamespace(Function function) -> decltype(function())
{
    decltype(function()) result{};
    std::thread([&] {
        const char* name = std::getenv("LAB_DEV_NS");
        if (!name)
            return;
        const std::string path = std::string("/run/netns/") + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            result = function();
    }).join();
    return result;
}
