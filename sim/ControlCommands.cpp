// Carrying out one control line.

#include "ControlCommands.h"

#include "SettingValues.h"

namespace sim {

namespace {

std::string ok(const std::string &before = {})
{
    return before + "ok\n";
}

std::string error(const std::string &text)
{
    return "error: " + text + "\n";
}

std::string joined(const std::vector<std::string> &words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i)
        text += (i == from ? "" : " ") + words[i];
    return text;
}

} // namespace

ControlCommands::ControlCommands(std::vector<std::unique_ptr<SimDevice>> &devices, std::function<void()> quit)
    : m_devices(devices)
    , m_quit(std::move(quit))
{
}

std::string ControlCommands::helpText()
{
    return "help                        this text\n"
           "list                        the state of every device\n"
           "state DEV                   the state of one device, as one line of KEY=VALUE\n"
           "press DEV [MS]              press the door-strike open button (held MS ms, default 0)\n"
           "hold DEV on|off             hold or release the door-sense switch\n"
           "fault DEV NAME [ARG|off]    switch a fault on (or off); fault DEV clear\n"
           "set DEV KEY VALUE           change a setting (address, cmdport, dhcp: at the next restart)\n"
           "restart DEV                 restart the device now\n"
           "event DEV TEXT              add a record to the device's event log\n"
           "sent-log DEV                the bytes of the latest log sent, in hexadecimal\n"
           "quit                        stop the simulator\n"
           "DEV is a device number from 1, its address, its name, or all.\n"
           "Faults: silent-discovery silent-status silent-command drop-commands N[:WORD]\n"
           "        answer-only N late MS hold-replies wrong-nonce wrong-source [ADDRESS]\n"
           "        empty-reply log-close-early [N] log-split-marker log-after-marker\n"
           "        log-wrong-source [ADDRESS] log-no-data log-slow MS log-late MS\n"
           "        relay-stuck relay-dead firmware-refuse discovery-wrong-source [ADDRESS]\n";
}

std::vector<std::string> ControlCommands::words(const std::string &line)
{
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // A quoted word may hold spaces. A backslash keeps the next character as it is, so an
        // escaped quote stays inside the word. A missing closing quote runs to the end of the
        // line, and an empty pair of quotes gives an empty word.
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i];
            }
            // Steps past the closing quote. Text right after it starts a new word, so "a"b gives a
            // and b.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        result.push_back(word);
    }
    return result;
}

std::vector<SimDevice *> ControlCommands::select(const std::string &selector) const
{
    std::vector<SimDevice *> chosen;
    // One selector can match several devices, e.g. device number 2 and another device named 2. All
    // matches are returned in the order of m_devices.
    const auto number = parseNumber(selector, 1, 1000000);
    for (auto &device : m_devices) {
        if (selector == "all" || (number && *number == device->number()) || device->settings().address == selector
            || device->settings().name == selector)
            chosen.push_back(device.get());
    }
    return chosen;
}

std::string ControlCommands::execute(const std::string &line)
{
    const std::vector<std::string> w = words(line);
    // A blank line answers ok.
    if (w.empty())
        return ok();
    const std::string &command = w[0];
    if (command == "help")
        return ok(helpText());
    if (command == "quit" || command == "exit") {
        m_quit();
        return ok();
    }
    if (command == "list") {
        std::string text;
        for (auto &device : m_devices)
            text += device->stateLine() + "\n";
        return ok(text);
    }
    // Each of these commands needs a device selector in w[1].
    const bool known = command == "state" || command == "press" || command == "hold" || command == "fault"
        || command == "set" || command == "restart" || command == "event" || command == "sent-log";
    if (!known)
        return error("unknown command " + command + " (try help)");
    if (w.size() < 2)
        return error(command + " needs a device");
    const std::vector<SimDevice *> devices = select(w[1]);
    if (devices.empty())
        return error("no device " + w[1]);

    std::string text;
    // Devices are handled in turn. An error returns at once, and the devices before it keep their
    // changes.
    for (SimDevice *device : devices) {
        if (command == "state") {
            text += device->stateLine() + "\n";
        } else if (command == "press") {
            // The hold defaults to 0 ms and may be at most 600000.
            const auto ms = w.size() > 2 ? parseNumber(w[2], 0, 600000) : std::optional<long>(0);
            if (!ms)
                return error("press takes a hold time in milliseconds");
            if (!device->pressButton(static_cast<int>(*ms)))
                return error(device->label() + " is restarting");
        } else if (command == "hold") {
            bool held = false;
            if (w.size() != 3 || !parseOnOff(w[2], held))
                return error("hold needs on or off");
            if (!device->holdDoorSense(held))
                return error(device->label() + " is restarting");
        } else if (command == "fault") {
            if (w.size() < 3)
                return error("fault needs a fault name");
            // The fault argument is the single word after the name. An empty returned string means
            // the fault was applied.
            const std::string problem = device->applyFault(w[2], w.size() > 3 ? w[3] : std::string());
            if (!problem.empty())
                return error(problem);
        } else if (command == "set") {
            if (w.size() < 4)
                return error("set needs a key and a value");
            // The value may span several words, e.g. set 1 name Front Door gives Front Door.
            const std::string problem = device->set(w[2], joined(w, 3));
            if (!problem.empty())
                return error(problem);
        } else if (command == "restart") {
            device->restartNow();
        } else if (command == "event") {
            device->addEvent(joined(w, 2));
        } else if (command == "sent-log") {
            // Two lowercase hex digits per byte, high nibble first, so 0x1f becomes 1f. Each
            // selected device adds one line.
            static const char digits[] = "0123456789abcdef";
            for (unsigned char byte : device->lastLog()) {
                text += digits[byte >> 4];
                text += digits[byte & 15];
            }
            text += "\n";
        }
    }
    // Every successful reply ends in ok, after any text.
    return ok(text);
}

} // namespace sim
