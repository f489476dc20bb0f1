// Reading of reply datagrams: decryption, class, nonce and response slot.

#include "command/ReplyParser.h"

#include "command/Aes.h"
#include "command/CommandQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Copies the string's characters byte for byte, with no terminating zero. An embedded zero byte,
// as in TextEndsAtTheFirstZeroByte, stays in the datagram.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The datagram an encrypting device sends: the text and zero bytes up to a
// multiple of 16, encrypted with the key set up last.
std::vector<std::uint8_t> Encrypted(const std::string& text)
{
    std::vector<std::uint8_t> datagram = Bytes(text);
    // (size + 15) / 16 * 16 rounds up to the next multiple of 16. For example, 17 bytes become 32,
    // 16 stay 16, and an empty text stays 0 bytes, so nothing is encrypted.
    datagram.resize((datagram.size() + 15) / 16 * 16, 0);
    // Encrypts in place with whatever key AesInit set last, which is why each test calls SetUpKey
    // before it builds a datagram.
    AesEncryptEcb(datagram.data(), datagram.size());
    return datagram;
}

// Derives a 32-byte key from the seed, so different seeds give different keys. Byte i is seed * 31
// + i * 7 cut to 8 bits; for example, seed 1 gives 31, 38, 45 and so on.
void SetUpKey(std::uint8_t seed)
{
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    // The key is installed once for all later calls. Datagrams built by Encrypted and the
    // decryption inside ParseReply both use the key installed last.
    AesInit(key.data());
}

// One expected parse. matchPosition is the index of the winning state word's opening bar, or -1
// for a reply that is not a status. nonce is the six-character lower-case text expected.
struct ReplyCase {
    const char* name;
    std::string text;
    ReplyClass replyClass;
    int matchPosition;
    const char* nonce;
};

// When several state words appear, |open| wins over |closed| and |closed| over |energize|,
// whatever their order; for example, 19 is the bar before open in
// "Lobby|closed|111111|open|222222|". The nonce takes the hex digits right after the pattern up to
// the first non-hex byte, keeps the last six, pads with leading zeros and lower-cases them. Words
// without both bars, such as "|opened|" or "|energize-", give Other with -1 and an empty nonce.
const ReplyCase ReplyCases[] = {
    {"open with nonce", "Lobby|open|5f3a|\n", ReplyClass::Status, 5, "005f3a"},
    {"energize without digit", "Lobby|ok|energize|\n", ReplyClass::Status, 8, "000000"},
    {"more than six digits", "Lobby|closed|123456789|x", ReplyClass::Status, 5, "456789"},
    {"upper-case digits", "Lobby|open|ABCDEF|", ReplyClass::Status, 5, "abcdef"},
    {"closed before open", "Lobby|closed|111111|open|222222|", ReplyClass::Status, 19, "222222"},
    {"closed before energize", "|energize|1|closed|2|", ReplyClass::Status, 11, "000002"},
    {"pattern at the end", "Lobby|open|", ReplyClass::Status, 5, "000000"},
    {"digits then other text", "|open|0a1b2cZZ99", ReplyClass::Status, 0, "0a1b2c"},
    {"acknowledgement", "Lobby|0a1b2c|energize-ok\n", ReplyClass::Other, -1, ""},
    {"state word without bars", "Lobby|opened|12|", ReplyClass::Other, -1, ""},
    {"empty", "", ReplyClass::Other, -1, ""},
};

// Checks every field except ReceivedLength. The encrypted test cannot compare ReceivedLength with
// the text, because padding to 16 bytes makes the datagram longer.
void ExpectParsed(const ParsedReply& reply, const ReplyCase& c)
{
    // Text is zero-terminated, so the std::string built from it stops at the first zero byte;
    // Length must agree with that.
    EXPECT_EQ(std::string(reply.Text), c.text);
    EXPECT_EQ(reply.Length, c.text.size());
    EXPECT_EQ(reply.Class, c.replyClass);
    EXPECT_EQ(reply.MatchPosition, c.matchPosition);
    EXPECT_STREQ(reply.Nonce, c.nonce);
}

TEST(ReplyParser, PlainReplies)
{
    // One ParsedReply is reused for all cases, so each check also proves that parsing overwrites
    // every field left by the previous case.
    ParsedReply reply;
    for (const ReplyCase& c : ReplyCases) {
        SCOPED_TRACE(c.name);
        const auto datagram = Bytes(c.text);
        ParseReply(datagram.data(), datagram.size(), false, reply);
        // A plain datagram gets no padding, so the bytes received equal the length of the text.
        EXPECT_EQ(reply.ReceivedLength, datagram.size());
        ExpectParsed(reply, c);
    }
}

TEST(ReplyParser, EncryptedRepliesUseTheLastKey)
{
    ParsedReply reply;
    for (const ReplyCase& c : ReplyCases) {
        SCOPED_TRACE(c.name);
        // Seeding with the text length varies the key between cases, so a datagram read with a
        // stale key would not decrypt.
        SetUpKey(static_cast<std::uint8_t>(c.text.size()));
        // Zero padding does not disturb the expected text, because Text ends at the first zero
        // byte.
        const auto datagram = Encrypted(c.text);
        ParseReply(datagram.data(), datagram.size(), true, reply);
        ExpectParsed(reply, c);
    }
}

TEST(ReplyParser, EncryptedReplyUnderAnotherKeyIsNotRead)
{
    SetUpKey(1);
    const auto datagram = Encrypted("Lobby|open|5f3a|\n");
    // ParseReply now decrypts with key 2. The bytes it gets hold no status pattern and do not
    // equal the original text.
    SetUpKey(2);
    ParsedReply reply;
    ParseReply(datagram.data(), datagram.size(), true, reply);
    EXPECT_EQ(reply.Class, ReplyClass::Other);
    EXPECT_STRNE(reply.Text, "Lobby|open|5f3a|\n");
}

TEST(ReplyParser, NonceValueKeepsItsLow32Bits)
{
    const auto datagram = Bytes("|open|123456789abc|");
    ParsedReply reply;
    ParseReply(datagram.data(), datagram.size(), false, reply);
    // The twelve hex digits do not fit in 32 bits. NonceValue keeps only the low 32 bits of the
    // value, and Nonce shows only the last six digits.
    EXPECT_EQ(reply.NonceValue, 0x56789abcu);
    EXPECT_STREQ(reply.Nonce, "789abc");
}

TEST(ReplyParser, TextEndsAtTheFirstZeroByte)
{
    // The explicit length of 17 keeps the zero byte and everything after it in the string.
    const std::string text("Lobby|ok\0|open|1|", 17);
    const auto datagram = Bytes(text);
    ParsedReply reply;
    ParseReply(datagram.data(), datagram.size(), false, reply);
    // ReceivedLength counts all 17 bytes, but Length and Text stop at the zero byte at index 8.
    // The |open| after it is never seen, so the reply is Other.
    EXPECT_EQ(reply.ReceivedLength, 17u);
    EXPECT_EQ(reply.Length, 8u);
    EXPECT_STREQ(reply.Text, "Lobby|ok");
    EXPECT_EQ(reply.Class, ReplyClass::Other);
}

// Builds a reply exactly Capacity bytes long whose last 12 characters are the status pattern and
// its nonce. This tests the edge where no room is left.
std::string FullSizeReply()
{
    std::string text(ParsedReply::Capacity, 'x');
    const std::string tail = "|open|fedcba";
    text.replace(text.size() - tail.size(), tail.size(), tail);
    return text;
}

TEST(ReplyParser, FullSizeReplyPlainAndEncrypted)
{
    const std::string text = FullSizeReply();
    ParsedReply reply;
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        SetUpKey(9);
        const auto datagram = encrypted ? Encrypted(text) : Bytes(text);
        // For the encrypted datagram this holds only when Capacity is a multiple of 16, since
        // Encrypted pads upward.
        ASSERT_EQ(datagram.size(), ParsedReply::Capacity);
        ParseReply(datagram.data(), datagram.size(), encrypted, reply);
        EXPECT_EQ(reply.Length, ParsedReply::Capacity);
        // Text holds Capacity + 1 bytes, so the terminator still fits after a reply that fills the
        // capacity.
        EXPECT_EQ(reply.Text[ParsedReply::Capacity], '\0');
        EXPECT_EQ(std::string(reply.Text), text);
        EXPECT_EQ(reply.Class, ReplyClass::Status);
        EXPECT_STREQ(reply.Nonce, "fedcba");
    }
}

TEST(ReplyParser, BytesBeyondTheCapacityAreNotUsed)
{
    // The second status pattern lies entirely past Capacity.
    std::string text = FullSizeReply() + "|open|123456|";
    const auto datagram = Bytes(text);
    ParsedReply reply;
    ParseReply(datagram.data(), datagram.size(), false, reply);
    // ReceivedLength is clamped to Capacity, so the later |open|123456| is dropped and the nonce
    // comes from the pattern inside the first Capacity bytes.
    EXPECT_EQ(reply.ReceivedLength, ParsedReply::Capacity);
    EXPECT_EQ(reply.Length, ParsedReply::Capacity);
    EXPECT_STREQ(reply.Nonce, "fedcba");
}

TEST(ReplyParser, ANewReplyReplacesEverythingOfTheLast)
{
    ParsedReply reply;
    const auto status = Bytes("Lobby|open|abcdef|");
    // The status reply leaves the nonce fields filled. The Other reply that follows must reset
    // them to zero and empty.
    ParseReply(status.data(), status.size(), false, reply);
    const auto other = Bytes("ok");
    ParseReply(other.data(), other.size(), false, reply);
    EXPECT_STREQ(reply.Text, "ok");
    EXPECT_EQ(reply.Class, ReplyClass::Other);
    EXPECT_EQ(reply.NonceValue, 0u);
    EXPECT_STREQ(reply.Nonce, "");
}

// queuedStage is cast to CommandStage. Going by the case names, 0 is done, 1 is new, 2 is awaiting
// status, 3 is ready and 4 is awaiting command.
struct SlotCase {
    const char* name;
    const char* text;
    bool fromSelectedDevice;
    int queuedStage;  // -1 for an empty queue
    ReplySlot slot;
};

TEST(ReplyParser, SlotFollowsTheHeadEntry)
{
    // A reply from another address always gets None. A status reply gets StatusResponse or
    // CommandResponse only while the head entry awaits that kind of reply, UnsolicitedStatus at
    // any other stage, and None when the queue is empty. Any other reply gets OtherResponse, even
    // when the queue is empty.
    const SlotCase cases[] = {
        {"status while awaiting status", "|open|1|", true, 2, ReplySlot::StatusResponse},
        {"status while awaiting command", "|closed|1|", true, 4, ReplySlot::CommandResponse},
        {"status at stage new", "|open|1|", true, 1, ReplySlot::UnsolicitedStatus},
        {"status at stage ready", "|energize|1|", true, 3, ReplySlot::UnsolicitedStatus},
        {"status at stage done", "|open|1|", true, 0, ReplySlot::UnsolicitedStatus},
        {"status with an empty queue", "|open|1|", true, -1, ReplySlot::None},
        {"other while awaiting status", "ack", true, 2, ReplySlot::OtherResponse},
        {"other with an empty queue", "ack", true, -1, ReplySlot::OtherResponse},
        {"status from another address", "|open|1|", false, 2, ReplySlot::None},
        {"other from another address", "ack", false, 4, ReplySlot::None},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue for each case keeps one case's head entry out of the next case.
        CommandQueue queue;
        if (c.queuedStage >= 0) {
            // Queues one command so that there is a head entry whose stage can be forced.
            queue.QueueCommand(17);
            queue.SetHeadStage(static_cast<CommandStage>(c.queuedStage));
        }
        const auto datagram = Bytes(c.text);
        ParsedReply reply;
        ParseReply(datagram.data(), datagram.size(), false, reply);
        EXPECT_EQ(ChooseReplySlot(reply, c.fromSelectedDevice, queue), c.slot);
    }
}

}  // namespace
