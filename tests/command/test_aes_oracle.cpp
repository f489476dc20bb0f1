// The cipher against OpenSSL's AES-256-ECB for many random keys and buffers.

#include "command/Aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> OpenSslEcb(bool encrypt, const std::uint8_t* key,
                                     const std::vector<std::uint8_t>& input)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    std::vector<std::uint8_t> output(input.size() + 16);
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                            static_cast<int>(input.size())) == 1
        && EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) == 1;
    EXPECT_TRUE(ok);
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

TEST(AesOracle, MatchesOpenSslForRandomKeysAndBuffers)
{
    std::mt19937 random(20141029);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> blocks(0, 64);

    for (int round = 0; round < 3000; ++round) {
        std::uint8_t key[32];
        for (std::uint8_t& k : key)
            k = static_cast<std::uint8_t>(byte(random));
        std::vector<std::uint8_t> plain(16 * static_cast<std::size_t>(blocks(random)));
        for (std::uint8_t& p : plain)
            p = static_cast<std::uint8_t>(byte(random));

        AesInit(key);
        std::vector<std::uint8_t> buffer = plain;
        AesEncryptEcb(buffer.data(), buffer.size());
        ASSERT_EQ(buffer, OpenSslEcb(true, key, plain)) << "round " << round;
        ASSERT_EQ(OpenSslEcb(false, key, buffer), plain) << "round " << round;

        AesDecryptEcb(buffer.data(), buffer.size());
        ASSERT_EQ(buffer, plain) << "round " << round;
    }
}

}  // namespace
