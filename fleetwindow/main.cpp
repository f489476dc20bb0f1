// relvanta-fleet-window: the fleet's work on many door-lock controllers at
// once, in a window, through the same machines as relvanta-fleet.

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "fleetwindow/FleetWindow.h"
#include "fleetwindow/WindowCommandLine.h"
#include "platform/DataFolder.h"
#include "platform/NetworkAdapters.h"

int main(int argc, char** argv)
{
    // The program name is skipped, and the command line is parsed before any QApplication exists,
    // so help, version and refusal print and exit without opening a window.
    const WindowRequest request =
        ParseWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.action) {
    case WindowRequest::Action::Help:
        std::fputs(WindowUsageText().c_str(), stdout);
        return 0;
    case WindowRequest::Action::Version:
        std::fputs(WindowVersionText().c_str(), stdout);
        return 0;
    case WindowRequest::Action::Refuse:
        std::fprintf(stderr, "relvanta-fleet-window: %s\n", request.message.c_str());
        // A refused command line exits with status 2, while help and version exit with 0.
        return 2;
    case WindowRequest::Action::Run:
        break;
    }
    std::string folderError;
    // The data folder is entered only when the command line asks for it, and a failure there exits
    // with the same status 2 before Qt starts.
    if (request.dataFolder && !EnterDataFolder(folderError)) {
        std::fprintf(stderr, "relvanta-fleet-window: %s\n", folderError.c_str());
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("relvanta-fleet-window");
    QApplication::setApplicationDisplayName("Relvanta Fleet");
    QApplication::setDesktopFileName("relvanta-fleet-window");
    QApplication::setWindowIcon(QIcon::fromTheme("relvanta-fleet-window"));
    FleetWindow::Settings settings;
    // The adapter setting is built from SystemAdapterAddresses and the adapter named on the
    // command line, then moved into the window's settings.
    settings.adapters = AdapterChoice(SystemAdapterAddresses, request.adapter);
    FleetWindow window(std::move(settings));
    window.show();
    // The devices are looked for as the window opens.
    QTimer::singleShot(0, &window, &FleetWindow::Scan);
    return application.exec();
}
