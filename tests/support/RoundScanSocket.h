#pragma once
// A scan socket for a scan repeated in rounds (the fleet's): each socket
// made is the next round, which hears that round's Responses from a script
// and, when it closes, adds the Responses the script says the system
// dropped in that round to the count it was handed.  With the round's
// Responses used up it sets the scan's stop flag, so that a round ends at
// once instead of after its idle second.  Each Response comes from the IP
// address it gives.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "platform/CrowdDatagram.h"
#include "platform/DatagramSocket.h"
#include "support/FakeAdapters.h"
#include "support/WillingDatagram.h"

struct ScanRoundScript {
    struct Round {
        std::vector<std::string> responses;
        std::uint64_t dropped = 0;
    };
    // Past its end a round hears nothing and drops nothing.
    std::vector<Round> rounds;
    // Set before the first round: the scan's stop flag.
    std::atomic<bool>* stop = nullptr;
    // Sockets made so far: the rounds begun.
    std::atomic<int> made{0};
};

class RoundScanSocket : public WillingDatagram {
public:
    RoundScanSocket(ScanRoundScript& script, DroppedDatagramCount& dropped)
        : script_(script), dropped_(dropped)
    {
        const int round = script.made++;
        if (static_cast<std::size_t>(round) < script.rounds.size()) {
            const ScanRoundScript::Round& mine = script.rounds[static_cast<std::size_t>(round)];
            responses_.assign(mine.responses.begin(), mine.responses.end());
            drops_ = mine.dropped;
        }
    }
    ~RoundScanSocket() override { Close(); }

    int ReceiveFrom(void* buffer, int length, std::string* address = nullptr,
                    std::uint16_t* = nullptr) override
    {
        if (responses_.empty()) {
            *script_.stop = true;
            WsaSetLastError(10060);
            return -1;
        }
        const std::string text = responses_.front();
        responses_.pop_front();
        if (text.size() > static_cast<std::size_t>(length)) {
            WsaSetLastError(10040);
            return -1;
        }
        std::memcpy(buffer, text.data(), text.size());
        if (address) {
            const std::size_t start = text.find("<IPAddr>");
            const std::size_t end = text.find("</IPAddr>");
            *address = start == std::string::npos || end == std::string::npos
                           ? std::string()
                           : text.substr(start + 8, end - start - 8);
        }
        return static_cast<int>(text.size());
    }
    // Every Response comes in on the one adapter of FakeAdapters::One().
    unsigned ArrivalAdapter() const override { return FakeAdapters::LabIndex; }
    void Close() override
    {
        dropped_.Add(drops_);
        drops_ = 0;
    }

private:
    ScanRoundScript& script_;
    DroppedDatagramCount& dropped_;
    std::deque<std::string> responses_;
    std::uint64_t drops_ = 0;
};
