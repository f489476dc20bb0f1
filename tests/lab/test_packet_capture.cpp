// The tests' capture of a lab link (support/PacketCapture.h) proves only
// what it saw while tcpdump ran: a capture whose tcpdump ended before it
// was stopped, or never listened, is a fault of the test that owns it,
// whatever it captured, so that an empty capture from a dead tcpdump cannot
// pass for a link that carried nothing.  A capture ends only once its own
// closing datagram has been written, so a datagram sent just before the
// stop is in it, and a tcpdump that no longer writes is a fault too.

#include "support/ExpectFaults.h"
#include "support/PacketCapture.h"
#include "support/SimProbe.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using probe::PacketCapture;

const std::string Tag = "capture-test datagram";

struct CaptureCase {
    const char* what;
    std::string interface;
    std::function<void(PacketCapture&)> action; // between the start and stop()
    std::vector<std::string> faultHolds;         // every text in the one fault; empty for none
    bool seesTheDatagram = false;                // the datagram sent before the action
};

// Sends the tagged datagram from the device namespace to the workstation,
// across the lab's link.
void SendTagged()
{
    ASSERT_TRUE(probe::sendFromDeviceNamespace({Tag}));
}

bool Ended(PacketCapture& capture)
{
    return probe::waitUntil([&] { return !capture.signal(0); }, 10000);
}

TEST(PacketCapture, ACaptureThatDidNotRunThroughoutIsAFault)
{
    const std::string link = probe::labVariable("LAB_WS_LINK");
    const CaptureCase cases[] = {
        {"tcpdump runs until stop()", link, [](PacketCapture&) { SendTagged(); }, {}, true},
        {"tcpdump killed before stop()", link,
         [](PacketCapture& capture) {
             ASSERT_TRUE(capture.signal(SIGKILL));
             ASSERT_TRUE(Ended(capture));
             SendTagged();
         },
         {"tcpdump ended before its capture was stopped, with signal 9", "misses what passed"}},
        {"tcpdump held still, so it writes nothing more", link,
         [](PacketCapture& capture) { ASSERT_TRUE(capture.signal(SIGSTOP)); },
         {"never showed its own closing datagram"}},
        {"tcpdump ended cleanly by itself before stop()", link,
         [](PacketCapture& capture) {
             ASSERT_TRUE(capture.signal(SIGTERM));
             ASSERT_TRUE(Ended(capture));
         },
         {"tcpdump ended before its capture was stopped, with exit status 0"}},
        {"a link that does not exist", "no-such-link", [](PacketCapture&) {},
         {"tcpdump never listened, and ended with exit status", "tcpdump said:\n", "no-such-link"}},
    };
    for (const CaptureCase& row : cases) {
        std::vector<std::string> faults;
        std::vector<probe::CapturedDatagram> seen;
        {
            PacketCapture capture(probe::labVariable("LAB_WS_NS"), row.interface, 10004,
                                  [&](const std::string& fault) { faults.push_back(fault); });
            EXPECT_EQ(capture.valid(), row.interface == link) << row.what << ": " << capture.console();
            row.action(capture);
            seen = capture.stop();
        }
        EXPECT_EQ(probe::containing(seen, Tag).size(), row.seesTheDatagram ? 1u : 0u) << row.what;
        ExpectFaults(faults, row.faultHolds, row.what);
    }
}

TEST(PacketCapture, AFaultFailsTheRunningTestByDefault)
{
    EXPECT_NONFATAL_FAILURE(
        {
            PacketCapture capture(probe::labVariable("LAB_WS_NS"), probe::labVariable("LAB_WS_LINK"));
            capture.signal(SIGKILL);
            Ended(capture);
            capture.stop();
        },
        "tcpdump ended before its capture was stopped");
}

} // namespace
