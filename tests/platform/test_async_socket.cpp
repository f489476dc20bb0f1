// The asynchronous socket's notifications follow the Windows asynchronous
// select rules: one read (or accept) notification until the owner receives
// (or accepts), write after a connect and then only after a would-block
// send (or a stream send that took only part of its bytes), connect once with its code, close once after the data, nothing
// from inside the owner's own calls, and no busy loop while readiness waits
// unanswered; the thread's one readiness set tells every ready socket once
// and never one closed meanwhile.  Runs in the network lab.

#include "platform/AsyncSocket.h"
#include "platform/WsaErrors.h"

#include <gtest/gtest.h>

#include "support/SimProbe.h"
#include "support/TestRunResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPatienceMs = 30000;  // every wait is a poll loop this long at most
constexpr int kQuietMs = 300;       // time given to a notification that must not come

struct Note {
    long event;
    int code;
};

// A socket that records its notifications; a test may make it act on them.
class RecordingSocket : public AsyncSocket {
public:
    std::vector<Note> notes;
    std::function<void(long event)> react;

    int Count(long event) const
    {
        int n = 0;
        for (const Note& note : notes)
            n += note.event == event;
        return n;
    }
    int FirstCode(long event) const
    {
        for (const Note& note : notes)
            if (note.event == event)
                return note.code;
        return -1;
    }

    void OnReceive(int code) override { Record(FdEvent::Read, code); }
    void OnSend(int code) override { Record(FdEvent::Write, code); }
    void OnAccept(int code) override { Record(FdEvent::Accept, code); }
    void OnConnect(int code) override { Record(FdEvent::Connect, code); }
    void OnClose(int code) override { Record(FdEvent::Close, code); }

private:
    void Record(long event, int code)
    {
        notes.push_back({event, code});
        if (react)
            react(event);
    }
};

bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (clock.elapsed() > kPatienceMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void ProcessFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the socket notifiers' activations on this thread.
class NotifierWakeUps : public QObject {
public:
    NotifierWakeUps() { QCoreApplication::instance()->installEventFilter(this); }
    ~NotifierWakeUps() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop for a second and checks that no socket notifier woke
// it: a notifier left enabled for a readiness nobody answers would wake it
// again and again.
void ExpectNoBusyLoop(const char* situation)
{
    NotifierWakeUps wakeUps;
    ProcessFor(1000);
    EXPECT_EQ(wakeUps.count, 0) << situation;
}

std::string LabAddress(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

unsigned PortOf(const AsyncSocket& socket)
{
    std::string address;
    unsigned port = 0;
    EXPECT_TRUE(socket.GetSockName(address, port));
    return port;
}

// A listener, a client connected to it and the accepted server side.
class StreamPair : public testing::Test {
protected:
    // maxSegment, when set, is the largest segment the accepted side asks
    // for, as on a real link rather than loopback.
    void Connect(const std::string& host = "127.0.0.1", int maxSegment = 0)
    {
        ASSERT_TRUE(listener.Create(0, SocketType::Stream, FdEvent::All));
        if (maxSegment > 0) {
            ASSERT_EQ(setsockopt(listener.Handle(), IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment), 0);
        }
        ASSERT_TRUE(listener.Listen());
        ASSERT_TRUE(client.Create(0, SocketType::Stream, FdEvent::All));
        if (!client.Connect(host, static_cast<uint16_t>(PortOf(listener)))) {
            ASSERT_EQ(WsaGetLastError(), 10035);
        }
        ASSERT_TRUE(WaitUntil([&] { return listener.Count(FdEvent::Accept) == 1; }));
        ASSERT_TRUE(listener.Accept(server));
        ASSERT_TRUE(WaitUntil([&] {
            return client.Count(FdEvent::Write) == 1 && server.Count(FdEvent::Write) == 1;
        }));
    }

    RecordingSocket listener, client, server;
};

TEST_F(StreamPair, ReadIsNotifiedOnceUntilTheOwnerReceives)
{
    Connect();
    ASSERT_EQ(client.Send("hello world", 11), 11);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Read) == 1; }));
    EXPECT_EQ(server.FirstCode(FdEvent::Read), 0);

    // The data stays unread: no second notification and no spinning.
    ExpectNoBusyLoop("stream data left unread");

    EXPECT_EQ(server.Count(FdEvent::Read), 1);

    // A receive that leaves data behind brings one more notification.
    char buffer[64] = {};
    ASSERT_EQ(server.Receive(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(server.Count(FdEvent::Read), 1) << "nothing is delivered inside Receive";
    NotifierWakeUps wakeUps;
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Read) == 2; }));
    EXPECT_GE(wakeUps.count, 1) << "the wake-up counter missed the notifier that fired";
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Read), 2);

    // A receive that empties the socket brings none.
    ASSERT_EQ(server.Receive(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), " world");
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Read), 2);
    EXPECT_EQ(server.Receive(buffer, sizeof buffer), SocketError);
    EXPECT_EQ(WsaGetLastError(), 10035);
    EXPECT_EQ(server.Count(FdEvent::Close), 0);
}

TEST_F(StreamPair, WriteFollowsTheConnectAndThenOnlyAWouldBlockSend)
{
    Connect();
    ASSERT_GE(client.notes.size(), 2u);
    EXPECT_EQ(client.notes[0].event, FdEvent::Connect);
    EXPECT_EQ(client.notes[0].code, 0);
    EXPECT_EQ(client.notes[1].event, FdEvent::Write);
    ProcessFor(kQuietMs);
    EXPECT_EQ(client.Count(FdEvent::Write), 1);
    EXPECT_EQ(client.Count(FdEvent::Connect), 1);

    // A send that goes through brings no write notification.
    ASSERT_EQ(client.Send("x", 1), 1);
    ProcessFor(kQuietMs);
    EXPECT_EQ(client.Count(FdEvent::Write), 1);

    // Fill both buffers until a send would block.  Room may come back by
    // itself while the data moves on into the server's buffer; that brings
    // one write notification per would-block, so fill again until the
    // buffers stay full.
    ASSERT_TRUE(client.SetSendBufferSize(4096));
    ASSERT_TRUE(server.SetReceiveBufferSize(4096));
    std::vector<char> chunk(512, 'z');
    long sent = 1;
    int writes = 1;
    bool stayedFull = false;
    for (int round = 0; round < 50 && !stayedFull; ++round) {
        int result = 0;
        for (int i = 0; i < 100000 && result != SocketError; ++i) {
            result = client.Send(chunk.data(), static_cast<int>(chunk.size()));
            if (result > 0)
                sent += result;
        }
        ASSERT_EQ(result, SocketError);
        ASSERT_EQ(WsaGetLastError(), 10035);
        ASSERT_EQ(client.Count(FdEvent::Write), writes) << "nothing is delivered inside Send";
        ProcessFor(kQuietMs);
        stayedFull = client.Count(FdEvent::Write) == writes;
        if (!stayedFull) {
            ASSERT_EQ(client.Count(FdEvent::Write), writes + 1);
            ++writes;
        }
    }
    std::printf("[ info     ] %ld bytes sent before the buffers stayed full, %d write notifications\n", sent,
                writes);
    ASSERT_TRUE(stayedFull);

    // Once the server drains, exactly one write notification comes.
    long received = 0;
    auto drain = [&] {
        char buffer[4096];
        int n;
        while ((n = server.Receive(buffer, sizeof buffer)) > 0)
            received += n;
    };
    server.react = [&](long event) {
        if (event == FdEvent::Read)
            drain();
    };
    drain();
    ASSERT_TRUE(WaitUntil([&] { return received == sent && client.Count(FdEvent::Write) == writes + 1; }));
    ProcessFor(kQuietMs);
    EXPECT_EQ(client.Count(FdEvent::Write), writes + 1);
    EXPECT_EQ(received, sent);
}

TEST_F(StreamPair, SendTakenOnlyInPartIsFollowedByOneWriteWhenRoomComes)
{
    Connect("127.0.0.1", 536);
    ASSERT_TRUE(client.SetSendBufferSize(1024));
    ASSERT_TRUE(server.SetReceiveBufferSize(2048));
    // Sends of 900 bytes until one is taken only in part; nothing more is
    // offered after it.
    std::vector<char> chunk(900, 'p');
    long sent = 0;
    int result = static_cast<int>(chunk.size());
    for (int i = 0; i < 10000 && result == static_cast<int>(chunk.size()); ++i) {
        result = client.Send(chunk.data(), static_cast<int>(chunk.size()));
        if (result > 0)
            sent += result;
        if (result == SocketError) {
            // Turned away whole: room comes back, then offer again.
            ASSERT_EQ(WsaGetLastError(), 10035);
            const int writes = client.Count(FdEvent::Write);
            char buffer[4096];
            while (server.Receive(buffer, sizeof buffer) > 0) {
            }
            ASSERT_TRUE(WaitUntil([&] { return client.Count(FdEvent::Write) == writes + 1; }));
            result = static_cast<int>(chunk.size());
        }
    }
    ASSERT_GT(result, 0);
    ASSERT_LT(result, static_cast<int>(chunk.size())) << "no send was taken in part";
    const int writes = client.Count(FdEvent::Write);

    // The server drains: one write notification says there is room again.
    long received = 0;
    server.react = [&](long event) {
        if (event != FdEvent::Read)
            return;
        char buffer[4096];
        int n;
        while ((n = server.Receive(buffer, sizeof buffer)) > 0)
            received += n;
    };
    server.react(FdEvent::Read);
    ASSERT_TRUE(WaitUntil([&] { return received == sent && client.Count(FdEvent::Write) == writes + 1; }));
    ProcessFor(kQuietMs);
    EXPECT_EQ(client.Count(FdEvent::Write), writes + 1);
}

TEST_F(StreamPair, PeerCloseIsNotifiedOnceAfterThePendingData)
{
    Connect();
    ASSERT_EQ(client.Send("abc", 3), 3);
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Read) == 1; }));
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Close), 0) << "the close waits until the data has been received";

    char buffer[16] = {};
    ASSERT_EQ(server.Receive(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Close) == 1; }));
    EXPECT_EQ(server.FirstCode(FdEvent::Close), 0);

    // The end of the stream stays readable for ever; it must not spin.
    ExpectNoBusyLoop("peer closed");
    EXPECT_EQ(server.Receive(buffer, sizeof buffer), 0);
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Close), 1);
    EXPECT_EQ(server.Count(FdEvent::Read), 1);
}

TEST_F(StreamPair, PeerResetIsNotifiedAsCloseWith10054)
{
    Connect();
    linger abort = {1, 0};
    ASSERT_EQ(setsockopt(client.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Close) == 1; }));
    EXPECT_EQ(server.FirstCode(FdEvent::Close), 10054);
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Close), 1);
    EXPECT_EQ(server.Count(FdEvent::Read), 0);
}

TEST_F(StreamPair, ConnectsByTheLabHostName)
{
    Connect(LabAddress("LAB_HOSTNAME", "localhost"));
    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(server.GetSockName(address, port));
    EXPECT_EQ(address, LabAddress("LAB_WS_ADDR", "127.0.0.1"));
    EXPECT_EQ(port, PortOf(listener));
}

struct RefusalCase {
    const char* name;
    const char* addressVariable;  // empty: loopback
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& refusal)
{
    return out << refusal.name;
}

class RefusedConnect : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedConnect, NotifiesConnectOnceWith10061)
{
    // A port that is bound but not listening refuses connections.
    RecordingSocket bound;
    ASSERT_TRUE(bound.Create(0, SocketType::Stream, FdEvent::All));
    std::string host = "127.0.0.1";
    uint16_t port = static_cast<uint16_t>(PortOf(bound));
    if (*GetParam().addressVariable) {
        host = LabAddress(GetParam().addressVariable, "198.18.0.2");
        port = 9;  // nothing listens in the device namespace
    }

    RecordingSocket client;
    ASSERT_TRUE(client.Create(0, SocketType::Stream, FdEvent::All));
    EXPECT_FALSE(client.Connect(host, port));
    EXPECT_EQ(WsaGetLastError(), 10035);
    ASSERT_TRUE(WaitUntil([&] { return client.Count(FdEvent::Connect) == 1; }));
    EXPECT_EQ(client.FirstCode(FdEvent::Connect), 10061);

    // The failed socket reads as hung up; that must not spin either.
    ExpectNoBusyLoop("refused connect");
    EXPECT_EQ(client.notes.size(), 1u) << "no write and no close after a refused connect";
}

INSTANTIATE_TEST_SUITE_P(Peers, RefusedConnect,
                         testing::Values(RefusalCase{"Loopback", ""}, RefusalCase{"DeviceNamespace", "LAB_DEV_ADDR"}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(StreamPair, TakeOverHandsTheConnectionAndItsNotificationsToAnotherSocket)
{
    Connect();
    RecordingSocket heir;
    ASSERT_TRUE(heir.TakeOver(server));
    EXPECT_FALSE(server.IsOpen());
    ASSERT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(WaitUntil([&] { return heir.Count(FdEvent::Read) == 1; }));
    char buffer[16] = {};
    ASSERT_EQ(heir.Receive(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return heir.Count(FdEvent::Close) == 1; }));
    EXPECT_EQ(server.Count(FdEvent::Read) + server.Count(FdEvent::Close), 0)
        << "the socket that gave the connection away hears nothing of it";
}

TEST_F(StreamPair, TakeOverIsRefusedWithoutAConnectionToTake)
{
    Connect();
    RecordingSocket closed, heir;
    EXPECT_FALSE(heir.TakeOver(closed));
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_FALSE(heir.TakeOver(listener)) << "a listener is not a connection";
    EXPECT_EQ(WsaGetLastError(), 10022);
    EXPECT_FALSE(client.TakeOver(server)) << "the heir is open itself";
    EXPECT_EQ(WsaGetLastError(), 10022);
    EXPECT_TRUE(server.IsOpen());
    EXPECT_TRUE(listener.IsOpen());
}

TEST(AsyncAccept, IsNotifiedOnceUntilTheOwnerAccepts)
{
    RecordingSocket listener;
    ASSERT_TRUE(listener.Create(0, SocketType::Stream, FdEvent::All));
    ASSERT_TRUE(listener.Listen());
    uint16_t port = static_cast<uint16_t>(PortOf(listener));
    RecordingSocket first, second;
    for (RecordingSocket* client : {&first, &second}) {
        ASSERT_TRUE(client->Create(0, SocketType::Stream, FdEvent::All));
        client->Connect("127.0.0.1", port);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return first.Count(FdEvent::Connect) == 1 && second.Count(FdEvent::Connect) == 1 &&
               listener.Count(FdEvent::Accept) == 1;
    }));
    ProcessFor(kQuietMs);
    EXPECT_EQ(listener.Count(FdEvent::Accept), 1) << "a second waiting connection needs an Accept first";

    RecordingSocket accepted[3];
    std::string address;
    unsigned peerPort = 0;
    ASSERT_TRUE(listener.Accept(accepted[0], &address, &peerPort));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_TRUE(peerPort == PortOf(first) || peerPort == PortOf(second)) << peerPort;
    ASSERT_TRUE(WaitUntil([&] { return listener.Count(FdEvent::Accept) == 2; }));

    // Accepting into a socket that is open is refused, but re-arms.
    EXPECT_FALSE(listener.Accept(accepted[0]));
    EXPECT_EQ(WsaGetLastError(), 10022);
    ASSERT_TRUE(WaitUntil([&] { return listener.Count(FdEvent::Accept) == 3; }));

    ASSERT_TRUE(listener.Accept(accepted[1]));
    EXPECT_FALSE(listener.Accept(accepted[2]));
    EXPECT_EQ(WsaGetLastError(), 10035);
    ExpectNoBusyLoop("listener with nothing waiting");
    EXPECT_EQ(listener.Count(FdEvent::Accept), 3);

    // Each accepted socket gets its one write notification.
    ASSERT_TRUE(WaitUntil([&] {
        return accepted[0].Count(FdEvent::Write) == 1 && accepted[1].Count(FdEvent::Write) == 1;
    }));
    EXPECT_FALSE(accepted[2].IsOpen());
}

TEST(AsyncDatagram, ReceivesFromTheSenderOneNotificationPerReceive)
{
    RecordingSocket a, b;
    ASSERT_TRUE(a.Create(0, SocketType::Datagram, FdEvent::Read | FdEvent::Write | FdEvent::Close));
    ASSERT_TRUE(b.Create(0, SocketType::Datagram, FdEvent::Read | FdEvent::Write | FdEvent::Close));
    ASSERT_TRUE(WaitUntil([&] { return a.Count(FdEvent::Write) == 1 && b.Count(FdEvent::Write) == 1; }));
    uint16_t portB = static_cast<uint16_t>(PortOf(b));
    std::string lab = LabAddress("LAB_WS_ADDR", "127.0.0.1");

    char buffer[1024] = {};
    std::string from;
    unsigned fromPort = 0;
    int reads = 0;
    for (const std::string& host : {std::string("127.0.0.1"), lab}) {
        ASSERT_EQ(a.SendTo("ping", 4, portB, host), 4);
        ASSERT_TRUE(WaitUntil([&] { return b.Count(FdEvent::Read) == reads + 1; }));
        ++reads;
        ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 4);
        EXPECT_EQ(std::string(buffer, 4), "ping");
        EXPECT_EQ(from, host);
        EXPECT_EQ(fromPort, PortOf(a));
    }

    // A zero-length datagram is a read that receives 0 bytes.
    ASSERT_EQ(a.SendTo("", 0, portB, "127.0.0.1"), 0);
    ASSERT_TRUE(WaitUntil([&] { return b.Count(FdEvent::Read) == reads + 1; }));
    ++reads;
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 0);

    // Two waiting datagrams: one notification per receive.
    ASSERT_EQ(a.SendTo("one", 3, portB, "127.0.0.1"), 3);
    ASSERT_EQ(a.SendTo("two", 3, portB, "127.0.0.1"), 3);
    ASSERT_TRUE(WaitUntil([&] { return b.Count(FdEvent::Read) == reads + 1; }));
    ++reads;
    ExpectNoBusyLoop("datagrams left unread");
    EXPECT_EQ(b.Count(FdEvent::Read), reads);
    ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    ASSERT_TRUE(WaitUntil([&] { return b.Count(FdEvent::Read) == reads + 1; }));
    ++reads;
    ASSERT_EQ(b.Receive(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
    ProcessFor(kQuietMs);
    EXPECT_EQ(b.Count(FdEvent::Read), reads);

    // A datagram larger than the buffer fills it and fails with 10040.
    std::vector<char> big(2000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(a.SendTo(big.data(), static_cast<int>(big.size()), portB, "127.0.0.1"), 2000);
    ASSERT_TRUE(WaitUntil([&] { return b.Count(FdEvent::Read) == reads + 1; }));
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, from, fromPort), SocketError);
    EXPECT_EQ(WsaGetLastError(), 10040);
    EXPECT_EQ(std::memcmp(buffer, big.data(), sizeof buffer), 0);

    EXPECT_EQ(a.Count(FdEvent::Close) + b.Count(FdEvent::Close), 0);
    EXPECT_EQ(a.Count(FdEvent::Write), 1);
}

// Sockets made for one peer each share a port, and each receives its own
// peer's datagrams alone.
TEST(AsyncDatagram, SocketsForPeersShareThePortAndReceiveTheirPeersAlone)
{
    const std::vector<std::string> devices = probe::labAddresses();
    ASSERT_GE(devices.size(), 2u) << "runs only inside lab/lab.sh with two devices";
    const std::string workstation = LabAddress("LAB_WS_ADDR", "");
    constexpr uint16_t port = 47123;
    probe::UdpProbe first(devices[0], port, false, probe::Side::Device);
    probe::UdpProbe second(devices[1], port, false, probe::Side::Device);
    ASSERT_TRUE(first.valid() && second.valid());

    const long events = FdEvent::Read | FdEvent::Write | FdEvent::Close;
    RecordingSocket forFirst, forSecond;
    ASSERT_TRUE(forFirst.CreateForPeer(port, events, devices[0])) << WsaGetLastError();
    ASSERT_TRUE(forSecond.CreateForPeer(port, events, devices[1])) << WsaGetLastError();
    // A plain socket on the same port is still refused.
    RecordingSocket plain;
    EXPECT_FALSE(plain.Create(port, SocketType::Datagram, events));

    ASSERT_TRUE(second.sendText(workstation, port, "two"));
    ASSERT_TRUE(first.sendText(workstation, port, "one"));
    ASSERT_TRUE(WaitUntil([&] { return forFirst.Count(FdEvent::Read) == 1 && forSecond.Count(FdEvent::Read) == 1; }));
    char buffer[64] = {};
    std::string from;
    unsigned fromPort = 0;
    ASSERT_EQ(forFirst.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    EXPECT_EQ(from, devices[0]);
    ASSERT_EQ(forSecond.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
    EXPECT_EQ(from, devices[1]);
    ProcessFor(kQuietMs);
    EXPECT_EQ(forFirst.Count(FdEvent::Read), 1);
    EXPECT_EQ(forSecond.Count(FdEvent::Read), 1);

    // And each sends to its peer.
    ASSERT_EQ(forSecond.SendTo("back", 4, port, devices[1]), 4);
    const std::optional<probe::Datagram> back = second.receive(2000);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), "back");
}

TEST(AsyncBind, APortInUseGives10048)
{
    for (SocketType type : {SocketType::Stream, SocketType::Datagram}) {
        RecordingSocket first, second;
        ASSERT_TRUE(first.Create(0, type, FdEvent::All));
        if (type == SocketType::Stream) {
            ASSERT_TRUE(first.Listen());
        }
        EXPECT_FALSE(second.Create(static_cast<uint16_t>(PortOf(first)), type, FdEvent::All));
        EXPECT_EQ(WsaGetLastError(), 10048);
        EXPECT_FALSE(second.IsOpen());
    }
}

// The log listener is made again on the same port for every retrieval; the
// connection it accepted before may still be waiting out its time.
TEST_F(StreamPair, AListenerCanBeMadeAgainOnThePortOfAClosedConnection)
{
    Connect();
    uint16_t port = static_cast<uint16_t>(PortOf(listener));
    server.Close();  // this side closes first and keeps the port waiting
    ASSERT_TRUE(WaitUntil([&] { return client.Count(FdEvent::Close) == 1; }));
    client.Close();
    listener.Close();

    RecordingSocket again;
    ASSERT_TRUE(again.Create(port, SocketType::Stream, FdEvent::All)) << WsaGetLastError();
    EXPECT_TRUE(again.Listen());
}

TEST_F(StreamPair, TheOwnerMayCloseAndCreateAgainInsideANotification)
{
    Connect();
    // Inside its read notification the server becomes a datagram socket.
    server.react = [&](long event) {
        if (event == FdEvent::Read && server.Count(FdEvent::Read) == 1) {
            server.Close();
            ASSERT_TRUE(server.Create(0, SocketType::Datagram, FdEvent::All));
        }
    };
    ASSERT_EQ(client.Send("data", 4), 4);
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Write) == 2; }));  // the new socket's write

    RecordingSocket sender;
    ASSERT_TRUE(sender.Create(0, SocketType::Datagram, FdEvent::All));
    ASSERT_EQ(sender.SendTo("dg", 2, static_cast<uint16_t>(PortOf(server)), "127.0.0.1"), 2);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(FdEvent::Read) == 2; }));
    char buffer[8];
    EXPECT_EQ(server.Receive(buffer, sizeof buffer), 2);
    ProcessFor(kQuietMs);
    EXPECT_EQ(server.Count(FdEvent::Close), 0) << "nothing of the old connection reaches the new socket";
}

TEST(AsyncConnect, ClosingInsideTheConnectNotificationDropsTheWriteThatFollows)
{
    RecordingSocket listener, client;
    ASSERT_TRUE(listener.Create(0, SocketType::Stream, FdEvent::All));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(client.Create(0, SocketType::Stream, FdEvent::All));
    client.react = [&](long event) {
        if (event == FdEvent::Connect) {
            client.Close();
            ASSERT_TRUE(client.Create(0, SocketType::Stream, FdEvent::All));
        }
    };
    client.Connect("127.0.0.1", static_cast<uint16_t>(PortOf(listener)));
    ASSERT_TRUE(WaitUntil([&] { return client.Count(FdEvent::Connect) == 1; }));
    ProcessFor(kQuietMs);
    EXPECT_EQ(client.Count(FdEvent::Write), 0);
    ExpectNoBusyLoop("stream socket created and left idle");
}

// A socket whose owner destroys it inside its own notification.
class SelfDestroyingSocket : public AsyncSocket {
public:
    explicit SelfDestroyingSocket(std::unique_ptr<SelfDestroyingSocket>& holder) : holder_(holder) {}
    void OnReceive(int) override { holder_.reset(); }

private:
    std::unique_ptr<SelfDestroyingSocket>& holder_;
};

TEST(AsyncDatagram, MayBeDestroyedInsideItsOwnNotification)
{
    std::unique_ptr<SelfDestroyingSocket> doomed;
    doomed = std::make_unique<SelfDestroyingSocket>(doomed);
    ASSERT_TRUE(doomed->Create(0, SocketType::Datagram, FdEvent::All));
    uint16_t port = static_cast<uint16_t>(PortOf(*doomed));
    RecordingSocket sender;
    ASSERT_TRUE(sender.Create(0, SocketType::Datagram, FdEvent::All));
    ASSERT_EQ(sender.SendTo("bye", 3, port, "127.0.0.1"), 3);
    ASSERT_TRUE(WaitUntil([&] { return doomed == nullptr; }));
    ProcessFor(kQuietMs);  // the retired notifier goes away here
}

TEST(AsyncSocketCalls, OnASocketThatIsNotOpenFailWith10038)
{
    RecordingSocket socket;
    char buffer[4];
    std::string address;
    unsigned port = 0;
    EXPECT_FALSE(socket.Listen());
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_FALSE(socket.Connect("127.0.0.1", 1));
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(socket.Send("x", 1), SocketError);
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(socket.ReceiveFrom(buffer, 4, address, port), SocketError);
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_FALSE(socket.GetSockName(address, port));
    EXPECT_EQ(WsaGetLastError(), 10038);
    socket.Close();  // closing twice is harmless
    socket.Close();
}

TEST(AsyncSocketCalls, ASendOnAStreamThatNeverConnectedGives10057)
{
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(0, SocketType::Stream, FdEvent::All));
    EXPECT_EQ(socket.Send("x", 1), SocketError);
    EXPECT_EQ(WsaGetLastError(), 10057);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}

namespace {

// The sockets of a thread share one readiness set.  Two sockets ready in the
// same turn of it: the first one's notification closes the other, which
// then hears nothing, although the turn had found it ready.
TEST(AsyncReadiness, ASocketClosedByAnotherInTheSameTurnHearsNothing)
{
    RecordingSocket sender, a, b;
    for (RecordingSocket* socket : {&sender, &a, &b})
        ASSERT_TRUE(socket->Create(0, SocketType::Datagram, FdEvent::Read | FdEvent::Write));
    ASSERT_TRUE(WaitUntil([&] { return a.Count(FdEvent::Write) == 1 && b.Count(FdEvent::Write) == 1; }));
    a.react = [&](long event) {
        if (event == FdEvent::Read)
            b.Close();
    };
    b.react = [&](long event) {
        if (event == FdEvent::Read)
            a.Close();
    };
    // Both datagrams wait in their sockets before the loop runs again.
    ASSERT_EQ(sender.SendTo("a", 1, static_cast<uint16_t>(PortOf(a)), "127.0.0.1"), 1);
    ASSERT_EQ(sender.SendTo("b", 1, static_cast<uint16_t>(PortOf(b)), "127.0.0.1"), 1);
    ProcessFor(kQuietMs);
    EXPECT_EQ(a.Count(FdEvent::Read) + b.Count(FdEvent::Read), 1);
}

// More sockets ready at once than one turn of the set takes: every one is
// told, once.
TEST(AsyncReadiness, EveryOneOfManyReadySocketsIsToldOnce)
{
    constexpr int Count = 300;
    RecordingSocket sender;
    ASSERT_TRUE(sender.Create(0, SocketType::Datagram, FdEvent::Write));
    std::vector<std::unique_ptr<RecordingSocket>> sockets;
    for (int i = 0; i < Count; ++i) {
        sockets.push_back(std::make_unique<RecordingSocket>());
        ASSERT_TRUE(sockets.back()->Create(0, SocketType::Datagram, FdEvent::Read));
    }
    for (const auto& socket : sockets)
        ASSERT_EQ(sender.SendTo("x", 1, static_cast<uint16_t>(PortOf(*socket)), "127.0.0.1"), 1);
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& socket : sockets)
            if (socket->Count(FdEvent::Read) == 0)
                return false;
        return true;
    }));
    ProcessFor(kQuietMs);
    for (const auto& socket : sockets)
        EXPECT_EQ(socket->Count(FdEvent::Read), 1);
}

}  // namespace
