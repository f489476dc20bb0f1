// A blocking IPv4 datagram socket on POSIX.  As on Windows Sockets, a
// datagram larger than the receive buffer fills the buffer and is reported
// as 10040 (message too long), and a receive that outlives its time-out
// reports 10060.

#include "platform/DatagramSocket.h"

#include "platform/AsyncSocket.h"
#include "platform/SocketAddress.h"
#include "platform/WsaErrors.h"

#include <cerrno>
#include <cstring>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Stores the Windows Sockets code for the current errno as the last error and returns false, so a
// caller can write call == 0 || Fail().
bool Fail()
{
    WsaSetLastError(Wsa::FromErrno(errno));
    return false;
}

// A call on a socket that is not open fails as on Windows: not a socket.
bool NotOpen()
{
    WsaSetLastError(Wsa::ENOTSOCK_);
    return false;
}

}  // namespace

DatagramSocket::~DatagramSocket()
{
    Close();
}

bool DatagramSocket::Open()
{
    // Closing first means a second Open does not leak the earlier descriptor, and it also resets
    // the overflow count.
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return Fail();
    // Each received datagram tells the adapter it came in on.  Without it
    // the socket still works; the arrival adapter is then unknown.
    int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    return true;
}

bool DatagramSocket::Bind(const std::string& address, uint16_t port)
{
    if (fd_ < 0)
        return NotOpen();
    sockaddr_in local = {};
    if (!LocalSocketAddress(address, port, local))
        return false;
    // Returns true when bind succeeds; otherwise Fail sets the last error and gives false.
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 || Fail();
}

bool DatagramSocket::SetBroadcast(bool on)
{
    if (fd_ < 0)
        return NotOpen();
    int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 || Fail();
}

bool DatagramSocket::SetReceiveTimeout(unsigned milliseconds)
{
    if (fd_ < 0)
        return NotOpen();
    // 0 waits for ever, as on Windows.
    timeval timeout = {};
    // The milliseconds are split into seconds and microseconds: 2500 gives tv_sec 2 and tv_usec
    // 500000.
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 || Fail();
}

bool DatagramSocket::SetReceiveBufferSize(int bytes)
{
    if (fd_ < 0)
        return NotOpen();
    // The system may grant a different size than the one asked for, and ReceiveBufferSize reads
    // back what it holds.
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 || Fail();
}

int DatagramSocket::ReceiveBufferSize() const
{
    if (fd_ < 0) {
        NotOpen();
        return -1;
    }
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) {
        Fail();
        return -1;
    }
    return bytes;
}

int DatagramSocket::SendTo(const void* data, int length, const std::string& address, uint16_t port)
{
    return Send(data, length, address, port, 0);
}

int DatagramSocket::SendToAdapter(const void* data, int length, const std::string& address,
                                  uint16_t port, unsigned adapter)
{
    if (fd_ < 0) {
        NotOpen();
        return -1;
    }
    // Index 0 would send by the routes as SendTo does, so it is refused as unreachable and a
    // caller that named an adapter never sends elsewhere.
    if (adapter == 0) {
        WsaSetLastError(Wsa::ENETUNREACH_);
        return -1;
    }
    return Send(data, length, address, port, adapter);
}

int DatagramSocket::Send(const void* data, int length, const std::string& address, uint16_t port,
                         unsigned adapterIndex)
{
    if (fd_ < 0) {
        NotOpen();
        return -1;
    }
    sockaddr_in peer = {};
    if (!PeerSocketAddress(address, port, peer))
        return -1;
    // Checked before the size_t cast below, where a negative length would turn into a huge count.
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return -1;
    }
    iovec part = {const_cast<void*>(data), static_cast<size_t>(length)};
    msghdr message = {};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The adapter goes in a packet-information message: the system sends
    // out of that interface, with its address as the source, and needs no
    // privilege for it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // The control message is attached only for a nonzero index; otherwise msg_control stays null
    // and sendmsg sends by the routes, as sendto would.
    if (adapterIndex != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info = {};
        info.ipi_ifindex = static_cast<int>(adapterIndex);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE, and the loop retries a send cut
        // short by a signal.
        sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        // An index no interface has (any more): the adapter is out of reach.
        if (adapterIndex != 0 && errno == ENODEV)
            WsaSetLastError(Wsa::ENETUNREACH_);
        else
            Fail();
        return -1;
    }
    return static_cast<int>(sent);
}

int DatagramSocket::ReceiveFrom(void* buffer, int length, std::string* address, uint16_t* port)
{
    // The receive time-out ends the call with would-block.
    return Receive(buffer, length, address, port, 0, Wsa::ETIMEDOUT_);
}

int DatagramSocket::ReceiveWaiting(void* buffer, int length, std::string* address, uint16_t* port)
{
    // MSG_DONTWAIT makes an empty queue fail at once with EAGAIN, which is reported as 10035
    // rather than as the time-out.
    return Receive(buffer, length, address, port, MSG_DONTWAIT, Wsa::EWOULDBLOCK_);
}

int DatagramSocket::Receive(void* buffer, int length, std::string* address, uint16_t* port,
                            int flags, int timedOutCode)
{
    if (fd_ < 0) {
        NotOpen();
        return -1;
    }
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return -1;
    }
    sockaddr_in peer = {};
    iovec part = {buffer, static_cast<size_t>(length)};
    msghdr message = {};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The space holds both the packet information and the 32-bit drop counter, since both can come
    // with one datagram; room for only one would cut off the other.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))
                                  + CMSG_SPACE(sizeof(std::uint32_t))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Reset before the receive, so that a failed receive or a datagram without packet information
    // reports 0 rather than the adapter of an earlier datagram.
    arrivalIndex_ = 0;
    ssize_t received;
    do {
        received = ::recvmsg(fd_, &message, flags);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // With SO_RCVTIMEO set, a blocking recvmsg that runs out of time also fails with EAGAIN,
        // so ReceiveFrom maps it to 10060.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            WsaSetLastError(timedOutCode);
        else
            Fail();
        return -1;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info = {};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            arrivalIndex_ = static_cast<unsigned>(info.ipi_ifindex);
        } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
            // The counter changes only when a datagram carries it; otherwise the last value stays.
            std::memcpy(&overflowCount_, CMSG_DATA(header), sizeof overflowCount_);
        }
    }
    // The sender is filled in even for a truncated datagram, so the caller learns who sent the one
    // that was too long.
    if (address)
        *address = SocketAddressText(peer);
    if (port)
        *port = SocketAddressPort(peer);
    // The buffer then holds the first length bytes and the rest of the datagram is discarded, as
    // on Windows.
    if (message.msg_flags & MSG_TRUNC) {
        WsaSetLastError(Wsa::EMSGSIZE_);
        return -1;
    }
    return static_cast<int>(received);
}

bool DatagramSocket::WaitForDatagram(unsigned milliseconds)
{
    if (fd_ < 0)
        return true;  // the receive reports the closed socket
    pollfd ready = {fd_, POLLIN, 0};
    // poll also reports a socket with a pending error as ready, which lets the next receive return
    // that error.
    const int waited = ::poll(&ready, 1, static_cast<int>(milliseconds));
    // An interrupted wait counts as time passed; the caller asks again.
    return waited > 0;
}

bool DatagramSocket::SetSharedPort(bool on)
{
    // Every socket sharing the port must set this before its bind.
    return SetFlag(SO_REUSEPORT, on);
}

bool DatagramSocket::SetDropCounting(bool on)
{
    // SO_RXQ_OVFL attaches the socket's drop counter to each datagram it receives.
    return SetFlag(SO_RXQ_OVFL, on);
}

bool DatagramSocket::SetFlag(int option, bool on)
{
    if (fd_ < 0)
        return NotOpen();
    int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, option, &value, sizeof value) == 0 || Fail();
}

std::uint32_t DatagramSocket::DroppedDatagrams() const
{
    // SO_MEMINFO fills an array of SK_MEMINFO_VARS 32-bit values, and the drop count is one of its
    // entries.
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    // Falls back to the last counter a datagram carried when the socket is closed, the option
    // fails, or the returned array is too short to hold the drops entry.
    if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0
        || length <= SK_MEMINFO_DROPS * sizeof(std::uint32_t))
        return overflowCount_;
    return memory[SK_MEMINFO_DROPS];
}

void DatagramSocket::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Reset so that a reopened socket starts counting from 0.
    overflowCount_ = 0;
}
