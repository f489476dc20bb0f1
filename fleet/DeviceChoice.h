#pragma once
// The devices a fleet command works on, chosen from the scan's table by
// name, IP address or MAC address (in any case, with or without ':' or '-'
// between the bytes), several at once, or every device.

#include <cstddef>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"

struct DeviceChoiceResult {
    // Positions in the table, in the order asked for, each once.
    std::vector<std::size_t> chosen;
    // The words that named no device, and those that named more than one.
    std::vector<std::string> unknown;
    std::vector<std::string> ambiguous;

    bool Ok() const { return unknown.empty() && ambiguous.empty(); }
};

DeviceChoiceResult ChooseDevices(const std::vector<DeviceRecord>& devices,
                                 const std::vector<std::string>& words, bool all);

// A MAC address reduced to its hexadecimal digits in lower case.
std::string MacDigits(const std::string& text);
