/*
 * Turns the arguments into one StartRequest and supplies the texts for --help and --version.
 * Arguments are read from left to right. The first help, version or bad argument ends the reading
 * and decides the result; otherwise the flags gathered along the way are returned with the Run
 * action.
 */
#include "app/CommandLine.h"

#include "core/ProductInfo.h"

namespace {

// A request with only its action set; the other fields keep their defaults.
StartRequest Only(StartRequest::Action action)
{
    StartRequest request;
    request.action = action;
    return request;
}

// Adds the hint that points to --help, so every refusal ends the same way.
StartRequest Refusal(const std::string& what)
{
    StartRequest request = Only(StartRequest::Action::Refuse);
    request.message = what + "\nTry 'relvanta-utility --help' for more information.";
    return request;
}

}  // namespace

// Order matters: "--help --bogus" gives help, while "--bogus --help" is refused. A repeated
// --interface keeps its last name.
StartRequest ParseCommandLine(const std::vector<std::string>& arguments)
{
    StartRequest request;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--help" || argument == "-h")
            return Only(StartRequest::Action::Help);
        if (argument == "--version")
            return Only(StartRequest::Action::Version);
        if (argument == "--data-folder") {
            request.dataFolder = true;
            continue;
        }
        // --interface NAME or --interface=NAME: the one adapter to work on.
        const std::string joined = "--interface=";
        // rfind with position 0 tests for the prefix only, so "--interfaces" falls through to the
        // unknown-option case.
        if (argument == "--interface" || argument.rfind(joined, 0) == 0) {
            // The next argument is taken whatever it looks like, so "--interface --help" names an
            // adapter "--help"; with nothing after it, the name is "" and the request is refused.
            if (argument == "--interface")
                request.adapter = at + 1 < arguments.size() ? arguments[++at] : "";
            else
                request.adapter = argument.substr(joined.size());
            // "--interface=" with nothing after the sign is refused in the same way.
            if (request.adapter.empty())
                return Refusal("option '--interface' needs an adapter name");
            continue;
        }
        // A lone "-" counts as an unknown option, and an empty argument as an unexpected one.
        const std::string what = !argument.empty() && argument[0] == '-' ? "unknown option" : "unexpected argument";
        return Refusal(what + " '" + argument + "'");
    }
    return request;
}

std::string UsageText()
{
    return std::string("Usage: relvanta-utility [--data-folder] [--interface NAME]\n") + Product::Title +
           ": finds door-lock controllers on the local network and configures,\n"
           "monitors, updates and bench-tests them.\n"
           "\n"
           "The program keeps its files (OVDs.Log, OVDsDev.OVDS, OVDsDefault.Key, event\n"
           "logs and firmware images) in the folder it starts in.\n"
           "\n"
           "Options:\n"
           "  --data-folder   start in the per-user data folder,\n"
           "                  $XDG_DATA_HOME/relvanta-utility (by default\n"
           "                  ~/.local/share/relvanta-utility), made on first use\n"
           "  --interface NAME\n"
           "                  work on this network adapter only (for example\n"
           "                  eth1; an address label such as eth1:0 means its\n"
           "                  adapter): the scan's Request goes out on it alone and\n"
           "                  only devices answering on it are listed; without\n"
           "                  it, every adapter that is up and can broadcast is\n"
           "                  used, and each device's Change and ReBoot go out\n"
           "                  on the adapter it answered on\n"
           "  -h, --help      print this text and exit\n"
           "  --version       print the version and exit\n";
}

// One line: the command name, the title in parentheses, then the version.
std::string VersionText()
{
    return std::string("relvanta-utility (") + Product::Title + ") " + Product::Version + "\n";
}
