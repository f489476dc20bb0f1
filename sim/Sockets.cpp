// The socket calls of the simulator, each failure turned into a text.

#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // A self-move leaves the descriptor as it is.
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    // Any descriptor already held is closed before the new one is taken; reset() with no argument
    // just closes and leaves the object invalid.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

sockaddr_in socketAddress(const std::string &address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

std::string addressText(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string endpointText(const sockaddr_in &address)
{
    return addressText(address) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string lastError(const std::string &what)
{
    // errno is read here, so this must be called straight after the failing call, before anything
    // else can change errno.
    return what + ": " + std::strerror(errno);
}

namespace {

UniqueFd boundSocket(int type, const std::string &address, std::uint16_t port, bool reuse, std::string &error)
{
    UniqueFd fd(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = lastError("socket");
        // Returning an empty UniqueFd closes the new socket when fd goes out of scope; only error
        // tells the caller why.
        return {};
    }
    const int on = 1;
    // A failure to set SO_REUSEADDR is ignored; the bind that follows reports any conflict.
    if (reuse)
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = socketAddress(address, port);
    if (bind(fd.get(), reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        error = lastError("bind " + address + ":" + std::to_string(port));
        return {};
    }
    return fd;
}

} // namespace

UniqueFd openDatagramSocket(const std::string &address, std::uint16_t port, bool shared, std::string &error)
{
    UniqueFd fd = boundSocket(SOCK_DGRAM, address, port, shared, error);
    if (fd.valid()) {
        const int on = 1;
        if (setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            error = lastError("SO_BROADCAST");
            return {};
        }
    }
    return fd;
}

UniqueFd openListeningSocket(const std::string &address, std::uint16_t port, std::string &error)
{
    UniqueFd fd = boundSocket(SOCK_STREAM, address, port, true, error);
    // A backlog of 4 pending connections.
    if (fd.valid() && listen(fd.get(), 4) != 0) {
        error = lastError("listen");
        return {};
    }
    return fd;
}

UniqueFd openConnectingSocket(const std::string &fromAddress, const sockaddr_in &to, std::string &error)
{
    // Port 0 lets the kernel pick the local port, while binding to fromAddress makes the
    // connection leave from the device's own address.
    UniqueFd fd = boundSocket(SOCK_STREAM, fromAddress, 0, false, error);
    if (!fd.valid())
        return fd;
    const int on = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A non-blocking connect usually returns EINPROGRESS; that counts as success here, and the
    // caller learns the outcome once the socket becomes writable.
    if (connect(fd.get(), reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        error = lastError("connect " + endpointText(to));
        return {};
    }
    return fd;
}

} // namespace sim
