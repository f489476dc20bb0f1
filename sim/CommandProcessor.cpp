// Every command word a door-lock controller understands, and its replies.
//
// Replies to the status request and to every accepted command are
// status-type: "DevName|state|nonce|..." where state is "open", "closed" or
// "energize" and nonce is the next nonce as six lowercase hexadecimal
// digits.  A rejected command gets "DevName|error|reason" instead, which
// carries no nonce.

#include "CommandProcessor.h"

#include "SettingValues.h"

#include <cstdio>

namespace sim {

namespace {

// "label|value|label|value..." from the given argument on.
std::optional<std::map<std::string, std::string>> labelledValues(const CommandLine &line, std::size_t from)
{
    std::map<std::string, std::string> values;
    // Arguments before from are positional and the rest must pair up. For DHCP|off|IP|a|CP|p the
    // args are off, IP, a, CP and p, from is 1, and the four that remain map to IP=a and CP=p. A
    // repeated label keeps its last value.
    if (line.args.size() < from || (line.args.size() - from) % 2 != 0)
        return std::nullopt;
    for (std::size_t i = from; i < line.args.size(); i += 2)
        values[line.args[i]] = line.args[i + 1];
    return values;
}

std::string valueOf(const std::map<std::string, std::string> &values, const std::string &label)
{
    // A missing label reads as an empty string, which the callers here take as not given.
    const auto found = values.find(label);
    return found == values.end() ? std::string() : found->second;
}

bool twoDigits(const std::string &text, std::size_t at, int &out)
{
    // Needs ASCII digits at at and at+1. On failure out is left as it was.
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// "HH:MM:SS"
bool readClockTime(const std::string &text, int &hours, int &minutes, int &seconds)
{
    // Exactly eight characters with colons at positions 2 and 5. 23:59:59 passes, while 24:00:00
    // fails on the hour.
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && twoDigits(text, 0, hours)
        && twoDigits(text, 3, minutes) && twoDigits(text, 6, seconds) && hours < 24 && minutes < 60
        && seconds < 60;
}

// "Mm.w.d/HH:MM:SS": month 1-12, week 1-5, weekday 0-6.
bool isDaylightRule(const std::string &rule)
{
    int month = 0;
    int week = 0;
    int weekday = 0;
    char tail[16] = {};
    char extra = 0;
    // sscanf must fill exactly four fields: a fifth conversion into extra means characters follow
    // the time. For M3.2.0/02:00:00 it gives month 3, week 2, weekday 0 and tail 02:00:00. The
    // 24-character cap bounds the rule before parsing.
    if (rule.size() > 24
        || std::sscanf(rule.c_str(), "M%2d.%1d.%1d/%8s%c", &month, &week, &weekday, tail, &extra) != 4)
        return false;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // The time part is checked by the same rules as timeset.
    return month >= 1 && month <= 12 && week >= 1 && week <= 5 && weekday >= 0 && weekday <= 6
        && readClockTime(tail, hours, minutes, seconds) && rule[0] == 'M';
}

} // namespace

// Command words are looked up case-sensitively among these keys. Any other word is refused in
// handle.
CommandProcessor::CommandProcessor(DeviceState &state)
    : m_state(state)
    , m_handlers{
          {"setname", &CommandProcessor::setName},
          {"SN", &CommandProcessor::setSerial},
          {"MAC", &CommandProcessor::setMac},
          {"DHCP", &CommandProcessor::setDhcp},
          {"encryption", &CommandProcessor::setEncryption},
          {"timeset", &CommandProcessor::setTime},
          {"day", &CommandProcessor::setDaylightSaving},
          {"dtime", &CommandProcessor::setEnergizeTime},
          {"broadcast", &CommandProcessor::setEventReporting},
          {"getlog", &CommandProcessor::getLog},
          {"wipelog", &CommandProcessor::wipeLog},
          {"energize", &CommandProcessor::energize},
          {"open", &CommandProcessor::openDoor},
          {"close", &CommandProcessor::closeDoor},
          {"firmware", &CommandProcessor::firmware},
      }
{
}

CommandResult CommandProcessor::handle(const CommandDatagram &datagram, const Moment &now)
{
    // Brings timed state up to now before any line reads it.
    m_state.settle(now);
    const auto &lines = datagram.lines;
    // A datagram built by CommandDatagram::read always has at least one line, so front is valid
    // for it.
    const std::string &firstWord = lines.front().word;
    const bool alone = lines.size() == 1;

    // Runs before the nonce check, so status mixed with other lines is refused without spending
    // the nonce.
    for (const auto &line : lines) {
        if ((line.word == "status" || line.word == "status2") && !alone)
            return errorReply(line.word + " must be the only line of its datagram");
    }
    // A plain status needs no nonce, and its reply issues one.
    if (firstWord == "status")
        return statusReply(now);
    // Every line's nonce is checked before any line runs, so one bad nonce refuses the whole
    // datagram before anything changes.
    for (const auto &line : lines) {
        if (!m_state.nonceMatches(line.nonce))
            return errorReply(m_state.nonce() ? "wrong nonce" : "no nonce issued, send a status request first");
    }
    // From here the nonce is spent even if a later line fails. An error reply carries no new
    // nonce.
    m_state.retireNonce();
    // Unlike status, status2 needs a matching nonce.
    if (firstWord == "status2")
        return fullStatusReply(now);

    CommandResult result;
    std::string texts;
    // Lines run in order and change the state as they go. A failing line returns a freshly built
    // error result, and state changes made by the lines before it are not undone.
    for (const auto &line : lines) {
        const auto handler = m_handlers.find(line.word);
        if (handler == m_handlers.end())
            return errorReply("unknown command " + line.word);
        const Outcome outcome = (this->*(handler->second))(line, now, result);
        if (!outcome.ok)
            return errorReply(outcome.text);
        // Each ok text follows a bar, so two lines give name|state|nonce|text1|text2.
        texts += "|" + outcome.text;
        if (!result.summary.empty())
            result.summary += ", ";
        result.summary += outcome.text;
    }
    result.accepted = true;
    // Built after the handlers, so a setname in this datagram already shows the new name, and
    // stateWord sees any open, close or energize just done. The nonce is issued last.
    result.reply = m_state.settings.name + "|" + m_state.stateWord(now) + "|" + issuedNonceText() + texts + "\n";
    return result;
}

std::string CommandProcessor::issuedNonceText()
{
    // Issues a new nonce on every call. The wrong-nonce fault reports it XORed with a nonzero
    // mask, so the printed value never equals the one issued.
    const std::uint32_t nonce = m_state.issueNonce();
    if (m_state.settings.faults.wrongNonce)
        return hex6(nonce ^ 0x5a5a5a);
    return hex6(nonce);
}

CommandResult CommandProcessor::statusReply(const Moment &now)
{
    CommandResult result;
    result.accepted = true;
    result.summary = "status";
    // The trailing bar leaves an empty field after the nonce, as in Door|closed|0a1b2c|.
    result.reply = m_state.settings.name + "|" + m_state.stateWord(now) + "|" + issuedNonceText() + "|\n";
    return result;
}

CommandResult CommandProcessor::fullStatusReply(const Moment &now)
{
    CommandResult result;
    result.accepted = true;
    result.summary = "status2";
    // The new nonce text is handed to fullStatus to place among its fields. The fields are joined
    // by bars and the last ends with a newline, so no fields would give an empty reply.
    const auto fields = m_state.fullStatus(now, issuedNonceText());
    for (std::size_t i = 0; i < fields.size(); ++i)
        result.reply += fields[i] + (i + 1 < fields.size() ? "|" : "\n");
    return result;
}

CommandResult CommandProcessor::errorReply(const std::string &text) const
{
    CommandResult result;
    // accepted stays false and no nonce is issued.
    result.reply = m_state.settings.name + "|error|" + text + "\n";
    result.summary = "refused: " + text;
    return result;
}

CommandProcessor::Outcome CommandProcessor::setName(const CommandLine &line, const Moment &now, CommandResult &)
{
    // No argument means an empty name, which still goes through isPlainText. More than one
    // argument is refused.
    const std::string name = line.args.empty() ? std::string() : line.args[0];
    if (line.args.size() > 1 || !isPlainText(name, 31))
        return {false, "setname needs a name of at most 31 printable characters"};
    // Both the live settings and next change, so the name holds at once and after a restart. SN
    // and MAC, by contrast, set only next.
    m_state.settings.name = name;
    m_state.next.name = name;
    m_state.record(now, "NAME SET " + name);
    return {true, "setname ok " + name};
}

CommandProcessor::Outcome CommandProcessor::setSerial(const CommandLine &line, const Moment &now,
                                                      CommandResult &result)
{
    if (line.args.size() != 1 || line.args[0].empty() || !isPlainText(line.args[0], 9))
        return {false, "SN needs a serial number of 1 to 9 printable characters"};
    // Only next changes, so the running serial stays until the restart that the caller is asked
    // for.
    m_state.next.serial = line.args[0];
    result.restartNeeded = true;
    m_state.record(now, "SERIAL NUMBER SET " + line.args[0]);
    return {true, "SN ok " + line.args[0] + " at restart"};
}

CommandProcessor::Outcome CommandProcessor::setMac(const CommandLine &line, const Moment &now,
                                                   CommandResult &result)
{
    // The reply and log show normalizeMac's result rather than the argument as typed.
    const auto mac = line.args.size() == 1 ? normalizeMac(line.args[0]) : std::nullopt;
    if (!mac)
        return {false, "MAC needs six hexadecimal pairs"};
    m_state.next.mac = *mac;
    result.restartNeeded = true;
    m_state.record(now, "MAC ADDRESS SET " + *mac);
    return {true, "MAC ok " + *mac + " at restart"};
}

// DHCP|on|CP|port  or  DHCP|off|IP|address|CP|port|SM|mask|GA|gateway
CommandProcessor::Outcome CommandProcessor::setDhcp(const CommandLine &line, const Moment &now,
                                                    CommandResult &result)
{
    // Labels start after the mode, so DHCP|on|CP|5000 gives CP=5000. An odd number of label fields
    // fails here.
    const auto values = labelledValues(line, 1);
    const std::string mode = line.args.empty() ? std::string() : line.args[0];
    if (!values || (mode != "on" && mode != "off"))
        return {false, "DHCP needs on or off followed by labelled values"};
    const std::string port = valueOf(*values, "CP");
    // CP is optional. When it is absent, the command port in next stays as it was.
    if (!port.empty() && !parsePort(port))
        return {false, "DHCP with an unusable command port"};
    DeviceSettings &next = m_state.next;
    // Only off needs static addresses. With on, the address, mask and gateway already in next are
    // left untouched.
    if (mode == "off") {
        const std::string address = valueOf(*values, "IP");
        const std::string mask = valueOf(*values, "SM");
        const std::string gateway = valueOf(*values, "GA");
        if (!isIPv4(address) || !isIPv4(mask) || !isIPv4(gateway))
            return {false, "DHCP off needs IP, SM and GA addresses"};
        next.address = address;
        next.subnetMask = mask;
        next.gateway = gateway;
    }
    next.dhcp = mode == "on";
    if (!port.empty())
        next.commandPort = *parsePort(port);
    result.restartNeeded = true;
    const std::string text = "DHCP " + mode + (next.dhcp ? std::string() : " address " + next.address)
        + " command port " + std::to_string(next.commandPort);
    m_state.record(now, text + " at restart");
    return {true, "DHCP ok " + mode + " at restart"};
}

// encryption|off  or  encryption|256|key|<64 hexadecimal digits>
CommandProcessor::Outcome CommandProcessor::setEncryption(const CommandLine &line, const Moment &now,
                                                          CommandResult &result)
{
    // The new mode applies only after the reply is sent, so the reply to this datagram still goes
    // out under the old mode.
    if (line.args.size() == 1 && line.args[0] == "off") {
        result.encryptionAfterReply = false;
        m_state.next.encryption = false;
        m_state.record(now, "ENCRYPTION OFF");
        return {true, "encryption ok off"};
    }
    // Any other argument shape yields no key. Only the third argument is handed to parseKey.
    const auto key = line.args.size() == 3 && line.args[0] == "256" && line.args[1] == "key"
        ? parseKey(line.args[2])
        : std::nullopt;
    if (!key)
        return {false, "encryption needs off, or 256 and key with 64 hexadecimal digits"};
    // The key goes both to the caller, for use after the reply, and into next, for later starts.
    result.encryptionAfterReply = true;
    result.keyAfterReply = *key;
    m_state.next.encryption = true;
    m_state.next.key = *key;
    m_state.record(now, "ENCRYPTION 256 NEW KEY");
    return {true, "encryption ok 256"};
}

// timeset|HH:MM:SS|MMDDYYYY
CommandProcessor::Outcome CommandProcessor::setTime(const CommandLine &line, const Moment &now, CommandResult &)
{
    int hours = 0, minutes = 0, seconds = 0, month = 0, day = 0, century = 0, year = 0;
    // For 03152024 the date digits read as month 3, day 15, century 20 and year 24. setClock
    // therefore gets year 2024 and decides whether the date is real, and a refusal there fails the
    // whole line.
    const bool ok = line.args.size() == 2 && readClockTime(line.args[0], hours, minutes, seconds)
        && line.args[1].size() == 8 && twoDigits(line.args[1], 0, month) && twoDigits(line.args[1], 2, day)
        && twoDigits(line.args[1], 4, century) && twoDigits(line.args[1], 6, year)
        && m_state.setClock(now, hours, minutes, seconds, month, day, century * 100 + year);
    if (!ok)
        return {false, "timeset needs HH:MM:SS and MMDDYYYY of a real date"};
    m_state.record(now, "CLOCK SET");
    return {true, "timeset ok " + line.args[0] + " " + line.args[1]};
}

// day|on|dstart|rule|dend|rule  or  day|off
CommandProcessor::Outcome CommandProcessor::setDaylightSaving(const CommandLine &line, const Moment &now,
                                                              CommandResult &)
{
    // Daylight saving is held directly in the state, not in settings or next, and needs no
    // restart.
    if (line.args.size() == 1 && line.args[0] == "off") {
        m_state.dst = false;
        m_state.record(now, "DAYLIGHT SAVING OFF");
        return {true, "day ok off"};
    }
    const auto values = labelledValues(line, 1);
    // A missing dstart or dend reads as empty, which isDaylightRule refuses because sscanf fills
    // no fields.
    if (line.args.empty() || line.args[0] != "on" || !values || !isDaylightRule(valueOf(*values, "dstart"))
        || !isDaylightRule(valueOf(*values, "dend")))
        return {false, "day needs off, or on with dstart and dend rules like M3.2.0/02:00:00"};
    m_state.dst = true;
    m_state.dstStart = valueOf(*values, "dstart");
    m_state.dstEnd = valueOf(*values, "dend");
    m_state.record(now, "DAYLIGHT SAVING ON " + m_state.dstStart + " " + m_state.dstEnd);
    return {true, "day ok on " + m_state.dstStart + " " + m_state.dstEnd};
}

// dtime|seconds
CommandProcessor::Outcome CommandProcessor::setEnergizeTime(const CommandLine &line, const Moment &now,
                                                            CommandResult &)
{
    // 0 is accepted. The value goes into both the live settings and next.
    const auto seconds = line.args.size() == 1 ? parseNumber(line.args[0], 0, 255) : std::nullopt;
    if (!seconds)
        return {false, "dtime needs seconds from 0 to 255"};
    m_state.settings.energizeSeconds = static_cast<int>(*seconds);
    m_state.next.energizeSeconds = m_state.settings.energizeSeconds;
    m_state.record(now, "ENERGIZE TIME " + line.args[0] + " s");
    return {true, "dtime ok " + line.args[0]};
}

// broadcast|on|BIP|address|BPO|port  or  broadcast|off
CommandProcessor::Outcome CommandProcessor::setEventReporting(const CommandLine &line, const Moment &now,
                                                              CommandResult &)
{
    if (line.args.size() == 1 && line.args[0] == "off") {
        m_state.record(now, "EVENT REPORTING OFF");
        m_state.sendEvents = false;
        return {true, "broadcast ok off"};
    }
    const auto values = labelledValues(line, 1);
    const std::string address = values ? valueOf(*values, "BIP") : std::string();
    const std::string port = values ? valueOf(*values, "BPO") : std::string();
    // A malformed label list leaves both address and port empty before they are checked.
    if (line.args.empty() || line.args[0] != "on" || !isIPv4(address) || !parsePort(port))
        return {false, "broadcast needs off, or on with BIP address and BPO port"};
    m_state.eventAddress = address;
    // Stores the parsed number rewritten in decimal, not the argument text.
    m_state.eventPort = std::to_string(*parsePort(port));
    m_state.sendEvents = true;
    m_state.record(now, "EVENT REPORTING ON " + address + ":" + m_state.eventPort);
    return {true, "broadcast ok on " + address + " " + m_state.eventPort};
}

// getlog|port
CommandProcessor::Outcome CommandProcessor::getLog(const CommandLine &line, const Moment &, CommandResult &result)
{
    const auto port = line.args.size() == 1 ? parsePort(line.args[0]) : std::nullopt;
    if (!port)
        return {false, "getlog needs a port number"};
    // Only the port is recorded. Connecting back and sending the log are left to the caller.
    result.logPort = *port;
    return {true, "getlog ok " + std::to_string(*port)};
}

CommandProcessor::Outcome CommandProcessor::wipeLog(const CommandLine &line, const Moment &now, CommandResult &)
{
    if (!line.args.empty())
        return {false, "wipelog takes no arguments"};
    m_state.wipeLog(now);
    return {true, "wipelog ok"};
}

CommandProcessor::Outcome CommandProcessor::energize(const CommandLine &line, const Moment &now, CommandResult &)
{
    if (!line.args.empty())
        return {false, "energize takes no arguments"};
    // Logged and answered ok even under the relay-dead fault, so only the relay state shows the
    // fault.
    m_state.record(now, "ENERGIZE BY COMMAND");
    // A dead relay driver: the command is taken, the contacts never move.
    if (!m_state.settings.faults.relayDead)
        m_state.energize(now);
    // The reply quotes the current energize time, e.g. energize ok 5 s.
    return {true, "energize ok " + std::to_string(m_state.settings.energizeSeconds) + " s"};
}

CommandProcessor::Outcome CommandProcessor::openDoor(const CommandLine &line, const Moment &now, CommandResult &)
{
    if (!line.args.empty())
        return {false, "open takes no arguments"};
    m_state.unlock(now);
    return {true, "open ok relay held"};
}

CommandProcessor::Outcome CommandProcessor::closeDoor(const CommandLine &line, const Moment &now, CommandResult &)
{
    if (!line.args.empty())
        return {false, "close takes no arguments"};
    m_state.lock(now);
    return {true, "close ok relay released"};
}

CommandProcessor::Outcome CommandProcessor::firmware(const CommandLine &line, const Moment &now,
                                                     CommandResult &result)
{
    if (!line.args.empty())
        return {false, "firmware takes no arguments"};
    // Opening the port is left to the caller. The number in the reply text is fixed here, not read
    // from any setting.
    result.openFirmwarePort = true;
    m_state.record(now, "FIRMWARE UPDATE REQUESTED");
    return {true, "firmware ok port 30998"};
}

} // namespace sim
