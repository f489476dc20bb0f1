// The device buttons' common start: a selected device, or a new scan.

#include "core/SelectedDevice.h"

#include "core/MainWindowActions.h"
#include "core/Reporter.h"

bool SelectDeviceOrRescan(MainWindowActions& window, Reporter& reporter, const char* tag)
{
    if (window.CurSelDev() == 0)
        return true;
    window.ResetDeviceList();
    reporter.SetStatusText(tag, "NO Device Selected!");
    reporter.AskOperator(tag, "NO Device Selected!", "SELECT A DEVICE!", Mb::IconInformation);
    window.OnButtonScan();
    return false;
}
