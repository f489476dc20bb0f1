// The AES cipher against the FIPS-197 examples and its own table facts.

#include "command/Aes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Block = std::array<std::uint8_t, 16>;

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::array<std::uint8_t, 32> CountingKey(std::uint8_t start)
{
    // Bytes start, start+1, … wrap past 0xff. CountingKey(0) is the 00 01 … 1f key of the
    // standard's examples, of which AES-128 and AES-192 read only the first 16 or 24 bytes.
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(start + i);
    return key;
}

const std::vector<std::uint8_t> FipsPlaintext = FromHex("00112233445566778899aabbccddeeff");

struct FipsExample {
    const char* name;
    int keyWords;
    const char* ciphertext;
};

// FIPS-197 Appendix C: the key is 00 01 02 ... of 4 * keyWords bytes.
const FipsExample FipsExamples[] = {
    {"C.1 AES-128", 4, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C.2 AES-192", 6, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C.3 AES-256", 8, "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(Aes, Fips197AppendixC3ThroughAesInit)
{
    const auto key = CountingKey(0);
    // A 32-byte key through AesInit must give the AES-256 example's ciphertext, so AesInit sets up
    // a 256-bit schedule.
    AesInit(key.data());

    std::vector<std::uint8_t> block = FipsPlaintext;
    AesEncryptBlock(block.data());
    EXPECT_EQ(block, FromHex("8ea2b7ca516745bfeafc49904b496089"));

    AesDecryptBlock(block.data());
    EXPECT_EQ(block, FipsPlaintext);
}

TEST(Aes, Fips197ExamplesForEveryKeyLength)
{
    const auto key = CountingKey(0);
    for (const FipsExample& example : FipsExamples) {
        SCOPED_TRACE(example.name);
        // Tables are rebuilt before each expansion. Four block words with 4, 6 or 8 key words must
        // return 0 and give 10, 12 or 14 rounds.
        AesGenerateTables();
        ASSERT_EQ(AesExpandKey(4, example.keyWords, key.data()), 0);
        EXPECT_EQ(AesCurrentState().Rounds, 6 + example.keyWords);

        std::vector<std::uint8_t> block = FipsPlaintext;
        AesEncryptBlock(block.data());
        EXPECT_EQ(block, FromHex(example.ciphertext));
        AesDecryptBlock(block.data());
        EXPECT_EQ(block, FipsPlaintext);
    }
}

TEST(Aes, TableFacts)
{
    AesGenerateTables();
    const AesState& state = AesCurrentState();
    EXPECT_EQ(state.SBox[0], 0x63);
    EXPECT_EQ(state.SBox[1], 0x7c);
    EXPECT_EQ(state.InvSBox[0], 0x52);

    // Each constant doubles the one before in GF(2^8); doubling 0x80 reduces to 0x1b.
    const std::uint32_t firstTen[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(state.RoundConstants[i], firstTen[i]) << "round constant " << i;

    // 1 is the zeroth power, so its logarithm is 0. Zero has no logarithm, and the table holds 0
    // there.
    EXPECT_EQ(state.LogTable[0], 0);
    EXPECT_EQ(state.LogTable[1], 0);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(state.LogTable[state.PowTable[i]], i) << "power " << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(state.InvSBox[state.SBox[i]], i) << "byte " << i;
}

TEST(Aes, ExpandKeyRefusesUnsupportedLengths)
{
    const auto key = CountingKey(0);
    AesInit(key.data());
    // A full snapshot of the state: each refused expansion must return 0xffff and leave every byte
    // as it was.
    const AesState before = AesCurrentState();

    const int bad[][2] = {{0, 8}, {4, 5}, {9, 8}, {4, 16}, {-4, 4}};
    for (const auto& lengths : bad) {
        EXPECT_EQ(AesExpandKey(lengths[0], lengths[1], key.data()), 0xffff)
            << lengths[0] << "/" << lengths[1];
        EXPECT_EQ(std::memcmp(&before, &AesCurrentState(), sizeof before), 0);
    }
}

struct EcbCase {
    std::size_t length;
    std::size_t blocksChanged;
};

TEST(Aes, EcbRunsWholeBlocksUpToTheLength)
{
    const auto key = CountingKey(0x40);
    AesInit(key.data());

    // A length is rounded up to whole 16-byte blocks: 0 changes nothing, 1 to 16 change one block,
    // and 17 changes two. Bytes past the last changed block of the 64-byte buffer stay put.
    const EcbCase cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}};
    for (const EcbCase& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<std::uint8_t> buffer(64);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::vector<std::uint8_t> expected = buffer;
        for (std::size_t b = 0; b < c.blocksChanged; ++b)
            AesEncryptBlock(expected.data() + 16 * b);

        std::vector<std::uint8_t> encrypted = buffer;
        AesEncryptEcb(encrypted.data(), c.length);
        EXPECT_EQ(encrypted, expected);

        AesDecryptEcb(encrypted.data(), c.length);
        EXPECT_EQ(encrypted, buffer);
    }
}

TEST(Aes, SecondInitDecryptsWithTheNewKeyOnly)
{
    const auto keyA = CountingKey(0x00);
    const auto keyB = CountingKey(0x80);
    Block plain{};
    std::copy(FipsPlaintext.begin(), FipsPlaintext.end(), plain.begin());

    AesInit(keyB.data());
    const AesState scheduleB = AesCurrentState();
    Block underB = plain;
    AesEncryptBlock(underB.data());

    AesInit(keyA.data());
    Block underA = plain;
    AesEncryptBlock(underA.data());

    // A fresh AesInit must rebuild key B's schedule byte for byte, with nothing left over from key
    // A. A ciphertext made under A must then fail to decrypt.
    AesInit(keyB.data());
    EXPECT_EQ(std::memcmp(scheduleB.EncKey, AesCurrentState().EncKey, sizeof scheduleB.EncKey), 0);
    EXPECT_EQ(std::memcmp(scheduleB.DecKey, AesCurrentState().DecKey, sizeof scheduleB.DecKey), 0);

    Block decrypted = underB;
    AesDecryptBlock(decrypted.data());
    EXPECT_EQ(decrypted, plain);

    decrypted = underA;
    AesDecryptBlock(decrypted.data());
    EXPECT_NE(decrypted, plain);
}

}  // namespace
