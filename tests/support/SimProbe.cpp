// The probe's sockets, process handling and cipher.

#include "support/SimProbe.h"
#include "support/SimTestText.h"

#include "support/AesEcb.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace probe {

namespace {

// Builds an IPv4 endpoint from a dotted address and a host-order port, which htons puts into
// network order. An address inet_pton cannot parse leaves sin_addr as the value-initialisation
// left it, that is 0.0.0.0.
sockaddr_in endpoint(const std::string &address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

// Uses the steady clock, so the deadlines built from it are not moved by changes to the wall
// clock.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when poll reports the descriptor ready within timeoutMs. A hang-up or error also counts as
// ready, and the read that follows then sees it. A timeout of 0 only checks what is already
// queued, and a poll error gives false.
bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

} // namespace

std::string labVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

namespace {

// Splits the variable's value on whitespace. An unset or blank variable gives an empty list.
std::vector<std::string> addressList(const char *variable)
{
    std::vector<std::string> addresses;
    std::istringstream words(labVariable(variable));
    for (std::string address; words >> address;)
        addresses.push_back(address);
    return addresses;
}

} // namespace

std::string sharedAddress(const std::string &address, int count)
{
    std::string addresses;
    for (int i = 0; i < count; ++i)
        addresses += (i ? " " : "") + address;
    return addresses;
}

std::vector<std::string> labAddresses()
{
    return addressList("LAB_DEV_ADDRS");
}

std::vector<std::string> labUplinkAddresses()
{
    return addressList("LAB_UP_ADDRS");
}

// Returns the first problem found, in the order checked below, so the text always names one cause.
std::string labProblem()
{
    for (const char *name : {"LAB_NAME", "LAB_WS_NS", "LAB_DEV_NS", "LAB_WS_ADDR", "LAB_DEVICES", "RV_SIM"})
        if (labVariable(name).empty())
            return std::string("$") + name + " is not set";
    if (access(labVariable("RV_SIM").c_str(), X_OK) != 0)
        return "the simulator $RV_SIM (" + labVariable("RV_SIM") + ") is not an executable file";
    // Compares the count as decimal text, so "3" matches three addresses but "03" or " 3" does
    // not.
    if (std::to_string(labAddresses().size()) != labVariable("LAB_DEVICES"))
        return "$LAB_DEV_ADDRS does not hold $LAB_DEVICES (" + labVariable("LAB_DEVICES") + ") addresses";
    struct stat own {}, workstation {}, device {};
    if (stat(("/run/netns/" + labVariable("LAB_DEV_NS")).c_str(), &device) != 0)
        return "the device namespace " + labVariable("LAB_DEV_NS") + " does not exist";
    if (stat(("/run/netns/" + labVariable("LAB_WS_NS")).c_str(), &workstation) != 0)
        return "the workstation namespace " + labVariable("LAB_WS_NS") + " does not exist";
    // Two opened namespaces are the same namespace exactly when their device and inode numbers
    // match, so this compares the process's own network namespace with the workstation's file
    // under /run/netns.
    if (stat("/proc/self/ns/net", &own) != 0 || own.st_dev != workstation.st_dev || own.st_ino != workstation.st_ino)
        return "the process does not run in the workstation namespace " + labVariable("LAB_WS_NS");
    return {};
}

bool inLab()
{
    return labProblem().empty();
}

// setns changes the namespace of the calling thread only. A separate thread therefore enters it,
// and the caller's thread stays in the workstation namespace. The join makes sure work has
// finished, and that entered and the captured references are still valid, before returning.
// Sockets made by work stay in the device namespace after the thread ends.
bool inDeviceNamespace(const std::function<void()> &work)
{
    bool entered = false;
    std::thread visitor([&] {
        const std::string path = "/run/netns/" + labVariable("LAB_DEV_NS");
        const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        entered = setns(ns, CLONE_NEWNET) == 0;
        close(ns);
        if (entered)
            work();
    });
    visitor.join();
    return entered;
}

// done() is checked before the deadline, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. With 100 ms and a step of 20 that makes about six calls before
// false is returned.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int stepMs)
{
    const std::int64_t end = nowMs() + timeoutMs;
    while (true) {
        if (done())
            return true;
        if (nowMs() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

// Needs exactly 64 characters, read as 32 two-digit pairs. A pair that does not start with a
// hexadecimal digit makes std::stoul throw std::invalid_argument.
std::optional<Key> keyFromHex(const std::string &hex)
{
    if (hex.size() != 64)
        return std::nullopt;
    Key key{};
    for (std::size_t i = 0; i < 32; ++i)
        key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return key;
}

Bytes encrypt(const Key &key, std::string text)
{
    // Rounds up to whole 16-byte blocks with zero bytes. 20 bytes become 32, 16 stay 16, and an
    // empty text stays empty.
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return testaes::EcbEncrypt(key.data(), Bytes(text.begin(), text.end()));
}

std::string decrypt(const Key &key, const Bytes &data)
{
    // Only whole blocks are decrypted, so 37 received bytes are read as 32. The plaintext is then
    // cut at its first zero byte, which removes the padding that encrypt adds and also cuts a text
    // that holds a zero of its own.
    const Bytes plain = testaes::EcbDecrypt(key.data(), Bytes(data.begin(), data.begin() + static_cast<long>(data.size() / 16 * 16)));
    std::string text(plain.begin(), plain.end());
    const std::size_t zero = text.find('\0');
    return zero == std::string::npos ? text : text.substr(0, zero);
}

std::optional<std::string> replyNonce(const std::string &reply)
{
    // The patterns are tried in this order, not by where they occur in the reply, so "|open|" wins
    // over an earlier "|closed|".
    for (const std::string pattern : {"|open|", "|closed|", "|energize|"}) {
        const std::size_t at = reply.find(pattern);
        if (at == std::string::npos)
            continue;
        std::string digits;
        for (std::size_t i = at + pattern.size(); i < reply.size() && std::isxdigit(static_cast<unsigned char>(reply[i])); ++i)
            digits += reply[i];
        // Keeps the last six digits, pads on the left with zeros and lowercases.
        // "x|open|1A2B3C4D|" gives "2b3c4d", "|open|ff" gives "0000ff", and a pattern with no
        // digits after it gives "000000".
        std::string last6 = digits.size() > 6 ? digits.substr(digits.size() - 6) : digits;
        while (last6.size() < 6)
            last6.insert(0, "0");
        for (char &c : last6)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return last6;
    }
    return std::nullopt;
}

std::vector<std::string> statusFields(const std::string &reply)
{
    return simtest::splitFields(reply);
}

// ---------------------------------------------------------------- SimProcess

namespace {

// The last lines of a console, for a fault that left no report.
std::string consoleTail(const std::string &console, int lines)
{
    std::size_t from = console.size();
    // Stops after lines + 1 newlines from the end, so a console ending in a newline keeps its last
    // `lines` full lines. For "a\nb\nc\n" with 2 the newlines found are at 5, 3 and 1, which gives
    // "b\nc\n". A shorter console comes back whole.
    for (int i = 0; i <= lines && from != std::string::npos && from > 0; ++i)
        from = console.rfind('\n', from - 1);
    return from == std::string::npos ? console : console.substr(from + 1);
}

} // namespace

// A status that is neither an exit nor a signal, such as a stop, is shown as its raw number.
std::string waitStatusText(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

namespace {

// ADD_FAILURE is non-fatal, so it can be called from the destructor and the running test goes on.
void failTest(const std::string &text)
{
    ADD_FAILURE() << text;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string> &arguments, FaultSink onFault,
                       const std::string &nameSpace)
    : m_onFault(onFault ? std::move(onFault) : FaultSink(failTest))
{
    // mkdtemp rewrites the X's in place. The directory holds the control socket, the console file
    // and the firmware directory, and the destructor removes it.
    char pattern[] = "/tmp/rv-sim-test-XXXXXX";
    m_directory = mkdtemp(pattern);
    const std::string socketPath = m_directory + "/control.sock";
    const std::string consolePath = m_directory + "/console.txt";

    const std::string where = nameSpace.empty() ? labVariable("LAB_DEV_NS") : nameSpace;
    // ip netns exec starts the simulator inside the namespace. The caller's arguments come after
    // the fixed ones.
    std::vector<std::string> command = {"ip", "netns", "exec", where, labVariable("RV_SIM"),
                                        "--control", socketPath, "--no-stdin", "--firmware-dir", m_directory};
    command.insert(command.end(), arguments.begin(), arguments.end());

    m_pid = fork();
    if (m_pid == 0) {
        // stdout and stderr share one append-mode file, so both streams land in console() in the
        // order written.
        const int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(console, STDOUT_FILENO);
        dup2(console, STDERR_FILENO);
        std::vector<char *> argv;
        for (auto &word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers of the forked copy of the
        // test process.
        _exit(127);
    }

    // Polls every 50 ms for up to 60 s and stops early once the child has ended, so a simulator
    // that dies at start does not cost the full minute.
    m_ready = waitUntil(
        [&] {
            if (!running())
                return true;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                m_control = fd;
                return true;
            }
            close(fd);
            return false;
        },
        60000, 50);
    // Ready only when the control socket was really connected, not merely because the child ended.
    m_ready = m_ready && m_control >= 0;
}

SimProcess::~SimProcess()
{
    if (m_control >= 0) {
        const std::string quit = "quit\n";
        // MSG_NOSIGNAL: a simulator that has died must not take the test with it.
        (void)!::send(m_control, quit.data(), quit.size(), MSG_NOSIGNAL);
        close(m_control);
    }
    std::string lateness;
    // running() reaps the child when it ends. Only a simulator still alive after 10 s is killed
    // and then reaped with a blocking waitpid.
    if (m_pid > 0 && !waitUntil([&] { return !running(); }, 10000, 20)) {
        lateness = "did not end within 10 s of \"quit\" and was killed; ";
        kill(m_pid, SIGKILL);
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid)
            reap(status);
    }
    // A killed simulator is reported with its console tail, and its exit status is not judged.
    // Otherwise checkEnd decides whether the end was clean.
    if (!lateness.empty())
        m_onFault("doorlock-sim " + lateness + "its console:\n" + consoleTail(console(), 40));
    else
        checkEnd();
    // Removes the temporary directory through the shell; the path is quoted in single quotes.
    std::system(("rm -rf '" + m_directory + "'").c_str());
}

bool SimProcess::signal(int number)
{
    // running() reaps first, so a child that has already ended is not sent the signal.
    return running() && kill(m_pid, number) == 0;
}

void SimProcess::reap(int status)
{
    // m_pid becomes -1, which running(), signal() and the destructor read as "has ended".
    m_waitStatus = status;
    m_pid = -1;
}

// A clean end is exit status 0 with no sanitizer report in the console.
void SimProcess::checkEnd()
{
    const std::string all = console();
    const std::string report = sanitizerReport(all);
    // Without a recorded status, as when fork failed and m_pid stayed -1, the end is not clean and
    // is reported as "an unknown status".
    const bool clean = m_waitStatus && WIFEXITED(*m_waitStatus) && WEXITSTATUS(*m_waitStatus) == 0;
    if (clean && report.empty())
        return;
    std::string text = "doorlock-sim ended with "
                       + (m_waitStatus ? waitStatusText(*m_waitStatus) : "an unknown status");
    // A sanitizer report is shown in place of the console tail, since it says more about the
    // fault.
    if (!report.empty())
        text += "; a sanitizer report in its console:\n" + report;
    else
        text += "; its console ends:\n" + consoleTail(all, 40);
    m_onFault(text);
}

bool SimProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG keeps this check from blocking. Once the child is reaped, later calls return false
    // without calling waitpid.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        reap(status);
    return m_pid > 0;
}

std::vector<std::string> SimProcess::control(const std::string &line)
{
    std::vector<std::string> answer;
    if (m_control < 0)
        return {"error: no control connection"};
    const std::string text = line + "\n";
    // A partial write counts as a failure, as does a write to a closed peer, which MSG_NOSIGNAL
    // turns into an error instead of SIGPIPE.
    if (::send(m_control, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return {"error: control write failed"};
    const std::int64_t end = nowMs() + 20000;
    while (nowMs() < end) {
        std::size_t newline;
        // Lines left in m_buffer by an earlier read are used first. The answer ends at the first
        // line that is "ok" or starts with "error:", and anything after it stays buffered for the
        // next call.
        while ((newline = m_buffer.find('\n')) != std::string::npos) {
            answer.push_back(m_buffer.substr(0, newline));
            m_buffer.erase(0, newline + 1);
            if (answer.back() == "ok" || answer.back().rfind("error:", 0) == 0)
                return answer;
        }
        if (!readable(m_control, 200))
            continue;
        char buffer[4096];
        const ssize_t n = read(m_control, buffer, sizeof buffer);
        // End of stream or a read error ends the wait. The lines collected so far are kept, and
        // the error line is added after them.
        if (n <= 0)
            break;
        m_buffer.append(buffer, static_cast<std::size_t>(n));
    }
    answer.push_back("error: no answer from the control socket");
    return answer;
}

std::map<std::string, std::string> SimProcess::state(const std::string &device)
{
    std::map<std::string, std::string> values;
    const auto answer = control("state " + device);
    // Expects exactly one line of values followed by the final line; any other answer gives an
    // empty map.
    if (answer.size() != 2)
        return values;
    const std::string &line = answer[0];
    std::size_t i = 0;
    // Parses space-separated key=value pairs, and a backslash in a quoted value takes the next
    // character as it is. `lock=closed name="a \"b\"" n=3` gives lock=closed, name=a "b" and n=3.
    // Text without '=' ends the parse, and a repeated key keeps its last value.
    while (i < line.size()) {
        const std::size_t equals = line.find('=', i);
        if (equals == std::string::npos)
            break;
        const std::string key = line.substr(i, equals - i);
        std::string value;
        i = equals + 1;
        if (i < line.size() && line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\')
                    ++i;
                value += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ')
                value += line[i++];
        }
        values[key] = value;
        while (i < line.size() && line[i] == ' ')
            ++i;
    }
    return values;
}

std::string SimProcess::console() const
{
    // Rereads the whole file on each call; a missing file gives "".
    std::ifstream file(m_directory + "/console.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int SimProcess::consoleCount(const std::string &text) const
{
    const std::string all = console();
    int count = 0;
    // Counts occurrences that do not overlap, so "aa" occurs once in "aaa". An empty text counts
    // 0.
    for (std::size_t at = all.find(text); !text.empty() && at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

bool SimProcess::waitForConsole(const std::string &text, int timeoutMs, int count) const
{
    // Polls every 5 ms, rereading the console file each time.
    return waitUntil([&] { return consoleCount(text) >= count; }, timeoutMs, 5);
}

// ------------------------------------------------------------------ UdpProbe

UdpProbe::UdpProbe(const std::string &address, std::uint16_t port, bool broadcast, Side side)
{
    if (side == Side::Device) {
        // On the device side only the socket is made in the namespace. The options and bind below
        // act on that socket from the calling thread, and it stays in the device namespace. If the
        // namespace cannot be entered, m_fd stays -1.
        if (!inDeviceNamespace([&] { m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }))
            return;
    } else {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    if (m_fd < 0)
        return;
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (broadcast)
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int buffer = 16 * 1024 * 1024;
    // SO_RCVBUFFORCE may go past the system's receive-buffer limit but needs CAP_NET_ADMIN; its
    // result is not checked.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    const sockaddr_in local = endpoint(address, port);
    // On a failed bind the descriptor is closed and valid() turns false.
    if (bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

UdpProbe::~UdpProbe()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool UdpProbe::send(const std::string &address, std::uint16_t port, const Bytes &bytes)
{
    const sockaddr_in to = endpoint(address, port);
    // True only when the whole datagram went out in one sendto.
    return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to)
           == static_cast<ssize_t>(bytes.size());
}

bool UdpProbe::sendText(const std::string &address, std::uint16_t port, const std::string &text)
{
    return send(address, port, Bytes(text.begin(), text.end()));
}

bool sendFromDeviceNamespace(const std::vector<std::string> &datagrams, std::uint16_t port)
{
    // Port 0 lets the kernel pick the source port.
    UdpProbe device("0.0.0.0", 0, false, Side::Device);
    bool sent = device.valid();
    for (const std::string &datagram : datagrams)
        sent = device.valid() && device.sendText(labVariable("LAB_WS_ADDR"), port, datagram) && sent;
    return sent;
}

std::optional<Datagram> UdpProbe::receive(int timeoutMs)
{
    if (!readable(m_fd, timeoutMs))
        return std::nullopt;
    // 65536 bytes holds any UDP payload, so a datagram is never cut short.
    Bytes buffer(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 0)
        return std::nullopt;
    Datagram datagram;
    datagram.bytes.assign(buffer.begin(), buffer.begin() + n);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    datagram.from = text;
    datagram.port = ntohs(from.sin_port);
    return datagram;
}

void UdpProbe::drain()
{
    // Timeout 0 reads only what is already queued and stops at the first empty poll.
    while (receive(0)) {
    }
}

// ------------------------------------------------------------- CommandClient

CommandClient::CommandClient(UdpProbe &socket, std::string address, std::uint16_t port, std::string name,
                             std::optional<Key> key)
    : m_socket(socket)
    , m_address(std::move(address))
    , m_port(port)
    , m_name(std::move(name))
    , m_key(key)
{
}

void CommandClient::setTarget(std::string address, std::uint16_t port)
{
    m_address = std::move(address);
    m_port = port;
}

std::optional<Datagram> CommandClient::exchange(const std::string &text, int timeoutMs)
{
    // Draining first keeps an earlier, late reply from being read as the answer. The first
    // datagram to arrive within timeoutMs is taken, from whatever sender.
    m_socket.drain();
    m_socket.send(m_address, m_port, m_key ? encrypt(*m_key, text) : Bytes(text.begin(), text.end()));
    return m_socket.receive(timeoutMs);
}

std::string CommandClient::send(const std::string &text, int timeoutMs)
{
    const auto reply = exchange(text, timeoutMs);
    if (!reply)
        return {};
    // The nonce is updated only when the reply carries one; otherwise the previous nonce is kept.
    const std::string plain = m_key ? decrypt(*m_key, reply->bytes) : reply->text();
    if (const auto nonce = replyNonce(plain))
        m_nonce = *nonce;
    return plain;
}

std::string CommandClient::status()
{
    // A status request carries the fixed value 00beef in the nonce field, since no nonce is known
    // yet.
    return send(m_name + "|00beef|status\n");
}

std::string CommandClient::command(const std::string &rest)
{
    // When there is no status reply, the command is not sent and "" is returned. A reply without a
    // nonce leaves the earlier m_nonce in use.
    if (status().empty())
        return {};
    return send(m_name + "|" + m_nonce + "|" + rest + "\n");
}

// --------------------------------------------------------------- LogListener

LogListener::LogListener(std::uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = endpoint("0.0.0.0", port);
    // A failed bind or listen leaves m_listener at -1, so valid() is false. The backlog is 5.
    if (bind(m_listener, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0 || listen(m_listener, 5) != 0) {
        close(m_listener);
        m_listener = -1;
    }
}

LogListener::~LogListener()
{
    if (m_connection >= 0)
        close(m_connection);
    if (m_listener >= 0)
        close(m_listener);
}

bool LogListener::accept(int timeoutMs, std::string &peer)
{
    if (!readable(m_listener, timeoutMs))
        return false;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    m_connection = ::accept(m_listener, reinterpret_cast<sockaddr *>(&from), &length);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    peer = text;
    return m_connection >= 0;
}

void LogListener::readUntilMarkerOrClose(int timeoutMs)
{
    const std::int64_t end = nowMs() + timeoutMs;
    const std::string marker = "END OF LOG FILE\n";
    while (nowMs() < end && m_connection >= 0) {
        const std::string sofar = all();
        // The marker is looked for at the end of all blocks joined, so a marker split across two
        // recv calls is still found. Text after it keeps the loop reading.
        if (sofar.size() >= marker.size() && sofar.compare(sofar.size() - marker.size(), marker.size(), marker) == 0)
            return;
        if (!readable(m_connection, 100))
            continue;
        char buffer[2047];
        const ssize_t n = recv(m_connection, buffer, sizeof buffer, 0);
        // Both an orderly close and a receive error set m_closed.
        if (n <= 0) {
            m_closed = true;
            return;
        }
        // Each recv result is kept as one block, so blocks() shows how the data arrived.
        m_blocks.emplace_back(buffer, static_cast<std::size_t>(n));
    }
}

std::string LogListener::all() const
{
    std::string text;
    for (const auto &block : m_blocks)
        text += block;
    return text;
}

int connectStream(const std::string &address, std::uint16_t port, int timeoutMs)
{
    // A non-blocking connect lets poll bound the wait by timeoutMs.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in to = endpoint(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        // errno is saved around close so the caller sees the connect error.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
        close(fd);
        errno = ETIMEDOUT;
        return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR gives the outcome of the pending connect, such as ECONNREFUSED.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // Set back to blocking, so later sends and receives on the descriptor block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool sendAll(int fd, const std::string &text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into a failed send instead of
        // SIGPIPE.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int connectFromDevice(const std::string &from, const std::string &to, std::uint16_t port)
{
    int fd = -1; // also when the namespace cannot be entered
    inDeviceNamespace([&] {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = endpoint(from, 0);
        const sockaddr_in peer = endpoint(to, port);
        // Binding to from with port 0 fixes the source address and lets the kernel choose the
        // port. The blocking connect runs on the namespace thread, and the descriptor outlives it.
        if (bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
            || connect(s, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0) {
            close(s);
            return;
        }
        fd = s;
    });
    return fd;
}

std::optional<std::string> sentLog(SimProcess &sim, const std::string &device)
{
    const std::vector<std::string> answer = sim.control("sent-log " + device);
    // Accepts only one line of hex data followed by "ok", with an even number of digits. An empty
    // data line gives an empty string, not nothing.
    if (answer.size() != 2 || answer[1] != "ok" || answer[0].size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    // Each pair of hex digits becomes one byte, so "48690a" gives "Hi\n".
    for (std::size_t i = 0; i < answer[0].size(); i += 2)
        bytes += static_cast<char>(std::stoi(answer[0].substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace probe
