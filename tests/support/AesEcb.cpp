/*
 * Runs AES-256-ECB in either direction through one libcrypto cipher context with padding turned
 * off. Input must therefore be whole 16-byte blocks, and output has the same length.
 */
#include "support/AesEcb.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace testaes {

namespace {

Bytes Run(bool encrypt, const std::uint8_t* key, const Bytes& data)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // Reserves one spare block beyond the input for whatever the final call may write.
    Bytes out(data.size() + 16);
    int written = 0;
    int tail = 0;
    const bool ok =
        context
        && EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_CipherUpdate(context.get(), out.data(), &written, data.data(),
                            static_cast<int>(data.size())) == 1
        && EVP_CipherFinal_ex(context.get(), out.data() + written, &tail) == 1;
    // Any failed step throws, including a length that is not a multiple of 16.
    if (!ok)
        throw std::runtime_error("libcrypto AES-256-ECB failed (is the length a multiple of 16?)");
    // Trims the buffer to the bytes the update and final calls actually wrote.
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

}  // namespace

Bytes EcbEncrypt(const std::uint8_t* key, const Bytes& data) { return Run(true, key, data); }
Bytes EcbDecrypt(const std::uint8_t* key, const Bytes& data) { return Run(false, key, data); }

}  // namespace testaes
