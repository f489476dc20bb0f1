#pragma once
// The lab seen from a test: the device simulator started in the lab's device
// namespace (stopped again when the test ends), and datagrams sent by hand
// from that namespace, as a device would send them.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string LabVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The simulator, run as: ip netns exec $LAB_DEV_NS $RV_SIM ARGS... --no-stdin
class LabSimulator {
public:
    explicit LabSimulator(const std::vector<std::string>& arguments)
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words = {"ip", "netns", "exec", LabVariable("LAB_DEV_NS"),
                                          LabVariable("RV_SIM")};
        words.insert(words.end(), arguments.begin(), arguments.end());
        words.push_back("--no-stdin");

        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(pipeEnds[1], 2);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        output_ = pipeEnds[0];
        reader_ = std::thread([this] { Drain(); });
    }

    ~LabSimulator()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (reader_.joinable())
            reader_.join();
        if (output_ >= 0)
            ::close(output_);
    }

    // Waits until the simulator says it is ready; false when it ended or
    // took longer than ten seconds.
    bool WaitUntilReady() { return WaitForText("ready:", 10000); }

    // Waits until the simulator's output holds the text `count` times.
    bool WaitForText(const std::string& text, int milliseconds, int count = 1)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Occurrences(text) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Occurrences(text) >= count;
    }

    int Occurrences(const std::string& text) const
    {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (std::size_t at = text_.find(text); at != std::string::npos;
             at = text_.find(text, at + text.size()))
            ++count;
        return count;
    }

    std::string Output() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    void Drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(mutex_);
            text_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string text_;
};

// Sends each datagram from the device namespace to the workstation's port
// 10004, in order.  True when every one was sent whole.
inline bool SendFromDeviceNamespace(const std::vector<std::string>& datagrams)
{
    bool sent = false;
    std::thread sender([&] {
        // Only this thread moves into the device namespace.
        const std::string path = "/run/netns/" + LabVariable("LAB_DEV_NS");
        const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
            return;
        ::close(ns);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(10004);
        ::inet_pton(AF_INET, LabVariable("LAB_WS_ADDR").c_str(), &to.sin_addr);
        sent = true;
        for (const std::string& datagram : datagrams) {
            const ssize_t n = ::sendto(fd, datagram.data(), datagram.size(), 0,
                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sent = sent && n == static_cast<ssize_t>(datagram.size());
        }
        ::close(fd);
    });
    sender.join();
    return sent;
}
