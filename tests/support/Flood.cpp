// Flood senders for the lab tests, and the resident-memory reading.

#include "support/Flood.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

namespace probe {

namespace {

using Clock = std::chrono::steady_clock;

// Parses the dotted address into an otherwise zeroed structure, with the port in network byte
// order.
sockaddr_in endpointOf(const std::string &address, std::uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// One connection from source to target:port within timeoutMs: its
// descriptor, or -1.  The socket belongs to the namespace of the calling
// thread.
int connectFrom(const std::string &source, const std::string &target, std::uint16_t port,
                int timeoutMs)
{
    // Non-blocking, so that poll below bounds the connection attempt by timeoutMs rather than by
    // the system's own connect timeout.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Port 0 lets the system choose the source port; only the source address is fixed.
    const sockaddr_in local = endpointOf(source, 0);
    const sockaddr_in remote = endpointOf(target, port);
    // EINPROGRESS is the usual answer of a non-blocking connect; any other connect error, or a
    // failed bind, ends the attempt.
    if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
        || (connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0
            && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    // POLLOUT within the timeout means the handshake ended either way; SO_ERROR then tells a
    // refusal (ECONNREFUSED) from a connection.
    pollfd p = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0
        || error != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

long residentMemoryKb()
{
    std::ifstream status("/proc/self/status");
    // rfind at position 0 is a prefix test; "VmRSS:   12345 kB" yields 12345, the stream stopping
    // at "kB".
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(6));
        long kb = -1;
        fields >> kb;
        return kb;
    }
    return -1;
}

DatagramFlood::DatagramFlood(const std::string &source, std::string target, std::uint16_t port,
                             std::vector<Bytes> datagrams, int count, int ms)
    : m_socket(source, 0, false, Side::Device)
{
    // Without a socket or datagrams no thread starts, so the flood is done at once and wait()
    // finds nothing joinable.
    if (!m_socket.valid() || datagrams.empty()) {
        m_done = true;
        return;
    }
    m_thread = std::thread([this, target = std::move(target), port,
                            datagrams = std::move(datagrams), count, ms] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            // Datagram i goes out i/count of the way through ms: count 4, ms 100 sends at 0, 25,
            // 50 and 75 ms; the 64-bit product keeps large counts from overflowing.
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000LL * ms * i / count));
            // Datagrams are reused in turn: with three, i = 4 sends datagrams[1]; only accepted
            // sends are counted.
            if (m_socket.send(target, port, datagrams[i % datagrams.size()]))
                ++m_sent;
        }
        m_done = true;
    });
}

DatagramFlood::~DatagramFlood()
{
    // Joining here keeps the thread from outliving the socket and counters it reaches through
    // this.
    wait();
}

void DatagramFlood::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

ConnectionFlood::ConnectionFlood(std::string source, std::string target, std::uint16_t port,
                                 int count, int ms)
{
    m_thread = std::thread([this, source = std::move(source), target = std::move(target), port,
                            count, ms] {
        // This thread makes its sockets in the lab's device namespace.
        std::vector<int> open;
        inDeviceNamespace([&] {
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
            // Ends after count connections or once ms have passed; a failed attempt is retried 2
            // ms later.
            while (static_cast<int>(open.size()) < count && Clock::now() < end) {
                const int fd = connectFrom(source, target, port, 200);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                open.push_back(fd);
                ++m_connected;
            }
        });
        // Every connection stays open until the loop ends, so up to count are held at once.
        for (int fd : open)
            close(fd);
        m_done = true;
    });
}

ConnectionFlood::~ConnectionFlood()
{
    wait();
}

void ConnectionFlood::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace probe
