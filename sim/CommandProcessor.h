#pragma once
// The command vocabulary of a door-lock controller: checks each command
// datagram's nonce, carries out its lines on the device state and writes
// the one reply text.  What needs sockets (connecting back for the log,
// opening the firmware port, switching keys after the reply, restarting)
// is handed back to the caller.

#include "CommandText.h"
#include "DeviceState.h"

#include <map>
#include <optional>
#include <string>

namespace sim {

struct CommandResult {
    std::string reply;                         // text of the one reply datagram
    bool accepted = false;                     // false: reply is an error text
    std::optional<bool> encryptionAfterReply;  // new mode, in force once the reply is out
    std::optional<Key256> keyAfterReply;
    std::optional<std::uint16_t> logPort;      // connect back to the sender on this port
    bool openFirmwarePort = false;
    bool restartNeeded = false;                // settings that take effect at the next start
    std::string summary;                       // one line for the console
};

class CommandProcessor {
public:
    explicit CommandProcessor(DeviceState &state);

    CommandResult handle(const CommandDatagram &datagram, const Moment &now);

private:
    // One line's outcome: an "ok" text for the reply, or an error.
    struct Outcome {
        bool ok = true;
        std::string text;
    };
    using Handler = Outcome (CommandProcessor::*)(const CommandLine &, const Moment &, CommandResult &);

    CommandResult statusReply(const Moment &now);
    CommandResult fullStatusReply(const Moment &now);
    CommandResult errorReply(const std::string &text) const;
    std::string issuedNonceText();

    Outcome setName(const CommandLine &, const Moment &, CommandResult &);
    Outcome setSerial(const CommandLine &, const Moment &, CommandResult &);
    Outcome setMac(const CommandLine &, const Moment &, CommandResult &);
    Outcome setDhcp(const CommandLine &, const Moment &, CommandResult &);
    Outcome setEncryption(const CommandLine &, const Moment &, CommandResult &);
    Outcome setTime(const CommandLine &, const Moment &, CommandResult &);
    Outcome setDaylightSaving(const CommandLine &, const Moment &, CommandResult &);
    Outcome setEnergizeTime(const CommandLine &, const Moment &, CommandResult &);
    Outcome setEventReporting(const CommandLine &, const Moment &, CommandResult &);
    Outcome getLog(const CommandLine &, const Moment &, CommandResult &);
    Outcome wipeLog(const CommandLine &, const Moment &, CommandResult &);
    Outcome energize(const CommandLine &, const Moment &, CommandResult &);
    Outcome openDoor(const CommandLine &, const Moment &, CommandResult &);
    Outcome closeDoor(const CommandLine &, const Moment &, CommandResult &);
    Outcome firmware(const CommandLine &, const Moment &, CommandResult &);

    DeviceState &m_state;
    std::map<std::string, Handler> m_handlers;
};

} // namespace sim
