#pragma once
// The key a command to the selected device is encrypted under, and its reply
// decrypted with: the key in the device's record when the record holds one,
// otherwise the deployment's default device key, read from its file at each
// use.  The choice leaves the device's record as it is; only the key prompt
// and the key switch-over of a configuration write keys into it.

#include <cstdint>
#include <string>

#include "core/DeviceRecord.h"

class Reporter;

// 0 with the key text in key, or 0xFFFF after the default key's report (a
// status line and an error box) when the record holds no key and the
// deployment supplies no usable one; key is then left alone.
std::uint16_t CommandKeyText(const DeviceRecord& device, Reporter& reporter, std::string& key);
