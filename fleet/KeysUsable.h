#pragma once
// Whether the devices about to be worked each have a key to be worked
// under: the default device key file must be sound where it exists, and
// when it is missing every encrypting device's record must hold a key.

#include <string>
#include <vector>

#include "core/DeviceRecord.h"

class DeviceFile;

// Why the devices cannot all be worked ("" when they can), for a person.
std::string KeysUnusable(DeviceFile& deviceFile, const std::vector<DeviceRecord>& devices);
