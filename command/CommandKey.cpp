// Choosing the key of an encrypted command.

#include "command/CommandKey.h"

#include "core/DefaultDeviceKey.h"

std::uint16_t CommandKeyText(const DeviceRecord& device, Reporter& reporter, std::string& key)
{
    if (!device.Key.empty()) {
        key = device.Key;
        return 0;
    }
    return DefaultDeviceKey(reporter, nullptr, key);
}
