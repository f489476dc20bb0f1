#pragma once
// A UDP socket of the test's own bound to a port on every address, as
// another program holding the port would be: a program that needs the
// port finds it taken while this lives.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class HeldPort {
public:
    explicit HeldPort(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~HeldPort() { ::close(socket_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool Bound() const { return bound_; }

private:
    int socket_;
    bool bound_ = false;
};
