// The key check.

#include "config/DeviceKeyValidate.h"

#include <array>

#include "core/Reporter.h"
#include "core/TextRoutines.h"
#include "command/HexDigits.h"

namespace {

constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t Failure = 0xFFFF;
constexpr std::size_t KeyBytes = 32;
constexpr std::size_t KeyDigits = 2 * KeyBytes;

constexpr const char* Tag = "<DeviceKeyValidate()> ";

// The message goes to both the status line and an error box, and the caller returns the Failure
// given back here.
std::uint16_t Refuse(Reporter& reporter, const char* statusText, const char* boxText,
                     const char* caption)
{
    reporter.SetStatusText(Tag, statusText);
    reporter.ShowError(Tag, boxText, caption);
    return Failure;
}

bool AllHexDigits(const char* text, std::size_t length)
{
    // HexDigitValue returns nonzero for a character that is not a hex digit. An empty key counts
    // as all hex and yields a zero key.
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t value = 0;
        if (HexDigitValue(text[i], value) != 0)
            return false;
    }
    return true;
}

}  // namespace

std::uint16_t DeviceKeyValidate(Reporter& reporter, const char* key, std::size_t length,
                                char* output, std::size_t capacity)
{
    // This is checked first, so a refused length leaves output untouched.
    if (length > KeyDigits || capacity < KeyDigits)
        return Refuse(reporter, "Invalid Key Length!", "Invalid Key Length!",
                      "INVALID KEY LENGTH!");

    std::array<std::uint8_t, KeyBytes> bytes{};
    // Text made only of hex digits is always read as hex: "cafe" gives the bytes ca fe, not four
    // character codes.
    if (AllHexDigits(key, length)) {
        if (length % 2 != 0)
            return Refuse(reporter, "Invalid Key Length!", "Odd HEX Key Length!",
                          "INVALID HEX KEY LENGTH!");
        for (std::size_t i = 0; i < length / 2; ++i)
            HexPairToByte(key[2 * i], key[2 * i + 1], bytes[i]);
    } else {
        if (length > KeyBytes)
            return Refuse(reporter, "Invalid ASCII Key Length!", "Invalid ASCII Key Length!",
                          "INVALID ASCII KEY LENGTH!");
        // Each character's code becomes one byte: "hi!" gives 68 69 21, followed by 29 zero bytes.
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(key[i]);
    }

    // All 32 bytes are written, two digits each, so exactly 64 characters go out whatever the
    // key's length, and the bytes not given appear as "00".
    char* out = output;
    for (std::uint8_t byte : bytes)
        out = ByteToHex(out, byte);
    return Ok;
}
