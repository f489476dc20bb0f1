// The Relvanta Utility: finds door-lock controllers on the local network and
// configures, monitors, updates and bench-tests them.

#include <QApplication>
#include <QByteArray>

#include "app/OVDsUtilApp.h"

int main(int argc, char** argv)
{
    // The main timer wakes the program a hundred times a second.  Qt's own
    // event dispatcher is lighter for that than GLib's, and plain X image
    // transfers spare a round trip at every step of the activity indicator;
    // together they halve what the idle program costs.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));

    QApplication application(argc, argv);
    OVDsUtilApp app;
    return app.InitInstance();
}
