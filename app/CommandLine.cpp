#include "app/CommandLine.h"

#include "app/ProductInfo.h"

StartRequest ParseCommandLine(const std::vector<std::string>& arguments)
{
    StartRequest request;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return StartRequest{StartRequest::Action::Help, false, ""};
        if (argument == "--version")
            return StartRequest{StartRequest::Action::Version, false, ""};
        if (argument == "--data-folder") {
            request.dataFolder = true;
            continue;
        }
        const std::string what = !argument.empty() && argument[0] == '-' ? "unknown option" : "unexpected argument";
        return StartRequest{StartRequest::Action::Refuse, false,
                            what + " '" + argument + "'\nTry 'relvanta-utility --help' for more information."};
    }
    return request;
}

std::string UsageText()
{
    return std::string("Usage: relvanta-utility [--data-folder]\n") + Product::Title +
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
           "  -h, --help      print this text and exit\n"
           "  --version       print the version and exit\n";
}

std::string VersionText()
{
    return std::string("relvanta-utility (") + Product::Title + ") " + Product::Version + "\n";
}
