// Fuzz target for reply datagrams: arbitrary bytes, plain or encrypted.
// The first input byte chooses the mode: bit 0 set means encrypted, and
// bit 1 set as well means the next 32 bytes are a key to set up first
// (otherwise the key left by an earlier input, or none at all, is used).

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
    if (encrypted && (mode & 2) != 0 && size >= 32) {
        AesInit(data);
        data += 32;
        size -= 32;
    }

    static ParsedReply reply;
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
