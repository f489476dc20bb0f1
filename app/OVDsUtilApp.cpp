/*
 * Starts socket support, then runs the main window modally with the chosen adapter limit; a start
 * failure is reported and the exit code is 1, otherwise 0.
 */
#include "app/OVDsUtilApp.h"

#include "app/OVDsUtilDlg.h"
#include "platform/gui/Operator.h"
#include "platform/System.h"

int OVDsUtilApp::InitInstance()
{
    if (!SocketsStartup()) {
        TheOperator().MessageBox(nullptr, "<InitInstance()> Failed to init AfxSockets", "",
                                 Mb::Ok | Mb::IconError);
        return 1;
    }
    OVDsUtilDlg dialog(HostServices::Platform(), onlyAdapter_);
    dialog.DoModal();
    return 0;
}
