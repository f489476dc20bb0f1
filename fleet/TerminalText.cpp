/*
 * Escapes text from the network so it can be shown on a terminal, cuts text to a number of
 * characters, and joins texts with a separator. Printable walks the text one byte at a time. ASCII
 * bytes are copied or escaped directly; any byte at or above 0x80 goes to Utf8Sequence, which
 * decides whether a whole valid character starts there. FitColumns uses the same Utf8Sequence so
 * that a cut never lands inside a character.
 */
#include "fleet/TerminalText.h"

#include <cstdint>

namespace {

// Writes "\x" and two lowercase hex digits, high nibble first: 0x1B becomes \x1b and 0xC2 becomes
// \xc2.
void AppendHex(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// The length of the valid UTF-8 sequence at `at` and its code point, or 0
// when the bytes there are not one.
std::size_t Utf8Sequence(const std::string& text, std::size_t at, std::uint32_t& code)
{
    // Each byte is read as unsigned char so that bytes from 0x80 up compare as 0x80 to 0xFF, not
    // as negative values where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // C0 and C1 are left out as lead bytes because they could only start two-byte forms of code
    // points below 0x80. F5 to FF are left out because they could only start values above
    // 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid. This check comes before any
    // continuation byte is read, so the loop never reads past the end.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds its low six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), values above the
    // Unicode range, and UTF-16 surrogates.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string Printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || c == 0x7F)
                AppendHex(out, c);
            else
                out += static_cast<char>(c);
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        // Only the lead byte is escaped, and scanning resumes at the next byte. A valid character
        // that follows a stray byte is therefore still shown as it is.
        if (length == 0) {
            AppendHex(out, c);
            ++at;
            continue;
        }
        // Code points 0x80 to 0x9F are the C1 controls. In UTF-8 they are C2 80 to C2 9F, and both
        // bytes are escaped.
        if (code <= 0x9F) {
            for (std::size_t i = 0; i < length; ++i)
                AppendHex(out, static_cast<unsigned char>(text[at + i]));
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string FitColumns(const std::string& text, std::size_t columns)
{
    std::size_t at = 0;
    // Counts one per valid sequence and one per invalid byte, however wide a terminal draws the
    // character. A columns value of 0 returns an empty text.
    for (std::size_t shown = 0; at < text.size() && shown < columns; ++shown) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at);
}

std::string DeviceLabel(const DeviceRecord& device)
{
    return "\"" + Printable(device.DevName) + "\" " + Printable(device.IPAddr) + " " +
           Printable(device.MacAddr);
}

std::string Joined(const std::vector<std::string>& texts, const std::string& between)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : between) + text;
    return joined;
}
