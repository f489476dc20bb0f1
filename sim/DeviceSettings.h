#pragma once
// The configuration of one simulated door-lock controller: its identity,
// network settings, how it describes itself in discovery, its key, its
// timing and the faults it starts with.

#include "Cipher.h"
#include "Faults.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct DeviceSettings {
    std::string address;
    std::string name = "DoorLock";
    std::string serial = "RV0000000";
    std::string mac = "02:52:56:00:00:00";
    std::string firmware = "2.07.3";
    // The version reported after a restart from a firmware load; empty keeps
    // the version as it was.
    std::string loadedFirmware;
    std::string vendor = "Ostravell";
    std::string productName = "VODevUdadud";
    std::string productType = "DoorLock";
    bool dhcp = false;
    std::string subnetMask = "255.255.0.0";
    std::string gateway = "198.18.0.254";
    std::uint16_t commandPort = 59999;
    bool reportCommandPort = true;
    bool encryption = false;
    Key256 key{};
    std::string reportEncryption = "auto"; // auto, omit, or a text sent as it is
    std::string reportMac = "auto";        // auto (mac), or a text sent as MacAddr
    std::string reportAddress = "auto";    // auto (address), or a text sent as IPAddr
    int energizeSeconds = 5;
    std::string jumpers = "0000";
    int restartDelayMs = 3000;
    int graceMs = 1000;
    Faults faults;

    // Sets one value by its key (the names used in configuration files);
    // returns an error text, or an empty one on success.
    std::string set(std::string_view key, std::string_view value);

    // Every key with its value, in the order a configuration file lists them.
    std::vector<std::pair<std::string, std::string>> entries() const;

    static std::vector<std::string> keys();
};

} // namespace sim
