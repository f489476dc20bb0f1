#pragma once
// The socket the scan broadcasts its Request from and collects Responses
// on: a blocking IPv4 datagram socket with bind, broadcast permission and a
// receive time-out.  The scan codes against this small interface so that a
// test can stand in for the network; PlatformDiscoverySocket is the real one.
// Errors are Windows Sockets codes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/DatagramSocket.h"

class DiscoverySocket {
public:
    virtual ~DiscoverySocket() = default;

    virtual bool Open() = 0;
    virtual bool Bind(const std::string& address, std::uint16_t port) = 0;
    virtual bool SetBroadcast(bool on) = 0;
    virtual bool SetReceiveTimeout(unsigned milliseconds) = 0;
    // Asks the system to hold this many bytes of unread datagrams.
    virtual bool SetReceiveBufferSize(int bytes) = 0;
    // Bytes sent, or -1.
    virtual int SendTo(const void* data, int length, const std::string& address,
                       std::uint16_t port) = 0;
    // Bytes of one datagram, or -1 when nothing came within the time-out
    // (or the receive failed).
    virtual int ReceiveFrom(void* buffer, int length) = 0;
    virtual void Close() = 0;
};

// The real one: the platform's blocking datagram socket.
class PlatformDiscoverySocket : public DiscoverySocket {
public:
    bool Open() override { return socket_.Open(); }
    bool Bind(const std::string& address, std::uint16_t port) override
    {
        return socket_.Bind(address, port);
    }
    bool SetBroadcast(bool on) override { return socket_.SetBroadcast(on); }
    bool SetReceiveTimeout(unsigned milliseconds) override
    {
        return socket_.SetReceiveTimeout(milliseconds);
    }
    bool SetReceiveBufferSize(int bytes) override { return socket_.SetReceiveBufferSize(bytes); }
    int SendTo(const void* data, int length, const std::string& address,
               std::uint16_t port) override
    {
        return socket_.SendTo(data, length, address, port);
    }
    int ReceiveFrom(void* buffer, int length) override
    {
        return socket_.ReceiveFrom(buffer, length);
    }
    void Close() override { socket_.Close(); }

private:
    DatagramSocket socket_;
};
