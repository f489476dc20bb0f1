#pragma once
// AES-256-ECB from libcrypto, the tests' own cipher: an oracle for the
// program's cipher and the encryption of datagrams the tests build by hand.
// Whole 16-byte blocks only, no padding.

#include <cstdint>
#include <vector>

namespace testaes {

using Bytes = std::vector<std::uint8_t>;

Bytes EcbEncrypt(const std::uint8_t* key, const Bytes& data);
Bytes EcbDecrypt(const std::uint8_t* key, const Bytes& data);

}  // namespace testaes
