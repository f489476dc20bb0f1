// Switching the faults of one device on and off by name.

#include "Faults.h"

#include "SettingValues.h"

namespace sim {

std::vector<std::string> Faults::names()
{
    // These are the names apply accepts, apart from "clear" and "none".
    return {"silent-discovery", "silent-status", "silent-command", "drop-commands", "answer-only", "late",
            "hold-replies", "wrong-nonce", "wrong-source", "empty-reply", "log-close-early",
            "log-split-marker", "log-after-marker", "log-wrong-source", "log-no-data", "log-slow", "log-late", "relay-stuck",
            "relay-dead", "firmware-refuse", "discovery-wrong-source"};
}

std::string Faults::apply(std::string_view name, std::string_view argument)
{
    if (name == "clear" || name == "none") {
        *this = Faults();
        return {};
    }
    // Only the exact text "off" counts as off, so "OFF" is treated as an argument.
    const bool off = argument == "off";
    if (name == "late") {
        if (off) {
            lateMs = 0;
            return {};
        }
        const auto ms = parseNumber(argument, 0, 600000);
        if (!ms)
            return "late needs a delay in milliseconds (0 to 600000)";
        // "late 0" is accepted, but describe lists late only above 0, so it acts like off.
        lateMs = static_cast<int>(*ms);
        return {};
    }
    if (name == "drop-commands") {
        // N, or N:WORD for the commands of one word alone.
        const std::size_t colon = argument.find(':');
        // Example: "5:open" gives count 5 and word "open". "5" has no colon, so the whole text is
        // parsed and the word stays empty. "5:" is rejected, because a colon must be followed by a
        // word.
        const auto n = parseNumber(argument.substr(0, colon), 1, 1000000);
        const std::string_view word =
            colon == std::string_view::npos ? std::string_view() : argument.substr(colon + 1);
        // With "off", neither the count nor the word matters; both are cleared.
        if (off) {
            dropCommands = 0;
            dropWord.clear();
            return {};
        }
        if (!n || (colon != std::string_view::npos && word.empty()))
            return "drop-commands needs a count (1 to 1000000), with :WORD for one command's word";
        dropCommands = static_cast<int>(*n);
        dropWord = std::string(word);
        return {};
    }
    if (name == "answer-only") {
        if (off) {
            answerOnly = -1;
            return {};
        }
        const auto n = parseNumber(argument, 0, 1000000);
        if (!n)
            return "answer-only needs a count (0 to 1000000)";
        // 0 is a valid count, meaning every later datagram is dropped at once; only -1 means off.
        answerOnly = static_cast<int>(*n);
        return {};
    }
    if (name == "log-slow" || name == "log-late") {
        // The reference picks which field to set, so one branch serves both names.
        int &ms = name == "log-slow" ? logSlowMs : logLateMs;
        if (off) {
            ms = 0;
            return {};
        }
        const auto n = parseNumber(argument, 1, 60000);
        if (!n)
            return std::string(name) + " needs a time in milliseconds (1 to 60000)";
        ms = static_cast<int>(*n);
        return {};
    }
    // Only a count takes this branch. An empty argument, "on" or "off" falls through to the flag
    // table, where the remaining count is reset.
    if (name == "log-close-early" && !argument.empty() && !off && argument != "on") {
        const auto n = parseNumber(argument, 1, 1000000);
        if (!n)
            return "log-close-early takes on, off or a count of logs (1 to 1000000)";
        logCloseEarly = true;
        logCloseEarlyLeft = static_cast<int>(*n);
        return {};
    }
    if (name == "wrong-source") {
        // An empty argument switches the fault on with no address, leaving wrongSourceAddress
        // empty.
        if (!off && !argument.empty() && !isIPv4(argument))
            return "wrong-source takes an IPv4 address";
        wrongSource = !off;
        wrongSourceAddress = off ? std::string() : std::string(argument);
        return {};
    }
    if (name == "log-wrong-source") {
        if (!off && !argument.empty() && !isIPv4(argument))
            return "log-wrong-source takes an IPv4 address";
        logWrongSource = !off;
        logSourceAddress = off ? std::string() : std::string(argument);
        return {};
    }
    if (name == "discovery-wrong-source") {
        if (!off && !argument.empty() && !isIPv4(argument))
            return "discovery-wrong-source takes an IPv4 address";
        discoveryWrongSource = !off;
        discoverySourceAddress = off ? std::string() : std::string(argument);
        return {};
    }
    // The remaining names are plain flags. Any other argument is refused before the name is looked
    // up, so an unknown name with an argument gets this message, not "unknown fault".
    if (!argument.empty() && !off && argument != "on")
        return std::string(name) + " takes no argument other than on or off";

    bool *flag = nullptr;
    if (name == "silent-discovery")
        flag = &silentDiscovery;
    else if (name == "silent-status")
        flag = &silentStatus;
    else if (name == "silent-command")
        flag = &silentCommand;
    else if (name == "hold-replies")
        flag = &holdReplies;
    else if (name == "wrong-nonce")
        flag = &wrongNonce;
    else if (name == "empty-reply")
        flag = &emptyReply;
    else if (name == "log-close-early") {
        flag = &logCloseEarly;
        // A plain on or off resets the count to 0, which while on means every log closes early.
        logCloseEarlyLeft = 0;
    }
    else if (name == "log-split-marker")
        flag = &logSplitMarker;
    else if (name == "log-after-marker")
        flag = &logAfterMarker;
    else if (name == "log-no-data")
        flag = &logNoData;
    else if (name == "relay-stuck")
        flag = &relayStuck;
    else if (name == "relay-dead")
        flag = &relayDead;
    else if (name == "firmware-refuse")
        flag = &firmwareRefuse;
    // No match leaves flag null, and nothing is changed.
    if (!flag)
        return "unknown fault " + std::string(name);
    *flag = !off;
    return {};
}

std::string Faults::describe() const
{
    std::string text;
    // A comma is put before every entry except the first.
    auto add = [&text](bool on, const std::string &name) {
        if (!on)
            return;
        if (!text.empty())
            text += ',';
        text += name;
    };
    add(silentDiscovery, "silent-discovery");
    add(silentStatus, "silent-status");
    add(silentCommand, "silent-command");
    // Each text is built whether or not the fault is on; add drops it when off. For example, count
    // 3 with word "open" gives "drop-commands:3:open".
    add(dropCommands > 0, "drop-commands:" + std::to_string(dropCommands)
                              + (dropWord.empty() ? "" : ":" + dropWord));
    add(answerOnly >= 0, "answer-only:" + std::to_string(answerOnly));
    add(lateMs > 0, "late:" + std::to_string(lateMs));
    add(holdReplies, "hold-replies");
    add(wrongNonce, "wrong-nonce");
    add(wrongSource, wrongSourceAddress.empty() ? "wrong-source" : "wrong-source:" + wrongSourceAddress);
    add(emptyReply, "empty-reply");
    // The remaining count is shown only while positive.
    add(logCloseEarly, logCloseEarlyLeft > 0 ? "log-close-early:" + std::to_string(logCloseEarlyLeft)
                                             : std::string("log-close-early"));
    add(logSplitMarker, "log-split-marker");
    add(logAfterMarker, "log-after-marker");
    add(logWrongSource,
        logSourceAddress.empty() ? "log-wrong-source" : "log-wrong-source:" + logSourceAddress);
    add(logNoData, "log-no-data");
    add(logSlowMs > 0, "log-slow:" + std::to_string(logSlowMs));
    add(logLateMs > 0, "log-late:" + std::to_string(logLateMs));
    add(relayStuck, "relay-stuck");
    add(relayDead, "relay-dead");
    add(firmwareRefuse, "firmware-refuse");
    add(discoveryWrongSource, discoverySourceAddress.empty()
                                  ? "discovery-wrong-source"
                                  : "discovery-wrong-source:" + discoverySourceAddress);
    // "none" stands for an empty list, so the result is never empty.
    return text.empty() ? "none" : text;
}

} // namespace sim
