/*
 * Decides which encryption fields a Change carries: SameKey compares hexadecimal keys without
 * regard to case, and ChangeCarried clears the mode and key when the device keeps both, and clears
 * only the key when the plan does not encrypt.
 */
#include "fleet/ChangeCarried.h"

#include <algorithm>
#include <cctype>

namespace {

// Keys are hexadecimal digits; a capital and a small one are the same.
bool SameKey(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

ConfigValues ChangeCarried(const DeviceRecord& device, const ConfigValues& values)
{
    ConfigValues carried = values;
    const bool encrypts = values.Encryption == "256";
    // Example: the device has "256" with key "AB12" and the plan has "256" with "ab12", so both
    // fields are cleared. If the plan has "256" with "cd34", both are carried. If the plan has
    // "0", only the key is cleared.
    const bool keeps = values.Encryption == device.Encryption &&
                       (!encrypts || SameKey(values.Key, device.Key));
    if (keeps) {
        carried.Encryption.clear();
        carried.Key.clear();
    } else if (!encrypts) {
        carried.Key.clear();
    }
    return carried;
}
