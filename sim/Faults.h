#pragma once
// The misbehaviours a simulated device can be told to show, so that the
// utility's handling of a faulty peer can be tried out.

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Faults {
    bool silentDiscovery = false; // no Response to a Request
    bool silentStatus = false;    // status requests are dropped
    bool silentCommand = false;   // every other command is dropped
    int lateMs = 0;               // answers go out this much later
    bool holdReplies = false;     // answers wait until this is switched off
    bool wrongNonce = false;      // replies show a nonce the device will not accept
    bool wrongSource = false;     // replies come from wrongSourceAddress
    std::string wrongSourceAddress; // empty: another device's address
    bool emptyReply = false;      // a zero-length datagram instead of each answer
    bool logCloseEarly = false;   // the log connection closes before its end marker
    bool logSplitMarker = false;  // the end marker is split across two blocks
    bool logAfterMarker = false;  // one more block follows the end marker
    bool logWrongSource = false;  // the log connection comes from logSourceAddress
    bool logNoData = false;       // the log connection opens and nothing is sent on it
    std::string logSourceAddress; // empty: another device's address
    bool relayStuck = false;      // an energized relay does not drop out by itself
    bool relayDead = false;       // the energize command is answered but the relay stays off
    bool firmwareRefuse = false;  // nothing listens on the firmware port
    bool discoveryWrongSource = false; // the Response comes from discoverySourceAddress
    std::string discoverySourceAddress; // empty: another device's address

    // "NAME", "NAME ARG" or "NAME off"; "clear" removes every fault.
    // Returns an error text, or an empty one when the fault was applied.
    std::string apply(std::string_view name, std::string_view argument);

    std::string describe() const; // comma-separated list, "none" when clear

    static std::vector<std::string> names();
};

} // namespace sim
