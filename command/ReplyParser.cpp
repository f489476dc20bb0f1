// Reply datagrams: decryption, classification and the device's nonce.

#include "command/ReplyParser.h"

#include "core/TextRoutines.h"
#include "command/Aes.h"
#include "command/CommandQueue.h"
#include "command/HexDigits.h"

#include <cstring>

namespace {

// The patterns of a status-type reply, in the order they are looked for.
constexpr const char* StatusPatterns[] = {"|open|", "|closed|", "|energize|"};

// Longest state word skipped before the nonce.
constexpr int MaxStateWordLength = 16;

// Patterns are tried in list order, and the first one found wins even if another occurs earlier:
// for "x|closed|y|open|" the position of "|open|" is returned.
int FindStatusPattern(const char* text)
{
    for (const char* pattern : StatusPatterns) {
        if (const char* match = std::strstr(text, pattern))
            return static_cast<int>(match - text);
    }
    return -1;
}

// The hexadecimal digits after the state word that follows the pattern's
// first "|"; 0 when there are none.
std::uint32_t ReadNonce(const char* text, int matchPosition)
{
    // Starts on the state word just after the pattern's opening bar. For "|open|1a2b" the four
    // letters are skipped to the bar, and 1a2b gives 0x1a2b = 6699.
    const char* position = text + matchPosition + 1;
    for (int skipped = 0; skipped < MaxStateWordLength && *position != '|' && *position != '\0';
         ++skipped)
        ++position;

    std::uint32_t value = 0;
    if (*position != '|')
        return value;
    ++position;
    std::uint8_t digit = 0;
    // Reading stops at the first non-hexadecimal character; with more than eight digits only the
    // last eight count, as the 32-bit value wraps.
    while (HexDigitValue(*position, digit) == 0) {
        value = 16 * value + digit;
        ++position;
    }
    return value;
}

}  // namespace

void ParseReply(const std::uint8_t* data, std::size_t n, bool encrypted, ParsedReply& reply)
{
    // Longer datagrams are cut to Capacity bytes; Text has one byte more, so the terminator always
    // fits.
    const std::size_t used = n < ParsedReply::Capacity ? n : ParsedReply::Capacity;

    reply = ParsedReply{};
    reply.ReceivedLength = used;
    if (used > 0)
        std::memcpy(reply.Text, data, used);
    reply.Text[used] = '\0';

    if (encrypted) {
        std::uint8_t work[ParsedReply::Capacity] = {};
        if (used > 0)
            std::memcpy(work, data, used);
        // Decryption works on whole 16-byte blocks. For example, 20 bytes round up to 32, and the
        // tail is zero from work's initialiser. 1024 is a multiple of 16, so the length never
        // exceeds work.
        const std::size_t blockLength = (used + 15) / 16 * 16;
        AesDecryptEcb(work, blockLength);
        // Only the used bytes are copied back, so the decrypted padding is dropped.
        if (used > 0)
            std::memcpy(reply.Text, work, used);
    }
    // strlen stops at the first zero byte, so a decrypted text with an embedded zero is shortened
    // there.
    reply.Length = std::strlen(reply.Text);

    reply.MatchPosition = FindStatusPattern(reply.Text);
    if (reply.MatchPosition < 0)
        return;

    reply.Class = ReplyClass::Status;
    reply.NonceValue = ReadNonce(reply.Text, reply.MatchPosition);
    // Bits 16 to 23 give the first two digits and the low 16 bits the last four.
    char* position = ByteToHex(reply.Nonce, static_cast<std::uint8_t>(reply.NonceValue >> 16));
    WordToHexText(position, static_cast<std::uint16_t>(reply.NonceValue));
}

ReplySlot ChooseReplySlot(const ParsedReply& reply, bool fromSelectedDevice,
                          const CommandQueue& queue)
{
    if (!fromSelectedDevice)
        return ReplySlot::None;
    if (reply.Class != ReplyClass::Status)
        return ReplySlot::OtherResponse;

    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    if (!queue.PeekCommand(kind, stage))
        return ReplySlot::None;
    // Any stage other than the two waiting ones, Done included, makes a status reply unsolicited.
    switch (stage) {
    case CommandStage::AwaitStatus:
        return ReplySlot::StatusResponse;
    case CommandStage::AwaitCommand:
        return ReplySlot::CommandResponse;
    default:
        return ReplySlot::UnsolicitedStatus;
    }
}
