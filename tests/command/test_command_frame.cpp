// Command datagrams on the wire: plain, padded and encrypted, the key read
// from its text, commands too long for the send buffer, and the masked key
// in the log text.  OpenSSL decrypts the frames as the device would.

#include "command/CommandFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "command/Aes.h"
#include "support/CommandFakes.h"
#include "support/AesEcb.h"

namespace {

// FrameBytes copies the frame's first Length() bytes from Data() into a vector, so that whole
// frames can be compared with EXPECT_EQ and passed to the decryption helper.
std::vector<std::uint8_t> FrameBytes(const CommandFrame& frame)
{
    return std::vector<std::uint8_t>(frame.Data(), frame.Data() + frame.Length());
}


// The array starts zeroed, so each expected key in the cases below can be written as its converted
// bytes padded with zeros to 32.
std::array<std::uint8_t, 32> KeyOf(const std::string& text)
{
    std::array<std::uint8_t, 32> key{};
    KeyBytesFromText(text, key.data());
    return key;
}

// The line is 23 characters, so a plain frame of it is 23 bytes and an encrypted frame is padded
// to 32, two 16-byte blocks.
const std::string EnergizeLine = "Lobby|0a1b2c|energize|\n";

// With encryption off, the frame is the text's bytes unchanged, even though a key text is passed
// to Build.
TEST(CommandFrame, PlainFrameIsExactlyTheText)
{
    CommandFrame frame;
    ASSERT_TRUE(frame.Build(EnergizeLine, false, KeyText(1)));
    EXPECT_EQ(frame.Length(), 23);
    EXPECT_EQ(FrameBytes(frame), BytesOf(EnergizeLine));
}

// The encrypted length is the text length rounded up to a multiple of 16: 23 becomes 32, 32 stays
// 32, 33 becomes 48, and 1 becomes 16.
TEST(CommandFrame, EncryptedFrameIsPaddedWithZerosToWholeBlocks)
{
    struct {
        std::string text;
        int length;
    } cases[] = {
        {EnergizeLine, 32},
        {std::string(32, 'a'), 32},  // a whole number of blocks gets no padding at all
        {std::string(33, 'b'), 48},
        {"x", 16},
    };
    // The same key text goes to Build and to KeyOf, so the test helper decrypts with exactly the
    // bytes the frame was built with.
    const std::string keyText = KeyText(5);
    const auto key = KeyOf(keyText);
    for (const auto& c : cases) {
        CommandFrame frame;
        ASSERT_TRUE(frame.Build(c.text, true, keyText));
        ASSERT_EQ(frame.Length(), c.length) << c.text;
        std::vector<std::uint8_t> expected = BytesOf(c.text);
        // For EnergizeLine, the 23 text bytes plus 9 zeros make the 32 bytes the decrypted frame
        // must equal.
        expected.resize(static_cast<std::size_t>(c.length), 0);
        EXPECT_EQ(testaes::EcbDecrypt(key.data(), FrameBytes(frame)), expected) << c.text;
    }
}

// Build with encryption on keys the module-wide cipher. Afterwards AesEncryptEcb and AesDecryptEcb
// run on that state, and frame.Key() holds the 32 bytes converted from the key text.
TEST(CommandFrame, EncryptedSendSetsTheKeyRepliesAreDecryptedWith)
{
    const std::string keyText = KeyText(9);
    CommandFrame frame;
    ASSERT_TRUE(frame.Build(EnergizeLine, true, keyText));
    // A reply encrypted under the same key decrypts with the cipher as left.
    std::vector<std::uint8_t> reply = BytesOf("Lobby|open|123456|");
    // The reply is padded to 32 bytes, two whole blocks, because the ECB calls work on 16-byte
    // blocks.
    reply.resize(32, 0);
    std::vector<std::uint8_t> copy = reply;
    AesEncryptEcb(copy.data(), copy.size());
    AesDecryptEcb(copy.data(), copy.size());
    EXPECT_EQ(copy, reply);
    EXPECT_EQ(std::memcmp(frame.Key(), KeyOf(keyText).data(), 32), 0);
}

struct KeyCase {
    const char* name;
    std::string text;
    std::vector<std::uint8_t> leading;  // the converted bytes; the rest are zero
};

// Each pair of hex digits, in either case, gives one byte. "a1B2c3D4x5e6" stops at the pair "x5",
// after four bytes. In "abc" the lone "c" is no pair, so only 0xab results. "g0ffffff" gives
// nothing, because its first pair is already bad.
const KeyCase KeyCases[] = {
    {"ten digits", "0123456789", {0x01, 0x23, 0x45, 0x67, 0x89}},
    {"ninth character not a digit", "a1B2c3D4x5e6", {0xa1, 0xb2, 0xc3, 0xd4}},
    {"odd length", "abc", {0xab}},
    {"empty", "", {}},
    {"bad first pair", "g0ffffff", {}},
};

// Each case's leading bytes are padded with zeros to the full 32-byte key before the comparison.
TEST(KeyBytesFromText, ConversionStopsAtTheFirstBadPair)
{
    for (const KeyCase& c : KeyCases) {
        std::vector<std::uint8_t> expected = c.leading;
        expected.resize(32, 0);
        const auto key = KeyOf(c.text);
        EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.end()), expected) << c.name;
    }
}

// Conversion reads at most 64 characters, 32 bytes. The tail "0123zz" leaves the key unchanged,
// and 64 'f' characters fill every byte, down to the last, with 0xff.
TEST(KeyBytesFromText, CharactersAfterTheSixtyFourthAreNeverRead)
{
    const std::string key64(64, 'f');
    const auto withTail = KeyOf(key64 + "0123zz");
    const auto plain = KeyOf(key64);
    EXPECT_EQ(withTail, plain);
    EXPECT_EQ(plain[31], 0xff);
}

// The send buffer holds 1024 bytes. 1024 plain or encrypted bytes fit, because 1024 is already
// whole blocks. 1009 encrypted bytes pad to 64 blocks, exactly 1024. 1025 encrypted bytes would
// pad to 1040, and 1025 or 4000 plain bytes are too long.
TEST(CommandFrame, CommandsThatDoNotFitAreRefusedAndChangeNothing)
{
    struct {
        std::size_t length;
        bool encrypted;
        bool fits;
    } cases[] = {
        {1024, false, true}, {1025, false, false}, {1024, true, true},
        {1009, true, true},  {1025, true, false},  {4000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.encrypted ? " encrypted" : " plain"));
        CommandFrame frame;
        // A known frame is built first, so that a refused Build can be seen to leave its bytes in
        // place.
        ASSERT_TRUE(frame.Build(EnergizeLine, false, ""));
        // The cipher is keyed with KeyText(1) and its state saved. A refused encrypted Build with
        // KeyText(4) must leave that state byte for byte.
        AesInit(KeyOf(KeyText(1)).data());
        const AesState cipherBefore = AesCurrentState();

        const bool built = frame.Build(std::string(c.length, 'q'), c.encrypted, KeyText(4));
        EXPECT_EQ(built, c.fits);
        if (c.fits) {
            // Every case that fits ends at 1024 bytes, either as is or after padding.
            EXPECT_EQ(frame.Length(), 1024);
            continue;
        }
        EXPECT_EQ(FrameBytes(frame), BytesOf(EnergizeLine));
        // No key was set up for the refused command.
        EXPECT_EQ(std::memcmp(&AesCurrentState(), &cipherBefore, sizeof cipherBefore), 0);
    }
}

struct MaskCase {
    std::string text;
    std::string shown;
};

// Only a value after "encryption|…|key|" is masked, one asterisk per character: 16 hex digits
// become 16 asterisks. An empty key value, "encryption|off", a "key" field in another command, and
// empty text all come back unchanged.
const MaskCase MaskCases[] = {
    {"Lobby|0a1b2c|encryption|256|key|00112233aabbccdd\n",
     "Lobby|0a1b2c|encryption|256|key|****************\n"},
    {"Lobby|0a1b2c|encryption|off\n", "Lobby|0a1b2c|encryption|off\n"},
    {"Lobby|0a1b2c|encryption|256|key|\n", "Lobby|0a1b2c|encryption|256|key|\n"},
    {"Lobby|0a1b2c|setname|key|abc\n", "Lobby|0a1b2c|setname|key|abc\n"},
    {"Lobby|0a1b2c|energize|\n", "Lobby|0a1b2c|energize|\n"},
    {"", ""},
};

TEST(MaskedCommandText, OnlyTheKeyValueOfTheEncryptionCommandIsMasked)
{
    for (const MaskCase& c : MaskCases)
        EXPECT_EQ(MaskedCommandText(c.text), c.shown) << c.text;
}

}  // namespace
