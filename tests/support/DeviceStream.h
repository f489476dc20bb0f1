#pragma once
// The device's end of a stream connection that the device opens to the
// workstation, as for its log: connects from a chosen local address and
// port, sends bytes when the test says so, and ends with an orderly close
// or a reset.  Plain blocking POSIX sockets; run it inside the lab.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class DeviceStream {
public:
    DeviceStream() = default;
    ~DeviceStream() { Close(); }
    DeviceStream(const DeviceStream&) = delete;
    DeviceStream& operator=(const DeviceStream&) = delete;

    // Connects from fromAddress:fromPort (0 picks any port) to
    // toAddress:toPort; true once connected.
    bool Connect(const std::string& toAddress, std::uint16_t toPort,
                 const std::string& fromAddress = "127.0.0.1", std::uint16_t fromPort = 0)
    {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return false;
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(fromPort);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(toPort);
        if (::inet_pton(AF_INET, fromAddress.c_str(), &from.sin_addr) != 1
            || ::inet_pton(AF_INET, toAddress.c_str(), &to.sin_addr) != 1
            || ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
            || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Close();
            return false;
        }
        return true;
    }

    // Sends every byte; false when the connection took fewer.
    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return sent == bytes.size();
    }

    // An orderly close: the workstation reads the end of the stream.
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // A reset, as a device that restarts: the workstation's next receive fails.
    void Reset()
    {
        if (fd_ < 0)
            return;
        const linger abort = {1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }

    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
