#pragma once
// The devices a fleet command works on, chosen from the scan's table by
// name, IP address or MAC address (in any case, with or without ':' or '-'
// between the bytes), several at once, or every device; and what becomes of
// the doubtful devices among them.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"

struct DeviceChoiceResult {
    // Positions in the table, in the order asked for, each once.
    std::vector<std::size_t> chosen;
    // Those of them a word named (the others came by --all alone).
    std::vector<std::size_t> named;
    // The words that named no device, and those that named more than one.
    std::vector<std::string> unknown;
    std::vector<std::string> ambiguous;

    bool Ok() const { return unknown.empty() && ambiguous.empty(); }
};

DeviceChoiceResult ChooseDevices(const std::vector<DeviceRecord>& devices,
                                 const std::vector<std::string>& words, bool all);

// The doubtful devices among those chosen.  Without force: a doubtful
// device a word named refuses the whole run; one that came by --all alone
// fails by itself while the others are worked.  With force every doubtful
// device is worked, and listed so that the person is told.
struct DoubtfulChoice {
    std::vector<std::size_t> refused;
    std::vector<std::size_t> failing;
    std::vector<std::size_t> forced;
};

// doubtful tells, for each position of the table, whether that device is
// doubtful (positions past its end are not).
DoubtfulChoice SortOutDoubtful(const DeviceChoiceResult& choice,
                               const std::vector<bool>& doubtful, bool force);

// What the person is told of the doubtful devices, one line each: every
// refused one (the run then sends nothing, and the forced are not told),
// else every forced one.  label and why give a device's label and its
// doubts, by its position in the table.
std::vector<std::string> DoubtfulLines(const DoubtfulChoice& sorted,
                                       const std::function<std::string(std::size_t)>& label,
                                       const std::function<std::string(std::size_t)>& why);

// A MAC address reduced to its hexadecimal digits in lower case.
std::string MacDigits(const std::string& text);
