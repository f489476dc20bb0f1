// Sending a Change packet: the socket's settings and destination (out of the
// device's adapter alone), and each socket failure with its box, its outcome
// and the socket closed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ChangeBroadcast.h"
#include "support/ConfigFakes.h"
#include "platform/gui/Dialog.h"
#include "support/RecordingReporter.h"

namespace {

// The prefix every box from a Change send carries.
const char* const Tag = "<CConfigDlg::OnOK()> ";
const std::string Packet = "<XML><PacketType>Change</PacketType>\n</XML>\n";

// The fake socket logs each step. The expected order is open, broadcast on, a 1000 ms receive
// timeout, one send to the limited broadcast address on port 10004 through the given adapter, then
// close.
TEST(ChangeBroadcast, OneDatagramToTheLimitedBroadcastAddress)
{
    RecordingReporter reporter;
    BroadcastLog log;
    Dialog owner{DialogTemplate{}};
    // The factory gives ChangeBroadcast fake sockets that write to log and fail at the step named
    // in log.failAt.
    ChangeBroadcast broadcast(reporter, &owner, FakeChangeSocket::Factory(log));
    EXPECT_EQ(broadcast.Send(Packet, 4), ChangeBroadcast::Outcome::Sent);
    EXPECT_EQ(log.steps, (std::vector<std::string>{"open", "broadcast on", "timeout 1000",
                                                   "send to 255.255.255.255:10004 via adapter 4",
                                                   "close"}));
    EXPECT_EQ(log.packets, std::vector<std::string>{Packet});
    EXPECT_EQ(log.adapters, std::vector<unsigned>{4});
    // A successful send raises no box.
    EXPECT_EQ(reporter.Count(), 0u);
}

// A device whose adapter is not known (no scan has heard it) gets no
// Change on any adapter: the send fails with its own box.
TEST(ChangeBroadcast, ADeviceWithNoKnownAdapterGetsNothing)
{
    RecordingReporter reporter;
    BroadcastLog log;
    Dialog owner{DialogTemplate{}};
    ChangeBroadcast broadcast(reporter, &owner, FakeChangeSocket::Factory(log));
    // Adapter 0 means no known adapter. The socket is still set up, but nothing is sent and the
    // outcome is SendFailed.
    EXPECT_EQ(broadcast.Send(Packet, 0), ChangeBroadcast::Outcome::SendFailed);
    // Close still runs after the send that never happened.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"open", "broadcast on", "timeout 1000", "close"}));
    EXPECT_TRUE(log.packets.empty());
    EXPECT_EQ(reporter.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                    &owner, Tag, "DOVurazorad Change send() FAILED!",
                                    "SOCKET SEND ERROR!", Mb::Ok | Mb::IconError)});
}

TEST(ChangeBroadcast, EachSocketFailureHasItsBoxAndOutcome)
{
    using FailAt = BroadcastLog::FailAt;
    using Outcome = ChangeBroadcast::Outcome;
    struct Case {
        FailAt failAt;
        std::string text;
        std::string caption;
        Outcome outcome;
        std::vector<std::string> steps;
    };
    // Each failure ends the steps at the one that failed. Every failure after open is followed by
    // close, while an open failure has no socket to close. Failures before the send count as
    // SocketFailed, and a failed send counts as SendFailed.
    const Case cases[] = {
        {FailAt::Open, "DOVurazorad Change socket() FAILED!", "INVALID SOCKET!",
         Outcome::SocketFailed, {"open"}},
        {FailAt::Broadcast, "DOVurazorad Change setsockopt() FAILED!",
         "SOCKET OPTION BROADCAST ERROR!", Outcome::SocketFailed,
         {"open", "broadcast on", "close"}},
        {FailAt::ReceiveTimeout, "DOVurazorad Change setsockopt() FAILED!",
         "SOCKET OPYION RX TIMEOUT ERROR!", Outcome::SocketFailed,
         {"open", "broadcast on", "timeout 1000", "close"}},
        {FailAt::Send, "DOVurazorad Change send() FAILED!", "SOCKET SEND ERROR!",
         Outcome::SendFailed,
         {"open", "broadcast on", "timeout 1000",
          "send to 255.255.255.255:10004 via adapter 2", "close"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh reporter, log and owner, so it sees exactly one box.
        RecordingReporter reporter;
        BroadcastLog log;
        log.failAt = c.failAt;
        Dialog owner{DialogTemplate{}};
        ChangeBroadcast broadcast(reporter, &owner, FakeChangeSocket::Factory(log));
        EXPECT_EQ(broadcast.Send(Packet, 2), c.outcome) << c.text;
        EXPECT_EQ(log.steps, c.steps) << c.caption;
        EXPECT_EQ(reporter.Calls(), std::vector<ReportCall>{ReportCall::DialogError(
                                        &owner, Tag, c.text, c.caption, Mb::Ok | Mb::IconError)});
    }
}

}  // namespace
