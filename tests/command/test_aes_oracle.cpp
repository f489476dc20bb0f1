// The cipher against OpenSSL's AES-256-ECB for many random keys and buffers.

#include "command/Aes.h"

#include <gtest/gtest.h>
#include "support/AesEcb.h"

#include <memory>
#include <random>
#include <vector>

namespace {


TEST(AesOracle, MatchesOpenSslForRandomKeysAndBuffers)
{
    // A fixed seed makes every run draw the same keys and buffers.
    std::mt19937 random(20141029);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> blocks(0, 64);

    for (int round = 0; round < 3000; ++round) {
        std::uint8_t key[32];
        for (std::uint8_t& k : key)
            k = static_cast<std::uint8_t>(byte(random));
        // 0 to 64 whole blocks, so empty buffers are covered too.
        std::vector<std::uint8_t> plain(16 * static_cast<std::size_t>(blocks(random)));
        for (std::uint8_t& p : plain)
            p = static_cast<std::uint8_t>(byte(random));

        AesInit(key);
        std::vector<std::uint8_t> buffer = plain;
        AesEncryptEcb(buffer.data(), buffer.size());
        // The reference must agree in both directions before the cipher's own decryption is
        // checked.
        ASSERT_EQ(buffer, testaes::EcbEncrypt(key, plain)) << "round " << round;
        ASSERT_EQ(testaes::EcbDecrypt(key, buffer), plain) << "round " << round;

        AesDecryptEcb(buffer.data(), buffer.size());
        ASSERT_EQ(buffer, plain) << "round " << round;
    }
}

}  // namespace
