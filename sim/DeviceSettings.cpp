// Setting a device's values by key, with the checks each value needs.

#include "DeviceSettings.h"

#include "HexDigit.h"
#include "SettingValues.h"

namespace sim {

namespace {

// Builds the single error text shared by every key that setText checks.
std::string needsText(std::string_view key, std::size_t maxLength)
{
    return std::string(key) + " must be printable text of at most " + std::to_string(maxLength)
        + " characters without |, < or >";
}

// The field is changed only when the value passes; mayBeEmpty is false only for serial.
std::string setText(std::string &field, std::string_view key, std::string_view value, std::size_t maxLength,
                    bool mayBeEmpty = true)
{
    if (!isPlainText(value, maxLength) || (!mayBeEmpty && value.empty()))
        return needsText(key, maxLength);
    field = value;
    return {};
}

// A name given as bytes: \xHH is that byte, \\ a backslash, anything else
// itself.  Only the separator of the command channel's fields is refused,
// so that a device can answer with names a person would never type.
std::string setRawName(std::string &field, std::string_view value)
{
    // Decodes into a separate string, so the field stays unchanged when any escape is invalid.
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            bytes += value[i];
        } else if (i + 1 < value.size() && value[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < value.size() && value[i + 1] == 'x' && hexValue(value[i + 2]) >= 0
                   && hexValue(value[i + 3]) >= 0) {
            bytes += static_cast<char>(hexValue(value[i + 2]) * 16 + hexValue(value[i + 3]));
            i += 3;
        } else {
            return "raw-name knows the escapes \\xHH and \\\\ only";
        }
    }
    // The check runs on the decoded bytes, so \x7C and \x00 are refused as well, and the 31-byte
    // limit counts decoded bytes, not typed characters.
    if (bytes.size() > 31 || bytes.find('|') != std::string::npos || bytes.find('\0') != std::string::npos)
        return "raw-name needs at most 31 bytes, without '|' or a zero byte";
    field = bytes;
    return {};
}

std::string setMilliseconds(int &field, std::string_view key, std::string_view value)
{
    // Accepts 0 to 600000; on failure the field keeps its value.
    const auto ms = parseNumber(value, 0, 600000);
    if (!ms)
        return std::string(key) + " must be milliseconds from 0 to 600000";
    field = static_cast<int>(*ms);
    return {};
}

} // namespace

// The names come from a default-constructed object's entries(), so they follow the same order;
// "fault" is appended because set() accepts it while entries() does not report it.
std::vector<std::string> DeviceSettings::keys()
{
    std::vector<std::string> names;
    for (const auto &entry : DeviceSettings().entries())
        names.push_back(entry.first);
    names.push_back("fault");
    return names;
}

// Each key is compared in turn, and any unmatched key ends at the "unknown setting" error; an
// empty return means the value was stored.
std::string DeviceSettings::set(std::string_view key, std::string_view value)
{
    if (key == "address") {
        if (!isIPv4(value))
            return "address must be an IPv4 address";
        address = value;
        return {};
    }
    if (key == "name")
        return setText(name, key, value, 31);
    // raw-name writes the same field as name, so entries() reports it under "name".
    if (key == "raw-name")
        return setRawName(name, value);
    if (key == "serial")
        return setText(serial, key, value, 9, false);
    if (key == "mac") {
        // The normalized form is stored, not the text as typed.
        const auto normal = normalizeMac(value);
        if (!normal)
            return "mac must be six hexadecimal pairs, for example 02:52:56:00:00:01";
        mac = *normal;
        return {};
    }
    if (key == "firmware")
        return setText(firmware, key, value, 31);
    if (key == "loaded-firmware")
        return setText(loadedFirmware, key, value, 31);
    if (key == "vendor")
        return setText(vendor, key, value, 63);
    if (key == "product-name")
        return setText(productName, key, value, 31);
    if (key == "product-type")
        return setText(productType, key, value, 31);
    if (key == "dhcp")
        return parseOnOff(value, dhcp) ? std::string() : "dhcp must be on or off";
    if (key == "subnet-mask" || key == "gateway") {
        if (!isIPv4(value))
            return std::string(key) + " must be an IPv4 address";
        (key == "gateway" ? gateway : subnetMask) = value;
        return {};
    }
    if (key == "cmdport") {
        const auto port = parsePort(value);
        if (!port)
            return "cmdport must be a port number from 1 to 65535";
        commandPort = *port;
        return {};
    }
    if (key == "report-cmdport")
        return parseOnOff(value, reportCommandPort) ? std::string() : "report-cmdport must be yes or no";
    if (key == "encryption") {
        // Only the two words entries() produces are accepted, so a listed value can be set back
        // unchanged.
        if (value == "off")
            encryption = false;
        else if (value == "256")
            encryption = true;
        else
            return "encryption must be off or 256";
        return {};
    }
    if (key == "key") {
        // Stored only when parseKey succeeds; otherwise the old key stays.
        const auto parsed = parseKey(value);
        if (!parsed)
            return "key must be 64 hexadecimal digits";
        this->key = *parsed;
        return {};
    }
    if (key == "report-encryption")
        return setText(reportEncryption, key, value, 31);
    if (key == "report-mac")
        return setText(reportMac, key, value, 31);
    if (key == "report-address")
        return setText(reportAddress, key, value, 31);
    if (key == "energize-time") {
        const auto seconds = parseNumber(value, 0, 255);
        if (!seconds)
            return "energize-time must be seconds from 0 to 255";
        energizeSeconds = static_cast<int>(*seconds);
        return {};
    }
    if (key == "jumpers")
        return setText(jumpers, key, value, 15);
    if (key == "restart-delay")
        return setMilliseconds(restartDelayMs, key, value);
    if (key == "grace")
        return setMilliseconds(graceMs, key, value);
    if (key == "fault") {
        // The value is split at its first blank or "=": "a=b" gives the fault name "a" and the
        // argument "b"; with no separator the argument is empty; faults.apply's answer is returned
        // as it is.
        const std::size_t blank = value.find_first_of(" =");
        const std::string_view faultName = value.substr(0, blank);
        const std::string_view argument = blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
        return faults.apply(faultName, argument);
    }
    return "unknown setting " + std::string(key);
}

// Booleans are shown as words and numbers as decimal text, taken from the values in force in this
// object.
std::vector<std::pair<std::string, std::string>> DeviceSettings::entries() const
{
    return {
        {"address", address},
        {"name", name},
        {"serial", serial},
        {"mac", mac},
        {"firmware", firmware},
        {"vendor", vendor},
        {"product-name", productName},
        {"product-type", productType},
        {"dhcp", dhcp ? "on" : "off"},
        {"subnet-mask", subnetMask},
        {"gateway", gateway},
        {"cmdport", std::to_string(commandPort)},
        {"report-cmdport", reportCommandPort ? "yes" : "no"},
        {"encryption", encryption ? "256" : "off"},
        {"key", keyToHex(key)},
        {"report-encryption", reportEncryption},
        {"report-mac", reportMac},
        {"report-address", reportAddress},
        {"energize-time", std::to_string(energizeSeconds)},
        {"jumpers", jumpers},
        {"restart-delay", std::to_string(restartDelayMs)},
        {"grace", std::to_string(graceMs)},
    };
}

} // namespace sim
