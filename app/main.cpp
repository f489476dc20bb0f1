// The Relvanta Utility: finds door-lock controllers on the local network and
// configures, monitors, updates and bench-tests them.

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/DataFolder.h"
#include "app/OVDsUtilApp.h"
#include "core/Reporter.h"
#include "platform/gui/Operator.h"

int main(int argc, char** argv)
{
    // The command line is read before anything needs a display, so that
    // --help, --version and a refusal work anywhere.
    const StartRequest request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.action) {
    case StartRequest::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case StartRequest::Action::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case StartRequest::Action::Refuse:
        std::fprintf(stderr, "relvanta-utility: %s\n", request.message.c_str());
        return 2;
    case StartRequest::Action::Run:
        break;
    }
    std::string folderError;
    const bool inFolder = !request.dataFolder || EnterDataFolder(folderError);

    // The main timer wakes the program a hundred times a second.  Qt's own
    // event dispatcher is lighter for that than GLib's, and plain X image
    // transfers spare a round trip at every step of the activity indicator;
    // together they halve what the idle program costs.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));

    QApplication application(argc, argv);
    if (!inFolder) {
        // Started from the menu there is no terminal to read standard error.
        std::fprintf(stderr, "relvanta-utility: %s\n", folderError.c_str());
        TheOperator().MessageBox(nullptr, folderError, "Relvanta Utility", Mb::Ok | Mb::IconError);
        return 1;
    }
    OVDsUtilApp app(request.adapter);
    return app.InitInstance();
}
