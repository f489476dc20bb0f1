#pragma once
// Reading of one reply datagram from the selected device: decryption with
// the cipher's current key, the reply's class (status-type or other) and the
// device's next nonce carried by status-type replies, and the response slot
// a reply belongs in.  No socket and no report: the transport does those.

#include <cstddef>
#include <cstdint>

class CommandQueue;

enum class ReplyClass {
    Other,   // anything else, an acknowledgement for example
    Status,  // holds "|open|", "|closed|" or "|energize|"
};

struct ParsedReply {
    static constexpr std::size_t Capacity = 1024;  // largest datagram read

    char Text[Capacity + 1] = {};  // the (decrypted) text, ends at its first zero byte
    std::size_t ReceivedLength = 0;  // bytes of the datagram used, at most Capacity
    std::size_t Length = 0;          // characters of Text before its zero byte
    ReplyClass Class = ReplyClass::Other;
    int MatchPosition = -1;          // where the status pattern starts, -1 for other
    std::uint32_t NonceValue = 0;    // hexadecimal digits after the state word
    char Nonce[7] = {};              // low 24 bits of NonceValue as six lower-case
                                     // hexadecimal digits; empty for other replies
};

// Reads the n bytes of a received datagram into reply.  Bytes beyond
// ParsedReply::Capacity are not used.  When encrypted is true the bytes are
// decrypted with the key schedule of the latest AesInit; no key is set up.
void ParseReply(const std::uint8_t* data, std::size_t n, bool encrypted, ParsedReply& reply);

// The response slot a parsed reply is filed into.
enum class ReplySlot {
    None,               // logged only
    StatusResponse,     // the head entry waits for its status reply
    CommandResponse,    // the head entry waits for its command reply
    UnsolicitedStatus,  // status-type reply nobody waits for
    OtherResponse,      // any reply that is not status-type
};

// Replies from any address but the selected device's go nowhere; a
// status-type reply with an empty queue goes nowhere either.
ReplySlot ChooseReplySlot(const ParsedReply& reply, bool fromSelectedDevice,
                          const CommandQueue& queue);
