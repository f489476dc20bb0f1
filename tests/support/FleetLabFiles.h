#pragma once
// What the fleet's lab tests look up again and again: the name a device's
// log file gets from its MAC address, and the verdict the simulator gives a
// firmware load once the load has ended.

#include <algorithm>
#include <cctype>
#include <string>

#include "support/SimProbe.h"

namespace fleetlab {

// The 12 hexadecimal digits of a MAC address, upper case, without colons.
inline std::string MacDigits(std::string mac)
{
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    for (char& c : mac)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

// The file a device's log is saved in, in the output folder.
inline std::string LogFileName(const std::string& mac)
{
    return MacDigits(mac) + ".Log";
}

// The simulated device's verdict on its latest firmware load ("loaded",
// "none", ...), once it no longer listens for the rest of an image, or
// "listening" when waitMs passed first.
inline std::string FirmwareVerdict(probe::SimProcess& sim, const std::string& dev,
                                   int waitMs = 5000)
{
    std::string verdict;
    probe::waitUntil(
        [&] {
            verdict = sim.state(dev)["firmware"];
            return verdict != "listening";
        },
        waitMs);
    return verdict;
}

}  // namespace fleetlab
