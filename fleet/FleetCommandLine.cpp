#include "fleet/FleetCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include "core/ProductInfo.h"

namespace {

constexpr const char* Program = "relvanta-fleet";

struct CommandShape {
    const char* name;
    bool takesDevices;
    bool takesFile;
};

constexpr CommandShape Commands[] = {
    {"scan", false, false},
    {"status", true, false},
    {"firmware", true, true},
    {"set-time", true, false},
    {"reboot", true, false},
    {"get-log", true, false},
    {"plan", false, false},
    {"configure", true, false},
};

const CommandShape* ShapeOf(const std::string& name)
{
    for (const CommandShape& shape : Commands)
        if (name == shape.name)
            return &shape;
    return nullptr;
}

FleetRequest Only(FleetRequest::Action action)
{
    FleetRequest request;
    request.action = action;
    return request;
}

FleetRequest Refusal(const std::string& what)
{
    FleetRequest request = Only(FleetRequest::Action::Refuse);
    request.message = what + "\nTry '" + Program + " --help' for more information.";
    return request;
}

// The command, its file and its devices from the words after the options.
FleetRequest TakeWords(FleetRequest request, const QStringList& words)
{
    if (words.isEmpty())
        return Refusal("no command given");
    request.command = words.front().toStdString();
    const CommandShape* shape = ShapeOf(request.command);
    if (!shape)
        return Refusal("unknown command '" + request.command + "'");
    qsizetype next = 1;
    if (shape->takesFile) {
        if (words.size() < 2)
            return Refusal("command '" + request.command + "' needs a file");
        request.hexFile = words[next++].toStdString();
    }
    for (; next < words.size(); ++next)
        request.devices.push_back(words[next].toStdString());
    if (!shape->takesDevices && (!request.devices.empty() || request.all))
        return Refusal("command '" + request.command + "' takes no devices");
    // A plan names its devices itself.
    const bool planned = request.command == "configure" && !request.planFile.empty();
    if (shape->takesDevices && request.devices.empty() && !request.all && !planned)
        return Refusal("command '" + request.command + "' needs devices or --all");
    return request;
}

}  // namespace

FleetRequest ParseFleetCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption all("all");
    const QCommandLineOption csv("csv");
    const QCommandLineOption json("json");
    const QCommandLineOption dataFolder("data-folder");
    const QCommandLineOption verbose("verbose");
    const QCommandLineOption adapter("interface", "", "NAME");
    const QCommandLineOption jobs("jobs", "", "N");
    const QCommandLineOption output("output", "", "DIR");
    const QCommandLineOption scanBuffer("scan-buffer", "", "BYTES");
    const QCommandLineOption plan("plan", "", "FILE");
    const QCommandLineOption dryRun("dry-run");
    const QCommandLineOption firstIp("first-ip", "", "A");
    const QCommandLineOption names("names", "", "PATTERN");
    parser.addOptions({help, version, all, csv, json, dataFolder, verbose, adapter, jobs, output,
                       scanBuffer, plan, dryRun, firstIp, names});

    QStringList words{Program};
    for (const std::string& argument : arguments)
        words << QString::fromStdString(argument);
    if (!parser.parse(words))
        return Refusal(parser.errorText().toStdString());
    if (parser.isSet(help))
        return Only(FleetRequest::Action::Help);
    if (parser.isSet(version))
        return Only(FleetRequest::Action::Version);

    FleetRequest request;
    request.all = parser.isSet(all);
    request.csv = parser.isSet(csv);
    request.json = parser.isSet(json);
    if (request.csv && request.json)
        return Refusal("options '--csv' and '--json' exclude each other");
    request.dataFolder = parser.isSet(dataFolder);
    request.verbose = parser.isSet(verbose);
    if (parser.isSet(adapter)) {
        request.adapter = parser.value(adapter).toStdString();
        if (request.adapter.empty())
            return Refusal("option '--interface' needs an adapter name");
    }
    if (parser.isSet(jobs)) {
        bool number = false;
        request.jobs = parser.value(jobs).toInt(&number);
        if (!number || request.jobs < 1)
            return Refusal("option '--jobs' needs a whole number of at least 1");
    }
    if (parser.isSet(scanBuffer)) {
        bool number = false;
        request.scanBufferBytes = parser.value(scanBuffer).toInt(&number);
        if (!number || request.scanBufferBytes < 1)
            return Refusal("option '--scan-buffer' needs a number of bytes");
    }
    if (parser.isSet(output)) {
        request.outputFolder = parser.value(output).toStdString();
        if (request.outputFolder.empty())
            return Refusal("option '--output' needs a folder");
    }
    request.planFile = parser.value(plan).toStdString();
    if (parser.isSet(plan) && request.planFile.empty())
        return Refusal("option '--plan' needs a file");
    request.dryRun = parser.isSet(dryRun);
    request.firstAddress = parser.value(firstIp).toStdString();
    request.names = parser.value(names).toStdString();
    request = TakeWords(request, parser.positionalArguments());
    if (request.action != FleetRequest::Action::Run)
        return request;
    if (request.command == "configure" && request.planFile.empty())
        return Refusal("command 'configure' needs --plan FILE");
    if (request.command != "configure" && (parser.isSet(plan) || request.dryRun))
        return Refusal("options '--plan' and '--dry-run' belong to command 'configure'");
    if (request.command != "plan" && (parser.isSet(firstIp) || parser.isSet(names)))
        return Refusal("options '--first-ip' and '--names' belong to command 'plan'");
    if (request.command == "get-log" && request.outputFolder.empty())
        return Refusal("command 'get-log' needs --output DIR");
    return request;
}

std::string FleetUsageText()
{
    return std::string("Usage: ") + Program + " [OPTION]... COMMAND [DEVICE]...\n" +
           "Works many door-lock controllers on the local network at once, from a\n"
           "terminal, beside " + Product::Title + ".\n"
           "\n"
           "Every command first scans the network, repeating the scan while a round\n"
           "finds devices the earlier ones missed.  A DEVICE is a device's name, IP\n"
           "address or MAC address; --all chooses every device the scan found.\n"
           "\n"
           "Commands:\n"
           "  scan            list every device with each field of its Response and\n"
           "                  the adapter it answered on, and mark two devices with\n"
           "                  the same IP or MAC address and a device outside its\n"
           "                  adapter's network\n"
           "  status DEVICE...\n"
           "                  the nineteen status fields of each device, as the\n"
           "                  monitor shows them\n"
           "  set-time DEVICE...\n"
           "                  set each device's clock to the workstation's, as the\n"
           "                  monitor's Set Date/Time does\n"
           "  reboot DEVICE...\n"
           "                  restart each device, as the monitor's ReBoot does\n"
           "  get-log --output DIR DEVICE...\n"
           "                  fetch each device's event log into DIR, one file per\n"
           "                  device named after its MAC address (02-52-56-22-10-01.Log);\n"
           "                  a device whose log does not come fails alone\n"
           "  firmware FILE DEVICE...\n"
           "                  load the Intel HEX file into each device, as the\n"
           "                  monitor's Firmware Load does, several devices at a\n"
           "                  time; the file is checked whole before any device is\n"
           "                  touched, and a device that fails does not stop the\n"
           "                  others\n"
           "  plan [--first-ip A] [--names PATTERN] [--output FILE]\n"
           "                  write a commissioning plan as CSV: one row per device,\n"
           "                  in the order of their MAC addresses, with the columns\n"
           "                  MacAddr, SerialNum, DevName, IPAddr, SubnetMask,\n"
           "                  Gateway, DHCP, CMDPort, Encryption and Key, each\n"
           "                  holding the device's current value (Key empty);\n"
           "                  --first-ip gives consecutive addresses from A in the\n"
           "                  adapter's network (skipping addresses in use and the\n"
           "                  network's own and broadcast addresses), --names gives\n"
           "                  numbered names (\"Door {n:03}\" makes Door 001, ...)\n"
           "  configure --plan FILE [--dry-run] [DEVICE...]\n"
           "                  apply the plan to its devices (to the named ones\n"
           "                  only, when named): the whole plan is checked first\n"
           "                  and refused with every fault listed when a device did\n"
           "                  not answer, two rows give one address or name, an\n"
           "                  address lies outside its adapter's network or a\n"
           "                  value breaks the configuration dialog's rules; then\n"
           "                  each changed device gets the window's Change and\n"
           "                  set-commands (a device sharing its address with\n"
           "                  another, the Change alone), and after the restarts a\n"
           "                  scan checks that each answers as planned.  Key is\n"
           "                  empty (keep), 64 hexadecimal digits, or new (a key\n"
           "                  made from the system's random source).  With\n"
           "                  --dry-run it prints what would change and sends\n"
           "                  nothing\n"
           "\n"
           "Options:\n"
           "  --all           every device the scan found\n"
           "  --csv           write the result as CSV\n"
           "  --json          write the result as JSON\n"
           "  --data-folder   work in the per-user data folder,\n"
           "                  $XDG_DATA_HOME/relvanta-utility (by default\n"
           "                  ~/.local/share/relvanta-utility), as the utility does\n"
           "  --interface NAME\n"
           "                  work on this network adapter only (for example eth1;\n"
           "                  an address label such as eth1:0 means its adapter)\n"
           "  --jobs N        work N devices at a time (default 8)\n"
           "  --output DIR    get-log: the folder the logs go to (made when missing);\n"
           "                  plan: the file the plan goes to\n"
           "  --plan FILE     configure: the plan to apply\n"
           "  --dry-run       configure: print what would change, send nothing\n"
           "  --first-ip A    plan: the first address to give out\n"
           "  --names PATTERN plan: the names to give, {n} the device's number\n"
           "  --scan-buffer BYTES\n"
           "                  the receive buffer the scan asks the system for (4 MiB\n"
           "                  unless told; the system grants at most its\n"
           "                  net.core.rmem_max, 212992 bytes on a stock system)\n"
           "  --verbose       write every report of the work to standard error\n"
           "  -h, --help      print this text and exit\n"
           "  --version       print the version and exit\n"
           "\n"
           "The program keeps its files (OVDsDev.OVDS, OVDsDefault.Key) in the folder\n"
           "it starts in, the same files the utility uses there.  A key change\n"
           "keeps the new key and the old one in OVDsDev.Pending (private to\n"
           "its user) until the device answers under one of them; the next\n"
           "command to the device tries its recorded key, then those, and keeps\n"
           "the one that works in OVDsDev.OVDS.  Keys are never printed.\n"
           "\n"
           "Every command but scan works the chosen devices several at a time, each\n"
           "through a monitor of its own; the logs of get-log all come to the one log\n"
           "port and go to their devices by address.\n"
           "\n"
           "Ctrl-C stops a run cleanly: the running devices' work is closed (a\n"
           "running firmware load is cut off, the device keeps its old firmware) and\n"
           "the summary says which devices finished.\n"
           "\n"
           "Exit status: 0 when every device succeeded, 1 when any device failed,\n"
           "2 for a wrong call or bad input (nothing was sent to any device), 130\n"
           "when a run was stopped.\n";
}

std::string FleetVersionText()
{
    return std::string(Program) + " (" + Product::Title + ") " + Product::Version + "\n";
}
