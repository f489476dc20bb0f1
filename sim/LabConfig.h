#pragma once
// What the simulator is told to play: the devices, from a configuration
// file, the built-in default lab or generated in numbers, adjusted by
// command-line options, and the simulator's own options.

#include "DeviceSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    std::string controlPath;     // UNIX socket of the control interface, or none
    bool readStdin = true;
    bool quiet = false;
    bool shareAddresses = false; // several devices may have one address
    std::string firmwareDir = ".";
    std::uint32_t seed = 0;      // 0: random
    bool printConfig = false;
};

struct LabConfig {
    SimOptions options;
    std::vector<DeviceSettings> devices;

    // Nothing, with the reason (or the help text, with help set) in message,
    // when the simulator should not start.
    static std::optional<LabConfig> fromArguments(const std::vector<std::string> &arguments, std::string &message,
                                                  bool &help);

    std::string configText() const; // the devices as a configuration file
};

// Device i of the lab (from 1): the i-th address of $LAB_DEV_ADDRS, or the
// lab's own numbering 198.18.<1+(i-1)/250>.<1+(i-1)%250> when it is not set.
std::string labAddress(int index);

// The address after this one in the lab's numbering (x.y.z.250 is followed
// by x.y.z+1.1).
std::string nextLabAddress(const std::string &address);

// Devices from configuration text.  Keys before the first [device] line are
// defaults for every device; "address = lab:N" names the lab's N-th address.
std::optional<std::vector<DeviceSettings>> readConfigText(const std::string &text, std::string &error);

// The built-in lab of three devices on the lab's first three addresses.
const char *defaultLabText();

std::string usageText();

} // namespace sim
