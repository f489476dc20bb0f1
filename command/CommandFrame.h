#pragma once
// The datagram of one command on the wire: the command text alone when the
// device does not encrypt, or the text padded with zero bytes to a multiple
// of 16 and encrypted with AES-256 in ECB mode under the 32 key bytes read
// from the device's Key text.  Also the text the transport logs for a sent
// command, with an encryption key masked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The 32 key bytes of a Key text: pairs of hexadecimal digits converted in
// order, stopping at the first pair that is not two digits (the end of the
// text included); the bytes not converted stay zero and nothing after the
// 64th character is read.
void KeyBytesFromText(std::string_view keyText, std::uint8_t key[32]);

// The command text as the status line shows it: in the encryption command
// (DevName|nonce|encryption|256|key|KEY) every character of the key value is
// shown as '*'; any other text is returned as it is.
std::string MaskedCommandText(std::string_view text);

class CommandFrame {
public:
    static constexpr std::size_t Capacity = 1024;

    // Builds the datagram of the text.  With encryption, sets the cipher's
    // key up first (AesInit), so replies are decrypted with this key.
    // Returns false, leaving the cipher and the previous frame alone, when
    // the text (padded, with encryption) does not fit the 1024-byte buffer.
    bool Build(std::string_view text, bool encrypted, std::string_view keyText);

    const std::uint8_t* Data() const { return m_buffer; }
    int Length() const { return m_length; }
    // The key bytes of the latest encrypted frame.
    const std::uint8_t* Key() const { return m_key; }
    // Sets the cipher's key back to this frame's key (when it was encrypted),
    // so that a reply is decrypted with the key its own command went out
    // under, even when another channel has sent since.
    void RestoreKey() const;

private:
    std::uint8_t m_buffer[Capacity] = {};
    int m_length = 0;
    std::uint8_t m_key[32] = {};
    bool m_keyed = false;
};
