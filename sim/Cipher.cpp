// AES-256-ECB through OpenSSL's EVP interface, padding switched off: the
// callers add zero bytes themselves.

#include "Cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace sim {

Cipher::Cipher(const Key256 &key)
    : m_key(key)
{
}

Bytes Cipher::encrypt(std::string_view text) const
{
    Bytes padded(text.begin(), text.end());
    // Rounds up to a multiple of 16 with zero bytes: 5 bytes become 16, 16 stay 16 and 17 become
    // 32. Empty text stays empty, and run then returns no bytes at all.
    padded.resize((padded.size() + 15) / 16 * 16, 0);
    return run(true, padded.data(), padded.size());
}

Bytes Cipher::decrypt(const Bytes &data) const
{
    // Integer division drops a trailing partial block, so 35 bytes decrypt as 32 and anything
    // under 16 bytes gives an empty result.
    return run(false, data.data(), data.size() / 16 * 16);
}

std::array<std::uint8_t, 16> Cipher::encryptBlock(const std::array<std::uint8_t, 16> &block) const
{
    const Bytes out = run(true, block.data(), block.size());
    std::array<std::uint8_t, 16> result{};
    std::copy(out.begin(), out.end(), result.begin());
    return result;
}

Bytes Cipher::run(bool encrypting, const std::uint8_t *data, std::size_t length) const
{
    // One spare block of room, as EVP asks of the output buffer of update plus final. With padding
    // off, final writes nothing and the length comes back as a whole number of blocks.
    Bytes out(length + 16);
    if (length == 0)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // Each step runs only if the one before it succeeded. Any failure, including a null context,
    // ends in the exception below.
    const bool ok = context
        && EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, m_key.data(), nullptr,
                             encrypting ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_CipherUpdate(context.get(), out.data(), &written, data, static_cast<int>(length)) == 1
        && EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) == 1;
    if (!ok)
        throw std::runtime_error("libcrypto refused AES-256-ECB");
    // Trims the spare block, so the output length equals the input length.
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return out;
}

} // namespace sim
