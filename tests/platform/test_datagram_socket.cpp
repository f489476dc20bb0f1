// The blocking datagram socket of the scan and of the one-shot broadcasts:
// bind conflicts, the receive time-out, sender address and port, and the
// limited broadcast inside the network lab.  Runs in the lab; the device
// namespace is reached through this same program started there as a helper
// that echoes one datagram.

#include "platform/AsyncSocket.h"
#include "platform/DatagramSocket.h"

#include <gtest/gtest.h>

#include "support/TestRunResult.h"

#include <net/if.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

DatagramSocket& Opened(DatagramSocket& socket, uint16_t port)
{
    EXPECT_TRUE(socket.Open());
    EXPECT_TRUE(socket.Bind("0.0.0.0", port));
    return socket;
}

TEST(DatagramSocket, BindingAPortInUseGives10048)
{
    DatagramSocket first, second;
    Opened(first, 10004);
    ASSERT_TRUE(second.Open());
    EXPECT_FALSE(second.Bind("0.0.0.0", 10004));
    EXPECT_EQ(WsaGetLastError(), 10048);
}

TEST(DatagramSocket, BindingToAnAddressThatIsNotDottedGives10022)
{
    DatagramSocket socket;
    ASSERT_TRUE(socket.Open());
    EXPECT_FALSE(socket.Bind("any", 10004));
    EXPECT_EQ(WsaGetLastError(), 10022);
}

TEST(DatagramSocket, AReceiveThatOutlivesItsTimeOutGives10060)
{
    DatagramSocket socket;
    Opened(socket, 10004);
    ASSERT_TRUE(socket.SetReceiveTimeout(500));
    char buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer), -1);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(WsaGetLastError(), 10060);
    std::printf("[ info     ] a 500 ms receive time-out returned after %lld ms\n",
                static_cast<long long>(waited.count()));
    EXPECT_GE(waited.count(), 100) << "the receive must have waited, not failed at once";
}

// The scan's wait for a Response: false when the time passes with nothing
// to read, true when a datagram waits or arrives during the wait, and the
// datagram is still there for the receive.
TEST(DatagramSocket, WaitForDatagramSaysWhetherADatagramWaits)
{
    using Clock = std::chrono::steady_clock;
    DatagramSocket receiver, sender;
    Opened(receiver, 10004);
    Opened(sender, 10005);

    const auto quietStart = Clock::now();
    EXPECT_FALSE(receiver.WaitForDatagram(50));
    EXPECT_GE(Clock::now() - quietStart, std::chrono::milliseconds(40))
        << "the wait must let its time pass";

    ASSERT_EQ(sender.SendTo("ping", 4, "127.0.0.1", 10004), 4);
    EXPECT_TRUE(receiver.WaitForDatagram(20000));
    char buffer[16];
    ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_FALSE(receiver.WaitForDatagram(0)) << "nothing is left to read";

    // A datagram sent while the wait runs ends it.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sender.SendTo("pong", 4, "127.0.0.1", 10004);
    });
    const auto waitStart = Clock::now();
    EXPECT_TRUE(receiver.WaitForDatagram(20000));
    EXPECT_LT(Clock::now() - waitStart, std::chrono::seconds(10));
    late.join();
    ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
}

// The receive that does not wait (a read-ahead's): at once -1 with 10035
// when nothing waits, not the time-out's 10060; a waiting datagram it takes.
TEST(DatagramSocket, AReceiveThatDoesNotWaitGives10035AtOnce)
{
    DatagramSocket receiver, sender;
    Opened(receiver, 10004);
    Opened(sender, 10005);
    ASSERT_TRUE(receiver.SetReceiveTimeout(20000));
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.ReceiveWaiting(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10035);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    ASSERT_EQ(sender.SendTo("ping", 4, "127.0.0.1", 10004), 4);
    ASSERT_TRUE(receiver.WaitForDatagram(20000));
    std::string from;
    uint16_t fromPort = 0;
    ASSERT_EQ(receiver.ReceiveWaiting(buffer, sizeof buffer, &from, &fromPort), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, 10005);
    EXPECT_EQ(receiver.ArrivalAdapter(), if_nametoindex("lo"));
}

// Drops for want of room: the system's count holds them at once; a received
// datagram tells the count as it stood when that datagram was queued, so
// only one queued after the drops tells them.
TEST(DatagramSocket, DropsForWantOfRoomAreCounted)
{
    DatagramSocket receiver, sender;
    Opened(receiver, 10004);
    Opened(sender, 10005);
    ASSERT_TRUE(receiver.SetDropCounting(true));
    ASSERT_TRUE(receiver.SetReceiveBufferSize(4096));
    const std::string datagram(400, 'd');
    const int sent = 100;
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(sender.SendTo(datagram.data(), 400, "127.0.0.1", 10004), 400);
    char buffer[512];
    int received = 0;
    while (receiver.ReceiveWaiting(buffer, sizeof buffer) == 400)
        ++received;
    ASSERT_GT(received, 0);
    ASSERT_LT(received, sent) << "the small buffer must overflow";
    const std::uint32_t lost = static_cast<std::uint32_t>(sent - received);
    EXPECT_EQ(receiver.OverflowCount(), 0u) << "every received datagram was queued before a drop";
    EXPECT_EQ(receiver.DroppedDatagrams(), lost);

    ASSERT_EQ(sender.SendTo("late", 4, "127.0.0.1", 10004), 4);
    ASSERT_TRUE(receiver.WaitForDatagram(20000));
    ASSERT_EQ(receiver.ReceiveWaiting(buffer, sizeof buffer), 4);
    EXPECT_EQ(receiver.OverflowCount(), lost);
    EXPECT_EQ(receiver.DroppedDatagrams(), lost);
}

TEST(DatagramSocket, ReceivesTheDatagramWithItsSender)
{
    DatagramSocket receiver, sender;
    Opened(receiver, 10004);
    Opened(sender, 10005);
    ASSERT_TRUE(receiver.SetReceiveTimeout(20000));
    std::string lab = Env("LAB_WS_ADDR", "127.0.0.1");

    char buffer[2048];
    std::string from;
    uint16_t fromPort = 0;
    for (const std::string& host : {std::string("127.0.0.1"), lab}) {
        ASSERT_EQ(sender.SendTo("<XML>hello</XML>\n", 17, host, 10004), 17);
        ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort), 17);
        EXPECT_EQ(std::string(buffer, 17), "<XML>hello</XML>\n");
        EXPECT_EQ(from, host);
        EXPECT_EQ(fromPort, 10005);
    }

    ASSERT_EQ(sender.SendTo("", 0, "127.0.0.1", 10004), 0);
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer), 0);

    // Larger than the buffer: the buffer is filled and the receive fails.
    std::vector<char> big(3000, 'q');
    ASSERT_EQ(sender.SendTo(big.data(), static_cast<int>(big.size()), "127.0.0.1", 10004), 3000);
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10040);
    EXPECT_EQ(std::memcmp(buffer, big.data(), sizeof buffer), 0);
}

TEST(DatagramSocket, TheReceiveBufferTakesTheSizeAskedFor)
{
    DatagramSocket socket;
    Opened(socket, 10004);
    ASSERT_TRUE(socket.SetReceiveBufferSize(65536));
    EXPECT_GE(socket.ReceiveBufferSize(), 65536);
}

TEST(DatagramSocket, BroadcastNeedsPermission)
{
    DatagramSocket socket;
    Opened(socket, 10005);
    EXPECT_EQ(socket.SendTo("x", 1, "255.255.255.255", 10004), -1);
    EXPECT_EQ(WsaGetLastError(), 10013);
    ASSERT_TRUE(socket.SetBroadcast(true));
    EXPECT_EQ(socket.SendTo("x", 1, "255.255.255.255", 10004), 1);
}

// The scan's own Request comes back to its socket bound to 0.0.0.0.
TEST(DatagramSocket, ALimitedBroadcastReachesASocketOnTheWorkstation)
{
    DatagramSocket scan;
    Opened(scan, 10004);
    ASSERT_TRUE(scan.SetBroadcast(true));
    ASSERT_TRUE(scan.SetReceiveTimeout(20000));
    ASSERT_EQ(scan.SendTo("request", 7, "255.255.255.255", 10004), 7);
    char buffer[64];
    std::string from;
    uint16_t fromPort = 0;
    ASSERT_EQ(scan.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort), 7);
    EXPECT_EQ(std::string(buffer, 7), "request");
    EXPECT_EQ(fromPort, 10004);
}

TEST(DatagramSocket, ALimitedBroadcastReachesTheDeviceNamespaceAndIsAnswered)
{
    const char* deviceNs = std::getenv("LAB_DEV_NS");
    ASSERT_NE(deviceNs, nullptr) << "runs only inside lab/lab.sh";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string command = std::string("ip netns exec ") + deviceNs + " " + self + " --echo-one 10004";
    FILE* helper = popen(command.c_str(), "r");
    ASSERT_NE(helper, nullptr);

    DatagramSocket workstation;
    Opened(workstation, 10005);
    ASSERT_TRUE(workstation.SetBroadcast(true));
    ASSERT_TRUE(workstation.SetReceiveTimeout(200));
    char buffer[64];
    std::string from;
    uint16_t fromPort = 0;
    int received = -1;
    // Until the helper has bound its socket the broadcasts fall on nothing.
    for (int attempt = 0; attempt < 150 && received < 0; ++attempt) {
        ASSERT_EQ(workstation.SendTo("ping", 4, "255.255.255.255", 10004), 4);
        received = workstation.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
    }
    char line[256] = {};
    bool reported = std::fgets(line, sizeof line, helper) != nullptr;
    int status = pclose(helper);

    ASSERT_EQ(received, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from, Env("LAB_DEV_ADDR", "198.18.0.2"));
    EXPECT_EQ(fromPort, 10004);
    EXPECT_TRUE(reported);
    EXPECT_EQ(std::string(line), Env("LAB_WS_ADDR", "198.18.0.1") + ":10005\n");
    EXPECT_EQ(status, 0);
}

// A send out of a chosen adapter: one that does not exist sends nothing and
// fails as an unreachable network; the lab link's limited broadcast is
// answered from the device namespace, and the answer tells the index of
// the adapter it came in on.
TEST(DatagramSocket, ASendOutOfAChosenAdapterAndTheAdapterOfAnArrival)
{
    DatagramSocket workstation;
    Opened(workstation, 10006);
    ASSERT_TRUE(workstation.SetBroadcast(true));
    const unsigned unused = 1u << 30;
    char unusedName[IF_NAMESIZE] = {};
    ASSERT_EQ(if_indextoname(unused, unusedName), nullptr) << "an interface has index " << unused;
    for (const unsigned missing : {0u, unused}) {
        EXPECT_EQ(workstation.SendToAdapter("ping", 4, "255.255.255.255", 10004, missing), -1)
            << missing;
        EXPECT_EQ(WsaGetLastError(), 10051) << missing;
    }

    // Loopback first: a datagram to 127.0.0.1 comes in on "lo".
    DatagramSocket local;
    Opened(local, 10007);
    ASSERT_TRUE(local.SetReceiveTimeout(5000));
    ASSERT_EQ(workstation.SendTo("here", 4, "127.0.0.1", 10007), 4);
    char buffer[64];
    ASSERT_EQ(local.ReceiveFrom(buffer, sizeof buffer), 4);
    EXPECT_EQ(local.ArrivalAdapter(), if_nametoindex("lo"));

    const char* deviceNs = std::getenv("LAB_DEV_NS");
    ASSERT_NE(deviceNs, nullptr) << "runs only inside lab/lab.sh";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string command = std::string("ip netns exec ") + deviceNs + " " + self + " --echo-one 10004";
    FILE* helper = popen(command.c_str(), "r");
    ASSERT_NE(helper, nullptr);
    ASSERT_TRUE(workstation.SetReceiveTimeout(200));
    const std::string link = Env("LAB_WS_LINK", "lab0");
    const unsigned linkIndex = if_nametoindex(link.c_str());
    ASSERT_NE(linkIndex, 0u) << link;
    std::string from;
    int received = -1;
    for (int attempt = 0; attempt < 150 && received < 0; ++attempt) {
        ASSERT_EQ(workstation.SendToAdapter("ping", 4, "255.255.255.255", 10004, linkIndex), 4);
        do {
            received = workstation.ReceiveFrom(buffer, sizeof buffer, &from);
            // The workstation hears its own broadcast too.
        } while (received >= 0 && from != Env("LAB_DEV_ADDR", "198.18.0.2"));
    }
    char line[256] = {};
    const bool reported = std::fgets(line, sizeof line, helper) != nullptr;
    EXPECT_EQ(pclose(helper), 0);
    ASSERT_EQ(received, 4);
    EXPECT_EQ(workstation.ArrivalAdapter(), linkIndex);
    EXPECT_TRUE(reported);
    EXPECT_EQ(std::string(line), Env("LAB_WS_ADDR", "198.18.0.1") + ":10006\n");
}

TEST(DatagramSocket, CallsOnASocketThatIsNotOpenFailWith10038)
{
    DatagramSocket socket;
    char buffer[4];
    EXPECT_FALSE(socket.Bind("0.0.0.0", 10004));
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_FALSE(socket.SetBroadcast(true));
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(socket.SendTo("x", 1, "127.0.0.1", 10004), -1);
    EXPECT_EQ(WsaGetLastError(), 10038);
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer), -1);
    EXPECT_EQ(WsaGetLastError(), 10038);
    socket.Close();
}

// Helper mode, run in the device namespace: receive one datagram on the
// port, send it back to its sender and print the sender.
int EchoOne(uint16_t port)
{
    DatagramSocket socket;
    if (!socket.Open() || !socket.Bind("0.0.0.0", port) || !socket.SetReceiveTimeout(30000))
        return 1;
    char buffer[2048];
    std::string from;
    uint16_t fromPort = 0;
    int n = socket.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
    if (n < 0 || socket.SendTo(buffer, n, from, fromPort) != n)
        return 1;
    std::printf("%s:%u\n", from.c_str(), fromPort);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--echo-one") == 0)
        return EchoOne(static_cast<uint16_t>(std::atoi(argv[2])));
    testing::InitGoogleTest(&argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}
