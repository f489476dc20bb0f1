// The Relvanta Utility: finds door-lock controllers on the local network and
// configures, monitors, updates and bench-tests them.

#include <QApplication>

#include "app/OVDsUtilApp.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    OVDsUtilApp app;
    return app.InitInstance();
}
