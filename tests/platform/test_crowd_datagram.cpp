// The crowd scan's socket in the lab: a burst from many devices that one
// socket's receive buffer cannot hold arrives whole over the shared port's
// sockets, each datagram with its own sender and arrival adapter; what
// overflows every buffer is counted exactly, also once the socket is gone;
// the read-ahead stops at the queue's limit, and an error it meets is told
// after the datagrams before it; a second crowd socket is refused the port
// without taking any of the first one's datagrams; and an over-long
// datagram, the time-out, the wait and a closed socket behave as
// DatagramSocket's.  The devices are the tests' own sockets on the lab's
// device addresses.

#include "platform/AsyncSocket.h"
#include "platform/CrowdDatagram.h"
#include "platform/DatagramSocket.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include "support/SimProbe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr uint16_t Port = 10004;
// Every datagram of a burst is this long, about a Response's length, so that
// each takes the same room in a receive buffer.
constexpr std::size_t BurstDatagramBytes = 400;
// A receive buffer small enough to overflow with a few dozen datagrams.
constexpr int SmallBuffer = 16384;

struct Received {
    std::string text;
    std::string from;
    uint16_t port = 0;
    unsigned adapter = 0;  // the interface index it came in on
};

// The lab's device addresses as so many devices, each with a socket of its
// own in the device namespace, and the workstation's side of a burst.
class CrowdDatagramTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const std::string& address : probe::labAddresses()) {
            devices_.push_back(address);
            sockets_.push_back(
                std::make_unique<probe::UdpProbe>(address, 0, false, probe::Side::Device));
            ASSERT_TRUE(sockets_.back()->valid()) << address;
        }
        ASSERT_GE(devices_.size(), 32u);
    }

    // A datagram of the burst's length that names its sender and number.
    static std::string BurstText(const std::string& device, int number)
    {
        std::string text = device + " #" + std::to_string(number) + " ";
        text.resize(BurstDatagramBytes, '.');
        return text;
    }

    // Sends `each` datagrams from each of the first `senders` devices, in
    // turns, to the workstation's port; the number sent whole.
    int SendBurst(std::size_t senders, int each)
    {
        int sent = 0;
        for (int number = 0; number < each; ++number)
            for (std::size_t i = 0; i < senders; ++i)
                sent += sockets_[i]->sendText(probe::labVariable("LAB_WS_ADDR"), Port,
                                              BurstText(devices_[i], number));
        return sent;
    }

    // Lets the crowd read ahead until it holds this many datagrams; false
    // when they did not come within 5 s.
    static bool ReadAheadUntil(CrowdDatagram& crowd, std::size_t count)
    {
        return probe::waitUntil([&] {
            crowd.WaitForDatagram(0);
            return crowd.Queued() == count;
        }, 5000);
    }

    // Every datagram the socket hands out until a receive times out.
    static std::vector<Received> ReceiveAll(BlockingDatagram& socket)
    {
        std::vector<Received> all;
        char buffer[2048];
        while (true) {
            Received one;
            const int n = socket.ReceiveFrom(buffer, sizeof buffer, &one.from, &one.port);
            if (n < 0) {
                EXPECT_EQ(WsaGetLastError(), 10060) << "a receive ends only with its time-out";
                return all;
            }
            one.text.assign(buffer, static_cast<std::size_t>(n));
            one.adapter = socket.ArrivalAdapter();
            all.push_back(one);
        }
    }

    // A crowd socket bound to the port with the small buffer.
    static void OpenSmall(CrowdDatagram& socket)
    {
        ASSERT_TRUE(socket.Open());
        ASSERT_TRUE(socket.Bind("0.0.0.0", Port));
        ASSERT_TRUE(socket.SetReceiveTimeout(300));
        ASSERT_TRUE(socket.SetReceiveBufferSize(SmallBuffer));
    }

    std::vector<std::string> devices_;
    std::vector<std::unique_ptr<probe::UdpProbe>> sockets_;
};

// What one socket with the small buffer holds of a burst from one sender.
TEST_F(CrowdDatagramTest, ABurstBeyondOneSocketsBufferArrivesWholeWithItsSenders)
{
    int oneSocketHolds = 0;
    {
        DatagramSocket single;
        ASSERT_TRUE(single.Open());
        ASSERT_TRUE(single.Bind("0.0.0.0", Port));
        ASSERT_TRUE(single.SetReceiveTimeout(300));
        ASSERT_TRUE(single.SetReceiveBufferSize(SmallBuffer));
        ASSERT_EQ(SendBurst(1, 200), 200);
        oneSocketHolds = static_cast<int>(ReceiveAll(single).size());
    }
    ASSERT_GT(oneSocketHolds, 0);
    ASSERT_LT(oneSocketHolds, 200) << "the small buffer must overflow for the test to mean anything";

    // Twice what one socket holds, from 32 senders: the eight sockets hold a
    // fourth of it each on the average, and the spread by sender would have
    // to put half of the senders on one socket to overflow it.
    const std::size_t senders = 32;
    const int each = 2 * oneSocketHolds / static_cast<int>(senders) + 1;
    DroppedDatagramCount dropped;
    CrowdDatagram crowd(dropped);
    OpenSmall(crowd);
    const int sent = SendBurst(senders, each);
    ASSERT_EQ(sent, static_cast<int>(senders) * each);
    ASSERT_GT(sent, 2 * oneSocketHolds);

    const std::vector<Received> all = ReceiveAll(crowd);
    crowd.Close();
    std::printf("[ info     ] one socket held %d of 200; the crowd socket received %zu of %d, "
                "%llu dropped\n",
                oneSocketHolds, all.size(), sent, static_cast<unsigned long long>(dropped.Total()));
    EXPECT_EQ(static_cast<int>(all.size()), sent);
    EXPECT_EQ(dropped.Total(), 0u);
    std::map<std::string, int> fromEach;
    for (const Received& one : all) {
        EXPECT_EQ(one.text.size(), BurstDatagramBytes);
        EXPECT_EQ(one.text.substr(0, one.from.size() + 1), one.from + " ")
            << "a datagram must come with its own sender";
        EXPECT_NE(one.port, 0);
        EXPECT_EQ(one.adapter, if_nametoindex(probe::labVariable("LAB_WS_LINK").c_str()));
        ++fromEach[one.from];
    }
    EXPECT_EQ(fromEach.size(), senders);
    for (const auto& [from, count] : fromEach)
        EXPECT_EQ(count, each) << from;
}

// A burst none of the buffers can hold: the drops the system counted after
// its last queued datagram are learnt when the socket closes, and the count
// outlives the socket; a later datagram tells the drops before it while
// the socket is open, and they are not counted twice.
TEST_F(CrowdDatagramTest, AnOverflowBeyondAllBuffersIsCountedExactly)
{
    DroppedDatagramCount dropped;
    int sent = 0;
    std::size_t received = 0;
    {
        CrowdDatagram crowd(dropped);
        OpenSmall(crowd);
        sent = SendBurst(32, 20);
        ASSERT_EQ(sent, 640);
        received = ReceiveAll(crowd).size();
        ASSERT_GT(received, 0u);
        ASSERT_LT(received, 640u) << "the burst must overflow every buffer";
        EXPECT_EQ(dropped.Total(), 0u) << "no received datagram told of a drop yet";
    }
    EXPECT_EQ(dropped.Total(), static_cast<std::uint64_t>(sent) - received);

    const std::uint64_t before = dropped.Total();
    CrowdDatagram crowd(dropped);
    OpenSmall(crowd);
    sent = SendBurst(32, 20);
    received = ReceiveAll(crowd).size();
    ASSERT_LT(received, static_cast<std::size_t>(sent));
    const std::uint64_t lost = static_cast<std::uint64_t>(sent) - received;
    // One more datagram from every device, queued now that there is room:
    // each carries its socket's count so far.
    ASSERT_EQ(SendBurst(32, 1), 32);
    EXPECT_EQ(ReceiveAll(crowd).size(), 32u);
    EXPECT_EQ(dropped.Total() - before, lost) << "told by the later datagrams, socket still open";
    crowd.Close();
    EXPECT_EQ(dropped.Total() - before, lost) << "the close must not count them again";
}

// Datagrams from two adapters read ahead together: each is handed out with
// its own sender and the adapter it came in on (the shared port's sockets
// keep one sender's datagrams in order, not the order between senders).
// An over-long one fills the buffer and fails with 10040, and the next
// receive gets the next datagram; an empty one gives 0.
TEST_F(CrowdDatagramTest, EachDatagramKeepsItsSenderAndAdapterAndOverLongOnesGive10040)
{
    DroppedDatagramCount dropped;
    CrowdDatagram crowd(dropped);
    OpenSmall(crowd);
    DatagramSocket local;
    ASSERT_TRUE(local.Open());
    ASSERT_TRUE(local.Bind("127.0.0.1", 10005));

    std::vector<char> big(3000, 'q');
    big[0] = 'Q';
    const std::string workstation = probe::labVariable("LAB_WS_ADDR");
    ASSERT_EQ(local.SendTo("here", 4, "127.0.0.1", Port), 4);
    ASSERT_TRUE(sockets_[0]->send(workstation, Port, probe::Bytes(big.begin(), big.end())));
    ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, "after"));
    ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, ""));
    ASSERT_TRUE(ReadAheadUntil(crowd, 4));

    // What each receive gave: its text, or "10040" with the buffer's start.
    std::vector<std::string> fromDevice;
    int fromLoopback = 0;
    for (int i = 0; i < 4; ++i) {
        char buffer[2048] = {};
        std::string from;
        uint16_t port = 0;
        const int n = crowd.ReceiveFrom(buffer, sizeof buffer, &from, &port);
        std::string got;
        if (n < 0) {
            EXPECT_EQ(WsaGetLastError(), 10040);
            EXPECT_EQ(std::memcmp(buffer, big.data(), sizeof buffer), 0)
                << "an over-long datagram fills the buffer";
            got = "10040";
        } else {
            got.assign(buffer, static_cast<std::size_t>(n));
        }
        if (from == "127.0.0.1") {
            ++fromLoopback;
            EXPECT_EQ(got, "here");
            EXPECT_EQ(port, 10005);
            EXPECT_EQ(crowd.ArrivalAdapter(), if_nametoindex("lo"));
        } else {
            EXPECT_EQ(from, devices_[0]);
            const std::string link = probe::labVariable("LAB_WS_LINK");
            EXPECT_EQ(crowd.ArrivalAdapter(), if_nametoindex(link.c_str())) << got;
            fromDevice.push_back(got);
        }
    }
    EXPECT_EQ(fromLoopback, 1);
    EXPECT_EQ(fromDevice, (std::vector<std::string>{"10040", "after", ""}));
    char buffer[16];
    EXPECT_EQ(crowd.ReceiveFrom(buffer, sizeof buffer), -1) << "nothing is left";
    EXPECT_EQ(WsaGetLastError(), 10060);
}

// The time-out, the wait, the sending socket, a port held by another socket
// (another crowd socket's included), and a socket that is not open, as
// DatagramSocket's.
TEST_F(CrowdDatagramTest, TheTimeOutTheWaitTheSenderAndTheErrorsAreDatagramSockets)
{
    using Clock = std::chrono::steady_clock;
    DroppedDatagramCount dropped;
    CrowdDatagram crowd(dropped);
    OpenSmall(crowd);
    char buffer[64];

    const auto start = Clock::now();
    EXPECT_EQ(crowd.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10060);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250))
        << "the receive must have waited for its time-out";
    EXPECT_FALSE(crowd.WaitForDatagram(50));

    // A second crowd socket, as another scan would open, finds the port in
    // use and takes none of the first one's datagrams.
    CrowdDatagram other(dropped);
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(other.Bind("0.0.0.0", Port));
    EXPECT_EQ(WsaGetLastError(), 10048);

    // A send goes out of the shared port; the answer comes back to it.
    probe::UdpProbe listener(devices_[1], 10006, false, probe::Side::Device);
    ASSERT_TRUE(listener.valid());
    ASSERT_EQ(crowd.SendTo("ping", 4, devices_[1], 10006), 4);
    const std::optional<probe::Datagram> ping = listener.receive(5000);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->text(), "ping");
    EXPECT_EQ(ping->from, probe::labVariable("LAB_WS_ADDR"));
    EXPECT_EQ(ping->port, Port);
    ASSERT_TRUE(listener.sendText(ping->from, ping->port, "pong"));
    EXPECT_TRUE(crowd.WaitForDatagram(20000));
    EXPECT_EQ(crowd.ReceiveFrom(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    // The window's scan socket and the crowd socket keep each other off
    // their port.
    DatagramSocket window;
    ASSERT_TRUE(window.Open());
    EXPECT_FALSE(window.Bind("0.0.0.0", Port));
    EXPECT_EQ(WsaGetLastError(), 10048);
    ASSERT_TRUE(window.Bind("0.0.0.0", 10007));
    CrowdDatagram second(dropped);
    ASSERT_TRUE(second.Open());
    EXPECT_FALSE(second.Bind("0.0.0.0", 10007));
    EXPECT_EQ(WsaGetLastError(), 10048);

    CrowdDatagram closed(dropped);
    EXPECT_FALSE(closed.Bind("0.0.0.0", 10008));
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(closed.SendTo("x", 1, "127.0.0.1", Port), -1);
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(closed.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10038);
}

// The read-ahead stops at the queue's limit: what lies beyond it stays with
// the system, none of it dropped, and is handed out in its turn, in order,
// while the queue never holds more.
TEST_F(CrowdDatagramTest, TheReadAheadStopsAtTheQueuesLimitAndLeavesTheRestWithTheSystem)
{
    // Room for five datagrams of 1000 bytes, whatever a queued datagram
    // costs besides its bytes (up to an eighth of them).
    constexpr std::size_t Limit = 4500;
    constexpr std::size_t Queueable = 5;
    DroppedDatagramCount dropped;
    CrowdDatagram crowd(dropped, Limit);
    ASSERT_TRUE(crowd.Open());
    ASSERT_TRUE(crowd.Bind("0.0.0.0", Port));
    ASSERT_TRUE(crowd.SetReceiveTimeout(300));

    const std::string workstation = probe::labVariable("LAB_WS_ADDR");
    auto text = [](int number) {
        std::string t = "#" + std::to_string(number) + " ";
        t.resize(1000, '.');
        return t;
    };
    const int count = 12;
    for (int number = 0; number < count; ++number)
        ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, text(number)));
    // One more from the same sender to a socket of the test's own: once it
    // has come, the twelve lie with the crowd socket's sockets.
    probe::UdpProbe witness(workstation, 10011);
    ASSERT_TRUE(witness.valid());
    ASSERT_TRUE(sockets_[0]->sendText(workstation, 10011, "after"));
    ASSERT_TRUE(witness.receive(5000));

    EXPECT_TRUE(crowd.WaitForDatagram(0));
    EXPECT_EQ(crowd.Queued(), Queueable) << "the read-ahead must stop at the limit";
    char buffer[2048];
    for (int number = 0; number < count; ++number) {
        const int n = crowd.ReceiveFrom(buffer, sizeof buffer);
        ASSERT_EQ(n, 1000) << number;
        EXPECT_EQ(std::string(buffer, 1000), text(number));
        EXPECT_LE(crowd.Queued(), Queueable) << number;
    }
    EXPECT_EQ(crowd.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10060);
    crowd.Close();
    EXPECT_EQ(dropped.Total(), 0u);
}

// The sockets of this process bound to the port.
std::vector<int> DescriptorsOnPort(uint16_t port)
{
    std::vector<int> found;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local = {};
        socklen_t size = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0
            && local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            found.push_back(fd);
    }
    return found;
}

// An error a read-ahead meets waits until the datagrams read before it are
// handed out, is then told by a receive, once, and the socket goes on.  The
// error is the system's own: the test has the crowd socket's sockets take
// ICMP errors (the program never asks for them), and a datagram to a
// device's port where nothing listens brings one back.
TEST_F(CrowdDatagramTest, AReadAheadsErrorIsToldAfterTheDatagramsBeforeItAndOnce)
{
    DroppedDatagramCount dropped;
    CrowdDatagram crowd(dropped);
    OpenSmall(crowd);
    const std::vector<int> descriptors = DescriptorsOnPort(Port);
    ASSERT_EQ(descriptors.size(), static_cast<std::size_t>(CrowdDatagram::SocketCount));
    for (int fd : descriptors) {
        int on = 1;
        ASSERT_EQ(::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on), 0);
    }

    const std::string workstation = probe::labVariable("LAB_WS_ADDR");
    ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, "one"));
    ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, "two"));
    ASSERT_TRUE(ReadAheadUntil(crowd, 2));
    ASSERT_EQ(crowd.SendTo("x", 1, devices_[1], 10012), 1);
    ASSERT_TRUE(probe::waitUntil([&] {
        for (int fd : descriptors) {
            pollfd ready = {fd, POLLERR, 0};
            if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLERR))
                return true;
        }
        return false;
    }, 5000)) << "no ICMP error came back";

    std::vector<std::string> told;
    char buffer[64];
    for (int i = 0; i < 3; ++i) {
        const int n = crowd.ReceiveFrom(buffer, sizeof buffer);
        told.push_back(n < 0 ? std::to_string(WsaGetLastError()) : std::string(buffer, n));
    }
    EXPECT_EQ(told, (std::vector<std::string>{"one", "two", "10061"}));

    // The error is told once; what comes afterwards is received as before.
    for (int fd : descriptors) {
        int off = 0;
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &off, sizeof off);
        char ignored[256];
        while (::recv(fd, ignored, sizeof ignored, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
        }
    }
    ASSERT_TRUE(sockets_[0]->sendText(workstation, Port, "three"));
    const int n = crowd.ReceiveFrom(buffer, sizeof buffer);
    ASSERT_EQ(n, 5) << WsaGetLastError();
    EXPECT_EQ(std::string(buffer, 5), "three");
    EXPECT_EQ(crowd.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10060);
}

// A second crowd socket, as a second scan would open one, while the first
// receives a stream of Responses, again and again: each time it is refused
// the port, and none of the stream goes its way, so that the first one
// receives every datagram.
TEST_F(CrowdDatagramTest, ASecondCrowdSocketIsRefusedWithoutTakingAnyOfTheFirstsDatagrams)
{
    DroppedDatagramCount dropped;
    CrowdDatagram first(dropped);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.Bind("0.0.0.0", Port));
    ASSERT_TRUE(first.SetReceiveTimeout(300));

    const std::string workstation = probe::labVariable("LAB_WS_ADDR");
    const int rounds = 150;
    std::atomic<int> sent{0};
    // Datagrams the first has read ahead: the stream waits a little for
    // them when it runs ahead, so that nothing is lost for want of room.
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        for (int number = 0; number < rounds; ++number) {
            for (int wait = 0; wait < 500 && sent - static_cast<int>(taken) > 256; ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (std::size_t i = 0; i < devices_.size(); ++i)
                sent += sockets_[i]->sendText(workstation, Port,
                                              devices_[i] + " #" + std::to_string(number));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        streaming = false;
    });

    int attempts = 0;
    std::vector<int> errors;
    DroppedDatagramCount secondDropped;
    while (streaming) {
        CrowdDatagram second(secondDropped);
        if (!second.Open() || second.Bind("0.0.0.0", Port))
            errors.push_back(0);
        else if (WsaGetLastError() != 10048)
            errors.push_back(WsaGetLastError());
        ++attempts;
        first.WaitForDatagram(0);
        taken = first.Queued();
    }
    stream.join();
    const std::vector<Received> all = ReceiveAll(first);
    first.Close();

    EXPECT_GT(attempts, 10);
    EXPECT_TRUE(errors.empty()) << "every attempt must be refused as in use (0: it was not)";
    EXPECT_EQ(dropped.Total(), 0u) << "the stream overflowed the buffers; the count below means nothing";
    EXPECT_EQ(static_cast<int>(all.size()), sent.load())
        << "the second socket took datagrams of the first";
}

}  // namespace
