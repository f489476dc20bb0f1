// The simulator's cipher wrapper: FIPS-197 appendix C.3 and the zero
// padding of the command channel, checked against libcrypto called
// directly by the test.

#include "sim/Cipher.h"

#include "support/AesEcb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

sim::Key256 sequentialKey()
{
    // Byte i of the 32-byte key is i.
    sim::Key256 key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

std::vector<std::uint8_t> fromHex(const std::string &hex)
{
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits per byte. A lone trailing digit is skipped, because the loop needs i +
    // 1 < size.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One block encrypted by libcrypto directly, outside the wrapper.
std::vector<std::uint8_t> referenceEncrypt(const sim::Key256 &key, const std::vector<std::uint8_t> &plain)
{
    // The reference encrypts through the test's own libcrypto helper, so the wrapper is checked
    // against an independent path and not against itself.
    return testaes::EcbEncrypt(key.data(), plain);
}

TEST(SimCipher, Fips197AppendixC3)
{
    // Checks both directions. encryptBlock works on one fixed 16-byte array, and decrypt takes the
    // byte vector and must give the plaintext back.
    const sim::Cipher cipher(sequentialKey());
    std::array<std::uint8_t, 16> plain{};
    const auto plainBytes = fromHex("00112233445566778899aabbccddeeff");
    std::copy(plainBytes.begin(), plainBytes.end(), plain.begin());
    const auto encrypted = cipher.encryptBlock(plain);
    const auto expected = fromHex("8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(std::vector<std::uint8_t>(encrypted.begin(), encrypted.end()), expected);
    EXPECT_EQ(cipher.decrypt(expected), plainBytes);
}

struct PaddingCase {
    std::string text;
    std::size_t wireLength;
};

class SimCipherPadding : public testing::TestWithParam<PaddingCase> {};

TEST_P(SimCipherPadding, ZeroPaddedToWholeBlocksAndBack)
{
    const auto &c = GetParam();
    const sim::Key256 key = sequentialKey();
    const sim::Cipher cipher(key);
    // The text is padded with zeros to whole 16-byte blocks. The 23-byte lobby line becomes 32, 16
    // stays 16, 33 becomes 48, 1 becomes 16, and empty text yields no block at all.
    const sim::Bytes wire = cipher.encrypt(c.text);
    ASSERT_EQ(wire.size(), c.wireLength);

    std::vector<std::uint8_t> padded(c.text.begin(), c.text.end());
    // The reference input is padded the same way, so both sides encrypt identical bytes.
    padded.resize(c.wireLength, 0);
    EXPECT_EQ(wire, referenceEncrypt(key, padded));

    const sim::Bytes plain = cipher.decrypt(wire);
    // The padding zeros come back from decrypt and are not stripped, so the expected text is the
    // padded form.
    EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string(padded.begin(), padded.end()));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SimCipherPadding,
                         testing::Values(PaddingCase{"Lobby|0a1b2c|energize|\n", 32},
                                         PaddingCase{std::string(16, 'x'), 16},
                                         PaddingCase{std::string(32, 'y'), 32},
                                         PaddingCase{std::string(33, 'z'), 48},
                                         PaddingCase{"a", 16},
                                         PaddingCase{"", 0}));

TEST(SimCipher, DecryptIgnoresAPartialLastBlock)
{
    const sim::Cipher cipher(sequentialKey());
    sim::Bytes wire = cipher.encrypt("0123456789abcdef");
    // The wire is now 17 bytes. Only the whole first block is decrypted, and the single extra byte
    // is dropped.
    wire.push_back(0x55);
    EXPECT_EQ(cipher.decrypt(wire).size(), 16u);
}

} // namespace
