#pragma once
// AES-256 in ECB mode with zero padding, the form in which an encrypting
// door-lock controller receives commands and sends replies.  Backed by
// OpenSSL's libcrypto.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Key256 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;

class Cipher {
public:
    explicit Cipher(const Key256 &key);

    // The text followed by zero bytes up to the next multiple of 16 (none
    // when it already is one), encrypted block by block.
    Bytes encrypt(std::string_view text) const;

    // Decrypts whole 16-byte blocks; the data is cut at the next multiple of
    // 16 below its length.  Returns the plain bytes without removing padding.
    Bytes decrypt(const Bytes &data) const;

    // One block, for checking against published vectors.
    std::array<std::uint8_t, 16> encryptBlock(const std::array<std::uint8_t, 16> &block) const;

private:
    Bytes run(bool encrypting, const std::uint8_t *data, std::size_t length) const;

    Key256 m_key;
};

} // namespace sim
