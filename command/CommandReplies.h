#pragma once
// What the command transport keeps of the device's replies: the four
// response slots the command sequences and the monitor read, the device's
// nonce from the latest status-type reply, and the sender of the latest
// datagram.  A non-zero Length marks a slot as holding a reply; Ticks counts
// down, one per main-timer tick, while a reply is awaited.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A reply slot: the text with its length, and room for a terminator after a
// reply that fills the whole 1024-byte receive area.
struct ReplyText {
    static constexpr std::size_t Capacity = 1024;

    std::int32_t Length = 0;
    char Text[Capacity + 1] = {};

    // Copies at most Capacity characters and terminates them.
    void Fill(std::string_view text)
    {
        const std::size_t length = text.size() < Capacity ? text.size() : Capacity;
        if (length != 0)
            std::memcpy(Text, text.data(), length);
        Text[length] = '\0';
        Length = static_cast<std::int32_t>(length);
    }
    void Empty() { Length = 0; }
    bool HasReply() const { return Length != 0; }
    std::string_view View() const { return std::string_view(Text, static_cast<std::size_t>(Length)); }
};

// A slot whose reply is awaited for a number of ticks.
struct TimedReply : ReplyText {
    std::int32_t Ticks = 0;

    // One main-timer tick: Ticks goes down by one unless it is 0.
    void CountDown()
    {
        if (Ticks != 0)
            --Ticks;
    }
};

// Six lowercase hexadecimal digits and a terminator, with the value they
// were read from.
struct NonceText {
    char Text[7] = {};
    std::uint32_t Value = 0;

    std::string_view View() const { return std::string_view(Text); }
};

// Where the latest datagram came from.
struct SenderAddress {
    std::string Address;
    unsigned Port = 0;
};

struct CommandReplies {
    TimedReply StatusResponse;
    TimedReply CommandResponse;
    ReplyText UnsolicitedStatus;
    ReplyText OtherResponse;
    NonceText DeviceNonce;
    SenderAddress ResponseSender;

    // Whether the latest request sent to the device is still unanswered:
    // set when the sequencer sends, cleared by any datagram from the
    // selected device (a device answers every request with one datagram).
    bool AwaitingAnswer = false;
    // Ticks during which the answer to a request abandoned at a time-out
    // may still come.  While it runs no new request goes out, so that the
    // late answer cannot be taken for the next request's answer nor leave
    // its nonce to the next command; any datagram from the device ends it.
    std::int32_t LateAnswerTicks = 0;

    // The reply countdowns of one main-timer tick.
    void CountDown()
    {
        StatusResponse.CountDown();
        CommandResponse.CountDown();
        if (LateAnswerTicks != 0)
            --LateAnswerTicks;
    }

    // Every slot empty and both countdowns 0, as when the main window opens.
    void EmptySlots()
    {
        StatusResponse.Ticks = 0;
        StatusResponse.Empty();
        CommandResponse.Ticks = 0;
        CommandResponse.Empty();
        UnsolicitedStatus.Empty();
        OtherResponse.Empty();
        AwaitingAnswer = false;
        LateAnswerTicks = 0;
    }
};
