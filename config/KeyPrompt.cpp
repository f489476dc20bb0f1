// The key prompt before the monitor.

#include "config/KeyPrompt.h"

#include <string>

#include "core/MainState.h"
#include "core/DefaultDeviceKey.h"
#include "discovery/DeviceFile.h"

KeyPrompt::KeyPrompt(Reporter& reporter, MainState& state, DeviceFile& deviceFile,
                     KeyEntry& dialog)
    : reporter_(reporter), state_(state), deviceFile_(deviceFile), dialog_(dialog)
{
}

std::uint16_t KeyPrompt::AskKey(const DeviceRecord& device)
{
    if (device.Encryption == "off")
        return 0;

    // A record without a key shows an empty box: the operator may type the
    // device's key, and only an empty box at OK calls for the default key.
    const std::optional<std::string> entered = dialog_.EnterKey(device.Key);
    if (!entered)
        return 0xFFFF;

    std::string key = *entered;
    if (key.empty() && DefaultDeviceKey(reporter_, nullptr, key) != 0)
        return 0xFFFF;

    state_.SelectedDevice.Key = key;
    // The record buffer still holds this device's record from its lookup;
    // a failed write is reported there and does not keep the monitor shut.
    deviceFile_.Record().SetKey(key);
    if (deviceFile_.DeviceFileWriteCurrent() == 0)
        deviceFile_.DeviceFileSync();
    return 0;
}
