#pragma once
// A blocking IPv4 datagram socket: bind, broadcast permission, a receive
// time-out, send-to and receive-from.  Used by the scan and by the one-shot
// broadcasts of the Change and ReBoot packets.  Errors are Windows Sockets
// codes (WsaGetLastError).

#include <cstdint>
#include <string>

class DatagramSocket {
public:
    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    bool Open();
    bool Bind(const std::string& address, uint16_t port);
    bool SetBroadcast(bool on);
    bool SetReceiveTimeout(unsigned milliseconds);
    bool SetReceiveBufferSize(int bytes);
    int ReceiveBufferSize() const;
    // Bytes sent, or -1.
    int SendTo(const void* data, int length, const std::string& address, uint16_t port);
    // Bytes received, or -1 (10060 when the time-out passed).
    int ReceiveFrom(void* buffer, int length, std::string* address = nullptr, uint16_t* port = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
