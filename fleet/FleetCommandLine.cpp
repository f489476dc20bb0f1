/*
 * Turns the program's arguments into one FleetRequest: an action (run, help, version or refusal),
 * the command with its file and devices, and the option values. ParseFleetCommandLine lets
 * QCommandLineParser split options from positional words and checks each option's value on its
 * own. It then hands the positional words to TakeWords for the command's shape, and last refuses
 * options that belong to another command. Each refusal is a request with action Refuse whose
 * message ends with a pointer to --help, and the first check that fails decides the message.
 */
#include "fleet/FleetCommandLine.h"

#include <limits>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include "core/ProductInfo.h"

namespace {

// An option's value as a whole number from least to most, or none.
std::optional<int> WholeNumber(const QString& value, int least,
                               int most = std::numeric_limits<int>::max())
{
    // QString::toInt clears number for text that is not a whole number or does not fit an int,
    // such as "4x", "" or "99999999999". Both bounds are inclusive, so "0" with least 1 gives none
    // and "1" gives 1.
    bool number = false;
    const int n = value.toInt(&number);
    if (!number || n < least || n > most)
        return std::nullopt;
    return n;
}

// Goes first in the words handed to the parser, and into the refusal, usage and version texts.
constexpr const char* Program = "relvanta-fleet";

// Whether a command's positional words after its name hold devices, and whether the first of them
// is a file.
struct CommandShape {
    const char* name;
    bool takesDevices;
    bool takesFile;
};

// scan and plan take no devices, and firmware alone takes a file before its devices.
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

// The match is exact and case-sensitive: "Scan" is no command and gives nullptr.
const CommandShape* ShapeOf(const std::string& name)
{
    for (const CommandShape& shape : Commands)
        if (name == shape.name)
            return &shape;
    return nullptr;
}

// Every other field keeps FleetRequest's default.
FleetRequest Only(FleetRequest::Action action)
{
    FleetRequest request;
    request.action = action;
    return request;
}

FleetRequest Refusal(const std::string& what)
{
    FleetRequest request = Only(FleetRequest::Action::Refuse);
    // The reason comes first, then a line naming Program and its --help.
    request.message = what + "\nTry '" + Program + " --help' for more information.";
    return request;
}

// The command, its file and its devices from the words after the options.
FleetRequest TakeWords(FleetRequest request, const QStringList& words)
{
    // request arrives with the options already set, and a copy with the words added is returned. A
    // call with only options and no command is refused.
    if (words.isEmpty())
        return Refusal("no command given");
    request.command = words.front().toStdString();
    const CommandShape* shape = ShapeOf(request.command);
    if (!shape)
        return Refusal("unknown command '" + request.command + "'");
    // Word 0 is the command; next walks the words after it.
    qsizetype next = 1;
    if (shape->takesFile) {
        if (words.size() < 2)
            return Refusal("command '" + request.command + "' needs a file");
        // Example: "firmware a.hex door1 door2" gives hexFile a.hex and devices door1 and door2.
        // "firmware a.hex" alone passes here and is refused below for having no devices.
        request.hexFile = words[next++].toStdString();
    }
    // Every word left is a device, in the order given, with duplicates kept.
    for (; next < words.size(); ++next)
        request.devices.push_back(words[next].toStdString());
    // "scan door1" is refused here, and so is "scan --all".
    if (!shape->takesDevices && (!request.devices.empty() || request.all))
        return Refusal("command '" + request.command + "' takes no devices");
    // A plan names its devices itself.
    const bool planned = request.command == "configure" && !request.planFile.empty();
    // planFile is set by ParseFleetCommandLine before it calls TakeWords, which this test relies
    // on: "configure --plan p.csv" with no devices passes, while "status" with none is refused.
    if (shape->takesDevices && request.devices.empty() && !request.all && !planned)
        return Refusal("command '" + request.command + "' needs devices or --all");
    return request;
}

}  // namespace

FleetRequest ParseFleetCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // With ParseAsLongOptions a single dash before a word makes it a long option, so -all and
    // --all are the same option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption all("all");
    const QCommandLineOption csv("csv");
    const QCommandLineOption json("json");
    const QCommandLineOption dataFolder("data-folder");
    const QCommandLineOption verbose("verbose");
    const QCommandLineOption force("force");
    // The options from here that are built with a value name take a value; parse fails when one is
    // given without it.
    const QCommandLineOption adapter("interface", "", "NAME");
    const QCommandLineOption jobs("jobs", "", "N");
    const QCommandLineOption output("output", "", "DIR");
    const QCommandLineOption scanBuffer("scan-buffer", "", "BYTES");
    const QCommandLineOption retries("retries", "", "N");
    const QCommandLineOption plan("plan", "", "FILE");
    const QCommandLineOption dryRun("dry-run");
    const QCommandLineOption firstIp("first-ip", "", "A");
    const QCommandLineOption names("names", "", "PATTERN");
    const QCommandLineOption expectVersion("expect-version", "", "V");
    const QCommandLineOption proveWithin("prove-within", "", "SECONDS");
    const QCommandLineOption canary("canary", "", "N");
    const QCommandLineOption wait("wait");
    // A word that starts with a dash and matches none of these options makes parse fail.
    parser.addOptions({help, version, all, csv, json, dataFolder, verbose, force, adapter, jobs,
                       output, scanBuffer, retries, plan, dryRun, firstIp, names, expectVersion,
                       proveWithin, canary, wait});

    // QCommandLineParser takes every word after "--" as a positional word,
    // so a device list given after it never sets an option.
    QStringList words{Program};
    // Program stands first because the parser takes the first word as the program's name and skips
    // it.
    for (const std::string& argument : arguments)
        words << QString::fromStdString(argument);
    // A refusal here carries the parser's own text, such as an unknown option or a missing value.
    if (!parser.parse(words))
        return Refusal(parser.errorText().toStdString());
    // Help and version are answered before every other check, so --help with a wrong command still
    // gives help, and help wins over version when both are set.
    if (parser.isSet(help))
        return Only(FleetRequest::Action::Help);
    if (parser.isSet(version))
        return Only(FleetRequest::Action::Version);

    FleetRequest request;
    request.all = parser.isSet(all);
    request.csv = parser.isSet(csv);
    request.json = parser.isSet(json);
    // Asking for both record formats is refused before any option value is checked.
    if (request.csv && request.json)
        return Refusal("options '--csv' and '--json' exclude each other");
    request.dataFolder = parser.isSet(dataFolder);
    request.verbose = parser.isSet(verbose);
    request.force = parser.isSet(force);
    if (parser.isSet(adapter)) {
        request.adapter = parser.value(adapter).toStdString();
        // An empty adapter name is refused rather than taken as if the option were not given.
        if (request.adapter.empty())
            return Refusal("option '--interface' needs an adapter name");
    }
    if (parser.isSet(jobs)) {
        // At least one job; "--jobs 0" is refused.
        const std::optional<int> n = WholeNumber(parser.value(jobs), 1);
        if (!n)
            return Refusal("option '--jobs' needs a whole number of at least 1");
        request.jobs = *n;
    }
    if (parser.isSet(retries)) {
        // 0 is allowed and means one try per device with no retry.
        const std::optional<int> n = WholeNumber(parser.value(retries), 0);
        if (!n)
            return Refusal("option '--retries' needs a whole number of at least 0");
        request.retries = *n;
    }
    if (parser.isSet(scanBuffer)) {
        // Any whole number from 1 up is kept, with no bound below int's own.
        const std::optional<int> n = WholeNumber(parser.value(scanBuffer), 1);
        if (!n)
            return Refusal("option '--scan-buffer' needs a number of bytes");
        request.scanBufferBytes = *n;
    }
    if (parser.isSet(output)) {
        // --output serves as the log folder for get-log and as the plan's file for plan; only
        // get-log's need for it is checked below.
        request.outputFolder = parser.value(output).toStdString();
        if (request.outputFolder.empty())
            return Refusal("option '--output' needs a folder");
    }
    // value() of an option not given is empty, so planFile stays empty without --plan; TakeWords
    // reads it, so it must be set before TakeWords runs.
    request.planFile = parser.value(plan).toStdString();
    if (parser.isSet(plan) && request.planFile.empty())
        return Refusal("option '--plan' needs a file");
    request.dryRun = parser.isSet(dryRun);
    // --first-ip and --names are kept as given; only the command they belong to is checked below.
    request.firstAddress = parser.value(firstIp).toStdString();
    request.names = parser.value(names).toStdString();
    if (parser.isSet(expectVersion)) {
        request.expectVersion = parser.value(expectVersion).toStdString();
        if (request.expectVersion.empty())
            return Refusal("option '--expect-version' needs a version");
    }
    request.awaitAnswer = parser.isSet(wait);
    if (parser.isSet(proveWithin)) {
        // --prove-within alone leaves nothing to wait for, so it needs --expect-version or --wait;
        // 86400 s is 24 h.
        if (!parser.isSet(expectVersion) && !request.awaitAnswer)
            return Refusal("option '--prove-within' needs --expect-version or --wait");
        const std::optional<int> n = WholeNumber(parser.value(proveWithin), 1, 86400);
        if (!n)
            return Refusal("option '--prove-within' needs a whole number of seconds from 1 to 86400");
        request.proveWithinSeconds = *n;
    }
    if (parser.isSet(canary)) {
        // "--canary 0" is refused; without --canary the request keeps its own count.
        const std::optional<int> n = WholeNumber(parser.value(canary), 1);
        if (!n)
            return Refusal("option '--canary' needs a whole number of at least 1");
        request.canaries = *n;
    }
    // The command is known only after this call, so TakeWords' refusals come before the
    // command-specific checks below.
    request = TakeWords(request, parser.positionalArguments());
    // Any request that is not a Run, such as a refusal from TakeWords, is returned as it stands.
    if (request.action != FleetRequest::Action::Run)
        return request;
    if (request.command == "configure" && request.planFile.empty())
        return Refusal("command 'configure' needs --plan FILE");
    // The test is isSet, so --plan given with an empty value is already refused above, and
    // --dry-run on its own also belongs to configure.
    if (request.command != "configure" && (parser.isSet(plan) || request.dryRun))
        return Refusal("options '--plan' and '--dry-run' belong to command 'configure'");
    // Example: "scan --names X" is refused, while "plan --names X" passes.
    if (request.command != "plan" && (parser.isSet(firstIp) || parser.isSet(names)))
        return Refusal("options '--first-ip' and '--names' belong to command 'plan'");
    // "reboot --expect-version V" is refused here, though reboot may take --wait.
    if (request.command != "firmware" &&
        (parser.isSet(expectVersion) || parser.isSet(canary)))
        return Refusal("options '--expect-version' and '--canary' belong to command 'firmware'");
    // --prove-within needs --expect-version or --wait, and both are tied to their commands here
    // and above, so --prove-within is kept to firmware and reboot as the message says.
    if (request.command != "firmware" && request.command != "reboot" && request.awaitAnswer)
        return Refusal("options '--wait' and '--prove-within' belong to commands 'firmware' and "
                       "'reboot'");
    // Only get-log requires --output; plan may run without it.
    if (request.command == "get-log" && request.outputFolder.empty())
        return Refusal("command 'get-log' needs --output DIR");
    return request;
}

std::string FleetUsageText()
{
    // Nothing builds this text from Commands or from the parser's options, so a command or option
    // added there must be added here too. The defaults it states are not set in this function.
    return std::string("Usage: ") + Program + " [OPTION]... COMMAND [DEVICE]...\n" +
           "Works many door-lock controllers on the local network at once, from a\n"
           "terminal, beside " + Product::Title + ".\n"
           "\n"
           "Every command first scans the network, repeating the scan while a round\n"
           "finds devices the earlier ones missed.  A DEVICE is a device's name, IP\n"
           "address or MAC address; --all chooses every device the scan found.\n"
           "\n"
           "Commands:\n"
           "  scan            list every Response with each of its fields and the\n"
           "                  adapter it came in on, and mark in Problems why a\n"
           "                  device is doubtful (below) and a device outside its\n"
           "                  adapter's network\n"
           "  status DEVICE...\n"
           "                  the nineteen status fields of each device, as the\n"
           "                  monitor shows them\n"
           "  set-time DEVICE...\n"
           "                  set each device's clock to the workstation's, as the\n"
           "                  monitor's Set Date/Time does\n"
           "  reboot DEVICE...\n"
           "                  restart each device, as the monitor's ReBoot does\n"
           "  reboot --wait [--prove-within SECONDS] DEVICE...\n"
           "                  and then wait for each device to answer a scan again\n"
           "                  (as firmware --wait does) within SECONDS (default 120)\n"
           "  get-log --output DIR DEVICE...\n"
           "                  fetch each device's event log into DIR, one file per\n"
           "                  device named after the 12 hexadecimal digits of its\n"
           "                  MAC address alone (025256221001.Log); a device whose\n"
           "                  log does not come fails alone\n"
           "  firmware FILE DEVICE...\n"
           "                  load the Intel HEX file into each device, as the\n"
           "                  monitor's Firmware Load does, several devices at a\n"
           "                  time; the file is checked whole before any device is\n"
           "                  touched, and a device that fails does not stop the\n"
           "                  others\n"
           "  firmware --expect-version V [--prove-within SECONDS] FILE DEVICE...\n"
           "                  and then wait for each loaded device to restart and\n"
           "                  answer a scan (by its MAC address and the IP address\n"
           "                  it had) with FirmWareVer V, within SECONDS (default\n"
           "                  120): one that comes back running another version,\n"
           "                  or does not answer in time, fails with what it shows\n"
           "  firmware --wait [--prove-within SECONDS] FILE DEVICE...\n"
           "                  and then wait for each loaded device to restart and\n"
           "                  answer a scan again (as above, running any version)\n"
           "                  within SECONDS, so that the next command finds it;\n"
           "                  one that does not answer in time fails\n"
           "  firmware --canary N FILE DEVICE...\n"
           "                  load (and with --expect-version or --wait prove) the\n"
           "                  first N chosen devices first; the others start only\n"
           "                  when all N succeeded, and otherwise stay not started\n"
           "                  and the run says the rollout stopped after the\n"
           "                  canaries\n"
           "  plan [--first-ip A] [--names PATTERN] [--output FILE]\n"
           "                  write a commissioning plan as CSV: one row per device,\n"
           "                  in the order of their MAC addresses, with the columns\n"
           "                  MacAddr, SerialNum, DevName, IPAddr, SubnetMask,\n"
           "                  Gateway, DHCP, CMDPort, Encryption and Key, each\n"
           "                  holding the device's current value (Key empty);\n"
           "                  --first-ip gives consecutive addresses from A in the\n"
           "                  adapter's network (skipping addresses in use and the\n"
           "                  network's own and broadcast addresses), --names gives\n"
           "                  numbered names (\"Door {n:03}\" makes Door 001, ...;\n"
           "                  a pattern without {n} only for one device)\n"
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
           "                  made from the system's random source).  DHCP is\n"
           "                  Enabled, Enable, on or yes, or Disabled, Disable, off\n"
           "                  or no.  A name is at most 31 printable ASCII\n"
           "                  characters without |, < or >.  The plan may start\n"
           "                  with a byte-order mark and use ';' between its\n"
           "                  cells.  With\n"
           "                  --dry-run it prints what would change and sends\n"
           "                  nothing\n"
           "\n"
           "Options:\n"
           "  --all           every device the scan found\n"
           "  --csv           write a record per device as CSV (see below)\n"
           "  --json          write a record per device as one JSON document\n"
           "  --data-folder   work in the per-user data folder,\n"
           "                  $XDG_DATA_HOME/relvanta-utility (by default\n"
           "                  ~/.local/share/relvanta-utility), as the utility does\n"
           "  --interface NAME\n"
           "                  work on this network adapter only (for example eth1;\n"
           "                  an address label such as eth1:0 means its adapter)\n"
           "  --jobs N        work N devices at a time (default 256)\n"
           "  --force         work doubtful devices too, saying so for each\n"
           "  --output DIR    get-log: the folder the logs go to; it must be your own\n"
           "                  (owned by you, not writable by group or others, not a\n"
           "                  symbolic link), or the run is refused; made with mode\n"
           "                  0700 when missing; plan: the file the plan goes to\n"
           "  --retries N     try a device's work again up to N times when a reply or\n"
           "                  a connection is lost (default 2): status, set-time and\n"
           "                  get-log anew, a firmware load from its start; a ReBoot\n"
           "                  sent is never repeated\n"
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
           "  --              end the options: every word after it is the command,\n"
           "                  the file or a device, never an option, so a device\n"
           "                  list from elsewhere cannot become --all or --force\n"
           "\n"
           "The program keeps its files (OVDsDev.OVDS, OVDsDefault.Key) in the folder\n"
           "it starts in, the same files the utility uses there.  A key change\n"
           "keeps the new key and the old one in OVDsDev.Pending (private to\n"
           "its user) until the device answers under one of them; the next\n"
           "command to the device tries its recorded key, then those, and keeps\n"
           "the one that works in OVDsDev.OVDS.  Keys are never printed.\n"
           "\n"
           "A device is doubtful when another Response gives its IP address or its\n"
           "MAC address (02:52:.., 02-52-.. and 025256.. are one MAC address), when\n"
           "its Response came from an address other than its IPAddr, or when its\n"
           "MacAddr is not six hexadecimal pairs.  A doubtful device is not worked:\n"
           "named on the command line, it refuses the whole run before anything is\n"
           "sent (each reason is printed); chosen by --all, it fails alone with its\n"
           "reason and nothing is sent to it.  --force works it anyway, except that\n"
           "get-log makes no file name from a MAC address without 12 hexadecimal\n"
           "digits: that device fails.\n"
           "\n"
           "Every command but scan works the chosen devices several at a time, each\n"
           "through a monitor of its own; the logs of get-log all come to the one log\n"
           "port and go to their devices by address.\n"
           "\n"
           "On a terminal the progress lines fit its width and height.  Texts from\n"
           "the network (names, replies) are shown with every control character\n"
           "escaped: \\n, \\r, \\t, \\\\ and \\xHH for the others (C0, DEL, C1)\n"
           "and for bytes that are not UTF-8.  --verbose lines start with their\n"
           "device.\n"
           "\n"
           "Records (--json, --csv), in every command including scan: one per\n"
           "device, with the fields DevName, IPAddr, MacAddr (the device's texts,\n"
           "exact), Result (done, failed, stopped, not started; scan: answered,\n"
           "doubtful), Reason (\"\" when none), Tries, File (the log saved, or the\n"
           "HEX file), Bytes and Seconds (numbers).  scan adds every Response\n"
           "field by its name, Adapter and Problems; status adds the nineteen\n"
           "status fields by their labels; firmware --expect-version adds\n"
           "FirmWareVer (the version a proven device came back running), and so\n"
           "do firmware --wait and reboot --wait.\n"
           "--json writes one document:\n"
           "  {\"format\": 1, \"command\": ..., \"devices\": [records],\n"
           "   \"summary\": {\"devices\": N,\n"
           "   \"succeeded\": N, \"failed\": N, \"stopped\": N, \"not_started\": N,\n"
           "   \"doubtful\": N}}\n"
           "texts that are not UTF-8 are carried byte for byte as the characters\n"
           "U+0000 to U+00FF.  --csv writes a header row of the field names and a\n"
           "row per device (RFC 4180 quoting); a field that begins with =, +, -, @,\n"
           "a tab or a carriage return (after any apostrophes) gets a leading ', so\n"
           "that a spreadsheet never runs it; its summary goes to standard error.\n"
           "\n"
           "The program raises its open-file limit to the hard limit and works\n"
           "fewer devices at a time than --jobs asks when they would not fit in it\n"
           "(three open files a device), saying so on standard error.\n"
           "\n"
           "Ctrl-C, TERM and HUP stop a run cleanly: the running devices' work is\n"
           "closed (a running firmware load is cut off, the device keeps its old\n"
           "firmware) and the summary says which devices finished.  A reader that\n"
           "goes away (| head) or a full disk does not stop the devices' work.\n"
           "\n"
           "Exit status:\n"
           "  0    every device succeeded\n"
           "  1    some device failed (the others were still worked)\n"
           "  2    a wrong call or bad input (a DEVICE that names several devices,\n"
           "       a doubtful device named, an --output folder that is not your\n"
           "       own); nothing was sent to any device\n"
           "  3    the scan could not run (its port held by another program, the\n"
           "       adapter missing or down); nothing was sent to any device\n"
           "  4    the output could not be written (closed pipe, full disk) while\n"
           "       the devices' work itself went on to its end\n"
           "  5    no device answered the scan as named: a DEVICE that no device\n"
           "       answered as (off, restarting, on another segment), or --all\n"
           "       where no device answered; nothing was sent to any device\n"
           "  130  stopped by Ctrl-C, TERM or HUP\n";
}

std::string FleetVersionText()
{
    // One line: Program, the product title in parentheses, then the product version.
    return std::string(Program) + " (" + Product::Title + ") " + Product::Version + "\n";
}
