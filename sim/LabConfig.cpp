// Configuration files, the default lab and the command line.

#include "LabConfig.h"

#include "SettingValues.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace sim {

// The text is in configuration-file form and is read through readConfigText. Its "lab:N" addresses
// are resolved when it is read, so these devices follow $LAB_DEV_ADDRS as it is set at that
// moment.
const char *defaultLabText()
{
    return R"(# The default lab: three door-lock controllers on the lab's first three
# device addresses.  The second one encrypts its commands with its own key.
vendor = Ostravell
firmware = 2.07.3
subnet-mask = 255.255.0.0
gateway = 198.18.0.254

[device]
address = lab:1
name = Lobby
serial = RV2201001
mac = 02:52:56:22:10:01

[device]
address = lab:2
name = Server Room
serial = RV2201002
mac = 02:52:56:22:10:02
encryption = 256
key = 3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083

[device]
address = lab:3
name = Loading Dock
serial = RV2201003
mac = 02:52:56:22:10:03
)";
}

// fromArguments returns this text in its message when -h or --help is given.
std::string usageText()
{
    return R"(Usage: doorlock-sim [options]
Plays door-lock controllers on the lab network: one process plays every
device, each on its own IPv4 address.  It opens sockets, so it runs only in
the network lab's device namespace:
  lab/lab.sh --devices 3 -- bash -c '
    ip netns exec "$LAB_DEV_NS" doorlock-sim --default-lab --control /tmp/sim.sock &
    ... run the utility or a test here ...'
(relvanta-sim-lab N does all this for a lab of N devices.)

Devices (the default lab when none of these is given: "Lobby", "Server Room"
which encrypts with its own test key, and "Loading Dock"):
  --default-lab          the three devices of the default lab, on the first
                         three $LAB_DEV_ADDRS
  --config FILE          devices from a configuration file (below)
  --count N              N generated devices ("Door 001", serial "RV3000001",
                         ...) on the first N $LAB_DEV_ADDRS
  --first ADDRESS        with --count: consecutive addresses in the lab's
                         numbering from ADDRESS (x.y.z.250 is followed by
                         x.y.z+1.1)
  --addresses LIST       generated devices on these addresses (blank or comma
                         separated)
Device sources may be combined; the devices are numbered in the order given.
Settings (applied in order after the devices exist; DEV is a device number
from 1, an address, or "all"):
  --set DEV:KEY=VALUE    one setting of one device, with the keys of a
                         configuration file
  --fault DEV:NAME[=ARG] a fault from the start (faults below)
  --restart-delay MS     how long a restarting device is silent (3000)
  --grace MS             how long a device keeps answering after a Change
                         before it restarts, counted from its last command
                         (1000)
Simulator:
  --control PATH         control interface on a UNIX stream socket at PATH
  --no-stdin             do not read control lines from standard input
  --firmware-dir DIR     where received firmware files are kept (default: the
                         working directory)
  --seed N               seed of the nonces, for repeatable runs
  --quiet                the console reports only ignored input and failures
  --share-addresses      let several devices have one address, as factory-fresh
                         devices do: broadcasts reach them all, a datagram to
                         the address reaches one of them
  --print-config         print the devices as a configuration file and exit
  -h, --help             this text
500 devices in one process work (--count 500 --quiet); the simulator raises
its descriptor limit itself.  It stops on "quit", SIGINT or SIGTERM; at the
end of standard input it goes on running (the control socket still works).

Configuration file (keys before the first [device] are defaults for every
device):
  [device]
  address = lab:1        the lab's first device address, or a dotted address
  name = Lobby           at most 31 characters
  serial = RV2201001     at most 9 characters
  mac = 02:52:56:22:10:01
  encryption = 256       off or 256
  key = 3c9e...          64 hexadecimal digits
Keys (default):
  address                IPv4 address or lab:N (required)
  name, serial, mac, firmware
                         texts as reported (DoorLock, RV0000000,
                         02:52:56:00:00:00, 2.07.3)
  raw-name               the name as bytes: \xHH a byte, \\ a backslash
                         (at most 31 bytes, no '|' or zero byte)
  loaded-firmware        the firmware reported once the device restarts from a
                         clean firmware load (empty: it keeps its version)
  vendor                 VendorName of its Response (Ostravell)
  product-name, product-type  (VODevUdadud, DoorLock)
  dhcp                   on / off (off)
  subnet-mask, gateway   IPv4 addresses (255.255.0.0, 198.18.0.254)
  cmdport                command port (59999)
  report-cmdport         yes / no: CMDPort element in the Response (yes)
  encryption, key        off / 256; 64 hexadecimal digits (off; all zero)
  report-encryption      auto ("256" or "off" as it is), omit (no element),
                         or any text sent as it is (auto)
  report-mac             auto (mac as it is) or any text sent as MacAddr (auto)
  report-address         auto (address as it is) or any text sent as IPAddr
                         (auto)
  energize-time          seconds, 0 to 255 (5)
  jumpers                text of the "JP4, 6, 9, 10" field (0000)
  restart-delay, grace   milliseconds (3000, 1000)
  fault                  NAME or NAME ARG, may be repeated (none)

Control interface: lines from standard input (answers on standard output)
and from the control socket (answers on the same connection; several clients
may connect).  Every answer ends with a line "ok" or "error: ...".  DEV is a
device number from 1, its current address, its name (in double quotes when
it has blanks), or "all".
  help                   list of commands
  list                   state of every device
  state DEV              the device's state as one line of key=value words:
                         dev, address, up (yes, restart-pending, no), name,
                         serial, mac, door, relay, led, button, intrusion,
                         encryption, key (when encrypting), cmdport, dhcp,
                         events, event-ip, event-port, energize-time, dst,
                         nonce, log-records, logs-sent, firmware (none,
                         listening, loaded, rejected, incomplete,
                         no-connection), firmware-records, firmware-bytes
                         (received by the running or last load),
                         firmware-file, restarts, next-name, next-serial,
                         next-mac, next-address, next-cmdport, faults
  press DEV [MS]         press the door-strike open button: Button reads
                         "active" for MS ms (0) and the relay is energized
                         for the energize time
  hold DEV on|off        hold or release the door-sense switch (Door
                         "closed" while held)
  fault DEV NAME [ARG|off]  switch a fault on or off; fault DEV clear
                         removes all
  set DEV KEY VALUE      change a setting (keys of the configuration file);
                         address, cmdport and dhcp take effect at the next
                         restart
  restart DEV            restart the device now
  event DEV TEXT         add a record to the device's event log
  sent-log DEV           every byte of the blocks of the device's latest log
                         connection, as hexadecimal digits (empty before the
                         first)
  quit                   stop the simulator

Faults:
  silent-discovery       no Response to a Request
  silent-status          status requests are dropped unanswered
  silent-command         every other command is dropped unanswered (and not
                         carried out)
  drop-commands N[:WORD] the next N commands other than status requests (of
                         that WORD alone, such as getlog) are dropped
                         unanswered and not carried out
  answer-only N          the next N command-channel datagrams are answered,
                         every later one is dropped
  late MS                every command-channel answer leaves MS ms late
  hold-replies           every command-channel answer is held back until the
                         fault is switched off (off or clear); then the held
                         answers leave at once, in order; a restart drops them
  wrong-nonce            status-type replies show a nonce that the device
                         then refuses
  wrong-source [ADDRESS] answers come from ADDRESS (default: another
                         device's address)
  discovery-wrong-source [ADDRESS]  the Response comes from ADDRESS
                         (default: another device's address)
  empty-reply            a zero-length datagram instead of each answer
  log-close-early [N]    the log connection closes after its first block,
                         without the end marker (with N, the next N logs)
  log-split-marker       "END OF LOG FILE" is split across two blocks, half a
                         second apart
  log-after-marker       one more block follows the block with the end marker
  log-wrong-source [ADDRESS]  the log connection comes from ADDRESS (default:
                         another device's address)
  log-no-data            the log connection is made but nothing is sent on
                         it until the workstation closes it
  log-slow MS            the log goes out 8 bytes at a time, MS ms apart
  log-late MS            the log connection is made MS ms after the get-log
                         command
  relay-stuck            an energized relay does not drop out by itself; only
                         close or a restart releases it
  relay-dead             the energize command is answered but the relay
                         stays inactive (the open button still energizes it)
  firmware-refuse        "firmware" is answered but nothing listens on port
                         30998
)";
}

std::string labAddress(int index)
{
    if (const char *list = std::getenv("LAB_DEV_ADDRS")) {
        std::istringstream words(list);
        std::string address;
        // i counts the words from 1, so it matches the index counted from 1.
        for (int i = 1; words >> address; ++i) {
            if (i == index)
                return address;
        }
    }
    return "198.18." + std::to_string(1 + (index - 1) / 250) + "." + std::to_string(1 + (index - 1) % 250);
}

std::string nextLabAddress(const std::string &address)
{
    in_addr value{};
    inet_pton(AF_INET, address.c_str(), &value);
    // The address is turned into host byte order so the arithmetic below can carry from the last
    // octet into the third.
    std::uint32_t host = ntohl(value.s_addr);
    host += (host & 0xff) >= 250 ? 256 - (host & 0xff) + 1 : 1;
    value.s_addr = htonl(host);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

namespace {

// Blanks, tabs and carriage returns are removed from both ends, and a text made only of these
// becomes empty.
std::string trim(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Only "lab:" followed by a number from 1 to 5000 is turned into a lab address. Any other value,
// such as "lab:0", is passed on unchanged.
std::string resolveAddress(const std::string &value)
{
    // rfind with start position 0 can only match at the beginning, so this is a prefix test.
    if (value.rfind("lab:", 0) == 0) {
        const auto index = parseNumber(value.substr(4), 1, 5000);
        if (index)
            return labAddress(static_cast<int>(*index));
    }
    return value;
}

// Only the address key gets lab:N resolution. The result is the setter's message, and callers
// treat an empty one as success.
std::string applyEntry(DeviceSettings &settings, const std::string &key, const std::string &value)
{
    return settings.set(key, key == "address" ? resolveAddress(value) : value);
}

// The devices a selector names: "all", a number from 1, or an address.
std::vector<DeviceSettings *> select(std::vector<DeviceSettings> &devices, const std::string &selector)
{
    // One selector may match several devices: "all" matches every device, and an address matches
    // every device on it, which can happen with --share-addresses. A number is accepted only from
    // 1 to the device count. No match gives an empty list.
    std::vector<DeviceSettings *> chosen;
    const auto number = parseNumber(selector, 1, static_cast<long>(devices.size()));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (selector == "all" || (number && static_cast<std::size_t>(*number) == i + 1)
            || devices[i].address == selector)
            chosen.push_back(&devices[i]);
    }
    return chosen;
}

// Device n counts from 1 in the order of addresses. It is named "Door 001" with serial
// "RV3000001", and its MAC ends in n as two bytes, high byte first: n = 300 gives
// 02:52:56:30:01:2C.
std::vector<DeviceSettings> generatedDevices(const std::vector<std::string> &addresses)
{
    std::vector<DeviceSettings> devices;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const unsigned n = static_cast<unsigned>(i + 1);
        DeviceSettings device;
        char text[32];
        device.address = addresses[i];
        // %03u pads to three digits but does not cut, so device 1000 becomes "Door 1000".
        std::snprintf(text, sizeof text, "Door %03u", n);
        device.name = text;
        std::snprintf(text, sizeof text, "RV3%06u", n);
        device.serial = text;
        std::snprintf(text, sizeof text, "02:52:56:30:%02X:%02X", (n >> 8) & 0xff, n & 0xff);
        device.mac = text;
        devices.push_back(device);
    }
    return devices;
}

} // namespace

// The file is read line by line, numbered from 1 for messages, and reading stops at the first
// problem. Keys before the first [device] line go to the defaults; each [device] line starts a
// copy of them, and every later key goes to the latest device.
std::optional<std::vector<DeviceSettings>> readConfigText(const std::string &text, std::string &error)
{
    std::vector<DeviceSettings> devices;
    DeviceSettings defaults;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A '#' anywhere ends the line, so no value can contain '#'.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        if (line == "[device]") {
            // After the first [device] line, keys never reach the defaults again, so every device
            // copies the same complete defaults.
            devices.push_back(defaults);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(number) + ": expected KEY = VALUE or [device]";
            return std::nullopt;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        // The target is the defaults until the first [device] line is seen.
        const std::string problem = applyEntry(devices.empty() ? defaults : devices.back(), key, value);
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
    }
    // Addresses are checked only after every line is read, so an address given among the defaults
    // counts for each device.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].address.empty()) {
            error = "device " + std::to_string(i + 1) + " has no address";
            return std::nullopt;
        }
    }
    return devices;
}

// Every device gets a [device] section. Address, name, serial and mac are always written; any
// other entry is written only when it differs from a fresh DeviceSettings. The two entry lists are
// compared by position, so entries() must give the same keys in the same order for both. Faults
// are written as a comment line, so reading this text back does not restore them.
std::string LabConfig::configText() const
{
    std::string text = "# " + std::to_string(devices.size()) + " devices\n";
    const DeviceSettings plain;
    for (const auto &device : devices) {
        text += "\n[device]\n";
        const auto standard = plain.entries();
        const auto entries = device.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool always = entries[i].first == "address" || entries[i].first == "name"
                || entries[i].first == "serial" || entries[i].first == "mac";
            if (always || entries[i].second != standard[i].second)
                text += entries[i].first + " = " + entries[i].second + "\n";
        }
        if (device.faults.describe() != "none")
            text += "# faults: " + device.faults.describe() + "\n";
    }
    return text;
}

// Arguments are first scanned in order, and --set, --fault, --restart-delay and --grace are only
// recorded. Devices are then built in a fixed order (configuration file, generated devices,
// default lab), whatever the order on the command line. The recorded adjustments are then applied
// in command-line order, and duplicate addresses are checked last. The first problem returns
// nothing with its message.
std::optional<LabConfig> LabConfig::fromArguments(const std::vector<std::string> &arguments, std::string &message,
                                                  bool &help)
{
    LabConfig config;
    std::string configFile;
    bool defaultLab = false;
    long count = 0;
    std::string first;
    std::vector<std::string> explicitAddresses;
    std::vector<std::pair<std::string, std::string>> adjustments; // (option, value) in order

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        // The lambda steps i past the value, so the value is not read as the next option. A
        // missing value sets the message for the caller to return.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                message = option + " needs a value";
                return std::nullopt;
            }
            return arguments[++i];
        };
        // Help returns at once, so any options after it are not checked.
        if (option == "--help" || option == "-h") {
            help = true;
            message = usageText();
            return std::nullopt;
        }
        if (option == "--default-lab") {
            defaultLab = true;
        } else if (option == "--no-stdin") {
            config.options.readStdin = false;
        } else if (option == "--quiet") {
            config.options.quiet = true;
        } else if (option == "--share-addresses") {
            config.options.shareAddresses = true;
        } else if (option == "--print-config") {
            config.options.printConfig = true;
        } else if (option == "--config" || option == "--count" || option == "--first" || option == "--addresses"
                   || option == "--control" || option == "--firmware-dir" || option == "--seed"
                   || option == "--set" || option == "--fault" || option == "--restart-delay"
                   || option == "--grace") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            if (option == "--config") {
                configFile = *text;
            } else if (option == "--count") {
                const auto n = parseNumber(*text, 1, 5000);
                if (!n) {
                    message = "--count needs a number from 1 to 5000";
                    return std::nullopt;
                }
                count = *n;
            } else if (option == "--first") {
                if (!isIPv4(*text)) {
                    message = "--first needs an IPv4 address";
                    return std::nullopt;
                }
                first = *text;
            } else if (option == "--addresses") {
                // Commas become blanks, so "a,b c" gives three addresses. Repeated --addresses
                // options add to one list.
                std::string list = *text;
                for (char &c : list)
                    c = c == ',' ? ' ' : c;
                std::istringstream words(list);
                for (std::string address; words >> address;) {
                    if (!isIPv4(address)) {
                        message = "--addresses: " + address + " is not an IPv4 address";
                        return std::nullopt;
                    }
                    explicitAddresses.push_back(address);
                }
            } else if (option == "--control") {
                config.options.controlPath = *text;
            } else if (option == "--firmware-dir") {
                config.options.firmwareDir = *text;
            } else if (option == "--seed") {
                // The upper limit fits in 32 bits, so the cast below keeps the value.
                const auto seed = parseNumber(*text, 0, 999999999);
                if (!seed) {
                    message = "--seed needs a number";
                    return std::nullopt;
                }
                config.options.seed = static_cast<std::uint32_t>(*seed);
            } else {
                // These four options are kept, with their values, until the devices exist.
                adjustments.emplace_back(option, *text);
            }
        } else {
            message = "unknown option " + option + " (see --help)";
            return std::nullopt;
        }
    }

    if (!configFile.empty()) {
        std::ifstream file(configFile);
        if (!file) {
            message = "cannot read " + configFile;
            return std::nullopt;
        }
        std::stringstream text;
        text << file.rdbuf();
        const auto devices = readConfigText(text.str(), message);
        if (!devices) {
            message = configFile + ": " + message;
            return std::nullopt;
        }
        config.devices = *devices;
    }
    // --first is used only with --count and without --addresses. With --addresses, --count only
    // shortens the list: "--count 2 --addresses a,b,c" keeps a and b, while --count 5 with three
    // addresses gives three devices.
    if (count > 0 || !explicitAddresses.empty()) {
        std::vector<std::string> addresses = explicitAddresses;
        if (addresses.empty()) {
            // After the first address, each address comes from the one before it, so the lab
            // numbering carries past .250.
            for (long i = 1; i <= count; ++i)
                addresses.push_back(first.empty() ? labAddress(static_cast<int>(i))
                                                  : (i == 1 ? first : nextLabAddress(addresses.back())));
        }
        if (count > 0 && addresses.size() > static_cast<std::size_t>(count))
            addresses.resize(static_cast<std::size_t>(count));
        const auto generated = generatedDevices(addresses);
        config.devices.insert(config.devices.end(), generated.begin(), generated.end());
    }
    // The default lab is added when asked for, or when no other source gave any device.
    if (defaultLab || config.devices.empty()) {
        const auto devices = readConfigText(defaultLabText(), message);
        // The default lab text is fixed, and its result is used without a check.
        config.devices.insert(config.devices.end(), devices->begin(), devices->end());
    }

    for (const auto &[option, text] : adjustments) {
        // These are applied to every device through the same setter as a configuration key,
        // without the leading dashes: "restart-delay" or "grace".
        if (option == "--restart-delay" || option == "--grace") {
            for (auto &device : config.devices) {
                const std::string problem = device.set(option.substr(2), text);
                if (!problem.empty()) {
                    message = option + ": " + problem;
                    return std::nullopt;
                }
            }
            continue;
        }
        // The '=' is searched for from the colon onward, so it splits only the part after the
        // selector. For example, "2:name=Front" gives selector "2", key "name" and value "Front".
        const std::size_t colon = text.find(':');
        const std::size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || (option == "--set" && equals == std::string::npos)) {
            message = option + " needs " + (option == "--set" ? "DEV:KEY=VALUE" : "DEV:NAME[=ARG]");
            return std::nullopt;
        }
        // The selector is the text before the first colon, so a selector cannot contain a colon.
        const auto chosen = select(config.devices, text.substr(0, colon));
        if (chosen.empty()) {
            message = option + " " + text + ": no such device";
            return std::nullopt;
        }
        for (DeviceSettings *device : chosen) {
            std::string problem;
            if (option == "--set")
                problem = applyEntry(*device, text.substr(colon + 1, equals - colon - 1), text.substr(equals + 1));
            else
                problem = device->set("fault", text.substr(colon + 1));
            if (!problem.empty()) {
                message = option + " " + text + ": " + problem;
                return std::nullopt;
            }
        }
    }

    // Devices share an address only when asked to, as factory-fresh devices
    // do; otherwise two on one address are a mistake.
    std::set<std::string> used;
    // set::insert reports false for an address already seen, so a second device on an address
    // stops the run unless sharing is allowed.
    for (const auto &device : config.devices) {
        if (!used.insert(device.address).second && !config.options.shareAddresses) {
            message = "two devices on address " + device.address + " (--share-addresses allows it)";
            return std::nullopt;
        }
    }
    return config;
}

} // namespace sim
