// tcpdump in a lab namespace, and the reading of its pcap file.

#include "support/PacketCapture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/SimProbe.h"

namespace probe {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Four bytes are copied in the machine's byte order, which matches how the header comment says
// tcpdump writes the file.
std::uint32_t little32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Turns the four address bytes, in network order, into dotted text.
std::string dotted(const std::string& bytes, std::size_t at)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes.data() + at, text, sizeof text);
    return text;
}

// The UDP datagrams of a pcap file of Ethernet frames (as tcpdump writes
// on a veth interface, in the machine's byte order).
std::vector<CapturedDatagram> readPcap(const std::string& file)
{
    std::vector<CapturedDatagram> datagrams;
    // The file needs its 24-byte global header, the magic value, and link type 1 (Ethernet). Any
    // other file yields no datagrams.
    if (file.size() < 24 || little32(file, 0) != 0xa1b2c3d4u || little32(file, 20) != 1)
        return datagrams;
    // Each record has a 16-byte header whose captured length sits at offset 8. `at` moves past the
    // record before any test, so each `continue` goes on to the next record.
    for (std::size_t at = 24; at + 16 <= file.size();) {
        const std::uint32_t captured = little32(file, at + 8);
        const std::size_t frame = at + 16;
        at = frame + captured;
        // Reading stops at a record cut short at the end of the file, or at a frame too short for
        // Ethernet (14), a minimal IPv4 header (20) and UDP (8) headers.
        if (at > file.size() || captured < 14 + 20 + 8)
            break;
        if (static_cast<unsigned char>(file[frame + 12]) != 0x08 || file[frame + 13] != 0x00)
            continue;  // not IPv4
        const std::size_t ip = frame + 14;
        // The header length counts 32-bit words; for example a first byte of 0x45 gives 20 bytes.
        const std::size_t headerLength = (static_cast<unsigned char>(file[ip]) & 0x0f) * 4u;
        if (file[ip + 9] != 17)
            continue;  // not UDP
        const std::size_t udp = ip + headerLength;
        const std::size_t udpLength =
            (static_cast<unsigned char>(file[udp + 4]) << 8) | static_cast<unsigned char>(file[udp + 5]);
        // The big-endian UDP length includes its own 8 bytes and must fit within the captured
        // frame.
        if (udpLength < 8 || udp + udpLength > at)
            continue;
        datagrams.push_back({dotted(file, ip + 12), dotted(file, ip + 16), file.substr(udp + 8, udpLength - 8)});
    }
    return datagrams;
}

void failTest(const std::string& text)
{
    ADD_FAILURE() << text;
}

// The port of the closing datagram, where nothing in the lab listens, and
// the start of its text.
constexpr int SentinelPort = 9;
constexpr const char* SentinelText = "rv-capture-sentinel ";

// Broadcasts one datagram out of the interface from inside the namespace
// (a child enters it); true when it went out.
bool sendSentinel(const std::string& nameSpace, const std::string& interface,
                  const std::string& payload)
{
    // Everything the child needs is made before the fork.
    const std::string path = "/run/netns/" + nameSpace;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(SentinelPort);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const pid_t child = fork();
    if (child == 0) {
        const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Exit codes 1, 2 and 3 tell apart entering the namespace, setting up the socket and
        // sending. The parent only checks for 0.
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
            _exit(1);
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // SO_BINDTODEVICE sends the broadcast out of the captured interface, not whichever one the
        // routing table picks.
        if (s < 0 || setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, interface.c_str(),
                       static_cast<socklen_t>(interface.size())) != 0)
            _exit(2);
        const ssize_t sent = sendto(s, payload.data(), payload.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
        _exit(sent == static_cast<ssize_t>(payload.size()) ? 0 : 3);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool holds(const std::vector<CapturedDatagram>& datagrams, const std::string& payload)
{
    for (const CapturedDatagram& datagram : datagrams)
        if (datagram.payload == payload)
            return true;
    return false;
}

} // namespace

PacketCapture::PacketCapture(const std::string& nameSpace, const std::string& interface, int port,
                             FaultSink onFault)
    : m_onFault(onFault ? std::move(onFault) : FaultSink(failTest)), m_nameSpace(nameSpace),
      m_interface(interface)
{
    // The per-capture directory holds the pcap file and tcpdump's console. Its path also makes
    // this capture's closing datagram unique.
    char pattern[] = "/tmp/rv-capture-test-XXXXXX";
    m_directory = mkdtemp(pattern);
    const std::string file = m_directory + "/capture.pcap";
    const std::string console = m_directory + "/console.txt";
    // `-U` and `--immediate-mode` write each packet as it comes, `-s 0` keeps whole frames and `-Z
    // root` keeps tcpdump writing as root. The filter adds the sentinel port so the closing
    // datagram is captured too.
    std::vector<std::string> command = {"ip",   "netns",   "exec", nameSpace, "tcpdump", "-i",
                                        interface, "-n", "-U", "--immediate-mode", "-s", "0", "-Z", "root", "-w",
                                        file, "udp port " + std::to_string(port) + " or udp dst port " +
                                        std::to_string(SentinelPort)};
    m_pid = fork();
    if (m_pid == 0) {
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec fails, so the parent sees exit status 127.
        _exit(127);
    }
    // Polls every 20 ms for up to 20 s until tcpdump prints "listening on" or exits.
    m_listening = waitUntil(
        [&] { return !running() || readFile(console).find("listening on") != std::string::npos; },
        20000, 20);
    // If tcpdump printed its banner and then exited, it is not counted as listening.
    m_listening = m_listening && running();
}

PacketCapture::~PacketCapture()
{
    stop();
    std::system(("rm -rf '" + m_directory + "'").c_str());
}

std::vector<CapturedDatagram> PacketCapture::stop()
{
    // Later calls return the first result without touching the process again.
    if (m_stopped)
        return m_seen;
    m_stopped = true;
    const auto ending = [&] { return m_waitStatus ? waitStatusText(*m_waitStatus) : "an unknown status"; };
    std::string fault;
    if (!m_listening)
        fault = "tcpdump never listened" + (running() ? std::string() : ", and ended with " + ending());
    else if (!running())
        fault = "tcpdump ended before its capture was stopped, with " + ending()
                + ": the capture misses what passed after that";
    const std::string file = m_directory + "/capture.pcap";
    const std::string sentinel = SentinelText + m_directory;
    if (running()) {
        // A datagram of the capture's own goes out on the link last: once
        // tcpdump has written it, it has written everything that passed
        // before it.
        const bool seen = sendSentinel(m_nameSpace, m_interface, sentinel) &&
                          waitUntil([&] { return holds(readPcap(readFile(file)), sentinel); }, 5000, 10);
        if (!seen && fault.empty())
            fault = "the capture never showed its own closing datagram, so it may miss what passed "
                    "before";
        // SIGINT makes tcpdump flush and exit. The blocking wait then collects its status.
        kill(m_pid, SIGINT);
        kill(m_pid, SIGCONT);  // a tcpdump held still ends as well
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid) {
            m_waitStatus = status;
            m_pid = -1;
        }
        // Only exit status 0 counts as a clean end; a death by signal does not.
        const bool clean = m_waitStatus && WIFEXITED(*m_waitStatus) && WEXITSTATUS(*m_waitStatus) == 0;
        if (fault.empty() && !clean)
            fault = "tcpdump ended with " + ending() + " when its capture was stopped";
    }
    // Closing datagrams are left out, this capture's and those of other
    // captures on the same link.
    for (CapturedDatagram& datagram : readPcap(readFile(file)))
        if (datagram.payload.rfind(SentinelText, 0) != 0)
            m_seen.push_back(std::move(datagram));
    if (!fault.empty())
        m_onFault(fault + "; tcpdump said:\n" + console());
    return m_seen;
}

bool PacketCapture::signal(int number)
{
    return running() && kill(m_pid, number) == 0;
}

bool PacketCapture::running()
{
    // After the process has been reaped, `m_pid` is -1, so later calls answer without waiting
    // again.
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG reaps an exited tcpdump without blocking and keeps its status for the fault
    // messages.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_waitStatus = status;
        m_pid = -1;
    }
    return m_pid > 0;
}

std::string PacketCapture::console() const
{
    return readFile(m_directory + "/console.txt");
}

std::vector<CapturedDatagram> containing(const std::vector<CapturedDatagram>& datagrams,
                                         const std::string& text)
{
    std::vector<CapturedDatagram> found;
    // Matches anywhere in the payload and returns copies in capture order.
    for (const CapturedDatagram& datagram : datagrams)
        if (datagram.payload.find(text) != std::string::npos)
            found.push_back(datagram);
    return found;
}

} // namespace probe
