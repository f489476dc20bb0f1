#pragma once
// Small helpers around POSIX sockets: an owning descriptor, IPv4 socket
// addresses and the datagram and stream sockets the devices open.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace sim {

// Owns one file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

sockaddr_in socketAddress(const std::string &address, std::uint16_t port);
std::string addressText(const sockaddr_in &address); // dotted address only
std::string endpointText(const sockaddr_in &address); // address:port

// Non-blocking datagram socket bound to address:port (port 0: any), with
// SO_BROADCAST and, when asked, SO_REUSEADDR (needed where a socket on the
// same port is bound to all addresses).  Invalid, with the reason in error,
// when it cannot be made.
UniqueFd openDatagramSocket(const std::string &address, std::uint16_t port, bool shared, std::string &error);

// Non-blocking stream socket bound to address:port and listening.
UniqueFd openListeningSocket(const std::string &address, std::uint16_t port, std::string &error);

// Non-blocking stream socket bound to fromAddress, connecting to "to".
UniqueFd openConnectingSocket(const std::string &fromAddress, const sockaddr_in &to, std::string &error);

std::string lastError(const std::string &what); // what + ": " + strerror(errno)

} // namespace sim
