#pragma once
// The key prompt before the monitor opens: for a device that encrypts its
// commands, the operator confirms or enters its key, which then becomes the
// selected device's key and is kept in the device's record of the device
// record file.  The prompt shows the key the record holds (an empty box when
// it holds none); OK with an empty box takes the deployment's default key.
// It neither converts nor checks what the operator types.

#include <cstdint>
#include <optional>
#include <string>

#include "core/DeviceRecord.h"

class DeviceFile;
class Reporter;
struct MainState;

// The key dialog as the prompt sees it: shows a key, lets the person edit it.
class KeyEntry {
public:
    virtual ~KeyEntry() = default;
    // The key the person accepted with OK, starting from `shown`; nothing
    // when the person cancelled.
    virtual std::optional<std::string> EnterKey(const std::string& shown) = 0;
};

class KeyPrompt {
public:
    KeyPrompt(Reporter& reporter, MainState& state, DeviceFile& deviceFile,
              KeyEntry& dialog);

    // For the device just selected: 0 when the monitor may open (the device
    // does not encrypt, or the operator gave a key), 0xFFFF when it may not
    // (the operator cancelled, or a default key was needed and there is
    // none; nothing is stored then).
    std::uint16_t AskKey(const DeviceRecord& device);

private:
    Reporter& reporter_;
    MainState& state_;
    DeviceFile& deviceFile_;
    KeyEntry& dialog_;
};
