#pragma once
// A device's firmware port played by the test itself: listens on an address
// and port, accepts one connection and reads from it only when the test
// says how much, so a test can make the sender's buffers fill up.  Plain
// non-blocking POSIX sockets; run it inside the lab.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

class StreamPeer {
public:
    // receiveBuffer and maxSegment 0 keep the system's defaults.  A small
    // segment size (as on a real link rather than loopback) lets a sender's
    // buffer fill part way, so sends are taken in part.
    StreamPeer(const std::string& address, std::uint16_t port, int receiveBuffer = 0, int maxSegment = 0)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            return;
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (receiveBuffer > 0)
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (maxSegment > 0)
            ::setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(listener_, 1) != 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }
    ~StreamPeer()
    {
        if (connection_ >= 0)
            ::close(connection_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    StreamPeer(const StreamPeer&) = delete;
    StreamPeer& operator=(const StreamPeer&) = delete;

    bool Valid() const { return listener_ >= 0; }
    bool Connected() const { return connection_ >= 0; }
    bool ClosedByPeer() const { return closed_; }

    // Accepts the connection when one waits, then reads at most limit bytes
    // of what has arrived (everything when limit is negative).
    void Pump(long limit = -1)
    {
        if (connection_ < 0 && listener_ >= 0) {
            connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection_ >= 0)
                ++connections_;
        }
        if (connection_ < 0 || closed_)
            return;
        char buffer[4096];
        while (limit != 0) {
            const std::size_t want = limit < 0 || limit > static_cast<long>(sizeof buffer)
                                         ? sizeof buffer
                                         : static_cast<std::size_t>(limit);
            const ssize_t n = ::recv(connection_, buffer, want, 0);
            if (n > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
                if (limit > 0)
                    limit -= n;
                continue;
            }
            if (n == 0)
                closed_ = true;
            return;
        }
    }

    // Drops the connection with a reset, as a device that restarts does.
    void Reset()
    {
        if (connection_ < 0)
            return;
        const linger abort = {1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(connection_);
        connection_ = -1;
        closed_ = true;
    }

    const std::string& Received() const { return received_; }
    int Connections() const { return connections_; }

private:
    int listener_ = -1;
    int connection_ = -1;
    bool closed_ = false;
    int connections_ = 0;
    std::string received_;
};
