#pragma once
// Stray traffic for the lab tests: a sender that floods one workstation port
// with datagrams from a lab address, and one that opens stream connections
// to a workstation port again and again, each on a thread of its own and
// bounded in count and time; and the process's resident memory, to see
// that a flood leaves it where it was.  Everything is sent inside the lab.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/SimProbe.h"

namespace probe {

// The process's resident memory in kB (VmRSS of /proc/self/status); -1 when
// it cannot be read.
long residentMemoryKb();

// Sends count datagrams, the given ones in turn again and again, from a
// socket bound in the lab's device namespace to source:0, to target:port,
// spread evenly over ms.  Starts at once; the destructor waits for the end.
class DatagramFlood {
public:
    DatagramFlood(const std::string &source, std::string target, std::uint16_t port,
                  std::vector<Bytes> datagrams, int count, int ms);
    ~DatagramFlood();
    DatagramFlood(const DatagramFlood &) = delete;
    DatagramFlood &operator=(const DatagramFlood &) = delete;

    bool valid() const { return m_socket.valid(); }
    bool done() const { return m_done; }
    int sent() const { return m_sent; }
    void wait();

private:
    UdpProbe m_socket;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

// Connects from source (a lab address of the device namespace) to
// target:port again and again, a refused or timed-out attempt retried a few
// milliseconds later, until count connections were made or ms have passed.
// Each connection is held until the flood ends and then closed.
class ConnectionFlood {
public:
    ConnectionFlood(std::string source, std::string target, std::uint16_t port, int count, int ms);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood &) = delete;
    ConnectionFlood &operator=(const ConnectionFlood &) = delete;

    bool done() const { return m_done; }
    int connected() const { return m_connected; }
    void wait();

private:
    std::atomic<bool> m_done{false};
    std::atomic<int> m_connected{0};
    std::thread m_thread;
};

} // namespace probe
