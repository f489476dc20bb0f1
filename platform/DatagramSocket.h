#pragma once
// A blocking IPv4 datagram socket: bind, broadcast permission, a receive
// time-out, send-to and receive-from.  Used by the scan and by the one-shot
// broadcasts of the Change and ReBoot packets.  Errors are Windows Sockets
// codes (WsaGetLastError).

#include <cstdint>
#include <string>

// What the program asks of a blocking datagram socket.  The scan and the
// Change broadcast code against it, so that a test can stand in for the
// network; DatagramSocket is the real one.
class BlockingDatagram {
public:
    virtual ~BlockingDatagram() = default;

    virtual bool Open() = 0;
    virtual bool Bind(const std::string& address, uint16_t port) = 0;
    virtual bool SetBroadcast(bool on) = 0;
    virtual bool SetReceiveTimeout(unsigned milliseconds) = 0;
    // Asks the system to hold this many bytes of unread datagrams.
    virtual bool SetReceiveBufferSize(int bytes) = 0;
    // Bytes sent, or -1.
    virtual int SendTo(const void* data, int length, const std::string& address,
                       uint16_t port) = 0;
    // The same, out of the adapter of that interface index only, whatever
    // the routes say (a limited broadcast then reaches that adapter's
    // segment alone).  Bytes sent, or -1 (also for index 0 and an index no
    // interface has).
    virtual int SendToAdapter(const void* data, int length, const std::string& address,
                              uint16_t port, unsigned adapter) = 0;
    // Bytes received, or -1 (10060 when the time-out passed).
    virtual int ReceiveFrom(void* buffer, int length, std::string* address = nullptr,
                            uint16_t* port = nullptr) = 0;
    // The interface index of the adapter the last received datagram came
    // in on; 0 when it is not known.
    virtual unsigned ArrivalAdapter() const = 0;
    // Waits at most this long for a datagram to read: true when one waits
    // (or the socket has an error to report, which the next receive
    // returns), false when the time passed.  A socket that cannot wait says
    // true, and the receive then waits with its own time-out.
    virtual bool WaitForDatagram(unsigned milliseconds)
    {
        (void)milliseconds;
        return true;
    }
    virtual void Close() = 0;
};

class DatagramSocket : public BlockingDatagram {
public:
    DatagramSocket() = default;
    ~DatagramSocket() override;
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    bool Open() override;
    bool Bind(const std::string& address, uint16_t port) override;
    bool SetBroadcast(bool on) override;
    bool SetReceiveTimeout(unsigned milliseconds) override;
    bool SetReceiveBufferSize(int bytes) override;
    int ReceiveBufferSize() const;
    int SendTo(const void* data, int length, const std::string& address, uint16_t port) override;
    int SendToAdapter(const void* data, int length, const std::string& address, uint16_t port,
                      unsigned adapter) override;
    int ReceiveFrom(void* buffer, int length, std::string* address = nullptr,
                    uint16_t* port = nullptr) override;
    unsigned ArrivalAdapter() const override { return arrivalIndex_; }
    bool WaitForDatagram(unsigned milliseconds) override;
    void Close() override;
    bool IsOpen() const { return fd_ >= 0; }

    // For sockets that share one port and so the datagrams sent to it
    // (CrowdDatagram); each of them asks for it before the bind.
    bool SetSharedPort(bool on);
    // Each received datagram then tells how many datagrams the system had
    // dropped on this socket for want of room (OverflowCount).
    bool SetDropCounting(bool on);
    // A receive that does not wait: as ReceiveFrom, but -1 with 10035 at
    // once when no datagram waits.
    int ReceiveWaiting(void* buffer, int length, std::string* address = nullptr,
                       uint16_t* port = nullptr);
    // With drop counting on: the datagrams the system had dropped on this
    // socket for want of room when the last received datagram was queued
    // (a count that runs on from its start and wraps at 2^32).
    std::uint32_t OverflowCount() const { return overflowCount_; }
    // The same count as the system holds it now, drops after the last
    // received datagram included; OverflowCount when the system does not
    // tell.
    std::uint32_t DroppedDatagrams() const;
    // The descriptor, for a wait on several sockets at once; -1 when closed.
    int Descriptor() const { return fd_; }

private:
    // sendto, or sendmsg naming the adapter's index when it is not 0.
    int Send(const void* data, int length, const std::string& address, uint16_t port,
             unsigned adapterIndex);
    // recvmsg with these flags; the time-out's would-block is reported as
    // timedOutCode.
    int Receive(void* buffer, int length, std::string* address, uint16_t* port, int flags,
                int timedOutCode);
    // Sets a socket option of level SOL_SOCKET to 0 or 1.
    bool SetFlag(int option, bool on);

    int fd_ = -1;
    unsigned arrivalIndex_ = 0;
    std::uint32_t overflowCount_ = 0;
};
