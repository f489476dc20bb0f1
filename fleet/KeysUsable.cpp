/*
 * Returns at once when the default key file reads soundly, and reports any fault other than the
 * file's absence as it stands. Only when the file is missing are the records of the encrypting
 * devices looked up; the first device with no key, or an empty one, is named.
 */
#include "fleet/KeysUsable.h"

#include <optional>

#include "core/DefaultKeyFile.h"
#include "discovery/DeviceFile.h"
#include "fleet/TerminalText.h"

std::string KeysUnusable(DeviceFile& deviceFile, const std::vector<DeviceRecord>& devices)
{
    std::string key;
    const DefaultKeyFile::Fault fault = DefaultKeyFile::Read(key);
    if (fault == DefaultKeyFile::Fault::None)
        return "";
    if (fault != DefaultKeyFile::Fault::Missing) {
        // Indexed by the fault's numeric value, so these texts must stay in the same order as the
        // enum.
        static const char* const why[] = {"", "missing", "unreadable", "not a regular file",
                                          "open to group or others (mode 0600 wanted)",
                                          "not 64 hexadecimal digits"};
        return std::string("default device key file ") + DefaultKeyFile::FileName + " is " +
               why[static_cast<int>(fault)];
    }
    std::vector<DeviceRecord> encrypting;
    for (const DeviceRecord& device : devices)
        if (device.Encryption != "off")
            encrypting.push_back(device);
    const std::vector<std::optional<std::string>> keys = deviceFile.DeviceFileLookupAll(encrypting);
    for (std::size_t i = 0; i < encrypting.size(); ++i) {
        if (!keys[i] || keys[i]->empty())
            return "device " + DeviceLabel(encrypting[i]) +
                   " encrypts, its record holds no key and the default device key file " +
                   DefaultKeyFile::FileName + " is missing";
    }
    return "";
}
