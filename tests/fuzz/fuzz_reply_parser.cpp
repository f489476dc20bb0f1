// Fuzz target for reply datagrams: arbitrary bytes, plain or encrypted.
// The first input byte chooses the mode: bit 0 set means encrypted, and
// bit 1 set as well means the next 32 bytes are the key (otherwise a fixed
// key is used).  Every input starts from the same state: its key is set up
// afresh and its reply is parsed into a new record, so that an input that
// fails also fails alone.

#include "command/Aes.h"
#include "command/CommandQueue.h"
#include "command/ReplyParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    const bool encrypted = (mode & 1) != 0;
    if (encrypted) {
        static const std::uint8_t FixedKey[32] = {
            0x3c, 0x9e, 0x1a, 0x7f, 0x52, 0xb0, 0x4d, 0x86, 0xe1, 0xf7, 0xa2,
            0xc9, 0x5d, 0x3b, 0x80, 0x46, 0xa7, 0xe2, 0xf1, 0x9c, 0x4b, 0x6d,
            0x80, 0x35, 0xf1, 0xa9, 0xc7, 0xe2, 0x4b, 0x5d, 0x60, 0x83};
        if ((mode & 2) != 0 && size >= 32) {
            AesInit(data);
            data += 32;
            size -= 32;
        } else {
            AesInit(FixedKey);
        }
    }

    ParsedReply reply;
    ParseReply(data, size, encrypted, reply);

    Check(reply.ReceivedLength <= ParsedReply::Capacity);
    Check(reply.ReceivedLength == (size < ParsedReply::Capacity ? size : ParsedReply::Capacity));
    Check(reply.Length <= reply.ReceivedLength);
    Check(reply.Text[reply.Length] == '\0');
    Check(std::strlen(reply.Text) == reply.Length);

    if (reply.Class == ReplyClass::Status) {
        Check(reply.MatchPosition >= 0
              && static_cast<std::size_t>(reply.MatchPosition) < reply.Length);
        Check(reply.Text[reply.MatchPosition] == '|');
        Check(std::strlen(reply.Nonce) == 6);
        for (int i = 0; i < 6; ++i)
            Check(IsLowerHex(reply.Nonce[i]));
    } else {
        Check(reply.MatchPosition == -1);
        Check(reply.Nonce[0] == '\0');
    }

    CommandQueue queue;
    ChooseReplySlot(reply, (mode & 4) != 0, queue);
    queue.QueueCommand(static_cast<std::int8_t>(mode >> 3));
    queue.SetHeadStage(static_cast<CommandStage>((mode >> 4) % 5));
    const ReplySlot slot = ChooseReplySlot(reply, true, queue);
    Check((slot == ReplySlot::OtherResponse) == (reply.Class == ReplyClass::Other));
    return 0;
}
