#pragma once
// An asynchronous socket whose readiness reaches its owner as notifications
// on the UI thread, with the re-enabling rules of the Windows asynchronous
// select model:
//  - read: after a read notification no further one until Receive or
//    ReceiveFrom is called; accept likewise, re-armed by Accept;
//  - write: once when a connect completes (or an accepted or datagram socket
//    is ready), afterwards only after a send that failed with would-block
//    or, on a stream, accepted only part of its bytes;
//  - connect: once, with its error code (a refused connect carries 10061);
//  - close: once, when the peer has closed.
// Errors are Windows Sockets codes (WsaGetLastError).

#include <cstdint>
#include <memory>
#include <string>

namespace FdEvent {
constexpr long Read = 0x01;
constexpr long Write = 0x02;
constexpr long Oob = 0x04;
constexpr long Accept = 0x08;
constexpr long Connect = 0x10;
constexpr long Close = 0x20;
constexpr long All = 0x3f;
}  // namespace FdEvent

enum class SocketType { Stream, Datagram };

constexpr int SocketError = -1;

class AsyncSocketNotifier;  // the Qt side

class AsyncSocket {
public:
    AsyncSocket();
    virtual ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Creates and binds to the port on all local addresses (or the given
    // dotted address); 0 picks any port.  Notifies of the given events.
    bool Create(uint16_t port = 0, SocketType type = SocketType::Stream, long events = FdEvent::All,
                const std::string& address = std::string());
    // Creates a datagram socket bound to the port on all local addresses
    // that other sockets may bind too (SO_REUSEPORT), connected to one peer
    // at that port, so that it receives that peer's datagrams alone while
    // its neighbours on the port receive theirs.
    bool CreateForPeer(uint16_t port, long events, const std::string& peerHost);
    bool Listen(int backlog = 5);
    // Accepts a waiting connection into a socket object that is not open.
    bool Accept(AsyncSocket& into, std::string* peerAddress = nullptr, unsigned* peerPort = nullptr);
    // Takes over the connection of another socket object (an accepted or
    // connected stream, or a datagram socket) with its events, while this
    // one is not open; the other is left closed.  A connection accepted by
    // one owner can so be handed to another, who then receives its
    // notifications.
    bool TakeOver(AsyncSocket& from);
    // Starts a connect; false with 10035 (would block) while it is under way,
    // the outcome then arrives as OnConnect.
    bool Connect(const std::string& host, uint16_t port);
    int Send(const void* data, int length, int flags = 0);
    int Receive(void* buffer, int length, int flags = 0);
    int SendTo(const void* data, int length, uint16_t port, const std::string& host, int flags = 0);
    int ReceiveFrom(void* buffer, int length, std::string& address, unsigned& port, int flags = 0);
    void Close();
    bool GetSockName(std::string& address, unsigned& port) const;

    bool SetNoDelay(bool on);
    bool SetSendBufferSize(int bytes);
    bool SetReceiveBufferSize(int bytes);
    bool SetReuseAddress(bool on);

    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }

    // Notifications, each with the Windows Sockets error code of the event (0 = success).
    virtual void OnReceive(int /*errorCode*/) {}
    virtual void OnSend(int /*errorCode*/) {}
    virtual void OnOutOfBandData(int /*errorCode*/) {}
    virtual void OnAccept(int /*errorCode*/) {}
    virtual void OnConnect(int /*errorCode*/) {}
    virtual void OnClose(int /*errorCode*/) {}

private:
    friend class AsyncSocketNotifier;
    bool Attach(int fd, SocketType type, long events, bool connected);

    int fd_ = -1;
    SocketType type_ = SocketType::Stream;
    long events_ = 0;
    std::unique_ptr<AsyncSocketNotifier> notifier_;
};

// The last Windows Sockets error code of the calling thread.
int WsaGetLastError();
void WsaSetLastError(int code);
