// Framing, key conversion and encryption of command datagrams.

#include "command/CommandFrame.h"

#include <cstring>

#include "command/Aes.h"
#include "command/HexDigits.h"

void KeyBytesFromText(std::string_view keyText, std::uint8_t key[32])
{
    std::memset(key, 0, 32);
    for (std::size_t i = 0; i < 32; ++i) {
        // Byte i needs characters 2i and 2i+1, so a five-character text fills two bytes and leaves
        // its fifth character unread.
        if (2 * i + 1 >= keyText.size())
            return;
        if (HexPairToByte(keyText[2 * i], keyText[2 * i + 1], key[i]) != 0)
            return;
    }
}

std::string MaskedCommandText(std::string_view text)
{
    // The fields of the first line: name, nonce, word, mode, "key", value.
    std::size_t position = 0;
    // The value starts after the fifth bar; for Dev|1a2b3c|encryption|256|key|ABCD the fields end
    // at key, and ABCD is shown as **** up to the line feed.
    std::string_view fields[5];
    for (std::string_view& field : fields) {
        const std::size_t bar = text.find('|', position);
        if (bar == std::string_view::npos)
            return std::string(text);
        field = text.substr(position, bar - position);
        position = bar + 1;
    }
    if (fields[2] != "encryption" || fields[4] != "key")
        return std::string(text);

    std::string shown(text);
    for (std::size_t i = position; i < shown.size() && shown[i] != '\n'; ++i)
        shown[i] = '*';
    return shown;
}

bool CommandFrame::Build(std::string_view text, bool encrypted, std::string_view keyText)
{
    std::size_t length = text.size();
    // Padding rounds up to whole cipher blocks: 33 bytes become 48, and an empty text stays at 0.
    if (encrypted)
        length = (length + 15) / 16 * 16;
    if (length > Capacity)
        return false;

    // Zeroing the whole buffer first makes the padding bytes zero before they are encrypted.
    std::memset(m_buffer, 0, sizeof m_buffer);
    if (!text.empty())
        std::memcpy(m_buffer, text.data(), text.size());
    m_length = static_cast<int>(length);
    if (encrypted) {
        KeyBytesFromText(keyText, m_key);
        AesInit(m_key);
        AesEncryptEcb(m_buffer, length);
    }
    // Remembered so that RestoreKey sets the cipher up again only for frames that were encrypted.
    m_keyed = encrypted;
    return true;
}

void CommandFrame::RestoreKey() const
{
    if (m_keyed)
        AesInit(m_key);
}
