// Asynchronous sockets on POSIX: non-blocking descriptors watched through
// the thread's one readiness set (SocketReadiness) on the UI thread, with
// the re-enabling rules of the Windows asynchronous select model.
//
// A socket waits for a readiness only while a notification may follow from
// it, so an unanswered readiness never spins the event loop:
//  - reading is waited for no more once it is reported, and again only
//    after Receive, ReceiveFrom or Accept;
//  - writing is waited for only while a connect is under way or after a
//    send that would have blocked (or, on a stream, took only part of its
//    bytes), and no more once it is reported;
//  - after the peer's close has been reported, reading stays off.
// The one-shot notifications (write after a connect or accept, connect,
// write of a new datagram socket) are posted to the event loop, so none is
// ever delivered from inside a call of the owner.  Out-of-band data is not
// watched: no peer of the program sends any.

#include "platform/AsyncSocket.h"

#include "platform/SocketAddress.h"
#include "platform/SocketReadiness.h"
#include "platform/WsaErrors.h"

#include <QObject>
#include <QPointer>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// The Qt side of one open descriptor.  It turns readiness into the owning
// socket's notifications.  Close retires it: it forgets the socket at once
// and is deleted when no notification of its own is running, so the owner
// may close, re-create or even destroy the socket inside a notification.
class AsyncSocketNotifier : public QObject, private SocketReadiness::Watcher {
public:
    enum class Role { Idle, Listening, Connecting, Connected, Datagram };

    AsyncSocketNotifier(AsyncSocket& socket, int fd, long events, Role role)
        : socket_(&socket), fd_(fd), events_(events), role_(role),
          readiness_(&SocketReadiness::OfThisThread()), id_(readiness_->Watch(fd, *this))
    {
        if (role_ == Role::Datagram || role_ == Role::Connected)
            Post(FdEvent::Write, 0);
        UpdateRead();
    }

    ~AsyncSocketNotifier() override
    {
        if (readiness_)
            readiness_->Forget(id_);
    }

    void Retire()
    {
        socket_ = nullptr;
        // Before the descriptor is closed (or taken over by another socket).
        if (readiness_)
            readiness_->Forget(id_);
        if (running_ > 0)
            retired_ = true;  // deleted when its outermost notification ends
        else
            delete this;
    }

    Role GetRole() const { return role_; }

    void StartListening()
    {
        role_ = Role::Listening;
        UpdateRead();
    }

    void StartConnecting()
    {
        role_ = Role::Connecting;
        UpdateRead();
        SetWrite(true);
    }

    // A connect that finished (or failed) at once still reports through the
    // event loop, as on Windows.
    void ConnectedAtOnce()
    {
        role_ = Role::Connected;
        Post(FdEvent::Connect, 0);
        Post(FdEvent::Write, 0);
        UpdateRead();
    }

    void FailedAtOnce(int errorCode)
    {
        role_ = Role::Idle;
        Post(FdEvent::Connect, errorCode);
    }

    // Receive, ReceiveFrom and Accept re-arm reading (and accepting).
    void ReadCalled()
    {
        readArmed_ = true;
        UpdateRead();
    }

    // A send that would have blocked: notify once there is room again.
    void SendBlocked() { SetWrite(true); }

private:
    // Counts the notifications of this object that are running, so that a
    // retire inside one of them defers the deletion until the outermost has
    // ended.  Not sooner: a box opened inside a notification runs a nested
    // event loop, which delivers further notifications and would carry out
    // a deferred deletion under the frames still running.
    class Running {
    public:
        explicit Running(AsyncSocketNotifier& n) : n_(n) { ++n_.running_; }
        ~Running()
        {
            if (--n_.running_ == 0 && n_.retired_)
                n_.deleteLater();
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        AsyncSocketNotifier& n_;
    };

    bool ReadWanted() const
    {
        switch (role_) {
        case Role::Listening: return events_ & FdEvent::Accept;
        case Role::Datagram: return events_ & FdEvent::Read;
        case Role::Connected: return !peerClosed_ && (events_ & (FdEvent::Read | FdEvent::Close));
        default: return false;
        }
    }

    void UpdateRead() { SetWaits(socket_ && readArmed_ && ReadWanted(), write_); }
    void SetWrite(bool write) { SetWaits(read_, write); }
    void SetWaits(bool read, bool write)
    {
        read_ = read;
        write_ = write;
        if (readiness_)
            readiness_->Wait(id_, read_, write_);
    }

    void ReadReady() override
    {
        Running running(*this);
        readArmed_ = false;
        SetWaits(false, write_);
        switch (role_) {
        case Role::Listening: Deliver(FdEvent::Accept, 0); return;
        case Role::Datagram: Deliver(FdEvent::Read, 0); return;
        case Role::Connected: break;
        default: return;
        }
        // A stream is readable for data, for the peer's close and for an
        // error.  Data comes first: the close is reported only once every
        // byte before it has been received.
        char byte;
        ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            Deliver(FdEvent::Read, 0);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            readArmed_ = true;
            UpdateRead();
            return;
        }
        peerClosed_ = true;
        Deliver(FdEvent::Close, n == 0 ? 0 : Wsa::FromErrno(errno));
    }

    void WriteReady() override
    {
        Running running(*this);
        SetWrite(false);
        if (role_ == Role::Connecting)
            ConnectDone();
        else
            Deliver(FdEvent::Write, 0);
    }

    void ConnectDone()
    {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        sockaddr_in peer = {};
        socklen_t peerLength = sizeof peer;
        if (error == 0 && ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            error = errno;
        if (error != 0) {
            role_ = Role::Idle;
            Deliver(FdEvent::Connect, Wsa::FromErrno(error));
            return;
        }
        role_ = Role::Connected;
        readArmed_ = true;
        UpdateRead();
        Post(FdEvent::Write, 0);  // follows the connect notification
        Deliver(FdEvent::Connect, 0);
    }

    void Post(long event, int errorCode)
    {
        QMetaObject::invokeMethod(
            this,
            [this, event, errorCode] {
                Running running(*this);
                Deliver(event, errorCode);
            },
            Qt::QueuedConnection);
    }

    void Deliver(long event, int errorCode)
    {
        if (!socket_ || !(events_ & event))
            return;
        switch (event) {
        case FdEvent::Read: socket_->OnReceive(errorCode); break;
        case FdEvent::Write: socket_->OnSend(errorCode); break;
        case FdEvent::Accept: socket_->OnAccept(errorCode); break;
        case FdEvent::Connect: socket_->OnConnect(errorCode); break;
        case FdEvent::Close: socket_->OnClose(errorCode); break;
        default: break;
        }
    }

    AsyncSocket* socket_;
    int fd_;
    long events_;
    Role role_;
    bool readArmed_ = true;
    bool peerClosed_ = false;
    int running_ = 0;
    bool retired_ = false;
    // The thread's set, while it lasts (it goes with the application).
    QPointer<SocketReadiness> readiness_;
    const std::uint64_t id_;
    bool read_ = false;
    bool write_ = false;
};

namespace {

bool Fail()
{
    WsaSetLastError(Wsa::FromErrno(errno));
    return false;
}

int FailCount()
{
    Fail();
    return SocketError;
}

// A call on a socket that is not open fails as on Windows: not a socket.
bool NotOpen()
{
    WsaSetLastError(Wsa::ENOTSOCK_);
    return false;
}

int NotOpenCount()
{
    NotOpen();
    return SocketError;
}

}  // namespace

AsyncSocket::AsyncSocket() = default;

AsyncSocket::~AsyncSocket()
{
    Close();
}

bool AsyncSocket::Create(uint16_t port, SocketType type, long events, const std::string& address)
{
    Close();
    sockaddr_in local = {};
    if (!LocalSocketAddress(address, port, local))
        return false;
    int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    int fd = ::socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail();
    // Windows lets a stream socket bind a port whose old connections are
    // still waiting out their time; on Linux that takes SO_REUSEADDR, which
    // for streams still refuses a port that another socket listens on.
    if (type == SocketType::Stream) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        Fail();
        ::close(fd);
        return false;
    }
    return Attach(fd, type, events, false);
}

bool AsyncSocket::CreateForPeer(uint16_t port, long events, const std::string& peerHost)
{
    Close();
    sockaddr_in local = {};
    sockaddr_in peer = {};
    if (!LocalSocketAddress(std::string(), port, local) || !PeerSocketAddress(peerHost, port, peer))
        return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail();
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        Fail();
        ::close(fd);
        return false;
    }
    return Attach(fd, SocketType::Datagram, events, false);
}

bool AsyncSocket::Attach(int fd, SocketType type, long events, bool connected)
{
    using Role = AsyncSocketNotifier::Role;
    fd_ = fd;
    type_ = type;
    events_ = events;
    Role role = type == SocketType::Datagram ? Role::Datagram : connected ? Role::Connected : Role::Idle;
    notifier_ = std::make_unique<AsyncSocketNotifier>(*this, fd, events, role);
    return true;
}

bool AsyncSocket::Listen(int backlog)
{
    if (!IsOpen())
        return NotOpen();
    if (::listen(fd_, backlog) != 0)
        return Fail();
    notifier_->StartListening();
    return true;
}

bool AsyncSocket::TakeOver(AsyncSocket& from)
{
    using Role = AsyncSocketNotifier::Role;
    if (!from.IsOpen())
        return NotOpen();
    const Role role = from.notifier_->GetRole();
    if (IsOpen() || (role != Role::Connected && role != Role::Datagram)) {
        WsaSetLastError(Wsa::EINVAL_);
        return false;
    }
    const int fd = from.fd_;
    const SocketType type = from.type_;
    const long events = from.events_;
    // The other object forgets the descriptor without closing it.
    from.notifier_.release()->Retire();
    from.fd_ = -1;
    from.events_ = 0;
    return Attach(fd, type, events, role == Role::Connected);
}

bool AsyncSocket::Accept(AsyncSocket& into, std::string* peerAddress, unsigned* peerPort)
{
    if (!IsOpen())
        return NotOpen();
    notifier_->ReadCalled();
    if (into.IsOpen()) {
        WsaSetLastError(Wsa::EINVAL_);
        return false;
    }
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    int fd;
    do {
        fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail();
    if (peerAddress)
        *peerAddress = SocketAddressText(peer);
    if (peerPort)
        *peerPort = SocketAddressPort(peer);
    return into.Attach(fd, SocketType::Stream, events_, true);
}

bool AsyncSocket::Connect(const std::string& host, uint16_t port)
{
    if (!IsOpen())
        return NotOpen();
    sockaddr_in peer = {};
    if (!PeerSocketAddress(host, port, peer))
        return false;
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (type_ == SocketType::Datagram)
        return rc == 0 || Fail();
    if (rc == 0) {
        notifier_->ConnectedAtOnce();
        return true;
    }
    // Under way (EINTR on a non-blocking connect also leaves it under way);
    // a refusal found at once is reported like one found later.
    if (errno == EINPROGRESS || errno == EINTR) {
        notifier_->StartConnecting();
    } else if (errno == ECONNREFUSED) {
        notifier_->FailedAtOnce(Wsa::ECONNREFUSED_);
    } else {
        return Fail();
    }
    WsaSetLastError(Wsa::EWOULDBLOCK_);
    return false;
}

int AsyncSocket::Send(const void* data, int length, int flags)
{
    if (!IsOpen())
        return NotOpenCount();
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return SocketError;
    }
    ssize_t sent = ::send(fd_, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    if (sent >= 0) {
        // A stream that took only part of the bytes is full: the rest would
        // block, so room for it is notified as after a would-block.
        if (sent < length && type_ == SocketType::Stream)
            notifier_->SendBlocked();
        return static_cast<int>(sent);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        notifier_->SendBlocked();
    // Linux answers a send on a stream that never connected with EPIPE.
    if (errno == EPIPE && type_ == SocketType::Stream &&
        notifier_->GetRole() != AsyncSocketNotifier::Role::Connected) {
        WsaSetLastError(Wsa::ENOTCONN_);
        return SocketError;
    }
    return FailCount();
}

int AsyncSocket::SendTo(const void* data, int length, uint16_t port, const std::string& host, int flags)
{
    if (!IsOpen())
        return NotOpenCount();
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return SocketError;
    }
    sockaddr_in peer = {};
    if (!PeerSocketAddress(host, port, peer))
        return SocketError;
    ssize_t sent = ::sendto(fd_, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (sent >= 0)
        return static_cast<int>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        notifier_->SendBlocked();
    return FailCount();
}

int AsyncSocket::Receive(void* buffer, int length, int flags)
{
    std::string address;
    unsigned port = 0;
    return ReceiveFrom(buffer, length, address, port, flags);
}

int AsyncSocket::ReceiveFrom(void* buffer, int length, std::string& address, unsigned& port, int flags)
{
    if (!IsOpen())
        return NotOpenCount();
    notifier_->ReadCalled();
    if (length < 0) {
        WsaSetLastError(Wsa::EFAULT_);
        return SocketError;
    }
    sockaddr_in peer = {};
    iovec part = {buffer, static_cast<size_t>(length)};
    msghdr message = {};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received = ::recvmsg(fd_, &message, flags | MSG_DONTWAIT);
    if (received < 0)
        return FailCount();
    if (message.msg_namelen >= sizeof peer && peer.sin_family == AF_INET) {
        address = SocketAddressText(peer);
        port = SocketAddressPort(peer);
    }
    // As on Windows, a datagram larger than the buffer fills it and fails.
    if (type_ == SocketType::Datagram && (message.msg_flags & MSG_TRUNC)) {
        WsaSetLastError(Wsa::EMSGSIZE_);
        return SocketError;
    }
    return static_cast<int>(received);
}

void AsyncSocket::Close()
{
    if (notifier_)
        notifier_.release()->Retire();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    events_ = 0;
}

bool AsyncSocket::GetSockName(std::string& address, unsigned& port) const
{
    if (!IsOpen())
        return NotOpen();
    sockaddr_in local = {};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return Fail();
    address = SocketAddressText(local);
    port = SocketAddressPort(local);
    return true;
}

namespace {

bool SetOption(int fd, int level, int name, int value)
{
    if (fd < 0)
        return NotOpen();
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 || Fail();
}

}  // namespace

bool AsyncSocket::SetNoDelay(bool on)
{
    return SetOption(fd_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool AsyncSocket::SetSendBufferSize(int bytes)
{
    return SetOption(fd_, SOL_SOCKET, SO_SNDBUF, bytes);
}

bool AsyncSocket::SetReceiveBufferSize(int bytes)
{
    return SetOption(fd_, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool AsyncSocket::SetReuseAddress(bool on)
{
    return SetOption(fd_, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}
