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
    int dropCommands = 0;         // the next this many commands (not status requests) are dropped
    std::string dropWord;         // only commands of this word, when not empty
    int answerOnly = -1;          // this many more datagrams are answered, every later one dropped; -1 off
    int lateMs = 0;               // answers go out this much later
    bool holdReplies = false;     // answers wait until this is switched off
    bool wrongNonce = false;      // replies show a nonce the device will not accept
    bool wrongSource = false;     // replies come from wrongSourceAddress
    std::string wrongSourceAddress; // empty: another device's address
    bool emptyReply = false;      // a zero-length datagram instead of each answer
    bool logCloseEarly = false;   // the log connection closes before its end marker
    int logCloseEarlyLeft = 0;    // logs still to close early; 0 every one while logCloseEarly
    bool logSplitMarker = false;  // the end marker is split across two blocks
    bool logAfterMarker = false;  // one more block follows the end marker
    bool logWrongSource = false;  // the log connection comes from logSourceAddress
    bool logNoData = false;       // the log connection opens and nothing is sent on it
    int logSlowMs = 0;            // the log goes out a few bytes at a time, this many ms apart
    int logLateMs = 0;            // the log connection is made this many ms after the get-log command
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
