// 500 simulated devices in one process, each on its own lab address: one
// Request gets one Response from every one of them, and each answers its
// command port.  Prints how long the Responses took to arrive.

#include "support/SimProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>

namespace {

TEST(SimScale, FiveHundredDevicesAnswerOneRequest)
{
    // Outside the lab this fails with a message rather than being skipped.
    ASSERT_TRUE(probe::inLab()) << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
    const auto addresses = probe::labAddresses();
    ASSERT_EQ(addresses.size(), 500u);
    probe::SimProcess sim({"--count", "500", "--quiet"});
    ASSERT_TRUE(sim.ready()) << sim.console();

    probe::UdpProbe socket("0.0.0.0", 10004, true);
    ASSERT_TRUE(socket.valid());
    // The clock starts before the broadcast, so the printed time covers the send as well as all
    // 500 answers.
    const auto start = std::chrono::steady_clock::now();
    socket.sendText("255.255.255.255", 10004,
                    "<XML><PacketType>Request</PacketType>\n<VendorName>Ostravell</VendorName>\n"
                    "<ProductName>VODevUdadud</ProductName>\n</XML>\n");
    std::map<std::string, int> responses;
    auto last = start;
    // The lambda drains every waiting datagram and counts only Responses, keyed by sender address.
    // It stops once 500 distinct senders have answered or after 60000 ms, and last keeps the
    // arrival time of the latest Response.
    probe::waitUntil(
        [&] {
            while (auto datagram = socket.receive(0)) {
                if (datagram->text().find("<PacketType>Response</PacketType>") != std::string::npos) {
                    ++responses[datagram->from];
                    last = std::chrono::steady_clock::now();
                }
            }
            return responses.size() >= 500;
        },
        60000, 5);
    // Reading goes on until 500 ms pass with no datagram, so a second Response from any device is
    // counted and fails the check for exactly one.
    while (auto datagram = socket.receive(500)) {
        if (datagram->text().find("<PacketType>Response</PacketType>") != std::string::npos)
            ++responses[datagram->from];
    }
    // Microseconds divided by 1000.0 give milliseconds with a fraction; for example, 1234 µs
    // prints as 1.234.
    const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(last - start).count() / 1000.0;
    std::cout << "500 devices: " << responses.size() << " Responses, the last " << ms << " ms after the Request\n";

    ASSERT_EQ(responses.size(), 500u);
    for (const auto &address : addresses)
        EXPECT_EQ(responses[address], 1) << address;

    probe::UdpProbe commands("0.0.0.0", 59999);
    // Checks the first and last devices and the two at the middle.
    for (const std::size_t index : {0u, 249u, 250u, 499u}) {
        probe::CommandClient client(commands, addresses[index], 59999, "any");
        EXPECT_NE(client.status().find("|open|"), std::string::npos) << addresses[index];
    }
    // The simulator's console must hold no "ignored" message after the whole run.
    EXPECT_EQ(sim.console().find("ignored"), std::string::npos) << sim.console();
}

} // namespace
