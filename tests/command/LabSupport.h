/*
 * Puts a test on the device side of the lab in two ways: DevicePeer opens a UDP socket from a
 * short-lived thread that has switched into the namespace named by LAB_DEV_NS, and
 * SimulatorProcess forks "ip netns exec" to start the simulator there, then exchanges text lines
 * with it over a Unix stream socket. Both read their settings from environment variables through
 * LabVariable. A SimulatorProcess must be checked with IsReady before Control or State is used.
 * Its destructor asks the child to quit and falls back to SIGKILL.
 */
#pragma once
// Helpers for the command channel's tests in the network lab: a datagram
// socket made inside the lab's device namespace (a device played by the
// test itself), and the device simulator run as a child process in that
// namespace and steered through its control socket.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string LabVariable(const char* name)
{
    // An unset variable yields an empty string instead of a null pointer.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The lab's device addresses, in order.
inline std::vector<std::string> LabDeviceAddresses()
{
    std::vector<std::string> addresses;
    // Splits on any whitespace; an unset LAB_DEV_ADDRS gives an empty list.
    std::istringstream words(LabVariable("LAB_DEV_ADDRS"));
    for (std::string address; words >> address;)
        addresses.push_back(address);
    return addresses;
}

// A blocking datagram socket bound in the device namespace: the test plays
// a device with it.
class DevicePeer {
public:
    // If opening the namespace, entering it or binding fails, fd_ ends as -1 and IsOpen is false,
    // so callers check it before Receive or SendTo.
    DevicePeer(const std::string& address, std::uint16_t port)
    {
        const std::string ns = "/var/run/netns/" + LabVariable("LAB_DEV_NS");
        // A socket belongs to the namespace it was made in; only this helper
        // thread enters the device namespace.
        std::thread([&] {
            const int nsFd = open(ns.c_str(), O_RDONLY);
            if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0)
                return;
            close(nsFd);
            fd_ = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(port);
            inet_pton(AF_INET, address.c_str(), &local.sin_addr);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                close(fd_);
                fd_ = -1;
            }
        }).join();
        // Without this time-out, Receive would block a test for good when no datagram comes.
        timeval timeout{2, 0};
        if (fd_ >= 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~DevicePeer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    // One datagram (at most 4096 bytes), or nothing after two seconds.
    bool Receive(std::vector<std::uint8_t>& data, std::string* from = nullptr,
                 std::uint16_t* fromPort = nullptr)
    {
        // The buffer is sized to 4096 first and cut to the received length afterwards. The kernel
        // truncates a longer datagram. On a time-out the method returns false with data left as
        // 4096 zero bytes.
        data.assign(4096, 0);
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n = recvfrom(fd_, data.data(), data.size(), 0,
                                   reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0)
            return false;
        data.resize(static_cast<std::size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        // from and fromPort are optional outputs; null skips them.
        if (from)
            *from = text;
        if (fromPort)
            *fromPort = ntohs(sender.sin_port);
        return true;
    }

    bool SendTo(const std::vector<std::uint8_t>& data, const std::string& address,
                std::uint16_t port)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        // True only when the whole datagram was handed to the kernel in one call.
        return sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&target),
                      sizeof target)
               == static_cast<ssize_t>(data.size());
    }

private:
    int fd_ = -1;
};

// The device simulator in the device namespace, with a control socket.
class SimulatorProcess {
public:
    // Arguments after the program name, for example {"--count", "2"}.
    explicit SimulatorProcess(std::vector<std::string> arguments)
    {
        // The pid and a per-process counter make the path unique across parallel test programs and
        // across simulators in one test. The unlink removes a socket left by an earlier run.
        control_ = "/tmp/rv-cmd-sim-" + std::to_string(getpid()) + "-"
                   + std::to_string(++Counter()) + ".sock";
        unlink(control_.c_str());
        std::vector<std::string> command = {"ip",         "netns",       "exec",
                                            LabVariable("LAB_DEV_NS"), LabVariable("RV_SIM"),
                                            "--control",  control_,      "--no-stdin",
                                            "--quiet"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        pid_ = fork();
        // The child builds argv from its own copy of command and runs ip through PATH. If exec
        // fails, _exit(127) ends it without running the parent's exit handlers or test teardown.
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& word : command)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // Tries to connect up to 200 times, 25 ms apart (about 5 s). If the simulator never
        // listens, fd_ stays -1 and IsReady reports false.
        for (int i = 0; i < 200 && !Connect(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    ~SimulatorProcess()
    {
        if (fd_ >= 0) {
            Control("quit");
            close(fd_);
        }
        if (pid_ > 0) {
            // Gives the child up to 100 × 20 ms = 2 s to exit after "quit", then kills it. The
            // blocking waitpid reaps it so no zombie is left.
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        unlink(control_.c_str());
    }

    bool IsReady() const { return fd_ >= 0; }

    // Sends one control line; returns the answer up to and including its
    // closing "ok" or "error: ..." line.
    std::string Control(const std::string& line)
    {
        const std::string out = line + "\n";
        if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return "error: write";
        std::string answer;
        char buffer[4096];
        while (true) {
            // Before each read, checks whether the text gathered so far ends in a whole "ok" or
            // "error…" line. The search starts two bytes from the end to skip the answer's own
            // final newline. For example, "a=1\nok\n" (size 7) finds index 3 and last is "ok\n". A
            // bare "ok\n" finds nothing, so last is the whole answer.
            const std::size_t lineStart = answer.rfind('\n', answer.size() >= 2 ? answer.size() - 2 : 0);
            const std::string last =
                answer.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
            if (!answer.empty() && answer.back() == '\n'
                && (last == "ok\n" || last.rfind("error", 0) == 0))
                return answer;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            // A closed or failed read returns what came so far with "error: closed" appended.
            if (n <= 0)
                return answer + "error: closed";
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // The KEY=VALUE pairs of "state DEV".
    std::map<std::string, std::string> State(const std::string& device)
    {
        std::map<std::string, std::string> values;
        const std::string answer = Control("state " + device);
        // Parses only the answer's first line: KEY=VALUE tokens separated by spaces. Quoted values
        // drop their quotes and backslashes, so name="A \"B\"" up=yes gives name = A "B" and up =
        // yes. Parsing stops at the first token without '='. A repeated key keeps its last value.
        std::size_t i = 0;
        while (i < answer.size() && answer[i] != '\n') {
            while (i < answer.size() && answer[i] == ' ')
                ++i;
            const std::size_t equals = answer.find('=', i);
            if (equals == std::string::npos)
                break;
            const std::string key = answer.substr(i, equals - i);
            std::string value;
            i = equals + 1;
            if (i < answer.size() && answer[i] == '"') {
                for (++i; i < answer.size() && answer[i] != '"'; ++i) {
                    if (answer[i] == '\\' && i + 1 < answer.size())
                        ++i;
                    value += answer[i];
                }
                ++i;
            } else {
                while (i < answer.size() && answer[i] != ' ' && answer[i] != '\n')
                    value += answer[i++];
            }
            values[key] = value;
        }
        return values;
    }

private:
    static int& Counter()
    {
        // Shared by every instance in the process; the first control path ends in "-1.sock".
        static int counter = 0;
        return counter;
    }

    bool Connect()
    {
        // Each attempt makes a fresh socket and closes it on failure; fd_ is set only on success.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf truncates a path longer than sun_path.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control_.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    // control_ is the socket path, pid_ is -1 when no child was forked, and fd_ is -1 until
    // Connect succeeds.
    std::string control_;
    pid_t pid_ = -1;
    int fd_ = -1;
};
