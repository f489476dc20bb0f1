// Renders the network configuration dialog and the key prompt to PNG files
// for the documentation (docs/config-dialog.png and docs/key-prompt.png):
//   QT_QPA_PLATFORM=offscreen config-screenshots OUTPUT-FOLDER
// The dialogs are filled as they are for a selected device; nothing is sent.

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/MainState.h"
#include "core/MessageMode.h"
#include "config/ConfigDlg.h"
#include "config/SelectedDeviceKeyDlg.h"
#include "platform/Snapshot.h"
#include "platform/UiThread.h"
#include "support/RecordingReporter.h"

namespace {

// Fills every field the dialog shows, so the images show a filled-in form rather than empty boxes.
DeviceRecord SampleDevice()
{
    DeviceRecord device;
    device.ProductName = "VODevUdadud";
    device.ProductType = "DoorLock";
    device.DevName = "Server Room";
    device.SerialNum = "RV2201002";
    device.MacAddr = "02:52:56:22:10:02";
    device.IPAddr = "198.18.1.2";
    device.CMDPort = "59999";
    device.DHCP = "Disable";
    device.SubnetMask = "255.255.0.0";
    device.Gateway = "198.18.0.254";
    device.Encryption = "256";
    device.Key = "3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083";
    return device;
}

// Returns false if the window cannot be created. Otherwise it shows the window, runs events for
// 200 ms so the window paints, saves the image and destroys the window, whether or not the save
// worked.
bool Render(Dialog& dialog, const std::string& path)
{
    if (!dialog.Create())
        return false;
    dialog.Show();
    ProcessEventsFor(200);
    const bool saved = SaveWindowImage(dialog, path);
    dialog.DestroyWindow();
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means a usage error, 1 a failed image and 0 that both images were written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // Made absolute so the final message names the full folder.
    const std::string out = std::filesystem::absolute(argv[1]).string();
    QApplication application(argc, argv);

    RecordingReporter reporter;
    MainState state;
    state.SelectedDevice = SampleDevice();
    // The mode callback always returns Verbose.
    CConfigDlg config(reporter, state, [] { return int(Verbose); });
    bool ok = Render(config, out + "/config-dialog.png");

    CSelectedDeviceKey prompt;
    prompt.Key = state.SelectedDevice.Key;
    // The prompt's Render call comes first in the expression, so it still runs when the dialog
    // image failed.
    ok = Render(prompt, out + "/key-prompt.png") && ok;

    std::printf("screenshots %s in %s\n", ok ? "written" : "FAILED", out.c_str());
    return ok ? 0 : 1;
}
