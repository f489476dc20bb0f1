/*
 * Turns the window program's arguments into a WindowRequest with QCommandLineParser and supplies
 * the help and version texts. A fault the parser finds comes first, then help, then version, then
 * stray arguments and an empty adapter name. A refusal carries the fault and a pointer to --help.
 */
#include "fleetwindow/WindowCommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include "core/ProductInfo.h"

WindowRequest ParseWindowCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // With single-dash words read as long options, "-help" or "-interface eth0" work like their
    // double-dash forms.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption dataFolder("data-folder");
    const QCommandLineOption adapter("interface", "", "NAME");
    parser.addOptions({help, version, dataFolder, adapter});
    // The parser takes the first word as the program's name, so one is put before the arguments,
    // which are read in the local 8-bit encoding.
    QStringList words{"relvanta-fleet-window"};
    for (const std::string& argument : arguments)
        words << QString::fromLocal8Bit(argument.c_str());

    WindowRequest request;
    // Each refusal returns the same request with the Refuse action and the message plus the help
    // hint; fields set before it stay as they were.
    const auto refuse = [&](const std::string& what) {
        request.action = WindowRequest::Action::Refuse;
        request.message = what + "\nTry 'relvanta-fleet-window --help' for more information.";
        return request;
    };
    if (!parser.parse(words))
        return refuse(parser.errorText().toStdString());
    if (parser.isSet(help)) {
        request.action = WindowRequest::Action::Help;
        return request;
    }
    if (parser.isSet(version)) {
        request.action = WindowRequest::Action::Version;
        return request;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse("unexpected argument '" +
                      parser.positionalArguments().first().toStdString() + "'");
    request.dataFolder = parser.isSet(dataFolder);
    if (parser.isSet(adapter)) {
        request.adapter = parser.value(adapter).toStdString();
        // An empty value, as in "--interface=", is refused rather than taken as every adapter,
        // which "" would mean.
        if (request.adapter.empty())
            return refuse("option '--interface' needs an adapter name");
    }
    return request;
}

std::string WindowUsageText()
{
    return std::string("Usage: relvanta-fleet-window [--data-folder] [--interface NAME]\n") +
           "Relvanta Fleet: the door-lock controllers on the local network as a table;\n"
           "tick several and ask their status, set their clocks, save their logs, load\n"
           "their firmware or restart them at once, and export the list as CSV or JSON.\n"
           "\n"
           "The program works with the files of the folder it starts in (OVDsDev.OVDS,\n"
           "OVDsDefault.Key), as relvanta-utility and relvanta-fleet do.\n"
           "\n"
           "Options:\n"
           "  --data-folder   start in the per-user data folder,\n"
           "                  $XDG_DATA_HOME/relvanta-utility (by default\n"
           "                  ~/.local/share/relvanta-utility), made on first use\n"
           "  --interface NAME\n"
           "                  scan and work on this network adapter only\n"
           "  -h, --help      print this text and exit\n"
           "  --version       print the version and exit\n";
}

std::string WindowVersionText()
{
    return std::string("relvanta-fleet-window (") + Product::Title + ") " + Product::Version + "\n";
}
