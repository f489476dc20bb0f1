#pragma once
// The blocking datagram socket of a scan on a crowded segment, where
// thousands of devices answer the same Request within milliseconds.  It
// opens several sockets on one port, so that the system spreads the
// devices' answers over their receive buffers by sender (many times the
// buffer one socket of an ordinary user may have), and reads ahead: every
// wait and receive first takes whatever the system holds on all of them
// into a queue of its own, which the receives then hand out one datagram
// at a time.  It sends out of the first socket.  What the system still
// drops for want of room is added to a count its maker keeps.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/DatagramSocket.h"

// Datagrams the system dropped for want of room, over every socket that
// was handed it: one thread adds while another reads.
class DroppedDatagramCount {
public:
    void Add(std::uint64_t datagrams) { total_ += datagrams; }
    std::uint64_t Total() const { return total_.load(); }

private:
    std::atomic<std::uint64_t> total_{0};
};

class CrowdDatagram : public BlockingDatagram {
public:
    // Sockets sharing the port.
    static constexpr int SocketCount = 8;
    // Bytes of read-ahead datagrams the queue holds at most; past them the
    // datagrams stay with the system (a flood cannot eat the memory).
    static constexpr std::size_t QueueLimitBytes = 32 * 1024 * 1024;

    // queueLimitBytes: the read-ahead's limit (QueueLimitBytes unless a
    // test wants a smaller one).
    explicit CrowdDatagram(DroppedDatagramCount& dropped,
                           std::size_t queueLimitBytes = QueueLimitBytes);
    ~CrowdDatagram() override;
    CrowdDatagram(const CrowdDatagram&) = delete;
    CrowdDatagram& operator=(const CrowdDatagram&) = delete;

    bool Open() override;
    // Every socket on that address and port; the port must be named (0
    // would give each socket a port of its own).  A port some other socket
    // holds, even one that would share it, is in use (10048), found so
    // before any of the sockets joins it: closes.
    bool Bind(const std::string& address, uint16_t port) override;
    bool SetBroadcast(bool on) override;
    bool SetReceiveTimeout(unsigned milliseconds) override;
    // Asked of every socket.
    bool SetReceiveBufferSize(int bytes) override;
    int SendTo(const void* data, int length, const std::string& address, uint16_t port) override;
    int SendToAdapter(const void* data, int length, const std::string& address, uint16_t port,
                      unsigned adapter) override;
    int ReceiveFrom(void* buffer, int length, std::string* address = nullptr,
                    uint16_t* port = nullptr) override;
    unsigned ArrivalAdapter() const override { return arrivalIndex_; }
    bool WaitForDatagram(unsigned milliseconds) override;
    // Adds the drops the system counted up to now, then closes.
    void Close() override;

    // Datagrams read ahead and not yet handed out.
    std::size_t Queued() const { return queue_.size(); }

private:
    struct Arrival {
        std::vector<char> bytes;
        std::string address;
        uint16_t port = 0;
        unsigned adapterIndex = 0;
    };

    bool IsOpen() const { return sockets_[0].IsOpen(); }
    // Takes every datagram the system holds on every socket into the queue.
    void ReadAhead();
    void ReadAheadFrom(std::size_t socket);
    // Reads ahead until something can be handed out or the receive
    // time-out has passed.
    void WaitForArrival();
    // Waits at most this long (-1: for ever) for a socket to have something
    // to read; true when one has.
    bool WaitOnSockets(int milliseconds);
    // Adds to the count what a socket's counter says beyond what was seen.
    void NoteDrops(std::size_t socket, std::uint32_t counter);
    bool HasSomethingToHand() const { return !queue_.empty() || pendingError_.has_value(); }

    std::array<DatagramSocket, SocketCount> sockets_;
    std::array<std::uint32_t, SocketCount> dropsSeen_ = {};
    DroppedDatagramCount& dropped_;
    const std::size_t queueLimitBytes_;
    std::deque<Arrival> queue_;
    std::size_t queuedBytes_ = 0;
    // An error a read-ahead met, told by the receive once the queue is empty.
    std::optional<int> pendingError_;
    unsigned timeoutMs_ = 0;
    unsigned arrivalIndex_ = 0;
    std::vector<char> readBuffer_;
};
