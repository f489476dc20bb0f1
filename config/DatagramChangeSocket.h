/*
 * Adapts the platform's DatagramSocket to the Change socket interface by forwarding each call
 * unchanged to the socket it owns. Factory returns a function that makes a new object on each
 * call, so each Change gets a socket of its own.
 */
#pragma once
// The socket a Change goes out on, made of the platform's blocking datagram
// socket.

#include "config/ChangeBroadcast.h"
#include "platform/DatagramSocket.h"

class DatagramChangeSocket : public ChangeSocket {
public:
    bool Open() override { return socket_.Open(); }
    bool SetBroadcast(bool on) override { return socket_.SetBroadcast(on); }
    bool SetReceiveTimeout(unsigned milliseconds) override
    {
        return socket_.SetReceiveTimeout(milliseconds);
    }
    int SendTo(const std::string& data, const std::string& address, std::uint16_t port) override
    {
        // The packet's length is passed as an int, and the result is whatever count the platform
        // socket reports as sent.
        return socket_.SendTo(data.data(), static_cast<int>(data.size()), address, port);
    }
    void Close() override { socket_.Close(); }

    // The returned function captures nothing, so it can be copied and called any number of times.
    static ChangeBroadcast::SocketFactory Factory()
    {
        return [] { return std::make_unique<DatagramChangeSocket>(); };
    }

private:
    DatagramSocket socket_;
};
