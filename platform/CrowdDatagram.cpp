// The crowd scan's socket on POSIX: SO_REUSEPORT sockets, a poll over all
// of them, and non-blocking reads into the queue.

#include "platform/CrowdDatagram.h"

#include "platform/AsyncSocket.h"
#include "platform/WsaErrors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <poll.h>
#include <sys/stat.h>

namespace {

// Larger than any IPv4 datagram, so that a read-ahead never cuts one short.
constexpr std::size_t ReadBufferBytes = 65536;
// What a queued datagram costs besides its bytes, counted against the limit.
constexpr std::size_t ArrivalOverhead = 64;

bool NotOpen()
{
    WsaSetLastError(Wsa::ENOTSOCK_);
    return false;
}

// Whether a datagram socket of this network other than those given holds
// the local port, as the system lists them (/proc's udp table: the local
// address and port in hexadecimal, the socket's inode in the tenth
// column).  False when the table cannot be read.
bool OthersHoldPort(uint16_t port, const std::set<ino_t>& ours)
{
    std::ifstream table("/proc/thread-self/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid
              >> timeout >> inode))
            continue;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos
            || std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port)
            continue;
        if (ours.count(static_cast<ino_t>(inode)) == 0)
            return true;
    }
    return false;
}

}  // namespace

CrowdDatagram::CrowdDatagram(DroppedDatagramCount& dropped, std::size_t queueLimitBytes)
    : dropped_(dropped), queueLimitBytes_(queueLimitBytes), readBuffer_(ReadBufferBytes)
{
}

CrowdDatagram::~CrowdDatagram()
{
    Close();
}

bool CrowdDatagram::Open()
{
    Close();
    for (DatagramSocket& socket : sockets_) {
        // Without the drop counter the sockets still work; the drops are
        // then learnt from the system when they close.
        if (!socket.Open() || !socket.SetSharedPort(true)) {
            const int error = WsaGetLastError();
            Close();
            WsaSetLastError(error);
            return false;
        }
        socket.SetDropCounting(true);
    }
    return true;
}

bool CrowdDatagram::Bind(const std::string& address, uint16_t port)
{
    if (!IsOpen())
        return NotOpen();
    // Asked before any of the sockets joins the port: once one has, the
    // system hands it its part of what arrives for another scan's sharing
    // sockets there, and closing it again would throw that away.  A socket
    // that does not share the port is refused it while any other socket
    // holds it, sharing or not.
    {
        DatagramSocket probe;
        if (!probe.Open() || !probe.Bind(address, port)) {
            const int error = WsaGetLastError();
            Close();
            WsaSetLastError(error);
            return false;
        }
    }
    std::set<ino_t> ours;
    for (DatagramSocket& socket : sockets_) {
        if (!socket.Bind(address, port))
            return false;
        struct stat status = {};
        if (::fstat(socket.Descriptor(), &status) == 0)
            ours.insert(status.st_ino);
    }
    // Another crowd socket that came to the port between the probe and the
    // binds (two scans opening at once) would share the answers with this
    // one, so the port is in use as for any socket.
    if (OthersHoldPort(port, ours)) {
        Close();
        WsaSetLastError(Wsa::EADDRINUSE_);
        return false;
    }
    return true;
}

bool CrowdDatagram::SetBroadcast(bool on)
{
    if (!IsOpen())
        return NotOpen();
    for (DatagramSocket& socket : sockets_)
        if (!socket.SetBroadcast(on))
            return false;
    return true;
}

bool CrowdDatagram::SetReceiveTimeout(unsigned milliseconds)
{
    if (!IsOpen())
        return NotOpen();
    // The sockets are only read when they hold something; the wait for a
    // datagram is this socket's own, over all of them.
    timeoutMs_ = milliseconds;
    return true;
}

bool CrowdDatagram::SetReceiveBufferSize(int bytes)
{
    if (!IsOpen())
        return NotOpen();
    for (DatagramSocket& socket : sockets_)
        if (!socket.SetReceiveBufferSize(bytes))
            return false;
    return true;
}

int CrowdDatagram::SendTo(const void* data, int length, const std::string& address,
                          uint16_t port)
{
    return sockets_[0].SendTo(data, length, address, port);
}

int CrowdDatagram::SendToAdapter(const void* data, int length, const std::string& address,
                                 uint16_t port, unsigned adapter)
{
    return sockets_[0].SendToAdapter(data, length, address, port, adapter);
}

int CrowdDatagram::ReceiveFrom(void* buffer, int length, std::string* address, uint16_t* port)
{
    if (!IsOpen()) {
        NotOpen();
        return -1;
    }
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return -1;
    }
    ReadAhead();
    if (!HasSomethingToHand())
        WaitForArrival();
    if (queue_.empty()) {
        WsaSetLastError(pendingError_.value_or(Wsa::ETIMEDOUT_));
        pendingError_.reset();
        return -1;
    }

    const Arrival arrival = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= arrival.bytes.size() + ArrivalOverhead;
    arrivalIndex_ = arrival.adapterIndex;
    if (address)
        *address = arrival.address;
    if (port)
        *port = arrival.port;
    const std::size_t size = arrival.bytes.size();
    const std::size_t copied = std::min(size, static_cast<std::size_t>(length));
    if (copied > 0)  // an empty datagram has no bytes to point at
        std::memcpy(buffer, arrival.bytes.data(), copied);
    // Larger than the caller's buffer: filled, and the rest is lost.
    if (size > static_cast<std::size_t>(length)) {
        WsaSetLastError(Wsa::EMSGSIZE_);
        return -1;
    }
    return static_cast<int>(size);
}

bool CrowdDatagram::WaitForDatagram(unsigned milliseconds)
{
    if (!IsOpen())
        return true;  // the receive reports the closed socket
    ReadAhead();
    if (HasSomethingToHand())
        return true;
    // An interrupted wait counts as time passed; the caller asks again.
    if (WaitOnSockets(static_cast<int>(milliseconds)))
        ReadAhead();
    return HasSomethingToHand();
}

void CrowdDatagram::Close()
{
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        if (!sockets_[i].IsOpen())
            continue;
        // The system's count also holds the drops after the last datagram
        // it queued, which no received datagram told.
        NoteDrops(i, sockets_[i].DroppedDatagrams());
        sockets_[i].Close();
        dropsSeen_[i] = 0;
    }
    queue_.clear();
    queuedBytes_ = 0;
    pendingError_.reset();
    arrivalIndex_ = 0;
}

void CrowdDatagram::ReadAhead()
{
    std::array<pollfd, SocketCount> ready = {};
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        ready[i] = {sockets_[i].Descriptor(), POLLIN, 0};
    if (::poll(ready.data(), ready.size(), 0) <= 0)
        return;
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        if (ready[i].revents != 0)
            ReadAheadFrom(i);
}

void CrowdDatagram::ReadAheadFrom(std::size_t index)
{
    DatagramSocket& socket = sockets_[index];
    while (queuedBytes_ < queueLimitBytes_) {
        Arrival arrival;
        const int received = socket.ReceiveWaiting(readBuffer_.data(),
                                                   static_cast<int>(readBuffer_.size()),
                                                   &arrival.address, &arrival.port);
        if (received < 0) {
            const int error = WsaGetLastError();
            if (error != Wsa::EWOULDBLOCK_ && !pendingError_)
                pendingError_ = error;
            break;
        }
        NoteDrops(index, socket.OverflowCount());
        arrival.bytes.assign(readBuffer_.begin(), readBuffer_.begin() + received);
        arrival.adapterIndex = socket.ArrivalAdapter();
        queuedBytes_ += arrival.bytes.size() + ArrivalOverhead;
        queue_.push_back(std::move(arrival));
    }
}

void CrowdDatagram::WaitForArrival()
{
    // As a blocking receive with its time-out: 0 waits for ever.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    while (!HasSomethingToHand()) {
        int wait = -1;
        if (timeoutMs_ != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0)
                return;
            wait = static_cast<int>(left.count());
        }
        if (WaitOnSockets(wait))
            ReadAhead();
    }
}

bool CrowdDatagram::WaitOnSockets(int milliseconds)
{
    std::array<pollfd, SocketCount> ready = {};
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        ready[i] = {sockets_[i].Descriptor(), POLLIN, 0};
    return ::poll(ready.data(), ready.size(), milliseconds) > 0;
}

void CrowdDatagram::NoteDrops(std::size_t socket, std::uint32_t counter)
{
    // The counter runs on from the socket's start and wraps; what it gained
    // since it was last seen is new.
    const std::uint32_t gained = counter - dropsSeen_[socket];
    if (gained == 0)
        return;
    dropsSeen_[socket] = counter;
    dropped_.Add(gained);
}
