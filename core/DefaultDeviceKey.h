#pragma once
// The DefaultDeviceKey setting: the key that stands in for an empty key, in
// the configuration dialog when encryption is on and the key box is empty,
// at the key prompt before the monitor, and on the command channel of an
// encrypting device whose record holds no key.  The deployment supplies it in
// the default key file (DefaultKeyFile); the program never holds one of its
// own.  Each call reads the file afresh.  When there is no usable key the
// operator is told why, and the caller sends nothing.  The key itself is
// never reported.

#include <cstdint>
#include <string>

class Dialog;
class Reporter;

// 0 with the 64 lower-case digits in key, or 0xFFFF after a status line and
// an error box (owned by `owner`, or by the main window when owner is
// null); key is then left alone.
std::uint16_t DefaultDeviceKey(Reporter& reporter, Dialog* owner, std::string& key);
